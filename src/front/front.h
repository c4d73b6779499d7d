// The listing front end: the program driver and command line, the directory listing, the pager.
#ifndef GALDO_FRONT_FRONT_H
#define GALDO_FRONT_FRONT_H

#include <stdint.h>

enum match_mode_value { MATCH_NORMAL = 0, MATCH_DOS = 1, MATCH_SHELL = 2 };

struct list_request {
    char* path;              // the path argument; the split may write a NUL into it
    uint16_t match_mode;     // match_mode_value
    uint16_t simple_listing; // 0 long, 1 simple
};

// --- program driver ----------------------------------------------------------------------------

enum { OPTION_USAGE = 1, OPTION_UNKNOWN = 2, LIST_OPEN_FAILED = 4 };

uint16_t check_options(int argc, char** argv);
void print_usage(void);
// The whole run; returns the exit status.
int galdo_run(int argc, char** argv);
// The program's entry point, called by the runtime's start-up; ends through exit.
void galdo_main(int argc, char** argv) __attribute__((noreturn));

// --- directory listing -------------------------------------------------------------------------

uint16_t list_directory(list_request request);
// The 16-character date text of a modification time: "03-07-95   9:05p". text holds 64 bytes.
void format_date_text(char* text, uint32_t mtime);

// --- paged output ------------------------------------------------------------------------------

extern uint16_t paging_enabled;
extern uint16_t page_line_count;
extern uint16_t page_length;

void pager_tick(void);
void pager_enable(void);  // -p: paging on a terminal of more than 2 rows
void pager_disable(void); // -c

#endif
