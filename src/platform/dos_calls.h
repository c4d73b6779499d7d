// DOS functions (INT 21h), one thin wrapper each, as the DOS C runtimes offered them.
#ifndef GALDO_PLATFORM_DOS_CALLS_H
#define GALDO_PLATFORM_DOS_CALLS_H

#include <stdint.h>

#include "platform/far.h"

// 30h, read once at start-up by the runtime.
uint8_t dos_major_version(void);
uint8_t dos_minor_version(void);

// 19h: the current drive, 0 for A.
uint16_t dos_current_drive(void);

// 2Fh and 1Ah: get and set the disk transfer area.
far_ptr dos_get_dta(void);
void dos_set_dta(far_ptr dta);

// 4Eh: find first match of pattern (DS:DX) with attribute mask CX into the DTA.
// 4Fh: find next, continuing the search recorded in the DTA's reserved bytes.
// Both return 0 on success, else the DOS error code (carry set, AX).
uint16_t dos_find_first(const char* pattern, uint16_t attributes);
uint16_t dos_find_next(void);

// 52h: the address of DOS's list of lists (ES:BX).
far_ptr dos_list_of_lists(void);

#endif
