// GALDO.COM end to end under DOSBox, on fixture folders mounted as drive C:.
//
// Where these tests rely on DOSBox rather than on DOS itself: DOSBox's find first lists "."
// and ".." in a drive's root too, never reports read-only, hidden or system attributes, gives
// directories the size 4096, reports "no more files" (0012h) where MS-DOS often says 0002h,
// and gives a file's host modification time as DOS local time (the host side runs in UTC here).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "dosbox.h"
#include "run_program.h"

namespace {

using dos_test::count_of;
using dos_test::dosbox_machine;
using dos_test::program_result;
using test_support::make_folder;
using test_support::set_mtime;
using test_support::temp_folder;
using test_support::utc_seconds;
using test_support::write_file;

// C:\SRC with files of pinned dates; the dates are DOS local times (DOSBox runs in UTC here).
class SourceTree : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string src = drive_c / "SRC";
        make_folder(src + "/LIB");
        write_file(src + "/README.TXT", std::string(1234, 'r'));
        write_file(src + "/MAIN.C", std::string(100, 'm'));
        write_file(src + "/NOTES", "seven..");
        write_file(src + "/SUMMER.DAT", "");
        set_mtime(src + "/README.TXT", utc_seconds(1995, 3, 7, 21, 5));
        set_mtime(src + "/MAIN.C", utc_seconds(2001, 7, 4, 12, 30, 10));
        set_mtime(src + "/NOTES", utc_seconds(1980, 1, 1));
        set_mtime(src + "/SUMMER.DAT", utc_seconds(2000, 7, 1, 9, 5));
        set_mtime(src + "/LIB", utc_seconds(1994, 12, 31));
        set_mtime(src, utc_seconds(1999, 12, 31, 23, 59));
        set_mtime(drive_c.path(), utc_seconds(1999, 1, 2, 3, 4));
    }

    temp_folder drive_c;
};

const char* const source_tree_files = "LIB           <DIR>       12-31-94  12:00a lib\n"
                                      "MAIN     C            100 07-04-01  12:30p main.c\n"
                                      "NOTES                   7 01-01-80  12:00a notes\n"
                                      "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                                      "SUMMER   DAT            0 07-01-00   9:05a summer.dat\n";

TEST_F(SourceTree, ListingsOfADosDrive) {
    struct listing_case {
        const char* args;
        std::string out;
        int status;
    };
    const listing_case cases[] = {
        {"C:\\SRC",
         " Directory of C:\\SRC\n\n"
         ".             <DIR>       12-31-99  11:59p .\n"
         "..            <DIR>       01-02-99   3:04a ..\n" +
             std::string(source_tree_files) + "        7 file(s)      1341 bytes\n\n",
         0},
        {"-s C:\\SRC", ".\n..\nLIB\nMAIN.C\nNOTES\nREADME.TXT\nSUMMER.DAT\n\n", 0},
        {"C:\\SRC\\*.TXT",
         " Directory of C:\\SRC\\*.TXT\n\n"
         "README   TXT         1234 03-07-95   9:05p readme.txt\n"
         "        1 file(s)      1234 bytes\n\n",
         0},
        {"-s c:\\src\\?A*.*", "MAIN.C\n\n", 0},
        {"-s C:\\SRC\\*", ".\n..\nLIB\nNOTES\n\n", 0}, // "*" has a blank extension
        {"-u -s C:\\SRC\\*.t?t", "README.TXT\n\n", 0},
        {"-u -s C:\\SRC\\*.TXT", "\n", 0}, // the shell rule sees DOS names in lower case
        {"-u -s C:\\SRC\\[mn]*", "MAIN.C\nNOTES\n\n", 0},
        {"C:\\SRC\\README.TXT",
         " Directory of C:\\SRC\\README.TXT\n\n"
         "README   TXT         1234 03-07-95   9:05p readme.txt\n"
         "        1 file(s)      1234 bytes\n\n",
         0},
        {"C:\\SRC\\NOSUCH.TXT",
         " Directory of C:\\SRC\\NOSUCH.TXT\n\n  No matching files found.\n\n", 0},
        {"C:\\MISSING\\*.*",
         " Directory of C:\\MISSING\\*.*\n\nError opening directory C:\\MISSING\n", 4},
        {"-s C:\\MISSING\\*.* -l C:\\SRC\\*.C",
         "Error opening directory C:\\MISSING\n Directory of C:\\SRC\\*.C\n\n"
         "MAIN     C            100 07-04-01  12:30p main.c\n"
         "        1 file(s)       100 bytes\n\n",
         4},
    };
    dosbox_machine dos(drive_c.path());
    dos.set_tz("EST5EDT");
    std::vector<int> runs;
    for (const listing_case& c : cases) {
        runs.push_back(dos.run_galdo(c.args));
    }
    ASSERT_TRUE(dos.start());
    for (size_t i = 0; i < runs.size(); i++) {
        program_result r = dos.result(runs[i]);
        EXPECT_EQ(r.out, cases[i].out) << "GALDO " << cases[i].args;
        EXPECT_EQ(r.status, cases[i].status) << "GALDO " << cases[i].args;
    }
}

