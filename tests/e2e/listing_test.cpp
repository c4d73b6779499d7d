// galdo through pipes on DOS and NFS drives: every byte of stdout and stderr, and the status.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture.h"
#include "program_texts.h"

using namespace test_support;

namespace {

// Short name for the shared text, so that the cases below stay readable.
const std::string& usage = program_texts::usage;

// One line for each bad option; a case with two of them joins two results.
std::string unknown(const std::string& option) {
    return "galdo: unknown command line option '" + option + "'\n";
}

// The path is repeated just as it was typed, with its case and its slashes. Simple listings (-s)
// have no such header.
std::string header(const std::string& path) {
    return " Directory of " + path + "\n\n";
}

// The root of C: in the long listing, after its header.
const std::string c_root_entries = "HIDE~1                  1 06-15-24  12:00p hide~1\n"
                                   "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                                   "RO       TXT            2 09-09-01   1:46a ro.txt\n"
                                   "ROOT     C              7 06-15-24  10:30a root.c\n"
                                   "RUN      EXE          512 12-31-99  11:59p run.exe\n"
                                   "SRC           <DIR>       12-31-94  12:00a src\n"
                                   "        6 file(s)      1756 bytes\n\n";

// ".." shows the time of the root of C:, 6:00p on 12-30-94, and "." that of SRC. The five entries
// include both, and the bytes are 100 + 5 + 20 = 125.
const std::string c_src_entries = ".             <DIR>       12-31-94  12:00a .\n"
                                  "..            <DIR>       12-30-94   6:00p ..\n"
                                  "MAIN     C            100 03-07-95  12:00p main.c\n"
                                  "NOTES                   5 01-01-80  12:00a notes\n"
                                  "UTIL     C             20 03-07-95   9:05a util.c\n"
                                  "        5 file(s)       125 bytes\n\n";

// On a DOS drive the simple listing has one column, the DOS name in capitals, as there is no long
// name to put beside it.
const std::string c_src_simple = ".\n..\nMAIN.C\nNOTES\nUTIL.C\n\n";

// At the root of the drive ".." has the same time as ".". The bytes are those of the three files,
// 10 + 5 + 2 = 17; folders count as entries but add no bytes.
const std::string nfs_root_entries =
    ".             <DIR>       02-03-10   4:06p .\n"
    "..            <DIR>       02-03-10   4:06p ..\n"
    "LONG_F~1 TEX           10 02-03-10   4:05a Long File Name.text\n"
    "MAKEFILE                5 02-03-10   4:05a Makefile\n"
    "A        TXT            2 02-03-10   4:05a a.txt\n"
    "SRC           <DIR>       02-03-10   4:05p src\n"
    "        6 file(s)        17 bytes\n\n";

// Finding nothing is not an error by itself: the cases that expect just this text have status 0.
const std::string no_match = "  No matching files found.\n\n";

// One command line with everything it must print. The fields out and err are compared as a whole,
// so an extra empty line is a failure too.
struct listing_case {
    const char* name;
    const char* machine; // lines after the mounts of C:, E: and N:
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// C: is current and at its root, so a path without a drive is looked up there.
const char* const on_c = "drive C\n";
// N: is current while C: stands in SRC. This separates three things that are the same at a root:
// "\" is the root of N:, "c:\" the root of C:, and "c:" without a separator is SRC.
const char* const on_n_with_c_in_src = "cd C:\\SRC\ndrive N\n";

// Two ways to make N: unreadable through the client: none is there, or its version differs. Both
// give the same listing, but only the second prints a warning.
const char* const no_client = "drive C\nnfsclient none\n";
const char* const other_client = "drive C\nnfsclient 2\n";
// In DOS order: by DOS name.
const std::string nfs_through_dos = "A.TXT\nLONG_F~1.TEX\nMAKEFILE\nSRC\n\n.\n..\nX.C\n\n";

// Switches act on the paths after them, so "src -s src" gives a long and then a simple listing.
// Usage alone gives status 1, an unknown option 2 and both together 3; nothing is listed then,
// even if paths are given. A directory that cannot be opened gives 4. The DOS rule's "*" takes
// names without an extension, so "src\*" shows NOTES with ".", ".." and 5 bytes in all, while
// "*.*" takes every entry. The empty E: has no "." or ".." at its root, so opening it fails.
const listing_case cases[] = {
    // The command line.
    {"no arguments", on_c, {}, header(".") + c_root_entries, "", 0},
    {"only switches", on_c, {"-s", "-u"}, "README.TXT\nRO.TXT\nROOT.C\nRUN.EXE\n\n", "", 0},
    {"usage with paths", on_c, {"src", "-?", "src"}, usage, "", 1},
    {"usage by slash", on_c, {"/?"}, usage, "", 1},
    {"unknown switch", on_c, {"-x", "src", "src"}, "\n" + usage, unknown("-x"), 2},
    {"two unknown", on_c, {"-x", "-y"}, "\n" + usage, unknown("-x") + unknown("-y"), 2},
    {"unknown and usage", on_c, {"-x", "-?"}, "\n" + usage, unknown("-x"), 3},
    {"lone dash", on_c, {"-"}, "\n" + usage, unknown("-"), 2},
    {"long dash", on_c, {"-dir"}, "\n" + usage, unknown("-dir"), 2},
    {"double dash", on_c, {"--"}, "\n" + usage, unknown("--"), 2},
    {"slash letter", on_c, {"/x"}, "\n" + usage, unknown("/x"), 2},
    {"lone slash is a path", on_c, {"/"}, header("/") + c_root_entries, "", 0},
    {"slash word is a path", on_c, {"/abc"}, header("/abc") + no_match, "", 0},
    {"capital slash switch", on_c, {"/S", "src"}, c_src_simple, "", 0},
    {"switch between paths",
     on_c,
     {"src", "-s", "src"},
     header("src") + c_src_entries + c_src_simple,
     "",
     0},
    {"switches back and forth",
     on_c,
     {"-s", "src", "-l", "src"},
     c_src_simple + header("src") + c_src_entries,
     "",
     0},

    // DOS drives.
    {"dos pattern",
     on_c,
     {"src\\*.c"},
     header("src\\*.c") + "MAIN     C            100 03-07-95  12:00p main.c\n"
                          "UTIL     C             20 03-07-95   9:05a util.c\n"
                          "        2 file(s)       120 bytes\n\n",
     "",
     0},
    {"star takes names without extension",
     on_c,
     {"src\\*"},
     header("src\\*") + ".             <DIR>       12-31-94  12:00a .\n"
                        "..            <DIR>       12-30-94   6:00p ..\n"
                        "NOTES                   5 01-01-80  12:00a notes\n"
                        "        3 file(s)         5 bytes\n\n",
     "",
     0},
    {"dos rule ignores case",
     on_c,
     {"*.TXT"},
     header("*.TXT") + "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                       "RO       TXT            2 09-09-01   1:46a ro.txt\n"
                       "        2 file(s)      1236 bytes\n\n",
     "",
     0},
    {"shell rule sees lower case", on_c, {"-u", "*.TXT"}, header("*.TXT") + no_match, "", 0},
    {"normal rule again",
     on_c,
     {"-u", "-n", "-s", "*.TXT", "n:\\*.txt"},
     "README.TXT\nRO.TXT\n\nA.TXT         a.txt\n\n",
     "",
     0},
    {"shell rule on dos names",
     on_c,
     {"-u", "c:\\*.c"},
     header("c:\\*.c") + "ROOT     C              7 06-15-24  10:30a root.c\n"
                         "        1 file(s)         7 bytes\n\n",
     "",
     0},
    {"forced dos rule simple", on_c, {"-d", "-s", "c:\\SRC\\*.*"}, c_src_simple, "", 0},
    {"plain file name",
     on_c,
     {"README.TXT"},
     header("README.TXT") + "README   TXT         1234 03-07-95   9:05p readme.txt\n"
                            "        1 file(s)      1234 bytes\n\n",
     "",
     0},
    {"missing name", on_c, {"nope"}, header("nope") + no_match, "", 0},
    {"missing directory",
     on_c,
     {"nope\\*.*", "src\\*.x"},
     header("nope\\*.*") + "Error opening directory nope\n" + header("src\\*.x") + no_match,
     "",
     4},
    {"empty drive root", on_c, {"e:"}, header("e:") + "Error opening directory e:\n", "", 4},
    {"empty drive root simple", on_c, {"-s", "e:\\*.*"}, "Error opening directory e:\\\n", "", 4},

    // The root separator: the root of the current drive, or of the drive named.
    {"root of the current drive", on_n_with_c_in_src, {"\\*.c"}, header("\\*.c") + no_match, "", 0},
    {"root of a named drive",
     on_n_with_c_in_src,
     {"c:\\*.c"},
     header("c:\\*.c") + "ROOT     C              7 06-15-24  10:30a root.c\n"
                         "        1 file(s)         7 bytes\n\n",
     "",
     0},
    {"current directory of a named drive",
     on_n_with_c_in_src,
     {"c:*.c", "c:.."},
     header("c:*.c") +
         "MAIN     C            100 03-07-95  12:00p main.c\n"
         "UTIL     C             20 03-07-95   9:05a util.c\n"
         "        2 file(s)       120 bytes\n\n" +
         header("c:..") + c_root_entries,
     "",
     0},

    // NFS drives.
    {"nfs drive", on_c, {"n:"}, header("n:") + nfs_root_entries, "", 0},
    {"nfs current drive", on_n_with_c_in_src, {}, header(".") + nfs_root_entries, "", 0},
    {"nfs simple",
     on_c,
     {"-s", "n:\\"},
     ".             .\n"
     "..            ..\n"
     "LONG_F~1.TEX  Long File Name.text\n"
     "MAKEFILE      Makefile\n"
     "A.TXT         a.txt\n"
     "SRC           src\n\n",
     "",
     0},
    {"shell rule is case sensitive",
     on_c,
     {"n:\\*.txt", "n:\\*.TXT"},
     header("n:\\*.txt") +
         "A        TXT            2 02-03-10   4:05a a.txt\n"
         "        1 file(s)         2 bytes\n\n" +
         header("n:\\*.TXT") + no_match,
     "",
     0},
    {"forced dos rule on nfs",
     on_c,
     {"-d", "n:\\*.TXT", "n:"},
     header("n:\\*.TXT") +
         "A        TXT            2 02-03-10   4:05a a.txt\n"
         "        1 file(s)         2 bytes\n\n" +
         header("n:") +
         ".             <DIR>       02-03-10   4:06p .\n"
         "..            <DIR>       02-03-10   4:06p ..\n"
         "MAKEFILE                5 02-03-10   4:05a Makefile\n"
         "SRC           <DIR>       02-03-10   4:05p src\n"
         "        4 file(s)         5 bytes\n\n",
     "",
     0},
    {"nfs file in a subdirectory",
     on_c,
     {"-u", "n:src\\x.c"},
     header("n:src\\x.c") + "X        C              7 02-03-10   4:05a x.c\n"
                            "        1 file(s)         7 bytes\n\n",
     "",
     0},
    // NFS drives read through DOS: the same folder, the same DOS names.
    {"nfs drive without a client", no_client, {"-s", "n:", "n:src"}, nfs_through_dos, "", 0},
    {"dos 2 reads every drive through DOS",
     "drive C\ndos 2.11\n",
     {"-s", "n:", "n:src"},
     nfs_through_dos,
     "",
     0},
    {"dos 3.0 finds the nfs drive",
     "drive C\ndos 3.0\n",
     {"-s", "n:src"},
     ".             .\n..            ..\nX.C           x.c\n\n",
     "",
     0},
    {"dos 3.3 finds the nfs drive",
     "drive C\ndos 3.30\nlastdrive N\n",
     {"-s", "n:src"},
     ".             .\n..            ..\nX.C           x.c\n\n",
     "",
     0},
    {"client of another version",
     other_client,
     {"-s", "n:", "n:src"},
     nfs_through_dos,
     "upozorneni: neodpovida verze NFS API; disk povazuji za DOSovsky\n",
     0},
};

// Googletest finds this by the type's namespace and prints the name in its messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const listing_case& c, std::ostream* os) {
    *os << c.name;
}

class Listing : public ::testing::TestWithParam<listing_case> {};

TEST_P(Listing, WritesExactlyThis) {
    // Made once, when the first case runs, and shared by the rest. That works because the cases
    // only list the trees; a case that changed a file would alter the results of those after it.
    static e2e::machine_fixture fixture;
    static unsigned machines_written = 0;
    const listing_case& c = GetParam();
    // GetParam() is a copy, not an element of cases: number the machine files instead.
    std::string file = fixture.machine_file("m" + std::to_string(++machines_written), c.machine);
    // The three results are checked with EXPECT, so one failing run shows its output, its errors
    // and its status together.
    run_result r = e2e::run_galdo(file, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// Googletest allows only letters, digits and underscores here, so "dos 3.3 finds the nfs drive"
// becomes "dos_3_3_finds_the_nfs_drive". Two names that differ only in punctuation would turn into
// the same one, and duplicates are refused.
std::string case_name(const ::testing::TestParamInfo<listing_case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // The cast is needed because isalnum is undefined for a negative char.
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Galdo, Listing, ::testing::ValuesIn(cases), case_name);

TEST(BadMachine, IsRefusedBeforeAnythingIsListed) {
    e2e::machine_fixture fixture;
    std::string file = fixture.machine_file("bad", "drive C\nmount Q nowhere\n");
    run_result r = e2e::run_galdo(file, {"c:"});
    // Nothing may be printed although "c:" itself is mounted: the whole machine file is read
    // before the first path is listed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "galdo: " + file + ":5: no such folder 'nowhere'\n");
    EXPECT_EQ(r.status, 8);

    // This path was never written, so the message has no line number and ends with the system's
    // own error text. The status is the same 8.
    r = e2e::run_galdo(fixture.root() + "/absent.machine", {});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "galdo: " + fixture.root() +
                         "/absent.machine: cannot be read: No such file or "
                         "directory\n");
    EXPECT_EQ(r.status, 8);
}

TEST(DefaultMachine, ListsTheCurrentFolderOnNAndC) {
    e2e::machine_fixture fixture;
    run_options options;
    // The two paths show one folder twice: "." on the current drive N:, with long names, and "c:"
    // through DOS, with the DOS names alone.
    options.args = {"-s", ".", "c:"};
    // The default machine takes its current directories from here, so the folder must be one with
    // known contents.
    options.working_dir = fixture.root() + "/nfs/src";
    options.env = {{"TZ", "UTC0"}};
    // The variable is removed, not just left out of env, in case the test run itself has it set.
    options.unset_env = {"GALDO_MACHINE"};
    run_result r = run_program(GALDO_BINARY, options);
    EXPECT_EQ(r.out, ".             .\n..            ..\nX.C           x.c\n\n.\n..\nX.C\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A directory reached through a symbolic link lists "." and ".." as the directories
// themselves, on an NFS drive as on a DOS drive.
TEST(LinkedDirectory, ShowsDotAndDotDotAsDirectories) {
    // A tree of its own, because the shared fixture has no links.
    temp_folder tree;
    write_file(tree / "sub/f.txt", "fff");
    set_mtime(tree / "sub/f.txt", utc_seconds(2010, 2, 3, 4, 5));
    set_mtime(tree / "sub", utc_seconds(1994, 12, 31));
    ASSERT_EQ(symlink("sub", (tree / "subl").c_str()), 0);
    // Both drives are the same folder, mounted by "."; the machine file lies in it too, but the
    // listing is of the linked directory and does not show it.
    write_file(tree / "machine", "nfsmount E .\nmount C .\n");
    // Comes last, since adding the link and the machine file has just changed the time of this
    // folder, which is what ".." shows.
    set_mtime(tree.path(), utc_seconds(1994, 12, 30, 18));
    // "." has the time set on sub and ".." that of the tree, so the entries describe the directory
    // behind the link and not the link itself. The file's name is in small letters already, so one
    // text fits both drives.
    const std::string entries = ".             <DIR>       12-31-94  12:00a .\n"
                                "..            <DIR>       12-30-94   6:00p ..\n"
                                "F        TXT            3 02-03-10   4:05a f.txt\n"
                                "        3 file(s)         3 bytes\n\n";
    // The arguments name their drives, so the machine file needs no drive line.
    run_result r = e2e::run_galdo(tree / "machine", {"e:\\subl", "c:\\subl"});
    EXPECT_EQ(r.out, header("e:\\subl") + entries + header("c:\\subl") + entries);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace
