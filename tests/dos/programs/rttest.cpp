// RTTEST.COM: runs the shared runtime cases and a few DOS-only services (command line,
// environment, full path) through the DOS runtime, one line each on standard output.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "front/front.h"
#include "platform/runtime.h"
#include "runtime_cases.h"

namespace {

// Kept out of the compiler's sight, so that the divisions run through the helpers.
template <typename T>
T opaque(T value) {
    asm volatile("" : "+m"(value));
    return value;
}

void print_divisions(void) {
    for (const division_case& c : division_cases) {
        uint64_t a = opaque(c.a), b = opaque(c.b);
        int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
        printf("div %llu %llu %lld %lld\n", a / b, a % b, sa / sb, sa % sb);
    }
}

void print_times(void) {
    for (uint32_t seconds : localtime_cases) {
        struct tm parts;
        char text[64];
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %w %j %p",
                 runtime_localtime(opaque(seconds), &parts));
        printf("local %lu %s %d\n", static_cast<unsigned long>(seconds), text, parts.tm_isdst);
    }
    for (const dos_stamp& s : dos_time_cases) {
        printf("dos %u %u %lu\n", s.date, s.time,
               static_cast<unsigned long>(dos_time_to_seconds(s.date, s.time)));
    }
}

void print_full_path(const char* path) {
    char* full = runtime_full_path(path);
    printf("path [%s] %s\n", path, full ? full : "(null)");
    runtime_free_full_path(full);
}

} // namespace

void galdo_main(int argc, char** argv) {
    printf("argc %d\n", argc);
    for (int i = 1; i < argc; i++) {
        printf("arg [%s]\n", argv[i]);
    }
#define PRINT_FORMAT_CASE(format, ...) printf("fmt " format "\n", __VA_ARGS__);
    RUNTIME_FORMAT_CASES(PRINT_FORMAT_CASE)
    print_divisions();
    print_times();
    const char* paths[] = {"..",  "x.txt", "\\a\\..\\b\\", "C:..\\..", "..\\..\\..",
                           "c:.", "D:",    "d:sub\\..",    "Q:\\x"};
    for (const char* path : paths) {
        print_full_path(path);
    }
    const char* tz = getenv("tz");
    const char* missing = getenv("NO_SUCH_VARIABLE");
    printf("env [%s] [%s]\n", tz ? tz : "(null)", missing ? missing : "(null)");
    exit(0);
}
