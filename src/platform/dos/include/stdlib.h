/*
 * Declares process exit, environment lookup and integer helpers, all with C linkage.
 */
#ifndef GALDO_DOS_STDLIB_H
#define GALDO_DOS_STDLIB_H

#include <stddef.h>

extern "C" {
void exit(int status) __attribute__((noreturn));
char* getenv(const char* name);
int abs(int value);
long atol(const char* text);
int atoi(const char* text);
}

#endif
