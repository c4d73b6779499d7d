// Splitting a path argument into the directory to open and the pattern to match.
#include "match/match.h"

#include <stddef.h>

char drive_dir_buffer[3];
char root_dir_buffer[4];

static char current_dir_text[] = ".";

// The last occurrence of c in [start, end), or null.
static char* last_before(char* start, char* end, char c) {
    for (char* p = end; p > start;) {
        if (*--p == c)
            return p;
    }
    return NULL;
}

static char* text_end(char* text) {
    while (*text != '\0')
        ++text;
    return text;
}

static char* first_of(char* text, char c) {
    for (; *text != '\0'; ++text) {
        if (*text == c)
            return text;
    }
    return NULL;
}

// The last backslash that is followed by a well-formed pattern; one that is followed by a
// malformed one belongs to a bracket class of the pattern (an escape), not to the path.
static char* separating_backslash(char* arg, char* end) {
    char* b = last_before(arg, end, '\\');
    int16_t kind;
    while (b != NULL && !sh_pattern_check(b + 1, &kind))
        b = last_before(arg, b, '\\');
    return b;
}

// A separator that is the argument's first character, or that follows "X:", names the root.
static bool is_root_separator(const char* arg, const char* separator) {
    return separator == arg || (separator == arg + 2 && arg[1] == ':');
}

void split_dir_pattern(char** path, char** pattern) {
    char* arg = *path;
    char* end = text_end(arg);
    char* backslash = separating_backslash(arg, end);
    char* slash = last_before(arg, end, '/');
    char* colon = first_of(arg, ':');
    char* separator = backslash;
    if (separator == NULL || (slash != NULL && slash > separator))
        separator = slash;

    if (arg[0] != '\0' && arg[1] == ':' && (separator == NULL || colon > separator)) {
        drive_dir_buffer[0] = arg[0];
        drive_dir_buffer[1] = arg[1];
        drive_dir_buffer[2] = '\0';
        *path = drive_dir_buffer;
        *pattern = arg + 2;
        return;
    }
    if (separator == NULL) {
        *path = current_dir_text;
        *pattern = arg;
        return;
    }
    *pattern = separator + 1;
    if (is_root_separator(arg, separator)) {
        // Keep the separator, so that the root is listed and not the current directory.
        // At most "X:\": the bound only spells out for the compiler what the test above
        // already ensures.
        size_t length = static_cast<size_t>(separator + 1 - arg);
        size_t i = 0;
        for (; i < length && i < sizeof root_dir_buffer - 1; ++i) {
            root_dir_buffer[i] = arg[i];
        }
        root_dir_buffer[i] = '\0';
        *path = root_dir_buffer;
        return;
    }
    *separator = '\0';
}
