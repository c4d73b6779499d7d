// What the DOS runtime's own parts share: the raw DOS calls beyond the core's boundary.
#ifndef GALDO_DOS_RUNTIME_H
#define GALDO_DOS_RUNTIME_H

#include <stdint.h>

// INT 21h 30h, once at start-up.
void dos_read_version(void);
// INT 21h 40h: the bytes written, or the DOS error code (carry set).
struct dos_write_result {
    uint16_t count;
    uint16_t error;
};
dos_write_result dos_write(uint16_t handle, const void* data, uint16_t count);
// INT 21h 47h into a 64-byte buffer, drive counted from 1 (0 the current one); 0 or -1.
int dos_current_directory(uint8_t drive_from_one, char* buffer64);
// INT 21h 4Ch.
void dos_terminate(uint8_t status) __attribute__((noreturn));
// A word of the program segment prefix.
uint16_t dos_psp_word(uint16_t offset);

// Start-up, called from _start.
extern "C" void dos_runtime_start(void) __attribute__((noreturn));
// Standard output and standard error on handles 1 and 2.
void dos_stdio_init(void);
// The local-time zone, read from TZ at start-up.
void dos_time_init(void);

#endif
