// Cases that RTTEST.COM runs through the DOS runtime and the host test runs through the host C
// library; both write one line per case, and the lines must agree. C headers only: this is
// compiled for DOS too.
#ifndef GALDO_TESTS_DOS_RUNTIME_CASES_H
#define GALDO_TESTS_DOS_RUNTIME_CASES_H

#include <stdint.h>

// X(format, arguments...): every argument fits the conversion on both targets.
#define RUNTIME_FORMAT_CASES(X)                                                                    \
    X("%9lu file(s)   %7llu bytes", 65535ul, 0ull)                                                 \
    X("%9lu file(s)   %7llu bytes", 4294967295ul, 281470681677825ull)                              \
    X("%9lu file(s)   %7llu bytes", 3ul, 18446744073709551615ull)                                  \
    X("[%-13s][%-11s][%11lu][%s][%c]", "README   TXT", "<DIR>", 4294967295ul, "x", 'q')            \
    X("[%d][%u][%5d][%-5d][%05d][%x][%X]", -2147483647 - 1, 4294967295u, -42, 42, -42, 48879u,     \
      3054u)                                                                                       \
    X("[%lld][%lld][%.3s][%*d]", -9223372036854775807ll - 1, 9223372036854775807ll, "abcdef", 7, -3)

struct division_case {
    uint64_t a, b;
};
// Unsigned and signed (the same bits) quotients and remainders.
static const division_case division_cases[] = {
    {0, 1},
    {4294967296ull, 10},
    {18446744073709551615ull, 10},
    {18446744073709551615ull, 4294967297ull},
    {12345678901234567ull, 1000000007ull},
    {9223372036854775808ull, 3},
    {18446744073709551000ull, 18446744073709551615ull}, // negative by negative
    {100, 18446744073709551609ull},                     // positive by -7
    {1ull << 63, 1ull << 62},
};

static const uint32_t localtime_cases[] = {
    0u,         315550800u,  796805998u,  796806000u,  814942798u,  814946399u,  814946400u,
    951782400u, 1000000000u, 2147483647u, 2147483648u, 4102444800u, 4294967295u,
};

struct dos_stamp {
    uint16_t date, time;
};
#define DOS_DATE(y, m, d) static_cast<uint16_t>(((y)-1980) << 9 | (m) << 5 | (d))
#define DOS_TIME(h, mi, s) static_cast<uint16_t>((h) << 11 | (mi) << 5 | (s) / 2)
static const dos_stamp dos_time_cases[] = {
    {DOS_DATE(1980, 1, 1), DOS_TIME(0, 0, 0)},     {DOS_DATE(1995, 3, 7), DOS_TIME(21, 5, 0)},
    {DOS_DATE(1995, 4, 2), DOS_TIME(1, 59, 58)},   {DOS_DATE(1995, 4, 2), DOS_TIME(3, 0, 0)},
    {DOS_DATE(1995, 10, 29), DOS_TIME(0, 59, 58)}, {DOS_DATE(2000, 2, 29), DOS_TIME(23, 59, 58)},
    {DOS_DATE(2038, 1, 19), DOS_TIME(3, 14, 8)},   {DOS_DATE(2099, 12, 31), DOS_TIME(12, 0, 0)},
};

#endif