TEST_F(SourceTree, DefaultListingIsTheCurrentDirectory) {
    dosbox_machine dos(drive_c.path());
    dos.add_line("CD \\SRC");
    int plain = dos.run_galdo("");
    int switches_only = dos.run_galdo("-u -s");
    ASSERT_TRUE(dos.start());
    // TZ is unset: the runtime's default zone, five hours west with daylight saving, gives
    // back the stored times all the same.
    EXPECT_EQ(dos.result(plain).out, " Directory of .\n\n"
                                     ".             <DIR>       12-31-99  11:59p .\n"
                                     "..            <DIR>       01-02-99   3:04a ..\n" +
                                         std::string(source_tree_files) +
                                         "        7 file(s)      1341 bytes\n\n");
    EXPECT_EQ(dos.result(plain).status, 0);
    // "*.*" under the shell rule: only names with a dot
    EXPECT_EQ(dos.result(switches_only).out, ".\n..\nMAIN.C\nREADME.TXT\nSUMMER.DAT\n\n");
    EXPECT_EQ(dos.result(switches_only).status, 0);
}

TEST_F(SourceTree, UsageAndUnknownSwitches) {
    dosbox_machine dos(drive_c.path());
    int help = dos.run_galdo("-? C:\\SRC");
    int unknown = dos.run_galdo("-x C:\\SRC");
    int both = dos.run_galdo("/X /?");
    ASSERT_TRUE(dos.start());
    program_result h = dos.result(help), u = dos.result(unknown), b = dos.result(both);
    EXPECT_EQ(h.status, 1);
    EXPECT_EQ(
        h.out.rfind("  Usage:  GALDO [-?] [-d|u|n] [-l|s] [-c|p] [d:][path][filespec]\n\n", 0), 0u)
        << h.out;
    EXPECT_EQ(h.out.find("Directory of"), std::string::npos);
    EXPECT_EQ(dos_test::split_lines(h.out).size(), 19u);
    // Only standard output is redirected: the unknown-switch message goes to standard error
    // (the console), so the file holds just the empty line and the usage text.
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.out, "\n" + h.out);
    EXPECT_EQ(b.status, 3);
    EXPECT_EQ(b.out, "\n" + h.out);
}

// Standard output on a full disk: the listing does not pass for complete. DOSBox's own drives
// accept writes beyond their free space, so FULLDISK.COM stands in for the full disk: while it
// is armed, writes to handle 1 write nothing and report 0 bytes, as DOS does.
TEST_F(SourceTree, FullDiskEndsTheListingWithAWriteError) {
    dosbox_machine dos(drive_c.path());
    dos.add_program(SCREEN_PATH, "SCREEN.COM");
    dos.add_program(FULLDISK_PATH, "FULLDISK.COM");
    dos.add_line("CLS");
    dos.add_line("D:\\FULLDISK.COM");
    int listing = dos.run_galdo("C:\\SRC");
    dos.add_line("D:\\FULLDISK.COM off");
    int screen = dos.run("SCREEN.COM", "");
    ASSERT_TRUE(dos.start());
    EXPECT_EQ(dos.result(listing).status, 2);
    EXPECT_EQ(dos.result(listing).out, "");
    EXPECT_EQ(count_of(dos.result(screen).out, "galdo: write error: No space left on device\n"), 1u)
        << dos.result(screen).out;
}

