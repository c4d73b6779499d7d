// Far pointers: real-mode segment:offset addresses. On DOS they are the machine's own; on the
// host they address the emulated machine's memory image, or a program buffer registered by
// far_from_near.
#ifndef GALDO_PLATFORM_FAR_H
#define GALDO_PLATFORM_FAR_H

#include <stdint.h>

struct far_ptr {
    uint16_t offset;  // +0, as DOS stores it: offset first
    uint16_t segment; // +2
};
static_assert(sizeof(far_ptr) == 4, "a far pointer is two words");

inline far_ptr far_make(uint16_t segment, uint16_t offset) {
    far_ptr p;
    p.offset = offset;
    p.segment = segment;
    return p;
}

inline far_ptr far_advance(far_ptr p, uint16_t bytes) {
    p.offset = static_cast<uint16_t>(p.offset + bytes);
    return p;
}

inline int far_is_null(far_ptr p) {
    return p.offset == 0 && p.segment == 0;
}

// The far address of one of the program's own buffers (DS:buffer on DOS).
far_ptr far_from_near(const void* buffer);

uint8_t far_read_byte(far_ptr p);
uint16_t far_read_word(far_ptr p);
void far_read(void* dest, far_ptr src, uint16_t count);

#endif
