// The listing of one directory: rules, both forms, date text, totals, errors and ticks.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "front/front.h"
#include "nfs/nfs.h"

namespace {

// Packs a date the way DOS stores it: years since 1980 from bit 9 up, the month in bits 5 to 8,
// the day in bits 0 to 4. For 1995-03-07 that is 15 << 9 | 3 << 5 | 7 = 0x1E67. Years before 1980
// have no valid form.
uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// The hour starts at bit 11 and the minute at bit 5. The low five bits, which hold the seconds in
// steps of two, stay zero, so 21:05 becomes 0xA8A0.
uint16_t dos_time(int hour, int minute) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5));
}

// The default mode 0x81A4 is a regular file with rw-r--r--; a directory needs its own type bits,
// as in 0x41ED.
fake::NfsEntry nfs_file(const char* long_name, const char* short_name, uint32_t size = 0,
                        uint32_t mode = 0x81A4) {
    fake::NfsEntry entry;
    entry.long_name = long_name;
    entry.short_name = short_name;
    // Clearing the whole attribute block first gives the fields not set below, such as the
    // microseconds, a definite value.
    std::memset(&entry.attr, 0, sizeof entry.attr);
    entry.attr.mode = mode;
    entry.attr.size = size;
    entry.attr.mtime.seconds = 794610300; // 1995-03-07 21:05 in the fake's zone (UTC)
    return entry;
}

// Sets up one DOS directory, "d", and one NFS directory, "e:\n", for list() to run on. The tests
// may change the entries afterwards, because the platform is built anew for each test.
class Listing : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // With C: as the current drive a relative name such as "d" is a DOS path; the NFS
        // directory has to be named with its drive letter.
        nfs_machine('C');
        // The key is the search pattern that opening "d" produces, not the directory name. The
        // entries come out in the order given here.
        platform.dos_searches["d\\*.*"] = {
            {".", 0x10, dos_date(1994, 12, 31), 0},
            {"..", 0x10, dos_date(1994, 12, 31), 0},
            {"README.TXT", 0x20, dos_date(1995, 3, 7), dos_time(21, 5), 1234},
            {"NOEXT", 0x20, dos_date(1995, 3, 7), dos_time(12, 0), 100},
            {"SRC", 0x10, dos_date(1994, 12, 31), dos_time(0, 0)},
        };
        platform.nfs_dirs["e:\\n"] = {
            nfs_file("a.txt", "A.TXT", 10),
            nfs_file("B.TXT", "B.TXT", 20),
            nfs_file("Makefile", "MAKEFILE", 30),
            nfs_file("sub dir", "SUBDIR~1", 0, 0x41ED),
        };
    }

    // Lists path with the given settings; the output goes to out.
    uint16_t list(const std::string& path, uint16_t mode = MATCH_NORMAL, uint16_t simple = 0) {
        // The copied range leaves out the string's terminator, so it is added by hand before the
        // buffer is handed over as a C string.
        std::vector<char> text(path.begin(), path.end());
        text.push_back('\0');
        list_request request{text.data(), mode, simple};
        fake::Capture capture;
        uint16_t result = list_directory(request);
        // The capture is stopped before its text is read, and before a failing check in the
        // calling test prints anything.
        capture.stop();
        out = capture.out;
        return result;
    }

    // Holds the output of the latest list() call alone, so a test that lists twice has to check it
    // in between.
    std::string out;
};

// Directories, "." and ".." among them, count as files in the trailer but add no bytes: five
// entries, 1234 + 100 = 1334. The last column repeats the DOS name in lower case.
TEST_F(Listing, LongListingOfADosDirectory) {
    EXPECT_EQ(list("d"), 0);
    EXPECT_EQ(out, " Directory of d\n"
                   "\n"
                   ".             <DIR>       12-31-94  12:00a .\n"
                   "..            <DIR>       12-31-94  12:00a ..\n"
                   "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                   "NOEXT                 100 03-07-95  12:00p noext\n"
                   "SRC           <DIR>       12-31-94  12:00a src\n"
                   "        5 file(s)      1334 bytes\n"
                   "\n");
}

