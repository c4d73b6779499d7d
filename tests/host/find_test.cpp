/*
 * Checks the DOS directory search against a small tree on the host: patterns, attribute masks,
 * order, error codes and the record a search leaves behind. The fixture builds the tree, installs
 * a machine in the global machine() and points the DTA at its member dta, so a test reads its
 * results there after each call. Find first has to precede find next, because the position is
 * carried in that record. The last tests compare a folder listing with the listing of the same
 * tree as an export, and pack host times into DOS words.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "nfs/nfs.h"
#include "platform/dos_calls.h"
#include "platform/host/dos_drive.h"
#include "platform/host/machine.h"
#include "platform/host/nfs_backend.h"
#include "run_program.h"

using namespace test_support;

namespace {

// Drive C: is a small tree, D: the host's /dev; C: is current, its current directory the root.
class FindFirstNext : public ::testing::Test {
  protected:
    // File times are turned into DOS words as local time, so the zone is fixed before anything is
    // compared with an expected date. The drive table counts from A: as 0, which makes entry 2
    // drive C: and entry 3 drive D:.
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        write_file(tmp / "README.TXT", std::string(1234, 'r'));
        set_mtime(tmp / "README.TXT", utc_seconds(1995, 3, 7, 21, 5, 3));
        write_file(tmp / "ro.txt", "");
        // With the write bits gone, the file is reported with the read-only attribute.
        chmod((tmp / "ro.txt").c_str(), 0444);
        write_file(tmp / ".hidden", "h");
        make_folder(tmp / "src");
        write_file(tmp / "sub/a.c", "a");
        write_file(tmp / "sub/b.c", "bb");
        write_file(tmp / "sub/noext", "");
        host_machine m;
        m.drives[2] = {drive_kind::dos_folder, tmp.path(), "\\"};
        m.drives[3] = {drive_kind::dos_folder, "/dev", "\\"};
        m.current_drive = 2;
        machine() = m;
        // Find first and find next deliver into the DTA, so it has to point at dta before the
        // first search of a test.
        dos_set_dta(far_from_near(&dta));
    }

    // Every name that find first and find next deliver, or the error of find first.
    std::string names(const std::string& pattern, uint16_t mask) {
        // Find first delivers the first entry itself, so that name is taken before the loop. Any
        // nonzero result of find next ends the list. A failed find first gives text such as "error
        // 0012", which lets one table hold both outcomes.
        uint16_t error = dos_find_first(pattern.c_str(), mask);
        if (error != 0) {
            char text[16];
            snprintf(text, sizeof text, "error %04X", error);
            return text;
        }
        std::string all = dta.name;
        while (dos_find_next() == 0) {
            all += std::string(" ") + dta.name;
        }
        return all;
    }

    temp_folder tmp;
    find_data dta{};
};

TEST_F(FindFirstNext, AppliesWildcardAndAttributeMaskInStableOrder) {
    struct search {
        const char* pattern;
        uint16_t mask;
        const char* names;
    };
    // A mask of 0 delivers plain files, and 0x10 adds directories. A subdirectory lists . and ..,
    // the root does not. The pattern * has no extension part, so in SUB it finds NOEXT but not
    // A.C. Error 0012 means that the directory exists but nothing in it matched, as with an empty
    // last part after C:\SUB\. Error 0003 means that the part before the pattern is no directory:
    // it is missing, names a file, holds a wildcard or starts with an unusable drive. Surplus ..
    // parts stay at the root here.
    const search searches[] = {
        {"C:\\*.*", 0x00, "README.TXT RO.TXT"},
        {"C:\\*.*", 0x10, "README.TXT RO.TXT SRC SUB"},
        {"C:\\SUB\\*.*", 0x10, ". .. A.C B.C NOEXT"},
        {"C:\\SUB\\*.*", 0x00, "A.C B.C NOEXT"},
        {"C:\\SUB\\*", 0x10, ". .. NOEXT"},
        {"C:\\SUB\\*.C", 0x16, "A.C B.C"},
        {"C:\\SUB\\?.?", 0x00, "A.C B.C"},
        {"C:\\SUB\\A*.*", 0x00, "A.C"},
        {"c:/sub/b.c", 0x00, "B.C"},
        {"C:\\sub\\NOEXT.", 0x00, "NOEXT"},
        {"C:\\SUB", 0x16, "SUB"},
        {"C:\\SUB", 0x00, "error 0012"},
        {"C:SUB\\*.C", 0x00, "A.C B.C"},
        {"SUB\\*.C", 0x00, "A.C B.C"},
        {"\\SUB\\*.C", 0x00, "A.C B.C"},
        {"C:\\SUB\\..\\SUB\\.\\*.C", 0x00, "A.C B.C"},
        {"C:\\..\\..\\*.TXT", 0x00, "README.TXT RO.TXT"},
        {"C:\\SUB\\*.X", 0x10, "error 0012"},
        {"C:\\SUB\\", 0x10, "error 0012"},
        {"C:\\NOPE\\*.*", 0x10, "error 0003"},
        {"C:\\README.TXT\\*.*", 0x10, "error 0003"},
        {"C:\\S*\\*.*", 0x10, "error 0003"},
        {"Q:\\*.*", 0x10, "error 0003"},
        {"1:\\*.*", 0x10, "error 0003"},
    };
    for (const search& s : searches) {
        EXPECT_EQ(names(s.pattern, s.mask), s.names) << s.pattern << " mask " << s.mask;
    }
}

// The unary plus hands EXPECT_EQ a promoted value instead of a reference to the field in the
// record.
TEST_F(FindFirstNext, ReportsAttributesDateTimeSizeAndDrive) {
    ASSERT_EQ(dos_find_first("C:\\README.TXT", 0), 0);
    EXPECT_EQ(dta.reserved[0], 3); // C: counted from 1
    EXPECT_EQ(+dta.attribute, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(+dta.size, 1234u);
    // The date word counts years from 1980, so 1995 is stored as 15. The time word holds seconds
    // halved, so the 3 seconds set in SetUp come back as 1.
    EXPECT_EQ(+dta.date, (15 << 9) | (3 << 5) | 7);
    EXPECT_EQ(+dta.time, (21 << 11) | (5 << 5) | 1);

    ASSERT_EQ(dos_find_first("C:\\RO.TXT", 0), 0);
    EXPECT_EQ(+dta.attribute, DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY);

    ASSERT_EQ(dos_find_first("C:\\SRC", DOS_ATTR_DIRECTORY), 0);
    EXPECT_EQ(+dta.attribute, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(+dta.size, 0u);

    // D: is the host's /dev, so this is /dev/null, a character device. It is found with a mask of
    // 0 and carries the device attribute alone.
    ASSERT_EQ(dos_find_first("D:\\NULL", 0), 0);
    EXPECT_EQ(dta.reserved[0], 4);
    EXPECT_EQ(+dta.attribute, DOS_ATTR_DEVICE);
}

TEST_F(FindFirstNext, FindsHiddenEntriesOnlyWhenAsked) {
    std::string plain = names("C:\\*.*", 0x00);
    std::string with_hidden = names("C:\\*.*", DOS_ATTR_HIDDEN);
    EXPECT_EQ(plain, "README.TXT RO.TXT");
    // names() has run its search to the end, so a new one is started. The entry is counted by its
    // attribute, since the DOS name given to .hidden is not fixed by this test.
    ASSERT_EQ(dos_find_first("C:\\*.*", DOS_ATTR_HIDDEN), 0);
    int hidden = 0;
    do {
        hidden += (dta.attribute & DOS_ATTR_HIDDEN) != 0;
    } while (dos_find_next() == 0);
    EXPECT_EQ(hidden, 1) << with_hidden;
}

TEST_F(FindFirstNext, FindNextContinuesFromTheRecordInTheDta) {
    ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", 0), 0);
    EXPECT_STREQ(dta.name, "A.C");
    // A copy of the record continues the same search; a second search does not disturb it.
    find_data copy = dta;
    // This search overwrites dta, so from here only the copy still knows the position behind A.C.
    ASSERT_EQ(dos_find_first("C:\\*.TXT", 0), 0);
    EXPECT_STREQ(dta.name, "README.TXT");
    dos_set_dta(far_from_near(&copy));
    ASSERT_EQ(dos_find_next(), 0);
    EXPECT_STREQ(copy.name, "B.C");
    dos_set_dta(far_from_near(&dta));
    ASSERT_EQ(dos_find_next(), 0);
    EXPECT_STREQ(dta.name, "RO.TXT");
    // Asking again after the end gives 0x12 once more; the search must not start over.
    EXPECT_EQ(dos_find_next(), 0x12);
    EXPECT_EQ(dos_find_next(), 0x12);
    // A record that no search wrote ends at once.
    find_data blank{};
    memset(&blank, 0xFF, sizeof blank);
    dos_set_dta(far_from_near(&blank));
    EXPECT_EQ(dos_find_next(), 0x12);
}

// A backslash is an ordinary character of a host name: such a folder, and a link to it, are
// one entry each, reached by their munged names.
TEST_F(FindFirstNext, HostNamesWithABackslashAreOneEntry) {
    write_file(tmp / "sub/a\\b/in.c", "i");
    // The link's target is relative to sub, so it leads to the folder whose single name is a\b.
    // Both munged names must therefore list the same IN.C.
    ASSERT_EQ(symlink("a\\b", (tmp / "sub/l\\k").c_str()), 0);
    struct search {
        const char* pattern;
        uint16_t mask;
        const char* names;
    };
    const search searches[] = {
        {"C:\\SUB\\*.*", 0x10, ". .. A.C A_B~1 B.C L_K~1 NOEXT"},
        {"C:\\SUB\\A_B~1\\*.*", 0x00, "IN.C"},
        {"C:\\SUB\\L_K~1\\*.*", 0x00, "IN.C"},
    };
    for (const search& s : searches) {
        EXPECT_EQ(names(s.pattern, s.mask), s.names) << s.pattern << " mask " << s.mask;
    }
}

// More entries than a 16-bit count holds: find next must go on past entry 65535, not wrap.
TEST_F(FindFirstNext, FindNextReachesEveryEntryOfAHugeDirectory) {
    // The last index is 65539. Kept in 16 bits it would wrap to 3, and the search would deliver
    // early names again.
    const int files = 65540;
    make_folder(tmp / "many");
    for (int i = 0; i < files; ++i) {
        char name[16];
        // Five digits with leading zeros make the name order the same as the number order, which
        // the comparison of neighbours below and the expected last name F65539 rely on.
        snprintf(name, sizeof name, "/many/F%05d", i);
        int fd = open((tmp.path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_EQ(dos_find_first("C:\\MANY\\*.*", 0), 0);
    // Starts at 1 for the entry that find first delivered. The loop may count one past the number
    // of files, to 65541, so a search that repeats names fails the comparison of the totals.
    int found = 1;
    std::string last = dta.name;
    // Bounded, so that a search that starts over ends the test instead of hanging it.
    while (found <= files && dos_find_next() == 0) {
        ++found;
        EXPECT_LT(last, std::string(dta.name));
        last = dta.name;
    }
    EXPECT_EQ(found, files);
    EXPECT_EQ(last, "F65539");
}

// Puts each entry on a line of its own, so that two listings are compared in name, attribute,
// date, time and size at once and a failure shows the line that differs.
std::string described(const std::vector<dos_dir_entry>& entries) {
    std::string text;
    for (const dos_dir_entry& e : entries) {
        char line[80];
        snprintf(line, sizeof line, "%s %02X %04X %04X %u\n", e.name.c_str(), e.attribute, e.date,
                 e.time, e.size);
        text += line;
    }
    return text;
}

// An export read through DOS shows what the same tree shows as a DOS drive.
TEST_F(FindFirstNext, ListsAnExportLikeTheSameFolder) {
    // This name does not fit 8.3, so both ways of listing have to shorten it to the same DOS name.
    write_file(tmp / "Long Name.text", "long");
    std::unique_ptr<nfs_backend> export_backend = make_folder_backend(tmp.path());
    const std::vector<std::vector<std::string>> directories = {{}, {"SUB"}, {"sub", "..", "src"}};
    for (const std::vector<std::string>& components : directories) {
        dos_location location;
        location.drive = 2;
        // The location holds resolved names, so .. is applied here by dropping the name before it:
        // sub, .., src leaves src alone. A .. without a name before it would pop an empty vector.
        for (const std::string& c : components) {
            if (c == "..") {
                location.components.pop_back();
            } else {
                location.components.push_back(c);
            }
        }
        std::vector<dos_dir_entry> from_folder, from_export;
        ASSERT_EQ(dos_list_directory(machine(), location, &from_folder), 0);
        ASSERT_EQ(backend_list_directory(*export_backend, location.components, &from_export), 0);
        EXPECT_EQ(described(from_export), described(from_folder));
    }
    // A missing name, a file and a wildcard are refused as directories with the same code that
    // find first gives for them.
    std::vector<dos_dir_entry> none;
    EXPECT_EQ(backend_list_directory(*export_backend, {"NOPE"}, &none), 0x03);
    EXPECT_EQ(backend_list_directory(*export_backend, {"README.TXT"}, &none), 0x03);
    EXPECT_EQ(backend_list_directory(*export_backend, {"S*"}, &none), 0x03);
}

TEST(DosPackTime, PacksLocalTimeClampedToTheYearsDosHolds) {
    setenv("TZ", "UTC0", 1);
    tzset();
    struct packing {
        time_t seconds;
        uint16_t date, time;
    };
    // The date word has 7 bits for the year, which reach from 1980 to 2107. Earlier times become
    // 1980-01-01 00:00, where month 1 and day 1 give 0x0021, and later ones become the last moment
    // of 2107. Second 59 is stored as 29.
    const packing cases[] = {
        {0, 0x0021, 0},
        {utc_seconds(1979, 12, 31, 23, 59, 59), 0x0021, 0},
        {utc_seconds(1980, 1, 1), 0x0021, 0},
        {utc_seconds(1995, 3, 7, 21, 5, 59), (15 << 9) | (3 << 5) | 7, (21 << 11) | (5 << 5) | 29},
        {utc_seconds(2107, 12, 31, 23, 59, 59), (127 << 9) | (12 << 5) | 31,
         (23 << 11) | (59 << 5) | 29},
        {utc_seconds(2300, 6, 1), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    for (const packing& p : cases) {
        uint16_t date = 0, time = 0;
        dos_pack_time(p.seconds, &date, &time);
        EXPECT_EQ(date, p.date) << p.seconds;
        EXPECT_EQ(time, p.time) << p.seconds;
    }
    // Local time: five hours west moves 1995-03-08 01:00 UTC back to the 7th.
    setenv("TZ", "EST5", 1);
    tzset();
    uint16_t date = 0, time = 0;
    dos_pack_time(utc_seconds(1995, 3, 8, 1, 0), &date, &time);
    EXPECT_EQ(date, (15 << 9) | (3 << 5) | 7);
    EXPECT_EQ(time, 20 << 11);
    // The zone belongs to the whole process, so it is put back for the tests that run after this
    // one.
    setenv("TZ", "UTC0", 1);
    tzset();
}

} // namespace
