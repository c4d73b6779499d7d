# Start-up of GALDO.COM and the one call that must change DS: INT 2Fh with the caller's
# DS:SI and ES:DI. DOS enters a .COM program at 100h with CS = DS = ES = SS = the PSP.
        .code16gcc
        .section .text.startup_entry, "ax"
        .globl _start
_start:
        cld
        movzwl  %sp, %esp               # gcc addresses the stack through ESP
        movw    %cs, %ax                # PSP:0002h: the segment after the program's memory
        movw    0x0002, %bx
        subw    %ax, %bx
        cmpw    $0x1000, %bx
        jae     0f                      # a whole 64 KB segment
        movzwl  %bx, %ebx
        shll    $4, %ebx
        cmpl    $__stack_minimum_top, %ebx
        jae     0f
        movw    $not_enough_memory, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c08, %ax            # 8: insufficient memory, as DOS numbers it
        int     $0x21
0:
        movl    $__bss_start, %edi      # DOS leaves .bss as the last program left memory
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        rep stosb
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   dos_runtime_start       # does not return: ends with INT 21h AH=4Ch
        movw    $0x4cff, %ax
        int     $0x21

not_enough_memory:
        .ascii  "Not enough memory\r\n$"

# void dos_multiplex_interrupt(multiplex_regs* regs): offsets ax 0, bx 2, cx 4, dx 6, si 8, di 10,
# ds 12, es 14, carry 16.
        .section .text.dos_multiplex, "ax"
        .globl dos_multiplex_interrupt
dos_multiplex_interrupt:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    8(%ebp), %ebx
        pushl   %ebx                    # the record, found again through SP after the call
        movw    14(%ebx), %es
        movw    0(%ebx), %ax
        movw    4(%ebx), %cx
        movw    6(%ebx), %dx
        movw    8(%ebx), %si
        movw    10(%ebx), %di
        pushw   12(%ebx)
        movw    2(%ebx), %bx
        popw    %ds
        int     $0x2f
        pushfw
        cld                             # a handler returning with RETF 2 leaves its own flags
        pushw   %bx
        pushw   %ds
        pushw   %ss                     # DS = SS = the program's segment again
        popw    %ds
        movzwl  %sp, %esp
        movl    6(%esp), %ebx           # the record, above the three words just pushed
        movw    %ax, 0(%ebx)
        movw    %cx, 4(%ebx)
        movw    %dx, 6(%ebx)
        movw    %si, 8(%ebx)
        movw    %di, 10(%ebx)
        movw    %es, 14(%ebx)
        popw    %ax
        movw    %ax, 12(%ebx)
        popw    %ax
        movw    %ax, 2(%ebx)
        popw    %ax
        andw    $1, %ax
        movw    %ax, 16(%ebx)
        popl    %ebx
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .note.GNU-stack, "", @progbits
