// DOS path arithmetic and error numbers, free of any C library so that the DOS runtime and
// host tests share it.
#ifndef GALDO_DOS_PORTABLE_DOS_PATH_H
#define GALDO_DOS_PORTABLE_DOS_PATH_H

#include <stddef.h>
#include <stdint.h>

// The full path "X:\A\B" of path (which has no drive prefix any more) on drive letter drive,
// whose current directory is current_dir (as DOS function 47h gives it: no drive, no leading
// backslash, "" at the root). "\" and "/" separate; "." and ".." are resolved; no trailing
// separator, a drive root is exactly "X:\". Returns 0, or -1 when ".." climbs above the root
// or the result does not fit out_size.
int rt_full_path(char drive, const char* current_dir, const char* path, char* out, size_t out_size);

// The errno value of a DOS error code (file and path not found and no more files give ENOENT).
int rt_errno_of_dos_error(uint16_t dos_error);

// Splits a command tail (NUL-terminated, the text after PSP:80h's length byte) in place at
// blanks and tabs, ending it at its first CR. The arguments go to vector[first...], at most
// capacity - 1 of them in all, and vector[count] is null. Returns count.
int rt_split_arguments(char* line, char** vector, int first, int capacity);

#endif