// Memory: the program needs its image, its buffers and 4 KB of stack (about 26 KB), and
// refuses to start with less. DOSBox's LOADFIX takes memory away: 600 KB leaves about 31 KB,
// 612 KB about 19 KB.
TEST_F(SourceTree, TooLittleMemoryIsRefusedAtStartUp) {
    dosbox_machine dos(drive_c.path());
    dos.add_line("LOADFIX -600");
    int enough = dos.run_galdo("-s C:\\SRC\\*.C");
    dos.add_line("LOADFIX -12");
    int too_little = dos.run_galdo("-s C:\\SRC\\*.C");
    ASSERT_TRUE(dos.start());
    EXPECT_EQ(dos.result(enough).out, "MAIN.C\n\n");
    EXPECT_EQ(dos.result(enough).status, 0);
    EXPECT_EQ(dos.result(too_little).out, "Not enough memory\n");
    EXPECT_EQ(dos.result(too_little).status, 8);
}

#ifdef GALDO_HOST_PATH
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines = dos_test::split_lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The host program on the same folder as a DOS drive of its emulated machine. Where the two
// machines report the same facts the lines agree; the order does not: DOSBox's find first
// gives directories before files, the host machine gives entries by DOS name. Both show the
// files' times as the host's UTC wall time (DOSBox runs in UTC, and so does galdo here).
TEST_F(SourceTree, HostGaldoOnTheSameFolderGivesTheSameLines) {
    const char* const cases[] = {"C:\\SRC",
                                 "-s C:\\SRC",
                                 "C:\\SRC\\*.TXT",
                                 "-u -s C:\\SRC\\*.t?t",
                                 "C:\\SRC\\README.TXT",
                                 "C:\\MISSING\\*.*",
                                 "-s C:\\SRC\\*"};
    temp_folder machine_dir;
    write_file(machine_dir / "machine", "mount C " + drive_c.path() + "\n");
    dosbox_machine dos(drive_c.path());
    dos.set_tz("EST5EDT");
    std::vector<int> runs;
    for (const char* args : cases) {
        runs.push_back(dos.run_galdo(args));
    }
    ASSERT_TRUE(dos.start());
    for (size_t i = 0; i < runs.size(); i++) {
        test_support::run_options options;
        std::istringstream words(cases[i]);
        for (std::string word; words >> word;) {
            options.args.push_back(word);
        }
        options.env = {{"GALDO_MACHINE", machine_dir / "machine"}, {"TZ", "UTC0"}};
        test_support::run_result host = test_support::run_program(GALDO_HOST_PATH, options);
        program_result com = dos.result(runs[i]);
        EXPECT_EQ(sorted_lines(com.out), sorted_lines(host.out)) << "galdo " << cases[i];
        EXPECT_EQ(com.status, host.status) << "galdo " << cases[i];
    }
}

#endif

// DOSBox's own DIR is the oracle for names, sizes, dates, times and counts.
struct dir_entry {
    std::string size; // "<DIR>" or digits
    std::string when; // YYYY-MM-DD HH:MM
};

std::map<std::string, dir_entry> parse_dos_dir(const std::string& text, int* files, int* dirs,
                                               std::string* bytes) {
    std::map<std::string, dir_entry> entries;
    std::regex line(
        "^(.{12}) +(<DIR>|[0-9,]+) +([0-9]{2})-([0-9]{2})-([0-9]{4}) +([0-9]+):([0-9]{2})$");
    std::regex files_line("^ *([0-9]+) File\\(s\\) +([0-9,]+) Bytes\\.$");
    std::regex dirs_line("^ *([0-9]+) Dir\\(s\\).*$");
    for (const std::string& l : dos_test::split_lines(text)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            std::string size = m[2];
            size.erase(std::remove(size.begin(), size.end(), ','), size.end());
            char when[32];
            snprintf(when, sizeof when, "%s-%s-%s %02d:%s", m[5].str().c_str(), m[4].str().c_str(),
                     m[3].str().c_str(), std::stoi(m[6]), m[7].str().c_str());
            entries[m[1]] = {size, when};
        } else if (std::regex_match(l, m, files_line)) {
            *files = std::stoi(m[1]);
            *bytes = m[2];
            bytes->erase(std::remove(bytes->begin(), bytes->end(), ','), bytes->end());
        } else if (std::regex_match(l, m, dirs_line)) {
            *dirs = std::stoi(m[1]);
        }
    }
    return entries;
}

