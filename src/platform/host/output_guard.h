// Standard output that ends the program at its first failed write: the fault is reported once
// on standard error ("galdo: write error: REASON") and the exit status is 2, as ls gives. A
// closed pipe with SIGPIPE at its default ends the program by that signal first, as it does ls.
#ifndef GALDO_HOST_OUTPUT_GUARD_H
#define GALDO_HOST_OUTPUT_GUARD_H

enum { EXIT_WRITE_ERROR = 2 };

// Call first thing in main, before any file is opened and before anything is written. Handles
// 0, 1 and 2 that are closed are held on /dev/null so that no file opened later takes their
// place (standard output held read-only, so that every write to it still fails); stdout then
// writes through the guard, line by line on a terminal and in large blocks elsewhere.
void guard_standard_output(void);

#endif
