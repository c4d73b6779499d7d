// The DOS runtime's standard I/O: formatted output to DOS handles 1 and 2, LF written as CR LF.
#ifndef GALDO_DOS_STDIO_H
#define GALDO_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

extern "C" {

struct FILE;
extern FILE* stdout;
extern FILE* stderr;

#define EOF (-1)

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* stream, const char* format, va_list args);
int snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int fputs(const char* text, FILE* stream);
int puts(const char* text);
int putchar(int c);
int fputc(int c, FILE* stream);
int fflush(FILE* stream);
}

#endif
