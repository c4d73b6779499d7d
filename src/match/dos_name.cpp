// 8.3 name forms: the 11-character fcb_name, its display form, and DOS wildcard matching.
#include "match/match.h"

enum { FCB_BASE_LENGTH = 8 };

static char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

static void fill_positions(char* out, int first, int end, char c) {
    for (int i = first; i < end; ++i)
        out[i] = c;
}

void dos_name_to_fcb(char* out, const char* name) {
    fill_positions(out, 0, FCB_NAME_LENGTH, ' ');
    if (name[0] == '.') {
        // "." and ".." keep their dots as they are.
        for (int i = 0; i < FCB_NAME_LENGTH && name[i] != '\0'; ++i)
            out[i] = name[i];
        return;
    }
    const char* p = name;
    for (int i = 0; i < FCB_BASE_LENGTH && *p != '\0' && *p != '.'; ++i, ++p)
        out[i] = ascii_upper(*p);
    if (*p == '.')
        ++p;
    for (int i = FCB_BASE_LENGTH; i < FCB_NAME_LENGTH && *p != '\0'; ++i, ++p)
        out[i] = ascii_upper(*p);
}

void dos_name_to_display(char* out, const char* name) {
    dos_name_to_fcb(out, name);
    // Make room for the blank between name and extension, moving from the right end.
    for (int i = FCB_NAME_LENGTH; i > FCB_BASE_LENGTH; --i)
        out[i] = out[i - 1];
    out[FCB_BASE_LENGTH] = ' ';
    out[FCB_DISPLAY_SIZE - 1] = '\0';
}

uint16_t fcb_pattern_matches(const char* pattern, const char* name) {
    fcb_name converted;
    dos_name_to_fcb(converted, name);
    for (int i = 0; i < FCB_NAME_LENGTH; ++i) {
        if (pattern[i] != '?' && pattern[i] != converted[i])
            return 0;
    }
    return 1;
}

void dos_pattern_to_fcb(char* out, const char* pattern) {
    fill_positions(out, 0, FCB_NAME_LENGTH, ' ');
    const char* p = pattern;
    int filled = 0;
    while (filled < FCB_BASE_LENGTH && *p != '.' && *p != '\0') {
        if (*p == '*') {
            fill_positions(out, filled, FCB_BASE_LENGTH, '?');
            filled = FCB_BASE_LENGTH;
            break;
        }
        out[filled++] = ascii_upper(*p++);
    }
    // Drop the rest of an overlong name part, or whatever lies between a '*' and the dot.
    while (*p != '.' && *p != '\0')
        ++p;
    if (*p == '.') {
        if (filled == 0)
            fill_positions(out, 0, FCB_BASE_LENGTH, '?');
        ++p;
    }
    for (int i = FCB_BASE_LENGTH; i < FCB_NAME_LENGTH && *p != '\0'; ++i, ++p) {
        if (*p == '*') {
            fill_positions(out, i, FCB_NAME_LENGTH, '?');
            break;
        }
        out[i] = ascii_upper(*p);
    }
}
