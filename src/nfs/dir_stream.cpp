// The directory stream: an NFS directory through the client, any other through DOS find
// first and find next.
#include <string.h>

#include "nfs/nfs.h"
#include "platform/dos_calls.h"
#include "platform/far.h"

enum { DOS_FIND_ALL_BUT_VOLUME = 0xFFF7 };

static int is_separator(char c) {
    return c == '\\' || c == '/';
}

static void lower_case_ascii(char* text) {
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z') {
            *text = static_cast<char>(*text - 'A' + 'a');
        }
    }
}

// nfs_path begins with the drive letter and ':'. The separator of "X:\" stays, since "X:"
// alone names the drive's current directory and not its root.
static int is_root_of_drive(size_t length) {
    return length == 3 && nfs_path[1] == ':';
}

static uint16_t open_nfs_dir(dir_handle* handle) {
    size_t length = strlen(nfs_path);
    char removed = '\0';
    if (length >= 2 && is_separator(nfs_path[length - 1]) && !is_root_of_drive(length)) {
        removed = nfs_path[length - 1];
        nfs_path[length - 1] = '\0';
    }
    handle->nfs_block.long_name_ptr = far_from_near(long_name_buffer);
    uint16_t result = nfs_open_dir(nfs_path, &handle->nfs_block);
    if (removed != '\0') {
        nfs_path[length - 1] = removed;
    }
    return result;
}

// What to append to a directory path for the DOS search of all its entries.
static const char* search_suffix(const char* path, size_t length) {
    if (length == 0 || (length == 2 && path[1] == ':') || is_separator(path[length - 1])) {
        return "*.*";
    }
    return "\\*.*";
}

// Find first or find next with the DTA pointed at find, and the caller's DTA put back.
static uint16_t find_into(find_data* find, const char* pattern) {
    far_ptr saved = dos_get_dta();
    dos_set_dta(far_from_near(find));
    uint16_t result = pattern ? dos_find_first(pattern, DOS_FIND_ALL_BUT_VOLUME) : dos_find_next();
    dos_set_dta(saved);
    return result;
}

static uint16_t open_dos_dir(const char* path, dir_handle* handle) {
    char search_pattern[SEARCH_PATTERN_SIZE];
    size_t length = strlen(path);
    const char* suffix = search_suffix(path, length);
    size_t suffix_length = strlen(suffix);
    if (length + suffix_length >= SEARCH_PATTERN_SIZE) {
        return 1;
    }
    memcpy(search_pattern, path, length);
    memcpy(search_pattern + length, suffix, suffix_length + 1);
    return find_into(&handle->find, search_pattern);
}

dir_handle* dir_open(const char* path, dir_handle* handle) {
    uint16_t kind = classify_path(path);
    handle->is_nfs = kind == PATH_NFS ? 1 : 0;
    uint16_t result;
    if (kind == PATH_UNUSABLE) {
        result = 1;
    } else if (handle->is_nfs) {
        result = open_nfs_dir(handle);
    } else {
        result = open_dos_dir(path, handle);
    }
    handle->name = 0;
    handle->entry_value = 0;
    return result == 0 ? handle : 0;
}

static uint16_t read_nfs_entry(dir_handle* handle) {
    handle->name = long_name_buffer;
    handle->nfs_block.long_name_ptr = far_from_near(long_name_buffer);
    uint16_t result = nfs_read_dir(&handle->nfs_block);
    handle->entry_value = handle->nfs_block.entry_value;
    // The client's texts are trusted no further than their buffers.
    long_name_buffer[LONG_NAME_BUFFER_SIZE - 1] = '\0';
    handle->nfs_block.short_name[sizeof handle->nfs_block.short_name - 1] = '\0';
    return result;
}

static uint16_t read_dos_entry(dir_handle* handle) {
    if (handle->name != 0) {
        uint16_t result = find_into(&handle->find, 0);
        if (result != 0) {
            return result;
        }
    }
    handle->find.name[sizeof handle->find.name - 1] = '\0';
    lower_case_ascii(handle->find.name);
    handle->name = handle->find.name;
    return 0;
}

dir_handle* dir_read(dir_handle* handle) {
    uint16_t result = handle->is_nfs ? read_nfs_entry(handle) : read_dos_entry(handle);
    if (result != 0) {
        return 0;
    }
    handle->name_length = static_cast<uint16_t>(strlen(handle->name));
    return handle;
}
