// Local time with the DOS runtime's TZ rules; the zone is read from TZ at start-up.
#include <stdlib.h>
#include <time.h>

#include "dos_runtime.h"
#include "platform/runtime.h"
#include "portable/dos_time.h"

namespace {

// Used by both conversion directions below, and replaced whole by tzset. Until then it equals what
// rt_parse_tz gives without a TZ value.
rt_zone local_zone = {5 * 3600, 1};
struct tm shared_parts;

} // namespace

void dos_time_init(void) {
    tzset();
}

extern "C" {

void tzset(void) {
    local_zone = rt_parse_tz(getenv("TZ"));
}

// The result lies in shared_parts and lasts until the next call; runtime_localtime fills the
// caller's own struct instead.
struct tm* localtime(const time_t* timer) {
    return runtime_localtime(static_cast<uint32_t>(*timer), &shared_parts);
}

size_t strftime(char* buffer, size_t size, const char* format, const struct tm* time_parts) {
    return rt_strftime(buffer, size, format, time_parts);
}
}

struct tm* runtime_localtime(uint32_t seconds, struct tm* out) {
    rt_local_time(seconds, &local_zone, out);
    return out;
}

uint32_t dos_time_to_seconds(uint16_t date_word, uint16_t time_word) {
    return rt_dos_time_to_seconds(date_word, time_word, &local_zone);
}
