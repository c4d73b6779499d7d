// The console: terminal test, screen height, one key without echo.
#ifndef GALDO_PLATFORM_CONSOLE_H
#define GALDO_PLATFORM_CONSOLE_H

#include <stdint.h>

// 1 when standard output is a terminal.
int console_is_terminal(void);

// Text rows of the screen (25 when it cannot be told).
uint8_t console_rows(void);

// One keystroke without echo and without break handling (INT 21h 07h). Pending standard
// output is written out before the wait.
int console_read_key(void);

#endif
