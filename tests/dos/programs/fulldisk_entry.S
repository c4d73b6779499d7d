# INT 21h entry of FULLDISK.COM: while armed, a write to handle 1 (AH = 40h, BX = 1) writes
# nothing and reports 0 bytes written with carry clear, as DOS does on a full disk. AX = DD00h
# disarms it. Every other call goes on to the previous handler.
        .code16gcc
        .section .text.fulldisk_int21, "ax"
        .globl fulldisk_int21
fulldisk_int21:
        cmpw    $0xDD00, %ax
        jne     1f
        movb    $0, %cs:fulldisk_armed
        iretw
1:      cmpb    $0x40, %ah
        jne     2f
        cmpw    $1, %bx
        jne     2f
        cmpb    $0, %cs:fulldisk_armed
        je      2f
        xorw    %ax, %ax
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFFE, 6(%bp)         # the caller's FLAGS: carry clear
        popw    %bp
        iretw
2:      ljmpw   *%cs:fulldisk_previous_int21

        .section .note.GNU-stack, "", @progbits
