// The C runtime services of runtime.h on the host: time through the C library, the full path
// and the error mapping over the emulated machine.
#include "platform/runtime.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform/host/dos_drive.h"
#include "platform/host/machine.h"

uint32_t dos_time_to_seconds(uint16_t date_word, uint16_t time_word) {
    struct tm local {};
    local.tm_year = 80 + (date_word >> 9);
    local.tm_mon = ((date_word >> 5) & 0x0F) - 1;
    local.tm_mday = date_word & 0x1F;
    local.tm_hour = time_word >> 11;
    local.tm_min = (time_word >> 5) & 0x3F;
    local.tm_sec = (time_word & 0x1F) * 2;
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    return seconds == time_t(-1) ? 0 : uint32_t(seconds);
}

struct tm* runtime_localtime(uint32_t seconds, struct tm* out) {
    time_t t = time_t(seconds);
    return localtime_r(&t, out);
}

char* runtime_full_path(const char* path) {
    const host_machine& m = machine();
    dos_location location;
    if (!dos_absolute_path(m, path, dotdot_at_root::fails, &location) ||
        m.drives[location.drive].kind == drive_kind::none) {
        return nullptr;
    }
    std::string full =
        std::string(1, char('A' + location.drive)) + ":" + dos_join_directory(location.components);
    char* copy = static_cast<char*>(malloc(full.size() + 1));
    if (copy != nullptr) {
        memcpy(copy, full.c_str(), full.size() + 1);
    }
    return copy;
}

void runtime_free_full_path(char* full_path) {
    free(full_path);
}

int runtime_map_dos_error(uint16_t dos_error) {
    switch (dos_error) {
        case 0x02: // file not found
        case 0x03: // path not found
        case 0x12: // no more files
            errno = ENOENT;
            break;
        case 0x04: // too many open files
            errno = EMFILE;
            break;
        case 0x05: // access denied
            errno = EACCES;
            break;
        case 0x06: // invalid handle
            errno = EBADF;
            break;
        case 0x08: // insufficient memory
            errno = ENOMEM;
            break;
        case 0x0F: // invalid drive
            errno = ENODEV;
            break;
        case 0x11: // not the same device
            errno = EXDEV;
            break;
        default:
            errno = EINVAL;
            break;
    }
    return -1;
}
