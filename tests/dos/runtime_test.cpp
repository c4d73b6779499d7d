// The DOS runtime's portable parts (formatting, TZ, calendar, full path, error numbers) built
// for the host and checked against the host C library where both follow the same rules.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "portable/dos_path.h"
#include "portable/dos_time.h"
#include "portable/format.h"

namespace {

// --- formatting ---------------------------------------------------------------------------------

std::string ours(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Also checks that the returned length matches the text. That holds while the output fits the
// buffer; a longer text would return its full length and fail here.
std::string ours(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int length = rt_vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ(length, static_cast<int>(strlen(buffer)));
    return buffer;
}

// The attribute has the compiler check the arguments against the format at each call.
std::string glibc(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string glibc(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The arguments are evaluated twice, once per formatter, so they must have no side effects. A
// failure prints their source text.
#define EXPECT_FORMAT_AS_GLIBC(...) EXPECT_EQ(ours(__VA_ARGS__), glibc(__VA_ARGS__)) << #__VA_ARGS__

TEST(DosRuntimeFormat, ConversionsOfTheListingAgreeWithGlibc) {
    // The lengths lie around the column width of 13: 12 characters get one blank, exactly 13 get
    // none, and 20 must come out whole, since a width never cuts.
    const char* names[] = {"", "a", "README   TXT", "exactly13char", "longer than thirteen"};
    for (const char* name : names) {
        EXPECT_FORMAT_AS_GLIBC("%-13s %s\n", name, name);
        EXPECT_FORMAT_AS_GLIBC("%-13s %-11s %s %s\n", name, "<DIR>", "03-07-95   9:05p", name);
        EXPECT_FORMAT_AS_GLIBC("[%5s][%-5s][%.3s][%-8.2s]", name, name, name, name);
    }
    // The sizes stay within 32 bits; the remainder brings 99999999999 down to 1215752191.
    const unsigned long sizes[] = {0, 1, 1234, 99999999999ul % 4294967296ul, 4294967295ul};
    for (unsigned long size : sizes) {
        EXPECT_FORMAT_AS_GLIBC("%-13s %11lu %s %s\n", "DATA     BIN", size, "x", "data.bin");
    }
    // These totals go past 32 bits and past the width of 7: 65535 * 4294967295 is 281470681677825,
    // fifteen digits that must all appear.
    const unsigned long long totals[] = {
        0, 100, 4294967295ull, 4294967296ull, 65535ull * 4294967295ull, 18446744073709551615ull};
    for (unsigned long long total : totals) {
        EXPECT_FORMAT_AS_GLIBC("%9lu file(s)   %7llu bytes\n", 65536ul, total);
    }
}

TEST(DosRuntimeFormat, IntegersCharactersAndFlagsAgreeWithGlibc) {
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    const int values[] = {0, 7, -7, 42, -2147483647 - 1, 2147483647};
    for (int v : values) {
        EXPECT_FORMAT_AS_GLIBC("%d|%i|%u|%x|%X", v, v, static_cast<unsigned>(v),
                               static_cast<unsigned>(v), static_cast<unsigned>(v));
        EXPECT_FORMAT_AS_GLIBC("[%5d][%-5d][%05d][%.3d][%*d][%-*d]", v, v, v, v, 6, v, 6, v);
        // Tripling takes the long long beyond 32 bits (2147483647 becomes 6442450941), while the
        // casts narrow the others: -7 as unsigned char prints 249.
        EXPECT_FORMAT_AS_GLIBC("%ld %lld %hd %hhu", static_cast<long>(v),
                               static_cast<long long>(v) * 3, static_cast<short>(v),
                               static_cast<unsigned char>(v));
    }
    EXPECT_FORMAT_AS_GLIBC("%lld", -9223372036854775807ll - 1);
    EXPECT_FORMAT_AS_GLIBC("%c:%s|%3c|%-3c|%%|%zu", 'E', "\\dir", 'x', 'y', static_cast<size_t>(9));
    // Zero with precision zero prints no digits, which leaves the first field empty and the second
    // as five blanks.
    EXPECT_FORMAT_AS_GLIBC("%.0d|%5.0u|", 0, 0u);
}

TEST(DosRuntimeFormat, SnprintfTruncatesAndReportsTheFullLength) {
    char buffer[8] = "XXXXXXX";
    // The full text "abc-1234" has 8 characters; a size of 5 keeps four of them and the
    // terminator.
    EXPECT_EQ(rt_snprintf(buffer, 5, "%s-%d", "abc", 1234), 8);
    EXPECT_STREQ(buffer, "abc-");
    EXPECT_EQ(rt_snprintf(buffer, 1, "%d", 5), 1);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'Q';
    // With size 0 not even a terminator may be written, so the Q must survive, yet the length is
    // still reported.
    EXPECT_EQ(rt_snprintf(buffer, 0, "%s", "abc"), 3);
    EXPECT_EQ(buffer[0], 'Q');
}

// --- time zones and calendar --------------------------------------------------------------------

class GlibcZone {
  public:
    // Sets the zone for the whole process, since mktime and localtime_r take it from there. An
    // object of this class must therefore be alive around each such call that depends on the zone.
    explicit GlibcZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The variable is removed, not put back to its former value, so these objects cannot be
    // nested: the end of an inner one would take the zone from the outer.
    ~GlibcZone() {
        unsetenv("TZ");
        tzset();
    }
};

TEST(DosRuntimeTime, TzValues) {
    struct tz_case {
        const char* tz;
        // Positive to the west, as in the TZ string and opposite to the usual UTC offset: PST8
        // gives 8 * 3600 = 28800, IST-5:30 gives -(5 * 3600 + 30 * 60) = -19800.
        int32_t seconds_west;
        int has_daylight;
    };
    const tz_case cases[] = {
        {"EST5EDT", 18000, 1},
        {"Est5Edt", 18000, 1},
        {"PST8PDT", 28800, 1},
        {"GMT0", 0, 0},
        {"CET-1CEST", -3600, 1},
        {"IST-5:30", -19800, 0},
        {"NST+3:30NDT", 12600, 1},
        {"EST5", 18000, 0},
        // unset, empty or malformed: five hours west with daylight saving
        {nullptr, 18000, 1},
        {"", 18000, 1},
        {"EST", 18000, 1},
        {"5EST", 18000, 1},
        {"EST99EDT", 18000, 1},
        {"EST5:EDT", 18000, 1},
    };
    for (const tz_case& c : cases) {
        rt_zone zone = rt_parse_tz(c.tz);
        EXPECT_EQ(zone.seconds_west, c.seconds_west) << (c.tz ? c.tz : "(unset)");
        EXPECT_EQ(zone.has_daylight, c.has_daylight) << (c.tz ? c.tz : "(unset)");
    }
}

// The glibc TZ string that spells out the same April-to-October rule.
struct zone_pair {
    const char* dos;
    // M4.1.0 is the first Sunday of April and M10.5.0 the last Sunday of October, both at 02:00
    // local time by default. Without this rule glibc would choose change dates of its own. A zone
    // without daylight saving needs no rule.
    const char* glibc;
};
const zone_pair zone_pairs[] = {
    {"EST5EDT", "EST5EDT,M4.1.0,M10.5.0"},
    {"CET-1CEST", "CET-1CEST,M4.1.0,M10.5.0"},
    {"GMT0", "GMT0"},
    {"IST-5:30", "IST-5:30"},
};

// The assertion returns from this helper alone; the caller's loop goes on to the next second.
void expect_same_parts(const struct tm& a, const struct tm& b, uint32_t seconds, const char* tz) {
    ASSERT_TRUE(a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
                a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
                a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst)
        << tz << " at " << seconds << ": " << asctime(&a) << " vs glibc " << asctime(&b);
}

std::vector<uint32_t> sample_seconds() {
    std::vector<uint32_t> samples;
    // The counter has 64 bits because a 32-bit one would wrap and never pass the limit. A step is
    // 6:59:07, so the time of day shifts by 53 seconds against a seven-hour grid and the samples
    // do not keep hitting the same clock times.
    for (uint64_t s = 0; s <= 0xFFFFFFFFull; s += 25147) { // about seven hours, drifting
        samples.push_back(static_cast<uint32_t>(s));
    }
    // The last step lands on 4294956718, short of the end, so the highest value is added by hand.
    samples.push_back(0xFFFFFFFFu);
    return samples;
}

TEST(DosRuntimeTime, LocalTimeAgreesWithGlibcAcrossTheWholeRange) {
    std::vector<uint32_t> samples = sample_seconds();
    for (const zone_pair& z : zone_pairs) {
        // Must stand before the loops below: both mktime for the probes and localtime_r for the
        // comparison use this zone.
        GlibcZone glibc_zone(z.glibc);
        rt_zone zone = rt_parse_tz(z.dos);
        // Every second around each year's two changes, plus the long sweep.
        std::vector<uint32_t> checks = samples;
        // Unsigned 32-bit seconds run out in February 2106, before that year's April change, so
        // 2105 is the last year to probe.
        for (int year = 1970; year < 2106; year++) {
            for (int month : {4, 10}) {
                struct tm probe = {};
                probe.tm_year = year - 1900;
                probe.tm_mon = month - 1;
                // The window runs from eight days before this noon to one day after it. From April
                // 8 it reaches back to March 31 and covers the first Sunday, which falls on 1 to
                // 7; from October 31 it reaches back to October 23 and covers the last Sunday,
                // which falls on 25 to 31.
                probe.tm_mday = month == 4 ? 8 : 31;
                probe.tm_hour = 12;
                probe.tm_isdst = -1;
                time_t mid = mktime(&probe);
                // Half-hour steps counted from local noon land exactly on the 02:00 change, and d
                // adds the second before and the second after it.
                for (int64_t s = mid - 8 * 86400; s < mid + 86400; s += 1800) {
                    for (int d : {-1, 0, 1}) {
                        // Keeps the cast below from wrapping to an unrelated time.
                        if (s + d >= 0 && s + d <= 0xFFFFFFFFll) {
                            checks.push_back(static_cast<uint32_t>(s + d));
                        }
                    }
                }
            }
        }
        for (uint32_t seconds : checks) {
            struct tm mine = {}, theirs = {};
            rt_local_time(seconds, &zone, &mine);
            time_t t = seconds;
            localtime_r(&t, &theirs);
            expect_same_parts(mine, theirs, seconds, z.dos);
        }
    }
}

// Seven bits of years since 1980, four of month, five of day: 1995-04-02 is 15 << 9 | 4 << 5 | 2 =
// 7810. The year field ends at 2107.
uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Five bits are left for the seconds, so they are stored halved and an odd second loses one:
// 01:59:58 is 1 << 11 | 59 << 5 | 29 = 3965.
uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// A change lies within two hours of t if the daylight flag differs between the two ends of that
// span. It reads the process's zone, so the caller needs a live GlibcZone; in a zone without
// daylight saving the answer is false.
bool near_a_change(time_t t) {
    struct tm before = {}, after = {};
    time_t a = t - 7200, b = t + 7200;
    localtime_r(&a, &before);
    localtime_r(&b, &after);
    return before.tm_isdst != after.tm_isdst;
}

TEST(DosRuntimeTime, DosTimesConvertAsGlibcMktimeAndReadBackAsStored) {
    for (const zone_pair& z : zone_pairs) {
        GlibcZone glibc_zone(z.glibc);
        rt_zone zone = rt_parse_tz(z.dos);
        // From the first year a DOS date can hold to the last one that lies wholly within unsigned
        // 32-bit seconds.
        for (int year = 1980; year <= 2105; year++) {
            for (int month = 1; month <= 12; month++) {
                // Day 28 exists in every month, so mktime has no date to carry over.
                for (int day = 1; day <= 28; day += 3) {
                    for (int hour = 0; hour < 24; hour++) {
                        // The minutes vary with day and hour. The seconds are even by
                        // construction, since an odd one would not read back from a DOS time as it
                        // went in.
                        int minute = (day * 7 + hour) % 60, second = (hour * 2) % 60;
                        struct tm local = {};
                        local.tm_year = year - 1900;
                        local.tm_mon = month - 1;
                        local.tm_mday = day;
                        local.tm_hour = hour;
                        local.tm_min = minute;
                        local.tm_sec = second;
                        local.tm_isdst = -1;
                        time_t expected = mktime(&local);
                        uint32_t seconds = rt_dos_time_to_seconds(
                            dos_date(year, month, day), dos_time(hour, minute, second), &zone);
                        if (near_a_change(expected)) {
                            continue; // the skipped and the repeated hour are read differently
                        }
                        struct tm back = {};
                        // Reading the seconds back checks the two conversions against each other
                        // as well as against glibc.
                        rt_local_time(seconds, &zone, &back);
                        ASSERT_EQ(seconds, static_cast<uint32_t>(expected))
                            << z.dos << " " << year << "-" << month << "-" << day << " " << hour;
                        ASSERT_EQ(back.tm_hour, hour);
                        ASSERT_EQ(back.tm_min, minute);
                        ASSERT_EQ(back.tm_sec, second);
                        ASSERT_EQ(back.tm_mday, day);
                    }
                }
            }
        }
    }
}

TEST(DosRuntimeTime, ChangeDaysOfTheDefaultZone) {
    rt_zone zone = rt_parse_tz(nullptr);
    struct conversion {
        uint16_t date, time;
        uint32_t seconds;
    };
    // The April pair is two seconds apart although the clock jumps from 01:59:58 to 03:00:00. In
    // October, 00:59:58 and 01:30:00 are 5402 seconds apart, an hour more than the clock shows,
    // because the repeated hour is taken as its second, standard pass.
    const conversion cases[] = {
        {dos_date(1980, 1, 1), 0, 315550800},                     // 05:00 UTC
        {dos_date(1995, 4, 2), dos_time(1, 59, 58), 796805998},   // last standard second
        {dos_date(1995, 4, 2), dos_time(3, 0, 0), 796806000},     // first daylight second
        {dos_date(1995, 10, 29), dos_time(0, 59, 58), 814942798}, // still daylight
        {dos_date(1995, 10, 29), dos_time(1, 30, 0), 814948200},  // repeated hour: standard
        {dos_date(2107, 12, 31), dos_time(23, 59, 58), 4354837198u % 4294967296u}, // wraps
    };
    for (const conversion& c : cases) {
        EXPECT_EQ(rt_dos_time_to_seconds(c.date, c.time, &zone), c.seconds)
            << c.date << " " << c.time;
    }
}

TEST(DosRuntimeTime, StrftimeAgreesWithGlibc) {
    // %q is not a standard conversion; the runtime has to treat it as glibc does.
    const char* formats[] = {"%m-%d-%y  %I:%M%p", "%Y-%m-%d %H:%M:%S", "%a %b %j %w %%", "%q"};
    GlibcZone utc("UTC0");
    const rt_zone zone = {0, 0};
    // The last value tested plus one step stays below 4294967296, so the counter cannot wrap and
    // the loop ends.
    for (uint32_t seconds = 0; seconds < 4000000000u; seconds += 9876543) {
        struct tm parts = {};
        rt_local_time(seconds, &zone, &parts);
        for (const char* format : formats) {
            char mine[64], theirs[64];
            size_t n = rt_strftime(mine, sizeof mine, format, &parts);
            size_t m = strftime(theirs, sizeof theirs, format, &parts);
            EXPECT_EQ(n, m);
            EXPECT_STREQ(mine, theirs) << format;
        }
    }
    struct tm noon = {};
    noon.tm_hour = 12;
    char small[8];
    // The text would take 17 characters. On overflow the C standard promises just the 0 result and
    // leaves the buffer undefined; the runtime is also held to leaving an empty string.
    EXPECT_EQ(rt_strftime(small, sizeof small, "%m-%d-%y  %I:%M%p", &noon), 0u);
    EXPECT_STREQ(small, "");
}

// --- full path and error numbers ----------------------------------------------------------------

TEST(DosRuntimePath, FullPaths) {
    struct path_case {
        char drive;
        // The drive's current folder without drive letter or leading backslash; an empty string is
        // the root.
        const char* current;
        const char* path;
        const char* full; // nullptr: cannot be made
    };
    // The drive letter comes out in upper case and slashes turn into backslashes, but names keep
    // their case. Going above the root is an error, not a stop at the root: from SUB, "..\..\X"
    // uses up SUB with the first step and fails on the second.
    const path_case cases[] = {
        {'C', "", "", "C:\\"},
        {'c', "", ".", "C:\\"},
        {'C', "", "\\", "C:\\"},
        {'C', "SUB", "", "C:\\SUB"},
        {'C', "SUB", "x.txt", "C:\\SUB\\x.txt"},
        {'C', "SUB\\DEEP", "..", "C:\\SUB"},
        {'C', "SUB\\DEEP", "..\\..", "C:\\"},
        {'C', "SUB", "\\A\\.\\B\\..\\C\\", "C:\\A\\C"},
        {'C', "SUB", "/a//b/", "C:\\a\\b"},
        {'E', "", "..", nullptr},
        {'E', "SUB", "\\..", nullptr},
        {'E', "SUB", "..\\..\\X", nullptr},
    };
    for (const path_case& c : cases) {
        char out[32];
        int result = rt_full_path(c.drive, c.current, c.path, out, sizeof out);
        if (c.full == nullptr) {
            // After a failure the contents of out are not checked, so callers should not count on
            // them.
            EXPECT_EQ(result, -1) << c.path;
        } else {
            EXPECT_EQ(result, 0) << c.path;
            EXPECT_STREQ(out, c.full) << c.current << " + " << c.path;
        }
    }
    // The size includes the terminator: "C:\ABCD" is 7 characters and just fits, "C:\ABCDEFGH" is
    // 11 and must be refused, not cut short.
    char tiny[8];
    EXPECT_EQ(rt_full_path('C', "", "ABCDEFGH", tiny, sizeof tiny), -1);
    EXPECT_EQ(rt_full_path('C', "", "ABCD", tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "C:\\ABCD");
}

TEST(DosRuntimePath, DosErrorNumbers) {
    // The mapping is many to one: 2, 3, 15 and 18 all become ENOENT, so the DOS number cannot be
    // recovered from errno. 1 and 0xFFFF give EINVAL.
    const std::pair<uint16_t, int> cases[] = {
        {2, ENOENT}, {3, ENOENT}, {18, ENOENT}, {15, ENOENT}, {5, EACCES},      {6, EBADF},
        {8, ENOMEM}, {4, EMFILE}, {80, EEXIST}, {1, EINVAL},  {0xFFFF, EINVAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt_errno_of_dos_error(c.first), c.second) << c.first;
    }
}

// --- command tail ---------------------------------------------------------------------------

std::vector<std::string> split_tail(std::string tail) {
    char line[128] = {};
    // Copies at most 127 characters into a zeroed buffer, so a terminator remains even after the
    // longest tail without a CR.
    tail.copy(line, sizeof line - 1);
    // Room for the program name, 64 arguments and the closing null pointer.
    char* vector[66];
    vector[0] = const_cast<char*>("GALDO.COM");
    // Filling starts at index 1, after the name, and the count returned includes the name, so
    // vector[count] is the null pointer that ends the list.
    int count = rt_split_arguments(line, vector, 1, 66);
    EXPECT_EQ(vector[count], nullptr) << tail;
    return std::vector<std::string>(vector + 1, vector + count);
}

TEST(DosRuntimeArguments, BlanksAndTabsSeparateAndTheCrEnds) {
    using words = std::vector<std::string>;
    // What follows the CR is ignored, so "three" is missing below; without a CR the terminator
    // ends the tail.
    const std::pair<const char*, words> cases[] = {
        {"", {}},
        {" \t \r", {}},
        {" -l  a:\\x\r", {"-l", "a:\\x"}},
        {"\tone\ttwo \rthree", {"one", "two"}},
        {"last\r", {"last"}},
        {"no-cr-at-all", {"no-cr-at-all"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_tail(c.first), c.second) << c.first;
    }
}

TEST(DosRuntimeArguments, AFullTailOfOneCharacterArgumentsGivesEachItsOwn) {
    std::string tail;
    std::vector<std::string> expected;
    // 64 characters with 63 blanks between them make 127, the largest number of arguments a tail
    // can carry. A single blank is all that separates two neighbours.
    for (int i = 0; i < 64; i++) {
        tail += i == 0 ? "" : " ";
        tail += static_cast<char>('0' + i % 10);
        expected.push_back(std::string(1, static_cast<char>('0' + i % 10)));
    }
    ASSERT_EQ(tail.size(), 127u); // the longest tail, with no room for a CR
    EXPECT_EQ(split_tail(tail), expected);
}

TEST(DosRuntimeArguments, ArgumentsBeyondTheVectorAreDroppedNotJoined) {
    char line[] = "a b c d";
    char* vector[3];
    vector[0] = const_cast<char*>("GALDO.COM");
    // The limit of 3 counts the name and the closing null pointer, which leaves one place for "a".
    // The result is 2, and "a" must not run on into the dropped words.
    ASSERT_EQ(rt_split_arguments(line, vector, 1, 3), 2);
    EXPECT_STREQ(vector[1], "a");
    EXPECT_EQ(vector[2], nullptr);
}

} // namespace
