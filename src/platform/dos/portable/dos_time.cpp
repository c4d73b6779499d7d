/*
 * Converts between seconds since 1970, local calendar time and DOS date and time words, and
 * formats the calendar time as text. A zone from rt_parse_tz feeds both conversions, which rest on
 * the same day-number arithmetic and the same daylight saving test. Formatting goes through a
 * bounded text_out, so a result that does not fit is dropped whole. Nothing is kept between calls;
 * the only shared data are constants.
 */
#include "dos_time.h"

namespace {

const int32_t seconds_per_day = 86400;
const int32_t default_seconds_west = 5 * 3600;
const int32_t daylight_start_hour = 2; // first Sunday in April, 02:00 standard time
const int32_t daylight_end_hour = 1;   // last Sunday in October, 02:00 daylight = 01:00 standard

int is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* skip_letters(const char* p) {
    while (is_letter(*p)) {
        p++;
    }
    return p;
}

// Up to two digits; -1 when there is none.
int32_t parse_small_number(const char** p) {
    if (!is_digit(**p)) {
        return -1;
    }
    int32_t value = 0;
    for (int i = 0; i < 2 && is_digit(**p); i++) {
        value = value * 10 + (**p - '0');
        (*p)++;
    }
    return value;
}

// C++ division rounds toward zero, which would put days before an era's start into the wrong era:
// -1 / 400 is 0, while this gives -1.
int32_t floor_divide(int32_t a, int32_t b) {
    int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int32_t weekday_of_day(int32_t days) {
    // Sunday is 0, so day 0 gives 4. Earlier days can leave a negative remainder: day -5 gives -1,
    // corrected to 6, a Saturday.
    int32_t w = (days + 4) % 7; // 1970-01-01 was a Thursday
    return w < 0 ? w + 7 : w;
}

// Day numbers (since 1970) of the first Sunday in April and the last Sunday in October.
int32_t daylight_start_day(int32_t year) {
    int32_t april_first = rt_days_from_civil(year, 4, 1);
    // If April 1 is a Wednesday (3), 4 days are added, giving April 5. The outer % 7 keeps April 1
    // itself when it is a Sunday.
    return april_first + (7 - weekday_of_day(april_first)) % 7;
}

int32_t daylight_end_day(int32_t year) {
    int32_t october_last = rt_days_from_civil(year, 10, 31);
    // If October 31 is a Wednesday (3), this steps back to October 28.
    return october_last - weekday_of_day(october_last);
}

// Whether a wall-clock time, given as seconds of the day count in the zone's standard time or
// in its local time, lies inside daylight saving. Both rules use the same two boundaries:
// start 02:00 of the first Sunday in April, end 01:00 standard (02:00 daylight) of the last
// Sunday in October; a local time in the repeated hour counts as standard time.
int in_daylight(int32_t year, int64_t seconds_since_1970) {
    // Widened before multiplying, because day numbers past early 2038 times 86400 exceed 32 bits.
    int64_t start = static_cast<int64_t>(daylight_start_day(year)) * seconds_per_day +
                    daylight_start_hour * 3600;
    int64_t end =
        static_cast<int64_t>(daylight_end_day(year)) * seconds_per_day + daylight_end_hour * 3600;
    return seconds_since_1970 >= start && seconds_since_1970 < end;
}

// The inverse of rt_days_from_civil. Years are counted from March 1, so a leap day comes last and
// shifts no other month; 719468 moves day 0 from 1970-01-01 to 0000-03-01, and an era is 400 years
// or 146097 days. Day 0 gives era 4, year 369 of it and day 306, which is January 1, 1970.
void civil_from_days(int32_t days, int32_t* year, int32_t* month, int32_t* day) {
    int32_t z = days + 719468;
    int32_t era = floor_divide(z, 146097);
    int32_t day_of_era = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives whole years; the last
    // term keeps the era's final day in year 399.
    int32_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // mp is the month with March as 0; any five months from March or August on span 153 days.
    int32_t mp = (5 * day_of_year + 2) / 153;
    *day = day_of_year - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

void split_seconds(int64_t local, struct tm* out) {
    int32_t days = static_cast<int32_t>(local / seconds_per_day);
    int32_t rest = static_cast<int32_t>(local % seconds_per_day);
    // Times before 1970 leave a negative remainder: -18000 becomes day -1 with 68400 seconds,
    // 19:00 on December 31, 1969.
    if (rest < 0) {
        rest += seconds_per_day;
        days--;
    }
    int32_t year, month, day;
    civil_from_days(days, &year, &month, &day);
    out->tm_sec = rest % 60;
    out->tm_min = (rest / 60) % 60;
    out->tm_hour = rest / 3600;
    out->tm_mday = day;
    out->tm_mon = month - 1;
    out->tm_year = year - 1900;
    out->tm_wday = weekday_of_day(days);
    out->tm_yday = days - rt_days_from_civil(year, 1, 1);
}

} // namespace

// "EST5EDT" gives 18000 seconds west with daylight saving, "UTC0" gives 0 without. Positive
// offsets lie west of Greenwich, so "IST-5:30" gives -19800.
rt_zone rt_parse_tz(const char* tz) {
    rt_zone fallback = {default_seconds_west, 1};
    if (tz == 0 || !is_letter(*tz)) {
        return fallback;
    }
    const char* p = skip_letters(tz);
    int sign = 1;
    if (*p == '-' || *p == '+') {
        sign = *p == '-' ? -1 : 1;
        p++;
    }
    int32_t hours = parse_small_number(&p);
    if (hours < 0 || hours > 24) {
        return fallback;
    }
    int32_t minutes = 0;
    if (*p == ':') {
        p++;
        minutes = parse_small_number(&p);
        if (minutes < 0 || minutes > 59) {
            return fallback;
        }
    }
    rt_zone zone;
    zone.seconds_west = sign * (hours * 3600 + minutes * 60);
    // Any letter after the offset turns daylight saving on; the name itself is not read.
    zone.has_daylight = is_letter(*p);
    return zone;
}

// January and February count as months 10 and 11 of the year before. 1970-01-01 becomes year 369
// of era 4, day 306, and so day 0. The day is not range-checked; day 0 yields the day before the
// first.
int32_t rt_days_from_civil(int32_t year, int32_t month, int32_t day) {
    year -= month <= 2 ? 1 : 0;
    int32_t era = floor_divide(year, 400);
    int32_t year_of_era = year - era * 400;
    int32_t shifted_month = month > 2 ? month - 3 : month + 9;
    int32_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    int32_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void rt_local_time(uint32_t seconds, const rt_zone* zone, struct tm* out) {
    // Signed 64 bits, since early times west of Greenwich fall below zero.
    int64_t standard = static_cast<int64_t>(seconds) - zone->seconds_west;
    split_seconds(standard, out);
    out->tm_isdst = 0;
    // The first split supplies the year whose boundaries apply; inside daylight saving the fields
    // are split again one hour later.
    if (zone->has_daylight && in_daylight(out->tm_year + 1900, standard)) {
        split_seconds(standard + 3600, out);
        out->tm_isdst = 1;
    }
}

// Date word 0021h with time word 0 is 1980-01-01 00:00, day 3652; in a zone 18000 seconds west it
// gives 315550800.
uint32_t rt_dos_time_to_seconds(uint16_t date_word, uint16_t time_word, const rt_zone* zone) {
    int32_t year = 1980 + (date_word >> 9);
    int32_t month = (date_word >> 5) & 0x0F;
    int32_t day = date_word & 0x1F;
    int32_t hour = time_word >> 11;
    int32_t minute = (time_word >> 5) & 0x3F;
    int32_t second = (time_word & 0x1F) * 2;
    // Month 0 and day 0 (which DOS never writes) count as the last day before.
    int64_t local = static_cast<int64_t>(rt_days_from_civil(year, month, day)) * seconds_per_day +
                    hour * 3600 + minute * 60 + second;
    int64_t utc = local + zone->seconds_west;
    // local is wall-clock time here, so a time in the hour skipped in spring counts as daylight
    // time.
    if (zone->has_daylight && in_daylight(year, local)) {
        utc -= 3600;
    }
    return static_cast<uint32_t>(utc);
}

namespace {

// length stays below size, leaving room for the NUL; overflow, once set, stays set.
struct text_out {
    char* buffer;
    size_t size;
    size_t length;
    int overflow;
};

void put_char(text_out* out, char c) {
    if (out->length + 1 >= out->size) {
        out->overflow = 1;
        return;
    }
    out->buffer[out->length++] = c;
}

void put_text(text_out* out, const char* text) {
    while (*text != '\0') {
        put_char(out, *text++);
    }
}

// Writes the last two digits only and expects a value that is not negative.
void put_two_digits(text_out* out, int value) {
    put_char(out, static_cast<char>('0' + (value / 10) % 10));
    put_char(out, static_cast<char>('0' + value % 10));
}

void put_decimal(text_out* out, int value, int min_digits) {
    char digits[12];
    int n = 0;
    // Negating as unsigned also works for the lowest int, whose magnitude no int can hold.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Digits are stored last first, so zeros added here come out in front: 6 with min_digits 3
    // prints as 006.
    while (n < min_digits) {
        digits[n++] = '0';
    }
    if (value < 0) {
        put_char(out, '-');
    }
    while (n > 0) {
        put_char(out, digits[--n]);
    }
}

const char* const weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void put_conversion(text_out* out, char conversion, const struct tm* t) {
    // Hours 0 and 12 both show as 12, and 13 as 1.
    int hour12 = t->tm_hour % 12 == 0 ? 12 : t->tm_hour % 12;
    switch (conversion) {
        case 'a':
            // The double remainder keeps the index within the table even for a negative field: -1
            // picks "Sat".
            put_text(out, weekday_names[(t->tm_wday % 7 + 7) % 7]);
            break;
        case 'b':
            put_text(out, month_names[(t->tm_mon % 12 + 12) % 12]);
            break;
        case 'd':
            put_two_digits(out, t->tm_mday);
            break;
        case 'H':
            put_two_digits(out, t->tm_hour);
            break;
        case 'I':
            put_two_digits(out, hour12);
            break;
        case 'j':
            put_decimal(out, t->tm_yday + 1, 3);
            break;
        case 'm':
            put_two_digits(out, t->tm_mon + 1);
            break;
        case 'M':
            put_two_digits(out, t->tm_min);
            break;
        case 'p':
            put_text(out, t->tm_hour < 12 ? "AM" : "PM");
            break;
        case 'S':
            put_two_digits(out, t->tm_sec);
            break;
        case 'w':
            put_decimal(out, t->tm_wday, 1);
            break;
        case 'y':
            // Years before 1900 have a negative tm_year: -1 (1899) prints as 99.
            put_two_digits(out, ((t->tm_year % 100) + 100) % 100);
            break;
        case 'Y':
            put_decimal(out, t->tm_year + 1900, 1);
            break;
        case '%':
            put_char(out, '%');
            break;
        default:
            put_char(out, '%');
            put_char(out, conversion);
            break;
    }
}

} // namespace

size_t rt_strftime(char* buffer, size_t size, const char* format, const struct tm* parts) {
    // With no room even for the NUL, buffer must not be touched.
    if (size == 0) {
        return 0;
    }
    text_out out = {buffer, size, 0, 0};
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            put_char(&out, *p);
        } else if (p[1] == '\0') {
            put_char(&out, '%');
        } else {
            // Stepping p past the conversion character keeps the second sign of "%%" from starting
            // another conversion.
            put_conversion(&out, *++p, parts);
        }
    }
    // Cut-off text is never handed out. An empty format returns 0 as well, so 0 alone does not
    // prove overflow.
    if (out.overflow) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[out.length] = '\0';
    return out.length;
}
