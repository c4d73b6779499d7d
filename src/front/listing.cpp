// The listing of one directory: the simple form (names only) and the long form (8.3 name, size
// or directory mark, date and time, long name, then the count of files and bytes).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "front/front.h"
#include "match/match.h"
#include "nfs/nfs.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "status/status.h"

// Prints one directory, either as bare names or as full lines closed by a total. list_directory
// opens the path, settles which matching rule applies and fills one listing record, which it hands
// to the loop for the chosen form. Each loop pulls entries with dir_read, drops those
// entry_matches refuses and passes names through shown_name before they are written. Every line
// printed inside the loops is followed by pager_tick, which keeps the page count in step with the
// screen.
enum { DATE_TEXT_SIZE = 64, DOS_NAME_SIZE = 13, SHOWN_NAME_SIZE = LONG_NAME_BUFFER_SIZE };

// Works in place and changes only a to z, so bytes above 0x7F stay as they are whatever the
// locale.
static void upper_case_ascii(char* text) {
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

static int is_control_character(char c) {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // for control characters.
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Expects 0 to 99; a hundreds digit is dropped. Writes no terminator and returns the place after
// the digits, so calls can be chained.
static char* put_two_digits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// "%m-%d-%y  %I:%M" and 'a' or 'p', the hour's leading zero as a blank; written by hand, as
// strftime costs more than the rest of the line.
void format_date_text(char* text, uint32_t mtime) {
    struct tm parts;
    if (runtime_localtime(mtime, &parts) == 0) {
        // A time that cannot be converted leaves all parts zero and prints as "01-00-00  12:00a".
        memset(&parts, 0, sizeof parts);
    }
    // Hours 0 and 12 both show as 12, and 21 shows as 9; the letter at the end tells the halves of
    // the day apart.
    int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    char* out = put_two_digits(text, parts.tm_mon + 1);
    *out++ = '-';
    out = put_two_digits(out, parts.tm_mday);
    *out++ = '-';
    // tm_year counts from 1900, so 95 gives 95 and 100 gives 00. Adding 100 before the second
    // remainder keeps the result from going negative.
    out = put_two_digits(out, (parts.tm_year % 100 + 100) % 100);
    *out++ = ' ';
    *out++ = ' ';
    out = put_two_digits(out, hour);
    if (hour < 10) {
        // Overwrites the tens digit just written, so the text keeps its 16 columns.
        out[-2] = ' ';
    }
    *out++ = ':';
    out = put_two_digits(out, parts.tm_min);
    *out++ = parts.tm_hour > 11 ? 'p' : 'a';
    *out = '\0';
}

// One line of the long form, "%-13s %11lu %s %s\n" (or "<DIR>" left in the size's field)
// written out by hand: the line is put together once and written in one call.
enum { SIZE_FIELD_WIDTH = 11, DISPLAY_FIELD_WIDTH = 13, SIZE_DIGITS_MAX = 20 };
// Room for the longest line: both names at their full buffer size, the widest number, the date,
// the blanks between them, and 2 for the newline and the NUL. A wider field or a new column must
// be added here too, as the put functions check no bounds.
enum {
    LONG_LINE_SIZE =
        SHOWN_NAME_SIZE + 1 + SIZE_DIGITS_MAX + 1 + DATE_TEXT_SIZE + 1 + SHOWN_NAME_SIZE + 2
};

static char* put_text(char* out, const char* text) {
    size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

// The width counts from field_start, not from out. Text already wider than the field is left uncut
// and pushes the later columns right.
static char* put_padding(char* out, char* field_start, size_t width) {
    while (static_cast<size_t>(out - field_start) < width) {
        *out++ = ' ';
    }
    return out;
}

static char* put_right_aligned(char* out, unsigned long value, size_t width) {
    char digits[SIZE_DIGITS_MAX];
    size_t count = 0;
    // Digits come out lowest first and are copied back in reverse. With 1234 and width 11, count
    // ends at 4 and 7 blanks go in front. Testing at the end of the loop lets 0 print as one
    // digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = count; i < width; ++i) {
        *out++ = ' ';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

static void write_long_line(const char* display_text, int is_directory, unsigned long size,
                            const char* date_text, const char* name_text) {
    // Being static, the line takes no stack; each call overwrites it, which is fine once fputs has
    // taken the text.
    static char line[LONG_LINE_SIZE];
    char* out = put_padding(put_text(line, display_text), line, DISPLAY_FIELD_WIDTH);
    *out++ = ' ';
    if (is_directory) {
        char* field = out;
        out = put_padding(put_text(out, "<DIR>"), field, SIZE_FIELD_WIDTH);
    } else {
        out = put_right_aligned(out, size, SIZE_FIELD_WIDTH);
    }
    *out++ = ' ';
    out = put_text(out, date_text);
    *out++ = ' ';
    out = put_text(out, name_text);
    *out++ = '\n';
    *out = '\0';
    // The line is written as data and not as a format, so a '%' in a name prints as itself.
    fputs(line, stdout);
}

struct listing {
    dir_handle* dir;
    // Points into the path argument or at a local array of list_directory, so the record must not
    // outlive that call.
    const char* pattern;
    // Nonzero compares the 8.3 name with fcb_pattern; zero compares the full name with pattern.
    int dos_rule;
    // Filled only when dos_rule is set.
    fcb_name fcb_pattern;
    int to_terminal; // names are shown with their control characters as '?'
};

// The name as it is to be written: on a terminal with control characters shown as '?'.
static const char* shown_name(const listing* list, const char* name, char* buffer) {
    // Redirected output gets the name's own bytes, and buffer stays untouched.
    if (!list->to_terminal) {
        return name;
    }
    size_t i = 0;
    // Stops one short of the buffer's size to leave room for the NUL; a longer name is cut.
    for (; name[i] != '\0' && i < SHOWN_NAME_SIZE - 1; ++i) {
        buffer[i] = is_control_character(name[i]) ? '?' : name[i];
    }
    buffer[i] = '\0';
    return buffer;
}

static int entry_matches(const listing* list, const char* eight_three, const char* name) {
    if (list->dos_rule) {
        return fcb_pattern_matches(list->fcb_pattern, eight_three) != 0;
    }
    return sh_matches(list->pattern, name) != 0;
}

static void list_simple_nfs(listing* list) {
    char shown[SHOWN_NAME_SIZE];
    char shown_short[SHOWN_NAME_SIZE];
    while (dir_read(list->dir)) {
        char* short_name = list->dir->nfs_block.short_name;
        upper_case_ascii(short_name);
        if (!entry_matches(list, short_name, list->dir->name)) {
            continue;
        }
        // Both names are needed in the same call, so each has its own buffer.
        printf("%-13s %s\n", shown_name(list, short_name, shown_short),
               shown_name(list, list->dir->name, shown));
        pager_tick();
    }
}

static void list_simple_dos(listing* list) {
    char shown[SHOWN_NAME_SIZE];
    while (dir_read(list->dir)) {
        char* name = list->dir->name;
        // The shell rule is case sensitive and must see the lower-case name dir_read delivers:
        // "*.c" accepts "main.c", which is then shown as "MAIN.C".
        if (list->dos_rule) {
            upper_case_ascii(name);
        }
        if (!entry_matches(list, name, name)) {
            continue;
        }
        upper_case_ascii(name);
        printf("%s\n", shown_name(list, name, shown));
        pager_tick();
    }
}

static void list_long(listing* list) {
    char shown[SHOWN_NAME_SIZE];
    char shown_display[SHOWN_NAME_SIZE];
    char display[FCB_DISPLAY_SIZE];
    char dos_name[DOS_NAME_SIZE];
    char date_text[DATE_TEXT_SIZE];
    ext_stat status;
    uint32_t count = 0;
    uint64_t total = 0;
    while (dir_read(list->dir)) {
        dir_handle* dir = list->dir;
        const char* eight_three;
        if (dir->is_nfs) {
            dos_name_to_display(display, dir->nfs_block.short_name);
            eight_three = dir->nfs_block.short_name;
        } else {
            dos_name_to_display(display, dir->name);
            upper_case_ascii(display);
            // Upper-casing a copy leaves dir->name in lower case for the shell rule and the last
            // column. strncpy adds no NUL when the source fills the space, hence the next line.
            strncpy(dos_name, dir->name, DOS_NAME_SIZE - 1);
            dos_name[DOS_NAME_SIZE - 1] = '\0';
            upper_case_ascii(dos_name);
            eight_three = dos_name;
        }
        if (!entry_matches(list, eight_three, dir->name)) {
            continue;
        }
        if (entry_stat(dir, &status) != 0) {
            printf("%s : stat failed\n", shown_name(list, dir->name, shown));
            pager_tick();
            // An entry without a status enters neither the count nor the byte total.
            continue;
        }
        format_date_text(date_text, status.mtime);
        const char* display_text = shown_name(list, display, shown_display);
        const char* name_text = shown_name(list, dir->name, shown);
        int is_directory = (status.mode & MODE_DIRECTORY) != 0;
        write_long_line(display_text, is_directory, static_cast<unsigned long>(status.size),
                        date_text, name_text);
        // Directories are counted as entries but add no bytes.
        if (!is_directory) {
            total += status.size;
        }
        pager_tick();
        ++count;
    }
    if (count != 0) {
        printf("%9lu file(s)   %7llu bytes\n", static_cast<unsigned long>(count),
               static_cast<unsigned long long>(total));
    } else {
        printf("  No matching files found.\n");
    }
    pager_tick();
}

// The request is a copy, so moving its path pointer does not reach the caller, though the split
// may still write into the text itself. A listing without matches also returns 0.
uint16_t list_directory(list_request request) {
    if (!request.simple_listing) {
        printf(" Directory of %s\n\n", request.path);
    }
    ++page_line_count;
    pager_tick();

    char any_name[] = "*";
    char any_dos_name[] = "*.*";
    char* pattern = 0;
    dir_handle storage;
    dir_handle* dir = 0;
    // A path without wildcards may name a directory, which is then listed whole.
    if (!sh_has_wildcard(request.path)) {
        dir = dir_open(request.path, &storage);
        if (dir) {
            pattern = dir->is_nfs ? any_name : any_dos_name;
        }
    }
    if (!dir) {
        // Reached with a wildcard or when the path did not open as a directory: "c:\src\main.c"
        // becomes directory "c:\src" and pattern "main.c".
        split_dir_pattern(&request.path, &pattern);
        dir = dir_open(request.path, &storage);
        if (!dir) {
            printf("Error opening directory %s\n", request.path);
            pager_tick();
            return LIST_OPEN_FAILED;
        }
    }

    listing list;
    list.dir = dir;
    list.pattern = pattern;
    list.to_terminal = console_is_terminal();
    // In normal mode the directory decides: DOS rule on a DOS drive, shell rule on NFS. An
    // explicit mode overrides this for both kinds.
    list.dos_rule =
        (!dir->is_nfs && request.match_mode != MATCH_SHELL) || request.match_mode == MATCH_DOS;
    if (list.dos_rule) {
        // Converted once for all entries; "*.c" becomes eight '?', then 'C' and two blanks.
        dos_pattern_to_fcb(list.fcb_pattern, pattern);
    }
    if (request.simple_listing) {
        if (dir->is_nfs) {
            list_simple_nfs(&list);
        } else {
            list_simple_dos(&list);
        }
    } else {
        list_long(&list);
    }
    printf("\n");
    pager_tick();
    return 0;
}
