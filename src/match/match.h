// Name matching: 8.3 name forms and DOS wildcards, shell-style patterns, path splitting.
#ifndef GALDO_MATCH_MATCH_H
#define GALDO_MATCH_MATCH_H

#include <stdint.h>

// --- 8.3 name forms ---------------------------------------------------------------------

// An 8.3 name as 11 characters without terminator: 8 of name, 3 of extension, blank-filled,
// upper case, no dot. As a pattern, '?' matches any character (the blank fill included).
enum { FCB_NAME_LENGTH = 11, FCB_DISPLAY_SIZE = 13 };
typedef char fcb_name[FCB_NAME_LENGTH];

void dos_name_to_fcb(char* out, const char* name);     // out: 11 characters
void dos_name_to_display(char* out, const char* name); // out: 12 columns and a NUL
uint16_t fcb_pattern_matches(const char* pattern, const char* name);
void dos_pattern_to_fcb(char* out, const char* pattern); // out: 11 characters

// --- shell-style patterns -----------------------------------------------------------------

enum sh_match_result {
    SHM_FULL = 1,       // the whole text matches the whole pattern
    SHM_TEXT_LEFT = 2,  // the pattern is used up while text remains
    SHM_TEXT_SHORT = 3, // the text is used up while pattern remains; a failed star search
    SHM_CLASS_MISS = 4, // a class does not accept the text character
    SHM_CHAR_MISS = 5,  // an ordinary pattern character differs
    SHM_BAD_CLASS = 6   // a malformed class was met while matching
};

enum sh_check_kind {
    SHP_OK = 0,
    SHP_LONE_ESCAPE = -1, // a '\' inside a class is the pattern's last character
    SHP_OPEN_RANGE = -2,  // a '-' inside a class is followed by the end or by ']'
    SHP_UNCLOSED = -3,    // the pattern ends inside a class
    SHP_EMPTY_CLASS = -4  // '[' directly followed by ']'
};

uint16_t sh_has_wildcard(const char* text);
uint16_t sh_pattern_check(const char* pattern, int16_t* kind);
int16_t sh_match_code(const char* pattern, const char* text);
int16_t sh_star_search(const char* pattern, const char* text);
uint16_t sh_matches(const char* pattern, const char* text);

// --- path splitting -------------------------------------------------------------------------

// The directory of a drive-only argument ("d:"), rewritten by every such split.
extern char drive_dir_buffer[3];

// The directory of an argument whose separator names the root ("\*.c", "/x*", "c:\*.c"):
// the text up to and including that separator, rewritten by every such split.
extern char root_dir_buffer[4];

// Splits *path into a directory (*path on return) and a pattern (*pattern), in place where
// it can: the chosen separator becomes the directory's terminator.
void split_dir_pattern(char** path, char** pattern);

#endif
