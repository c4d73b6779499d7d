// FULLDISK.COM: a resident stand-in for a full disk under standard output, for tests of what
// GALDO.COM does when its output cannot be written (DOSBox's own drives accept writes beyond
// the free space). "FULLDISK" arms it; "FULLDISK off" disarms the resident copy.
#include <stdlib.h>
#include <string.h>

#include "front/front.h"
#include "platform/far.h"

extern "C" {
uint8_t fulldisk_armed = 1;
far_ptr fulldisk_previous_int21;
void fulldisk_int21(void);
extern char __bss_end[];
}

void galdo_main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "off") == 0) {
        uint16_t ax = 0xDD00;
        asm volatile("int $0x21" : "+a"(ax) : : "cc");
        exit(0);
    }
    uint16_t ax = 0x3521, bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %2\n\tpopw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es)
                 :
                 : "cc");
    fulldisk_previous_int21 = far_make(es, bx);
    ax = 0x2521;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&fulldisk_int21)))
                 : "cc", "memory");
    uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) >> 4);
    ax = 0x3100;
    asm volatile("int $0x21" : : "a"(ax), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}
