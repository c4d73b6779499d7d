/*
 * Declares the string and memory routines of the DOS runtime, with C linkage because gcc itself
 * emits calls to memcpy, memmove, memset and memcmp by their plain names.
 */
#ifndef GALDO_DOS_STRING_H
#define GALDO_DOS_STRING_H

#include <stddef.h>

extern "C" {
size_t strlen(const char* s);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t n);
/* Not standard C: POSIX hosts offer strcasecmp instead. */
int stricmp(const char* a, const char* b);
char* strcpy(char* dest, const char* src);
/* Leaves dest without a NUL when src has n or more characters. */
char* strncpy(char* dest, const char* src, size_t n);
char* strcat(char* dest, const char* src);
char* strchr(const char* s, int c);
char* strrchr(const char* s, int c);
char* strpbrk(const char* s, const char* accept);
void* memcpy(void* dest, const void* src, size_t n);
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
}

#endif
