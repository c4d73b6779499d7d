// Local time with the DOS runtime's TZ rules: "EST5EDT" form, 18000 s west with daylight
// saving when TZ is unset or malformed.
#ifndef GALDO_DOS_TIME_H
#define GALDO_DOS_TIME_H

#include <stddef.h>

extern "C" {
typedef long time_t;

struct tm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;
    int tm_year;
    int tm_wday;
    int tm_yday;
    int tm_isdst;
};

struct tm* localtime(const time_t* timer);
size_t strftime(char* buffer, size_t size, const char* format, const struct tm* time_parts);
void tzset(void);
}

#endif