// Here the first columns come from the short name and the last one from the long name, whose case
// is kept. The total is 10 + 20 + 30 = 60.
TEST_F(Listing, LongListingOfAnNfsDirectory) {
    EXPECT_EQ(list("e:\\n"), 0);
    EXPECT_EQ(out, " Directory of e:\\n\n"
                   "\n"
                   "A        TXT           10 03-07-95   9:05p a.txt\n"
                   "B        TXT           20 03-07-95   9:05p B.TXT\n"
                   "MAKEFILE               30 03-07-95   9:05p Makefile\n"
                   "SUBDIR~1      <DIR>       03-07-95   9:05p sub dir\n"
                   "        4 file(s)        60 bytes\n"
                   "\n");
}

// The simple form has no header or totals, just a closing blank line. DOS entries give one name,
// NFS entries the short and the long one.
TEST_F(Listing, SimpleListings) {
    EXPECT_EQ(list("d", MATCH_NORMAL, 1), 0);
    EXPECT_EQ(out, ".\n..\nREADME.TXT\nNOEXT\nSRC\n\n");
    EXPECT_EQ(list("e:\\n", MATCH_NORMAL, 1), 0);
    EXPECT_EQ(out, "A.TXT         a.txt\n"
                   "B.TXT         B.TXT\n"
                   "MAKEFILE      Makefile\n"
                   "SUBDIR~1      sub dir\n"
                   "\n");
}

