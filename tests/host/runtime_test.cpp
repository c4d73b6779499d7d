/*
 * Checks runtime helpers that translate between DOS and host conventions: packed dates to seconds,
 * paths to full paths, and error codes to errno. The tests walk tables of cases and first set the
 * process-wide state that the helper reads or changes, which is TZ, machine() or errno.
 */
#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/runtime.h"
#include "run_program.h"

using namespace test_support;

namespace {

TEST(DosTimeToSeconds, ReadsTheWordsAsLocalTime) {
    struct conversion {
        const char* tz;
        uint16_t date, time;
        time_t seconds;
    };
    const conversion cases[] = {
        {"UTC0", 0x0021, 0, utc_seconds(1980, 1, 1)},
        {"EST5EDT", 0x0021, 0, utc_seconds(1980, 1, 1, 5)},
        {"UTC0", (15 << 9) | (3 << 5) | 7, (21 << 11) | (5 << 5) | 1,
         utc_seconds(1995, 3, 7, 21, 5, 2)},
        // Summer time: four hours west.
        {"EST5EDT", (15 << 9) | (7 << 5) | 1, 12 << 11, utc_seconds(1995, 7, 1, 16)},
        {"UTC0", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29,
         utc_seconds(2107, 12, 31, 23, 59, 58)},
    };
    for (const conversion& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        // Only the low 32 bits are compared. The last case is 4354819198 seconds, which is past
        // 2^32, so both sides must give 59851902.
        EXPECT_EQ(dos_time_to_seconds(c.date, c.time), uint32_t(c.seconds))
            << c.tz << " " << c.date;
    }
    setenv("TZ", "EST5EDT", 1);
    tzset();
    struct tm parts;
    ASSERT_NE(runtime_localtime(uint32_t(utc_seconds(1995, 7, 1, 16)), &parts), nullptr);
    EXPECT_EQ(parts.tm_hour, 12);
    EXPECT_EQ(parts.tm_isdst, 1);
    // Later tests in this process would otherwise inherit the zone.
    setenv("TZ", "UTC0", 1);
    tzset();
}

TEST(FullPath, ResolvesAgainstTheDrivesCurrentDirectory) {
    host_machine m;
    m.drives[2] = {drive_kind::dos_folder, "/", "\\SRC"};
    m.drives[4] = {drive_kind::nfs_folder, "/", "\\"};
    m.current_drive = 2;
    machine() = m;
    struct resolution {
        const char* path;
        const char* full; // null: none can be made
    };
    // A path without a leading separator starts in the current directory of its own drive, so
    // e:name.txt ignores C:'s \SRC. Going above the root gives null. Names keep their case, and a
    // closing separator is dropped except at the root.
    const resolution cases[] = {
        {".", "C:\\SRC"},
        {"", "C:\\SRC"},
        {"..", "C:\\"},
        {"..\\..", nullptr},
        {"\\..", nullptr},
        {"C:", "C:\\SRC"},
        {"c:\\", "C:\\"},
        {"c:/", "C:\\"},
        {"x", "C:\\SRC\\x"},
        {"sub/./y\\", "C:\\SRC\\sub\\y"},
        {"\\a\\b\\..\\c\\", "C:\\a\\c"},
        {"e:name.txt", "E:\\name.txt"},
        {"Q:x", nullptr},
        {"1:x", nullptr},
    };
    for (const resolution& r : cases) {
        char* full = runtime_full_path(r.path);
        if (r.full == nullptr) {
            EXPECT_EQ(full, nullptr) << r.path << " gave " << full;
        } else {
            EXPECT_STREQ(full, r.full) << r.path;
        }
        // Also reached with null, which runtime_free_full_path() therefore has to accept.
        runtime_free_full_path(full);
    }
}

TEST(MapDosError, SetsErrnoAndGivesMinusOne) {
    const std::pair<uint16_t, int> cases[] = {
        {0x02, ENOENT}, {0x03, ENOENT}, {0x12, ENOENT}, {0x05, EACCES},
        {0x0F, ENODEV}, {0x08, ENOMEM}, {0x99, EINVAL},
    };
    for (const auto& [dos, expected] : cases) {
        // Cleared first, so that a value left by the case before cannot pass. The unlisted code
        // 0x99 falls back to EINVAL.
        errno = 0;
        EXPECT_EQ(runtime_map_dos_error(dos), -1);
        EXPECT_EQ(errno, expected) << dos;
    }
}

} // namespace
