/* GALDO.COM: a flat .COM image loaded at PSP:0100h, code, data and stack in one 64 KB
   segment. Linked to ELF (so that --gc-sections works), then copied out with objcopy. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

COM_IMAGE_LIMIT = 40 * 1024;   /* code and data together */
STACK_RESERVE = 8 * 1024;      /* below SP = FFFEh */

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.startup_entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .got : { *(.got) *(.got.plt) }
    .plt : { *(.plt) *(.iplt) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* start.S refuses to run when DOS gives the program less memory than this. */
    __stack_minimum_top = __bss_end + 4096;
    /DISCARD/ : { *(.rel*) *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}

ASSERT(SIZEOF(.got) == 0 && SIZEOF(.plt) == 0, "GALDO.COM must not need a GOT or PLT (build with -fno-pic)")
ASSERT(__image_end - 0x100 <= COM_IMAGE_LIMIT, "GALDO.COM: code and data exceed 40 KB")
ASSERT(__bss_end <= 0xFFFE - STACK_RESERVE, "GALDO.COM: buffers leave too little room for the stack")
