/*
 * Builds full DOS paths, maps DOS error codes to errno values and cuts a command tail into
 * arguments, all in buffers the caller owns. For a full path, the current directory and then the
 * given path run through one component loop, which appends and drops names on a shared
 * path_builder. Its failed flag ends the loop and makes rt_full_path return an empty string with
 * -1.
 */
#include "dos_path.h"

#include <errno.h>

namespace {

struct path_builder {
    char* out;
    size_t size;
    size_t length; // the "X:\" prefix stays
    int failed;
};

int is_blank(char c) {
    return c == ' ' || c == '\t';
}

int is_separator(char c) {
    return c == '\\' || c == '/';
}

// Cuts "C:\A\B" (length 6) back to "C:\A" (length 4), and "C:\A" back to "C:\", whose backslash
// must stay.
void drop_last_component(path_builder* b) {
    if (b->length <= 3) {
        b->failed = 1; // ".." above the root
        return;
    }
    while (b->length > 3 && b->out[b->length - 1] != '\\') {
        b->length--;
    }
    if (b->length > 3) {
        b->length--; // the separator before the dropped component
    }
}

void append_component(path_builder* b, const char* start, size_t count) {
    // The root prefix already ends in a backslash, so the first component gets none.
    size_t separator = b->length > 3 ? 1 : 0;
    // The extra 1 keeps room for the NUL that rt_full_path writes at the end.
    if (b->length + separator + count + 1 > b->size) {
        b->failed = 1;
        return;
    }
    if (separator) {
        b->out[b->length++] = '\\';
    }
    for (size_t i = 0; i < count; i++) {
        b->out[b->length++] = start[i];
    }
}

void apply_components(path_builder* b, const char* p) {
    while (*p != '\0' && !b->failed) {
        while (is_separator(*p)) {
            p++;
        }
        const char* start = p;
        while (*p != '\0' && !is_separator(*p)) {
            p++;
        }
        size_t count = static_cast<size_t>(p - start);
        // An empty component comes from a trailing separator.
        if (count == 0 || (count == 1 && start[0] == '.')) {
            continue;
        }
        if (count == 2 && start[0] == '.' && start[1] == '.') {
            drop_last_component(b);
        } else {
            append_component(b, start, count);
        }
    }
}

} // namespace

int rt_full_path(char drive, const char* current_dir, const char* path, char* out,
                 size_t out_size) {
    // The shortest result, "X:\" with its NUL, takes 4 bytes.
    if (out_size < 4) {
        return -1;
    }
    if (drive >= 'a' && drive <= 'z') {
        drive = static_cast<char>(drive - 'a' + 'A');
    }
    path_builder b = {out, out_size, 3, 0};
    out[0] = drive;
    out[1] = ':';
    out[2] = '\\';
    // A leading separator makes path start at the root, so the current directory is left out.
    if (!is_separator(path[0])) {
        apply_components(&b, current_dir);
    }
    apply_components(&b, path);
    if (b.failed) {
        out[0] = '\0';
        return -1;
    }
    out[b.length] = '\0';
    return 0;
}

int rt_errno_of_dos_error(uint16_t dos_error) {
    switch (dos_error) {
        case 2:  // file not found
        case 3:  // path not found
        case 15: // invalid drive
        case 18: // no more files
            return ENOENT;
        case 4: // too many open files
            return EMFILE;
        case 5:  // access denied
        case 16: // attempt to remove the current directory
        case 19: // write-protected disk
            return EACCES;
        case 6: // invalid handle
            return EBADF;
        case 7: // memory control blocks destroyed
        case 8: // insufficient memory
        case 9: // invalid memory block address
            return ENOMEM;
        case 80: // file exists
            return EEXIST;
        // Code 0 lands here too, so call this only after a failure.
        default:
            return EINVAL;
    }
}

// first counts the slots already filled and must be below capacity, since vector[count] is written
// even for an empty line. With first 1, "a b" fills slots 1 and 2 and returns 3.
int rt_split_arguments(char* line, char** vector, int first, int capacity) {
    int count = first;
    char* p = line;
    while (*p != '\0' && *p != '\r' && count < capacity - 1) {
        // Overwriting the blanks with NUL also ends the argument before them.
        while (is_blank(*p)) {
            *p++ = '\0';
        }
        if (*p == '\0' || *p == '\r') {
            break;
        }
        vector[count++] = p;
        while (*p != '\0' && *p != '\r' && !is_blank(*p)) {
            p++;
        }
    }
    *p = '\0'; // the end of the last argument, or its CR
    vector[count] = 0;
    return count;
}
