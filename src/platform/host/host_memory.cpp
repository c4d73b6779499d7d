#include "platform/host/host_memory.h"

#include <string.h>

namespace {

// Zero-initialised static storage: the pages nothing touches are never faulted in, where a
// filled vector would touch every one at start-up.
struct memory_block {
    uint8_t bytes[HOST_MEMORY_SIZE + 0x10000];
    uint8_t* data() { return bytes; }
    static constexpr size_t size() { return sizeof(bytes); }
};
memory_block image;

memory_block& memory_image() {
    return image;
}

// A program buffer is known by its address only: the registry hands out one segment per
// distinct address, offset 0, and resolves a far pointer by adding its offset back.
constexpr size_t REGISTRY_SLOTS = 0x1000;

struct registry {
    const void* base[REGISTRY_SLOTS] = {};
    size_t used = 0;
    size_t next_reuse = 0;
};

registry& buffers() {
    static registry r;
    return r;
}

uint32_t linear_address(far_ptr p) {
    return uint32_t(p.segment) * 16u + p.offset;
}

} // namespace

far_ptr far_from_near(const void* buffer) {
    registry& r = buffers();
    for (size_t i = 0; i < r.used; ++i) {
        if (r.base[i] == buffer) {
            return far_make(uint16_t(HOST_BUFFER_SEGMENT_BASE + i), 0);
        }
    }
    size_t slot;
    if (r.used < REGISTRY_SLOTS) {
        slot = r.used++;
    } else {
        slot = r.next_reuse;
        r.next_reuse = (r.next_reuse + 1) % REGISTRY_SLOTS;
    }
    r.base[slot] = buffer;
    return far_make(uint16_t(HOST_BUFFER_SEGMENT_BASE + slot), 0);
}

uint8_t* host_memory_at(far_ptr p) {
    return memory_image().data() + linear_address(p);
}

void* host_far_to_near(far_ptr p, size_t length) {
    if (p.segment >= HOST_BUFFER_SEGMENT_BASE) {
        size_t slot = p.segment - HOST_BUFFER_SEGMENT_BASE;
        registry& r = buffers();
        if (slot >= r.used || length > 0x10000u - p.offset) {
            return nullptr;
        }
        return const_cast<uint8_t*>(static_cast<const uint8_t*>(r.base[slot]) + p.offset);
    }
    if (linear_address(p) + length > memory_image().size()) {
        return nullptr;
    }
    return host_memory_at(p);
}

void host_memory_reset_registry(void) {
    buffers() = registry();
}

uint8_t far_read_byte(far_ptr p) {
    uint8_t value = 0;
    far_read(&value, p, 1);
    return value;
}

uint16_t far_read_word(far_ptr p) {
    uint8_t bytes[2] = {0, 0};
    far_read(bytes, p, 2);
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

void far_read(void* dest, far_ptr src, uint16_t count) {
    const void* from = host_far_to_near(src, count);
    if (from == nullptr) {
        memset(dest, 0, count);
        return;
    }
    memcpy(dest, from, count);
}
