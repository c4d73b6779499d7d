// The emulated machine's memory: a conventional-memory image for DOS's own tables, and a
// registry that gives the program's buffers far addresses and resolves them back.
#ifndef GALDO_HOST_HOST_MEMORY_H
#define GALDO_HOST_HOST_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "platform/far.h"

enum : uint32_t { HOST_MEMORY_SIZE = 0x100000 };

// Far pointers with a segment at or above this value name registered program buffers.
enum : uint16_t { HOST_BUFFER_SEGMENT_BASE = 0xE000 };

// The byte at linear address segment * 16 + offset of the memory image.
uint8_t* host_memory_at(far_ptr p);

// The program-side address behind p, when the whole range [p, p + length) lies inside the
// memory image or inside one registered buffer; null otherwise.
void* host_far_to_near(far_ptr p, size_t length);

// Forgets every registered buffer (for tests).
void host_memory_reset_registry(void);

#endif
