// Paged output: after a page's worth of lines on a terminal, a prompt and one key.
#include <stdio.h>

#include "front/front.h"
#include "platform/console.h"

uint16_t paging_enabled;
uint16_t page_line_count;
uint16_t page_length;

static const char page_prompt[] = "Press any key for next page...";
// One backspace more than the prompt is long.
static const char prompt_eraser[] =
    "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
static_assert(sizeof prompt_eraser == sizeof page_prompt + 1, "eraser covers the prompt");

void pager_tick(void) {
    if (!console_is_terminal()) {
        return;
    }
    ++page_line_count;
    if (!paging_enabled || page_line_count < page_length) {
        return;
    }
    page_line_count = 0;
    printf("%s", page_prompt);
    console_read_key();
    printf("%s", prompt_eraser);
}

void pager_enable(void) {
    if (!console_is_terminal()) {
        return;
    }
    uint8_t rows = console_rows();
    if (rows > 2) {
        paging_enabled = 1;
        page_line_count = 0;
        page_length = static_cast<uint16_t>(rows - 1);
    } else {
        paging_enabled = 0;
    }
}

void pager_disable(void) {
    paging_enabled = 0;
}
