// The DOS and BIOS services the core calls: INT 21h wrappers, far memory through FS, the
// console. gcc assumes DS = ES = SS and a clear direction flag: code here that loads DS or ES
// restores it before gcc sees it again.
#include "platform/dos_calls.h"
#include "dos_runtime.h"
#include "platform/console.h"
#include "platform/far.h"
#include "platform/multiplex.h"

#include <stdio.h>

namespace {

uint8_t major_version;
uint8_t minor_version;

uint16_t data_segment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Offsets are handed to asm zero-extended to 32 bits: .code16gcc code addresses through them.
uint32_t near_offset(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

const uint16_t bios_data_segment = 0x0040;
const uint16_t bios_rows_minus_one = 0x0084;
const uint16_t device_bit = 0x0080;
const uint16_t console_bits = 0x0003; // console input or console output device

} // namespace

void dos_read_version(void) {
    uint16_t ax = 0x3000;
    asm volatile("int $0x21" : "+a"(ax) : : "bx", "cx", "cc");
    major_version = static_cast<uint8_t>(ax);
    minor_version = static_cast<uint8_t>(ax >> 8);
}

uint8_t dos_major_version(void) {
    return major_version;
}

uint8_t dos_minor_version(void) {
    return minor_version;
}

uint16_t dos_current_drive(void) {
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "cc");
    return static_cast<uint8_t>(ax);
}

// An INT 21h function that answers with a far pointer in ES:BX; ES is the program's again after.
static far_ptr far_pointer_call(uint16_t ax) {
    uint16_t bx, es;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %2\n\t"
                 "popw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es)
                 :
                 : "cc");
    return far_make(es, bx);
}

far_ptr dos_get_dta(void) {
    return far_pointer_call(0x2F00);
}

void dos_set_dta(far_ptr dta) {
    uint16_t ax = 0x1A00;
    asm volatile("pushw %%ds\n\t"
                 "movw %w2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax)
                 : "d"(dta.offset), "r"(dta.segment)
                 : "cc", "memory");
}

uint16_t dos_find_first(const char* pattern, uint16_t attributes) {
    uint16_t ax = 0x4E00, failed;
    asm volatile("int $0x21\n\t"
                 "sbbw %1, %1"
                 : "+a"(ax), "=r"(failed)
                 : "c"(attributes), "d"(near_offset(pattern))
                 : "cc", "memory");
    return failed ? ax : 0;
}

uint16_t dos_find_next(void) {
    uint16_t ax = 0x4F00, failed;
    asm volatile("int $0x21\n\t"
                 "sbbw %1, %1"
                 : "+a"(ax), "=r"(failed)
                 :
                 : "cc", "memory");
    return failed ? ax : 0;
}

far_ptr dos_list_of_lists(void) {
    return far_pointer_call(0x5200);
}

dos_write_result dos_write(uint16_t handle, const void* data, uint16_t count) {
    uint16_t ax = 0x4000, failed;
    asm volatile("int $0x21\n\t"
                 "sbbw %1, %1"
                 : "+a"(ax), "=r"(failed)
                 : "b"(handle), "c"(count), "d"(near_offset(data))
                 : "cc", "memory");
    dos_write_result result;
    result.count = failed ? 0 : ax;
    result.error = failed ? ax : 0;
    return result;
}

int dos_current_directory(uint8_t drive_from_one, char* buffer64) {
    uint16_t ax = 0x4700, failed;
    asm volatile("int $0x21\n\t"
                 "sbbw %1, %1"
                 : "+a"(ax), "=r"(failed)
                 : "d"(drive_from_one), "S"(near_offset(buffer64))
                 : "cc", "memory");
    return failed ? -1 : 0;
}

void dos_terminate(uint8_t status) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | status);
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

uint16_t dos_psp_word(uint16_t offset) {
    return far_read_word(far_make(data_segment(), offset));
}

// In start.S: loads DS and ES from the record, so it cannot be inline asm.
extern "C" void dos_multiplex_interrupt(multiplex_regs* regs);

void dos_multiplex(multiplex_regs* regs) {
    dos_multiplex_interrupt(regs);
}

far_ptr far_from_near(const void* buffer) {
    return far_make(data_segment(), static_cast<uint16_t>(near_offset(buffer)));
}

uint8_t far_read_byte(far_ptr p) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return value;
}

uint16_t far_read_word(far_ptr p) {
    return static_cast<uint16_t>(far_read_byte(p) | far_read_byte(far_advance(p, 1)) << 8);
}

void far_read(void* dest, far_ptr src, uint16_t count) {
    uint8_t* out = static_cast<uint8_t*>(dest);
    for (uint16_t i = 0; i < count; i++) {
        out[i] = far_read_byte(far_advance(src, i));
    }
}

int console_is_terminal(void) {
    uint16_t ax = 0x4400, dx = 0, failed;
    asm volatile("int $0x21\n\t"
                 "sbbw %1, %1"
                 : "+a"(ax), "=r"(failed), "+d"(dx)
                 : "b"(static_cast<uint16_t>(1))
                 : "cc");
    return !failed && (dx & device_bit) != 0 && (dx & console_bits) != 0;
}

uint8_t console_rows(void) {
    uint8_t last_row = far_read_byte(far_make(bios_data_segment, bios_rows_minus_one));
    // BIOSes older than the EGA leave the byte 0: their screens have 25 rows.
    return last_row == 0 ? 25 : static_cast<uint8_t>(last_row + 1);
}

namespace {

uint8_t read_key_byte(void) {
    uint16_t ax = 0x0700;
    asm volatile("int $0x21" : "+a"(ax) : : "cc");
    return static_cast<uint8_t>(ax);
}

} // namespace

// A key with an extended code (arrows, function keys) arrives as 0 and its scan code: both
// are read, so that the one keystroke does not also answer the next prompt.
int console_read_key(void) {
    fflush(stdout);
    uint8_t key = read_key_byte();
    if (key == 0) {
        return 0x100 | read_key_byte();
    }
    return key;
}
