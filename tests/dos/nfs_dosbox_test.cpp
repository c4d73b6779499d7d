// GALDO.COM on an NFS drive under DOSBox. NFSTSR.COM, our resident stand-in for the NFS client,
// serves a fixed tree as E: (see tests/dos/tsr/nfs_tsr.cpp) and installs a current directory
// structure of its own in which E: reads "\\NFS.E:\". DOSBox's own structure is one fixed entry
// that GALDO would find no NFS drive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dosbox.h"
#include "run_program.h"

namespace {

using dos_test::count_of;
using dos_test::dosbox_machine;
using dos_test::program_result;
using test_support::temp_folder;

const char* const root_listing =
    " Directory of E:\\\n\n"
    ".             <DIR>       03-07-95  10:00p .\n"
    "..            <DIR>       03-07-95  10:00p ..\n"
    "MAKEFILE              512 03-07-95   9:05p Makefile\n"
    "MIXEDC~1      <DIR>       12-31-99   6:59p Mixed Case Dir\n"
    "README   MD          1234 09-08-01   9:46p README.md\n"
    "A_LONG~1 TEX        70000 07-01-00   5:05a a_long_file_name.text\n"
    "SRC           <DIR>       12-31-95   7:00p src\n"
    "X        C              1 01-01-80  12:00a x.c\n"
    "        8 file(s)     71747 bytes\n\n";

TEST(DosboxNfs, ListingsOfAnNfsDrive) {
    struct listing_case {
        const char* args;
        std::string out;
        int status;
    };
    const listing_case cases[] = {
        {"E:\\", root_listing, 0},
        {"-s E:\\src",
         ".             .\n..            ..\nMAIN.C        main.c\n"
         "UTIL.C        util.c\nUTIL.H        util.h\n"
         "VERY_L~1.CPP  very_long_module_name.cpp\n\n",
         0},
        // The shell rule on long names, case sensitive; * also matches names without a dot.
        {"-s E:\\*.c", "X.C           x.c\n\n", 0},
        {"-s E:\\src\\*.[ch]",
         "MAIN.C        main.c\nUTIL.C        util.c\nUTIL.H        util.h\n\n", 0},
        {"-s E:\\M*", "MAKEFILE      Makefile\nMIXEDC~1      Mixed Case Dir\n\n", 0},
        {"-s E:\\m*", "\n", 0},
        {"-s E:\\[!.]*[_]*", "A_LONG~1.TEX  a_long_file_name.text\n\n", 0},
        // -d: DOS wildcards on the munged names; with no pattern "*", whose extension is blank
        {"-d -s E:\\",
         ".             .\n..            ..\nMAKEFILE      Makefile\n"
         "MIXEDC~1      Mixed Case Dir\nSRC           src\n\n",
         0},
        {"-d -s E:\\*.TEX", "A_LONG~1.TEX  a_long_file_name.text\n\n", 0},
        {"-d -s E:\\src\\UTIL.?", "UTIL.C        util.c\nUTIL.H        util.h\n\n", 0},
        {"E:\\src\\util.c",
         " Directory of E:\\src\\util.c\n\n"
         "UTIL     C             99 07-04-01   8:30a util.c\n"
         "        1 file(s)        99 bytes\n\n",
         0},
        {"-s E:\\nowhere\\*", "Error opening directory E:\\nowhere\n", 4},
    };
    temp_folder drive_c;
    dosbox_machine dos(drive_c.path());
    dos.set_tz("EST5EDT");
    dos.add_program(NFS_TSR_PATH, "NFSTSR.COM");
    dos.add_line("D:\\NFSTSR.COM > D:\\TSR.TXT");
    std::vector<int> runs;
    for (const listing_case& c : cases) {
        runs.push_back(dos.run_galdo(c.args));
    }
    ASSERT_TRUE(dos.start());
    ASSERT_EQ(dos.read_work_file("TSR.TXT"), "NFS stand-in resident: drive E:, API version 1\n");
    for (size_t i = 0; i < runs.size(); i++) {
        program_result r = dos.result(runs[i]);
        EXPECT_EQ(r.out, cases[i].out) << "GALDO " << cases[i].args;
        EXPECT_EQ(r.status, cases[i].status) << "GALDO " << cases[i].args;
    }
}

// Standard error is not redirected: what GALDO writes there is read back from the screen.
TEST(DosboxNfs, AnotherApiVersionWarnsOnceAndTheDriveIsReadThroughDos) {
    temp_folder drive_c;
    test_support::write_file(drive_c / "ONE.TXT", "1");
    dosbox_machine dos(drive_c.path());
    dos.add_program(NFS_TSR_PATH, "NFSTSR.COM");
    dos.add_program(SCREEN_PATH, "SCREEN.COM");
    dos.add_line("D:\\NFSTSR.COM 2 > D:\\TSR.TXT");
    dos.add_line("CLS");
    int listing = dos.run_galdo("-s E:\\ E:\\src C:\\");
    int screen_run = dos.run("SCREEN.COM", "");
    ASSERT_TRUE(dos.start());
    ASSERT_EQ(dos.read_work_file("TSR.TXT"), "NFS stand-in resident: drive E:, API version 2\n");
    program_result r = dos.result(listing);
    // E: is no DOS drive under DOSBox, so read through DOS it cannot be opened.
    // DOSBox lists "." and ".." in the root of C: too.
    EXPECT_EQ(r.out,
              "Error opening directory E:\\\nError opening directory E:\\\n.\n..\nONE.TXT\n\n");
    EXPECT_EQ(r.status, 4);
    std::string screen = dos.result(screen_run).out;
    EXPECT_EQ(count_of(screen, "upozorneni: neodpovida verze NFS API; disk povazuji za DOSovsky"),
              1u)
        << screen;
    EXPECT_EQ(count_of(r.out, "upozorneni"), 0u);
}

TEST(DosboxConsole, UnknownSwitchMessageGoesToStandardError) {
    temp_folder drive_c;
    dosbox_machine dos(drive_c.path());
    dos.add_program(SCREEN_PATH, "SCREEN.COM");
    dos.add_line("CLS");
    int unknown = dos.run_galdo("-x -y C:\\");
    int screen_run = dos.run("SCREEN.COM", "");
    ASSERT_TRUE(dos.start());
    program_result r = dos.result(unknown);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("unknown command line option"), std::string::npos);
    std::string screen = dos.result(screen_run).out;
    EXPECT_EQ(count_of(screen, "galdo: unknown command line option '-x'\n"), 1u) << screen;
    EXPECT_EQ(count_of(screen, "galdo: unknown command line option '-y'\n"), 1u) << screen;
}

