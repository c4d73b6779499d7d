// printf-style formatting into a character sink: the conversions the program uses
// (%s %c %d %i %u %x %X %% with the h, l, ll and z length modifiers), field widths (also *),
// the '-' and '0' flags and a precision for strings and numbers. Free of any C library, so
// that the DOS runtime and host tests share it.
#ifndef GALDO_DOS_PORTABLE_FORMAT_H
#define GALDO_DOS_PORTABLE_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

typedef void (*rt_put_char)(void* sink, char c);

// Formats into sink; returns the number of characters produced.
int rt_vformat(rt_put_char put, void* sink, const char* format, va_list args);

// vsnprintf's contract: at most size - 1 characters and a NUL (nothing when size is 0);
// returns the length the whole text would have.
int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int rt_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
