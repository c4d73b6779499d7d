# INT 2Fh entry of the NFS stand-in: calls with AH = CCh go to tsr_handle() on a stack of the
# resident program's own, with DS = ES = SS = CS; every other call goes on to the previous
# handler. The caller's registers travel in tsr_frame (offsets below match struct tsr_frame).
        .code16gcc
        .set F_AX, 0
        .set F_BX, 2
        .set F_CX, 4
        .set F_DX, 6
        .set F_SI, 8
        .set F_DI, 10
        .set F_BP, 12
        .set F_DS, 14
        .set F_ES, 16
        .set F_FS, 18
        .set F_CARRY, 20
        .set F_SS, 22
        .set F_SP, 24

        .section .text.tsr_int2f, "ax"
        .globl tsr_int2f
tsr_int2f:
        cmpb    $0xCC, %ah
        je      1f
        ljmpw   *%cs:tsr_previous_int2f
1:      movw    %ax, %cs:tsr_frame+F_AX
        movw    %bx, %cs:tsr_frame+F_BX
        movw    %cx, %cs:tsr_frame+F_CX
        movw    %dx, %cs:tsr_frame+F_DX
        movw    %si, %cs:tsr_frame+F_SI
        movw    %di, %cs:tsr_frame+F_DI
        movw    %bp, %cs:tsr_frame+F_BP
        movw    %ds, %cs:tsr_frame+F_DS
        movw    %es, %cs:tsr_frame+F_ES
        movw    %fs, %cs:tsr_frame+F_FS
        movw    %ss, %cs:tsr_frame+F_SS
        movw    %sp, %cs:tsr_frame+F_SP
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $tsr_stack_top, %esp
        movw    %ax, %ds
        movw    %ax, %es
        cld
        pushl   $tsr_frame
        calll   tsr_handle
        popl    %eax
        movw    %cs:tsr_frame+F_SS, %ss
        movw    %cs:tsr_frame+F_SP, %sp
        movw    %sp, %bp                # IP, CS, FLAGS of the caller: FLAGS at SS:SP+4
        testw   $1, %cs:tsr_frame+F_CARRY
        jz      2f
        orw     $1, 4(%bp)
        jmp     3f
2:      andw    $0xFFFE, 4(%bp)
3:      movw    %cs:tsr_frame+F_AX, %ax
        movw    %cs:tsr_frame+F_BX, %bx
        movw    %cs:tsr_frame+F_CX, %cx
        movw    %cs:tsr_frame+F_DX, %dx
        movw    %cs:tsr_frame+F_SI, %si
        movw    %cs:tsr_frame+F_DI, %di
        movw    %cs:tsr_frame+F_BP, %bp
        movw    %cs:tsr_frame+F_ES, %es
        movw    %cs:tsr_frame+F_FS, %fs
        movw    %cs:tsr_frame+F_DS, %ds
        iretw

        .section .note.GNU-stack, "", @progbits