std::map<std::string, dir_entry> parse_galdo_long(const std::string& text, int* count,
                                                  std::string* bytes) {
    std::map<std::string, dir_entry> entries;
    std::regex line("^(.{12})  (<DIR>      | {0,10}[0-9]+) ([0-9]{2})-([0-9]{2})-([0-9]{2}) "
                    "+([0-9]+):([0-9]{2})([ap]) .*$");
    std::regex total("^ *([0-9]+) file\\(s\\) +([0-9]+) bytes$");
    for (const std::string& l : dos_test::split_lines(text)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            std::string size = m[2];
            size.erase(std::remove(size.begin(), size.end(), ' '), size.end());
            int hour = std::stoi(m[6]) % 12 + (m[8] == "p" ? 12 : 0);
            int year = std::stoi(m[5]);
            year += year < 80 ? 2000 : 1900;
            char when[32];
            snprintf(when, sizeof when, "%04d-%s-%s %02d:%s", year, m[3].str().c_str(),
                     m[4].str().c_str(), hour, m[7].str().c_str());
            entries[m[1]] = {size, when};
        } else if (std::regex_match(l, m, total)) {
            *count = std::stoi(m[1]);
            *bytes = m[2];
        }
    }
    return entries;
}

TEST(DosboxDir, EveryEntryOfDirAppearsInTheLongListing) {
    temp_folder drive_c;
    const std::string mixed = drive_c / "MIXED";
    make_folder(mixed + "/Sub Folder");
    make_folder(mixed + "/DOCS");
    write_file(mixed + "/a_long_file_name.text", std::string(70000, 'x'));
    write_file(mixed + "/lower.txt", "abc");
    write_file(mixed + "/NOEXT", "");
    write_file(mixed + "/BIG.BIN", std::string(123457, 'b'));
    set_mtime(mixed + "/a_long_file_name.text", utc_seconds(2010, 10, 31, 1, 30));
    set_mtime(mixed + "/lower.txt", utc_seconds(1987, 4, 5, 3, 30));
    set_mtime(mixed + "/NOEXT", utc_seconds(2079, 12, 31, 23, 58));
    set_mtime(mixed + "/BIG.BIN", utc_seconds(1999, 9, 9, 9, 9));
    set_mtime(mixed + "/DOCS", utc_seconds(1990, 6, 15, 18, 45));
    for (const char* tz : {"EST5EDT", "PST8PDT", "GMT0", "CET-1CEST"}) {
        dosbox_machine dos(drive_c.path());
        dos.set_tz(tz);
        int galdo = dos.run_galdo("C:\\MIXED");
        dos.add_line("DIR C:\\MIXED > D:\\DIR.TXT");
        ASSERT_TRUE(dos.start());
        int files = -1, dirs = -1, count = -1;
        std::string dir_bytes, galdo_bytes;
        std::string dir_text = dos.read_work_file("DIR.TXT");
        auto from_dir = parse_dos_dir(dir_text, &files, &dirs, &dir_bytes);
        auto from_galdo = parse_galdo_long(dos.result(galdo).out, &count, &galdo_bytes);
        ASSERT_EQ(from_dir.size(), 8u) << dir_text; // ".", "..", 2 folders, 4 files
        EXPECT_EQ(from_galdo.size(), from_dir.size()) << dos.result(galdo).out;
        for (const auto& [name, entry] : from_dir) {
            auto found = from_galdo.find(name);
            ASSERT_NE(found, from_galdo.end()) << tz << ": " << name;
            EXPECT_EQ(found->second.size, entry.size) << tz << ": " << name;
            if (name.rfind("..", 0) != 0) { // DOSBox makes up the parent's time at each call
                EXPECT_EQ(found->second.when, entry.when) << tz << ": " << name;
            }
        }
        EXPECT_EQ(count, files + dirs);
        EXPECT_EQ(galdo_bytes, dir_bytes);
    }
}

} // namespace
