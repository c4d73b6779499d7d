// C runtime services beyond the standard subset the core uses (stdio, string, ctype, time).
#ifndef GALDO_PLATFORM_RUNTIME_H
#define GALDO_PLATFORM_RUNTIME_H

#include <stdint.h>
#include <time.h>

// A DOS packed date and time, taken as local time, to seconds since 1970-01-01 UTC.
uint32_t dos_time_to_seconds(uint16_t date_word, uint16_t time_word);

// Seconds since 1970-01-01 UTC to local time, into the caller's record.
struct tm* runtime_localtime(uint32_t seconds, struct tm* out);

// The full path of a DOS path: "X:\..." with . and .. resolved and no trailing separator
// (a drive root is exactly "X:\"), as a new copy to be given back with runtime_free_full_path;
// null when it cannot be made.
char* runtime_full_path(const char* path);
void runtime_free_full_path(char* full_path);

// Sets the runtime's errno from a DOS error code and returns -1.
int runtime_map_dos_error(uint16_t dos_error);

#endif
