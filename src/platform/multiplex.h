// The multiplex interrupt 2Fh, through which the resident NFS client is called.
#ifndef GALDO_PLATFORM_MULTIPLEX_H
#define GALDO_PLATFORM_MULTIPLEX_H

#include <stdint.h>

struct multiplex_regs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t ds, es; // segments of DS:SI and ES:DI
    uint16_t carry;  // out: 1 when the carry flag came back set
};

// Issues INT 2Fh with the registers in regs and stores what comes back into them.
void dos_multiplex(multiplex_regs* regs);

#endif