TEST(DosboxConsole, BannerOnlyOnTheConsole) {
    temp_folder drive_c;
    test_support::write_file(drive_c / "ONE.TXT", "1");
    dosbox_machine dos(drive_c.path());
    dos.add_program(SCREEN_PATH, "SCREEN.COM");
    int redirected = dos.run_galdo("-s");
    dos.add_line("CLS");
    dos.add_line("D:\\GALDO.COM -s");
    int screen_run = dos.run("SCREEN.COM", "");
    ASSERT_TRUE(dos.start());
    EXPECT_EQ(dos.result(redirected).out, ".\n..\nONE.TXT\n\n"); // DOSBox: "." and ".." in a root
    std::string screen = dos.result(screen_run).out;
    size_t banner = screen.find("GALDO v0.2 - ");
    ASSERT_NE(banner, std::string::npos) << screen;
    // banner, its second line, an empty line, then the listing
    std::vector<std::string> lines = dos_test::split_lines(screen.substr(banner));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], ".");
}

// The pager on the console: keys come from a file (INT 21h 07h reads standard input, and
// paging looks only at standard output). After the key the 31 backspaces take the cursor back
// to the prompt's start, and the next, shorter line overwrites only its beginning.
TEST(DosboxConsole, PagerPromptsWaitsForAKeyAndIsOverwritten) {
    temp_folder drive_c;
    for (int i = 1; i <= 30; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.TXT", i);
        test_support::write_file(drive_c / name, "");
    }
    dosbox_machine dos(drive_c.path());
    dos.add_program(SCREEN_PATH, "SCREEN.COM");
    test_support::write_file(dos.work_path("KEYS.TXT"), "x");
    dos.add_line("CLS");
    int paged = dos.run_on_console("GALDO.COM", "-p -s C:\\ < D:\\KEYS.TXT");
    int screen = dos.run("SCREEN.COM", "");
    ASSERT_TRUE(dos.start());
    EXPECT_EQ(dos.result(paged).status, 0);
    std::vector<std::string> rows = dos_test::split_lines(dos.result(screen).out);
    // The header step counts 2 lines, so the prompt follows the 22nd entry: ".", "..", F01 to
    // F20. F21.TXT then overwrites its first 7 columns.
    auto at = std::find(rows.begin(), rows.end(), "F21.TXTny key for next page...");
    ASSERT_NE(at, rows.end()) << dos.result(screen).out;
    EXPECT_EQ(*(at - 1), "F20.TXT");
    EXPECT_EQ(*(at + 1), "F22.TXT");
    EXPECT_EQ(std::count_if(
                  rows.begin(), rows.end(),
                  [](const std::string& r) { return r.find("next page") != std::string::npos; }),
              1);
}

} // namespace
