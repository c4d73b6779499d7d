// The DOS runtime as GALDO.COM gets it (compiled with -m16, on DOS's own services) against the
// host C library: RTTEST.COM writes one line per shared case under DOSBox, the host writes what
// those lines must be.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "dosbox.h"
#include "programs/runtime_cases.h"
#include "run_program.h"

namespace {

template <typename... Args>
std::string line(const char* format, Args... args) {
    char buffer[256];
    snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer) + "\n";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string expected_formats() {
    std::string out;
// The prefix joins the format by literal concatenation, so the formats in the shared list must
// stay string literals.
#define EXPECT_FORMAT_CASE(format, ...) out += line("fmt " format, __VA_ARGS__);
    RUNTIME_FORMAT_CASES(EXPECT_FORMAT_CASE)
    return out;
}
#pragma GCC diagnostic pop

std::string expected_divisions() {
    std::string out;
    for (const division_case& c : division_cases) {
        // The cast keeps the bits: 18446744073709551609 becomes -7, so the signed half of that
        // case is 100 / -7 = -14, remainder 2.
        int64_t sa = static_cast<int64_t>(c.a), sb = static_cast<int64_t>(c.b);
        out += line("div %llu %llu %lld %lld", static_cast<unsigned long long>(c.a / c.b),
                    static_cast<unsigned long long>(c.a % c.b), static_cast<long long>(sa / sb),
                    static_cast<long long>(sa % sb));
    }
    return out;
}

// glibc with the same rule as the DOS runtime's PST8PDT.
std::string expected_times() {
    setenv("TZ", "PST8PDT,M4.1.0,M10.5.0", 1);
    // localtime_r need not read TZ by itself, so the new zone is loaded here first.
    tzset();
    std::string out;
    for (uint32_t seconds : localtime_cases) {
        time_t t = seconds;
        struct tm parts;
        localtime_r(&t, &parts);
        char text[64];
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %w %j %p", &parts);
        out += line("local %lu %s %d", static_cast<unsigned long>(seconds), text, parts.tm_isdst);
    }
    for (const dos_stamp& s : dos_time_cases) {
        struct tm local = {};
        // The date's top seven bits count from 1980 and tm_year from 1900: 1995 is stored as 15
        // and becomes 95.
        local.tm_year = (s.date >> 9) + 80;
        local.tm_mon = ((s.date >> 5) & 15) - 1;
        local.tm_mday = s.date & 31;
        local.tm_hour = s.time >> 11;
        local.tm_min = (s.time >> 5) & 63;
        local.tm_sec = (s.time & 31) * 2;
        // -1 leaves it to mktime to find out from the zone whether daylight saving applies.
        local.tm_isdst = -1;
        out += line("dos %u %u %lu", s.date, s.time, static_cast<unsigned long>(mktime(&local)));
    }
    unsetenv("TZ");
    return out;
}

TEST(DosboxRuntime, DosRuntimeAgreesWithTheHostCLibrary) {
    test_support::temp_folder drive_c;
    test_support::make_folder(drive_c / "SUB/DEEP");
    dos_test::dosbox_machine dos(drive_c.path());
    dos.add_program(RTTEST_PATH, "RTTEST.COM");
    dos.set_tz("PST8PDT");
    dos.add_line("CD \\SUB\\DEEP");
    // The doubled blanks and the tab must not yield empty arguments: three words plus the program
    // name give argc 4.
    int run = dos.run("RTTEST.COM", "  alpha   beta\tgamma ");
    ASSERT_TRUE(dos.start());
    dos_test::program_result r = dos.result(run);
    EXPECT_EQ(r.status, 0);
    std::string expected = "argc 4\narg [alpha]\narg [beta]\narg [gamma]\n" + expected_formats() +
                           expected_divisions() + expected_times() +
                           "path [..] C:\\SUB\n"
                           "path [x.txt] C:\\SUB\\DEEP\\x.txt\n"
                           "path [\\a\\..\\b\\] C:\\b\n"
                           "path [C:..\\..] C:\\\n"
                           "path [..\\..\\..] (null)\n"
                           "path [c:.] C:\\SUB\\DEEP\n"
                           "path [D:] D:\\\n"
                           "path [d:sub\\..] D:\\\n"
                           "path [Q:\\x] (null)\n"
                           "env [PST8PDT] [(null)]\n";
    EXPECT_EQ(r.out, expected);
}

} // namespace