// The simple form is used because only the choice of names matters. A path without a pattern gets
// a default that depends on the stream: "d" behaves like "d\*.*", while "e:\n" under MATCH_DOS
// keeps just the names without an extension, as "*" does. On NFS the normal and shell rules
// respect case, so "*.txt" misses B.TXT, which MATCH_DOS accepts.
TEST_F(Listing, MatchingRuleFollowsModeAndStream) {
    const struct {
        const char* path;
        uint16_t mode;
        const char* listed;
    } cases[] = {
        {"d", MATCH_NORMAL, ".\n..\nREADME.TXT\nNOEXT\nSRC\n\n"},
        {"d", MATCH_SHELL, ".\n..\nREADME.TXT\n\n"}, // "*.*" wants a dot
        {"d\\*", MATCH_NORMAL, ".\n..\nNOEXT\nSRC\n\n"},
        {"d\\*.*", MATCH_NORMAL, ".\n..\nREADME.TXT\nNOEXT\nSRC\n\n"},
        {"d\\read*", MATCH_SHELL, "README.TXT\n\n"},
        {"d\\READ*", MATCH_SHELL, "\n"}, // the shell rule sees DOS names in lower case
        {"d\\readme.txt", MATCH_NORMAL, "README.TXT\n\n"},
        {"e:\\n", MATCH_DOS, "MAKEFILE      Makefile\nSUBDIR~1      sub dir\n\n"},
        {"e:\\n\\*.txt", MATCH_NORMAL, "A.TXT         a.txt\n\n"},
        {"e:\\n\\*.txt", MATCH_SHELL, "A.TXT         a.txt\n\n"},
        {"e:\\n\\*.txt", MATCH_DOS, "A.TXT         a.txt\nB.TXT         B.TXT\n\n"},
        {"e:\\n\\[A-Z]*", MATCH_NORMAL, "B.TXT         B.TXT\nMAKEFILE      Makefile\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(list(c.path, c.mode, 1), 0);
        EXPECT_EQ(out, c.listed);
    }
}

// The header repeats the request with its pattern. When nothing matches, the long form prints a
// message in place of the totals and the simple form prints just its blank line; both still return
// 0.
TEST_F(Listing, PatternRuleAlsoAppliesToTheLongListing) {
    EXPECT_EQ(list("d\\*.txt", MATCH_NORMAL), 0);
    EXPECT_EQ(out, " Directory of d\\*.txt\n\n"
                   "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                   "        1 file(s)      1234 bytes\n\n");
    EXPECT_EQ(list("d\\*.none"), 0);
    EXPECT_EQ(out, " Directory of d\\*.none\n\n  No matching files found.\n\n");
    EXPECT_EQ(list("d\\*.none", MATCH_NORMAL, 1), 0);
    EXPECT_EQ(out, "\n");
}

// The error line names the directory with the pattern split off, whereas the header shows the
// whole request. The long form has already written its header when the open fails, and no closing
// blank line follows the error in either form.
TEST_F(Listing, DirectoryThatCannotBeOpened) {
    EXPECT_EQ(list("missing\\*.c"), LIST_OPEN_FAILED);
    EXPECT_EQ(out, " Directory of missing\\*.c\n\nError opening directory missing\n");
    EXPECT_EQ(list("missing\\*.c", MATCH_NORMAL, 1), LIST_OPEN_FAILED);
    EXPECT_EQ(out, "Error opening directory missing\n");
    EXPECT_EQ(list("e:\\n\\gone\\x*", MATCH_NORMAL, 1), LIST_OPEN_FAILED);
    EXPECT_EQ(out, "Error opening directory e:\\n\\gone\n");
}

// A failed entry gets a line with its long name and the listing goes on, still returning 0. Two of
// the four entries remain, so the trailer shows 2 files and 30 bytes.
TEST_F(Listing, FailedStatusIsReportedAndNotCounted) {
    platform.nfs_dirs["e:\\n"][0].stat_error = 0x8005; // negative
    platform.nfs_dirs["e:\\n"][1].stat_error = 5;      // positive: a failure all the same
    EXPECT_EQ(list("e:\\n"), 0);
    EXPECT_EQ(out, " Directory of e:\\n\n"
                   "\n"
                   "a.txt : stat failed\n"
                   "B.TXT : stat failed\n"
                   "MAKEFILE               30 03-07-95   9:05p Makefile\n"
                   "SUBDIR~1      <DIR>       03-07-95   9:05p sub dir\n"
                   "        2 file(s)        30 bytes\n"
                   "\n");
}

TEST_F(Listing, CountAndTotalDoNotWrap) {
    // 65537 entries of 65536 bytes pass both limits: a 16-bit count would show 1, and a 32-bit
    // total would show 65536 instead of 4295032832. The date 0x0021 is 1980-01-01.
    std::vector<fake::DosEntry> many(65537, fake::DosEntry{"F", 0x20, 0x0021, 0, 0x10000});
    platform.dos_searches["big\\*.*"] = many;
    EXPECT_EQ(list("big"), 0);
    const std::string trailer = "    65537 file(s)   4295032832 bytes\n\n";
    // Without this the subtraction below could wrap on a short output and make substr throw.
    ASSERT_GT(out.size(), trailer.size());
    EXPECT_EQ(out.substr(out.size() - trailer.size()), trailer);

    // The largest 32-bit size plus one byte makes 4294967296, which would wrap to 0 in 32 bits.
    // The first size must also print as unsigned.
    platform.nfs_dirs["e:\\huge"] = {nfs_file("x", "X", 0xFFFFFFFF), nfs_file("y", "Y", 1)};
    EXPECT_EQ(list("e:\\huge"), 0);
    EXPECT_NE(out.find(" 4294967295 "), std::string::npos);
    EXPECT_NE(out.find("        2 file(s)   4294967296 bytes\n"), std::string::npos);
}

// Each sum lists the ticks in the order the lines are written. A search without matches has its
// message in place of entries and trailer, giving 2 + 1 + 1 = 4 in the long form, and a failed
// open ends after the error line.
TEST_F(Listing, TicksPerWrittenLine) {
    platform.terminal = true;
    const struct {
        const char* path;
        uint16_t simple;
        uint16_t ticks;
    } cases[] = {
        {"d\\*.*", 0, 2 + 5 + 1 + 1}, // header, entries, trailer, closing line
        {"d\\*.txt", 0, 2 + 1 + 1 + 1}, {"d\\*.none", 0, 2 + 1 + 1},
        {"d\\*.*", 1, 2 + 5 + 1}, // the simple listing counts the header too
        {"d\\*.txt", 1, 2 + 1 + 1},     {"missing\\x", 0, 2 + 1},
        {"missing\\x", 1, 2 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.simple ? " simple" : " long"));
        // The count runs on from one listing to the next, so every row has to start from zero.
        page_line_count = 0;
        list(c.path, MATCH_NORMAL, c.simple);
        EXPECT_EQ(page_line_count, c.ticks);
    }
    platform.nfs_dirs["e:\\n"][0].stat_error = 0x8005;
    page_line_count = 0;
    list("e:\\n");
    EXPECT_EQ(page_line_count, 2 + 4 + 1 + 1) << "a failed status line counts";

    // Off a terminal ticks are not counted, so of the header's two counts only the one made
    // without a tick is left.
    platform.terminal = false;
    page_line_count = 0;
    list("d");
    EXPECT_EQ(page_line_count, 1) << "only the header's direct increment";
}

TEST_F(Listing, PagingRunsAcrossListings) {
    platform.terminal = true;
    platform.rows = 6; // five lines a page
    // Called after terminal and rows are set, because it works out the page length from them at
    // this moment.
    pager_enable();
    // The eight ticks pass one page of five and leave 3 in the count, which the next listing
    // starts from.
    list("d", MATCH_NORMAL, 1); // 2 + 5 + 1 = 8 ticks: a prompt after the fifth
    EXPECT_EQ(platform.keys_read, 1);
    EXPECT_EQ(page_line_count, 3);
    // The header's two ticks fill the page begun by the first listing, so a prompt appears before
    // the first name. The five names fill the next page, and the closing line comes after the
    // second prompt.
    list("d", MATCH_NORMAL, 1); // 3 + 8 = 11: prompts at 5 and 10
    EXPECT_EQ(platform.keys_read, 3);
    const std::string prompt = "Press any key for next page..." + std::string(31, '\b');
    EXPECT_EQ(out, prompt + ".\n..\nREADME.TXT\nNOEXT\nSRC\n" + prompt + "\n");
}

// Raw bytes reach a file or pipe unchanged, while on a terminal each control character, 0x7F and
// the tab included, becomes one "?".
TEST_F(Listing, ControlCharactersAreHiddenOnlyOnATerminal) {
    // The escape \x01 ends at "n" because that is no hex digit; a letter from a to f in its place
    // would be read as part of the number.
    platform.nfs_dirs["e:\\odd"] = {nfs_file("bad\x01name\x7f", "BADNAM~1", 5),
                                    nfs_file("tab\there", "TABHER~1", 6)};
    // The failed status makes the second name go through the error line, which has to replace
    // control characters as well.
    platform.nfs_dirs["e:\\odd"][1].stat_error = 0x8001;
    list("e:\\odd");
    EXPECT_NE(out.find(" bad\x01name\x7f\n"), std::string::npos);
    EXPECT_NE(out.find("tab\there : stat failed\n"), std::string::npos);
    list("e:\\odd", MATCH_NORMAL, 1);
    EXPECT_NE(out.find("BADNAM~1      bad\x01name\x7f\n"), std::string::npos);

    platform.terminal = true;
    list("e:\\odd");
    EXPECT_NE(out.find(" bad?name?\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tab?here : stat failed\n"), std::string::npos);
    list("e:\\odd", MATCH_NORMAL, 1);
    EXPECT_NE(out.find("BADNAM~1      bad?name?\n"), std::string::npos);
}

// Hour 0 shows as 12 with "a" and hour 12 as 12 with "p"; other hours are taken modulo 12 and
// padded with a space, so 21:05 gives " 9:05p".
TEST(DateText, TwelveHourClockWithoutLeadingZero) {
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {794610300, "03-07-95   9:05p"}, // 1995-03-07 21:05
        {788832000, "12-31-94  12:00a"}, // midnight
        {794577600, "03-07-95  12:00p"}, // noon
        {794538060, "03-07-95   1:01a"}, {794572200, "03-07-95  10:30a"},
        {794620740, "03-07-95  11:59p"}, {946684800, "01-01-00  12:00a"}, // two-digit year 00
        {0, "01-01-70  12:00a"},
    };
    for (const auto& c : cases) {
        char text[64];
        format_date_text(text, c.seconds);
        EXPECT_STREQ(text, c.text) << c.seconds;
        // The width is the same for one- and two-digit hours: 8 for the date, 2 spaces and 6 for
        // the time. The names after it therefore line up.
        EXPECT_EQ(std::strlen(text), 16u);
    }
}

} // namespace
