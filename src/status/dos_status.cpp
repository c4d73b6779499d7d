// The status record made up from DOS directory data: the find data of a directory entry, or
// a path looked up with a find first of its own.
#include <string.h>

#include "nfs/nfs.h"
#include "platform/dos_calls.h"
#include "platform/far.h"
#include "platform/runtime.h"
#include "status/status.h"

// Each entry is four characters long with its dot, the width that EXTENSION_LENGTH cuts from the
// end of a name.
static const char* const executable_extensions[] = {".EXE", ".COM", ".BAT"};
enum { EXTENSION_LENGTH = 4 };

enum {
    DOS_BLOCK_SIZE = 512,
    DOS_PATH_STAT_ATTRIBUTES = 0x16, // hidden, system and directory entries too
    MODE_CHAR_DEVICE_ENTRY = MODE_CHAR_DEVICE | MODE_OWNER_READ | MODE_OWNER_WRITE,
    MODE_DRIVE_ROOT = MODE_DIRECTORY | MODE_OWNER_READ | MODE_OWNER_EXEC,
    // The packed form holds the year from 1980 in the top seven bits, then four bits of month and
    // five of day: 0x0021 is year 0, month 1, day 1.
    DOS_DATE_1980_01_01 = 0x0021
};

// Equal but for the case of the ASCII letters (the host C library has no stricmp).
static int same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char cb = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (ca != cb) {
            return 0;
        }
    }
    // The loop also stops when one text runs out first, so equality here means that both have
    // ended.
    return *a == *b;
}

int is_executable_name(const char* name) {
    size_t length = strlen(name);
    // A name that is nothing but an extension, such as ".EXE", does not count; "GO.COM" has six
    // characters and is compared from index 2.
    if (length <= EXTENSION_LENGTH) {
        return 0;
    }
    const char* extension = name + length - EXTENSION_LENGTH;
    for (const char* candidate : executable_extensions) {
        if (same_ignoring_case(extension, candidate)) {
            return 1;
        }
    }
    return 0;
}

// Leaves blksize and blocks unset; dos_stat_finish has to run before a caller reads them.
static void fill_dos_record(ext_stat* record, int16_t drive, uint16_t mode, uint32_t size,
                            uint32_t seconds) {
    record->dev = drive;
    record->ino = 0;
    record->mode = mode;
    record->nlink = 1;
    record->uid = 0;
    record->gid = 0;
    record->rdev = drive;
    record->size = size;
    record->atime = seconds;
    record->mtime = seconds;
    record->ctime = seconds;
}

int stat_from_find_data(find_data find, ext_stat* record) {
    // Devices are settled first, so their other attribute bits and their date are ignored: drive
    // -1 and all times 0.
    if (find.attribute & DOS_ATTR_DEVICE) {
        fill_dos_record(record, -1, MODE_CHAR_DEVICE_ENTRY, find.size, 0);
        return 0;
    }
    uint16_t mode = MODE_OWNER_READ;
    if (find.attribute & DOS_ATTR_DIRECTORY) {
        mode |= MODE_DIRECTORY | MODE_OWNER_EXEC;
    } else {
        mode |= MODE_REGULAR | MODE_OWNER_READ;
    }
    if (!(find.attribute & DOS_ATTR_READ_ONLY)) {
        mode |= MODE_OWNER_WRITE;
    }
    // The first reserved byte of the find data counts drives from 1, so 3 becomes 2 for C:. A 0
    // wraps to 255 and is then read as -1.
    int8_t drive = static_cast<int8_t>(static_cast<uint8_t>(find.reserved[0] - 1));
    fill_dos_record(record, drive, mode, find.size, dos_time_to_seconds(find.date, find.time));
    return 0;
}

void dos_stat_finish(ext_stat* record, const char* name) {
    uint16_t type = record->mode & MODE_TYPE_MASK;
    // A record without type bits is treated like a regular file, while a directory named "X.EXE"
    // gains nothing from its name.
    if (is_executable_name(name) && (type == MODE_REGULAR || type == 0)) {
        record->mode |= MODE_OWNER_EXEC;
    }
    // Copies the owner's three bits to group and others. A read-only .EXE has owner bits 5 (read
    // and execute) and ends with permissions 0555 octal.
    uint16_t owner = (record->mode >> 6) & 7;
    record->mode = static_cast<uint16_t>(record->mode | (owner << 3) | owner);
    record->blksize = DOS_BLOCK_SIZE;
    // Dividing first avoids the overflow that adding 511 to a size near the 32-bit limit would
    // cause. 513 bytes give 1 + 1 = 2 blocks, and 0 bytes give 0.
    record->blocks = record->size / DOS_BLOCK_SIZE + (record->size % DOS_BLOCK_SIZE != 0 ? 1 : 0);
    record->ino = 0;
    record->uid = 0;
    record->gid = 0;
}

int dos_entry_stat(const find_data* find, ext_stat* record) {
    stat_from_find_data(*find, record);
    dos_stat_finish(record, find->name);
    return 0;
}

// Find first of one path into found, with the caller's DTA put back afterwards.
static uint16_t find_one(const char* path, find_data* found) {
    far_ptr saved = dos_get_dta();
    // Find first writes its result through the DTA, so found must be in place before the call.
    // Restoring the old DTA on failure too lets a listing in progress go on with its find next.
    dos_set_dta(far_from_near(found));
    uint16_t result = dos_find_first(path, DOS_PATH_STAT_ATTRIBUTES);
    dos_set_dta(saved);
    return result;
}

static int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        return letter - 'a';
    }
    return letter - 'A';
}

int dos_path_stat(const char* path, ext_stat* record) {
    find_data found;
    uint16_t first_error = find_one(path, &found);
    if (first_error == 0) {
        return stat_from_find_data(found, record);
    }
    // Only a path with a separator or a dot is worth a second search in its full form.
    if (strpbrk(path, "\\/.") == 0) {
        return runtime_map_dos_error(first_error);
    }
    char* full_path = runtime_full_path(path);
    if (full_path == 0) {
        return runtime_map_dos_error(first_error);
    }
    // Three characters can only be a root such as "C:\". A root has no directory entry to find, so
    // its record is made up, with size 0 and the earliest DOS date.
    if (strlen(full_path) == 3) {
        int16_t drive = static_cast<int16_t>(drive_index(full_path[0]));
        runtime_free_full_path(full_path);
        fill_dos_record(record, drive, MODE_DRIVE_ROOT, 0,
                        dos_time_to_seconds(DOS_DATE_1980_01_01, 0));
        return 0;
    }
    uint16_t result = find_one(full_path, &found);
    runtime_free_full_path(full_path);
    if (result != 0) {
        // The caller gets the error for the path as it was given, not that of the second search.
        return runtime_map_dos_error(first_error);
    }
    return stat_from_find_data(found, record);
}
