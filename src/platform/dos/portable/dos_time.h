// Time zones and calendar arithmetic as the DOS C runtimes had them: TZ of the form EST5EDT
// (a zone name, hours west of UTC, an optional daylight-saving name), daylight saving from the
// first Sunday in April to the last Sunday in October at 02:00 local time. Free of any C
// library, so that the DOS runtime and host tests share it.
#ifndef GALDO_DOS_PORTABLE_DOS_TIME_H
#define GALDO_DOS_PORTABLE_DOS_TIME_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

struct rt_zone {
    int32_t seconds_west; // standard time's offset west of UTC
    int has_daylight;     // 1 when daylight saving applies, one hour ahead of standard time
};

// The zone of a TZ value; null, empty or malformed text gives 18000 s west with daylight saving.
rt_zone rt_parse_tz(const char* tz);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int32_t rt_days_from_civil(int32_t year, int32_t month, int32_t day);

// Seconds since 1970 UTC to local time in zone.
void rt_local_time(uint32_t seconds, const rt_zone* zone, struct tm* out);

// A DOS packed date and time, as local time in zone, to seconds since 1970 UTC.
uint32_t rt_dos_time_to_seconds(uint16_t date_word, uint16_t time_word, const rt_zone* zone);

// strftime with %a %b %d %H %I %j %m %M %p %S %w %y %Y %%; other conversions are copied as
// they stand. Returns the length, or 0 (and an empty text) when the text does not fit.
size_t rt_strftime(char* buffer, size_t size, const char* format, const struct tm* parts);

#endif
