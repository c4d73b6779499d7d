// galdo listing NFS drives that the emulated client serves from host folders: each case runs
// the real program with a machine file of its own, time zone and modification times pinned.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using test_support::make_folder;
using test_support::run_options;
using test_support::run_program;
using test_support::run_result;
using test_support::set_mtime;
using test_support::temp_folder;
using test_support::write_file;

// Czech without accents: the NFS API version does not match and the drive is treated as a DOS one.
// It is compared with all of stderr, so a second copy would fail a test.
const char API_WARNING[] = "upozorneni: neodpovida verze NFS API; disk povazuji za DOSovsky\n";

// 7 March 1995, 21:05 UTC: "03-07-95   9:05p" with TZ=UTC0.
time_t fixture_time() {
    return test_support::utc_seconds(1995, 3, 7, 21, 5);
}

// The folder behind E:, with names that keep their form, names that collide without case,
// long names, several dots, a space and bytes above 7Fh.
void make_export(const std::string& root) {
    // A name may contain a folder, as "src/util.h" does.
    struct file {
        const char* name;
        size_t size;
    };
    // "Main.C" and "main.c", like the two readme files, need a host file system that tells case
    // apart. The eight files at the root add up to 1417 bytes, the total in ROOT_LONG_LINES, so a
    // changed size must be changed there too.
    const file files[] = {
        {"Long File Name.html", 1234},
        {"Main.C", 30},
        {"README.TXT", 10},
        {"archive.tar.gz", 100},
        {"caf\xc3\xa9.txt", 7},
        {"main.c", 20},
        {"notes", 5},
        {"readme.txt", 11},
        {"src/util.h", 3},
    };
    make_folder(root);
    for (const file& f : files) {
        write_file(root + "/" + f.name, std::string(f.size, 'x'));
        set_mtime(root + "/" + f.name, fixture_time());
    }
    // Folders come after the files in them, since creating a file changes the time of its folder.
    // The root is last for the same reason.
    set_mtime(root + "/src", fixture_time());
    set_mtime(root, fixture_time());
}

// One run of galdo with all that it must print. The name also becomes part of the test's name.
struct listing_case {
    const char* name;
    const char* machine; // lines after "nfsmount E export" and "drive E"
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// The order is by the bytes of the long names, capitals before small letters. Main.C comes first
// and keeps MAIN.C, so main.c has to become MAIN~1.C. The two bytes of the accented letter give
// two underscores in CAF__~1. The count of 11 includes ".", ".." and src, while the byte total
// covers the files alone.
const std::string ROOT_LONG_LINES =
    ".             <DIR>       03-07-95   9:05p .\n"
    "..            <DIR>       03-07-95   9:05p ..\n"
    "LONG_F~1 HTM         1234 03-07-95   9:05p Long File Name.html\n"
    "MAIN     C             30 03-07-95   9:05p Main.C\n"
    "README   TXT           10 03-07-95   9:05p README.TXT\n"
    "ARCHIV~1 GZ           100 03-07-95   9:05p archive.tar.gz\n"
    "CAF__~1  TXT            7 03-07-95   9:05p caf\xc3\xa9.txt\n"
    "MAIN~1   C             20 03-07-95   9:05p main.c\n"
    "NOTES                   5 03-07-95   9:05p notes\n"
    "README~1 TXT           11 03-07-95   9:05p readme.txt\n"
    "SRC           <DIR>       03-07-95   9:05p src\n"
    "       11 file(s)      1417 bytes\n"
    "\n";

// The same entries in the same order, with the DOS name padded to 14 columns: "LONG_F~1.HTM" is 12
// characters and gets two spaces.
const std::string ROOT_SIMPLE_LINES = ".             .\n"
                                      "..            ..\n"
                                      "LONG_F~1.HTM  Long File Name.html\n"
                                      "MAIN.C        Main.C\n"
                                      "README.TXT    README.TXT\n"
                                      "ARCHIV~1.GZ   archive.tar.gz\n"
                                      "CAF__~1.TXT   caf\xc3\xa9.txt\n"
                                      "MAIN~1.C      main.c\n"
                                      "NOTES         notes\n"
                                      "README~1.TXT  readme.txt\n"
                                      "SRC           src\n"
                                      "\n";

// What DOS find first and find next show of the same folder (no long names; a drive's root
// has no "." and ".." entries).
const std::string ROOT_THROUGH_DOS = "ARCHIV~1.GZ\n"
                                     "CAF__~1.TXT\n"
                                     "LONG_F~1.HTM\n"
                                     "MAIN.C\n"
                                     "MAIN~1.C\n"
                                     "NOTES\n"
                                     "README.TXT\n"
                                     "README~1.TXT\n"
                                     "SRC\n"
                                     "\n";

// In simple listings a pattern without a match leaves just the empty line. "[!a-z.]*" drops ".",
// ".." and names that begin with a small letter. Under -d a directory without a pattern shows only
// names without an extension, and matching goes by the DOS name: main.* takes Main.C but not
// main.c, which is MAIN~1.C there. A directory that cannot be opened gives status 4, yet the
// arguments after it are still listed. With client version 2, or none, the drive appears in DOS
// order and without long names.
const listing_case listing_cases[] = {
    {"long_listing_of_the_root", "", {"E:\\"}, " Directory of E:\\\n\n" + ROOT_LONG_LINES, "", 0},
    {"current_directory_by_default", "", {}, " Directory of .\n\n" + ROOT_LONG_LINES, "", 0},
    {"simple_listing_of_the_root", "", {"-s", "e:\\"}, ROOT_SIMPLE_LINES, "", 0},
    {"long_listing_of_one_file",
     "",
     {"E:\\Main.C"},
     " Directory of E:\\Main.C\n\n"
     "MAIN     C             30 03-07-95   9:05p Main.C\n"
     "        1 file(s)        30 bytes\n\n",
     "",
     0},
    {"shell_rule_is_case_sensitive_on_long_names",
     "",
     {"-s", "E:\\*.c"},
     "MAIN~1.C      main.c\n\n",
     "",
     0},
    {"shell_rule_with_a_class",
     "",
     {"-s", "E:\\[Mm]ain.?"},
     "MAIN.C        Main.C\nMAIN~1.C      main.c\n\n",
     "",
     0},
    {"shell_rule_with_a_negated_class",
     "",
     {"-s", "E:\\[!a-z.]*"},
     "LONG_F~1.HTM  Long File Name.html\nMAIN.C        Main.C\nREADME.TXT    README.TXT\n\n",
     "",
     0},
    {"shell_rule_ignores_the_munged_names", "", {"-s", "E:\\*~*"}, "\n", "", 0},
    {"forced_dos_rule_without_pattern_keeps_names_without_extension",
     "",
     {"-s", "-d", "E:\\"},
     ".             .\n..            ..\nNOTES         notes\nSRC           src\n\n",
     "",
     0},
    {"forced_dos_rule_matches_munged_names",
     "",
     {"-s", "-d", "E:\\*.txt"},
     "README.TXT    README.TXT\nCAF__~1.TXT   caf\xc3\xa9.txt\nREADME~1.TXT  readme.txt\n\n",
     "",
     0},
    {"forced_dos_rule_then_normal_rule",
     "",
     {"-s", "-d", "E:\\main.*", "-n", "E:\\main.*"},
     "MAIN.C        Main.C\n\nMAIN~1.C      main.c\n\n",
     "",
     0},
    {"forced_shell_rule",
     "",
     {"-s", "-u", "E:\\MAIN.*", "-u", "E:\\M*"},
     "\nMAIN.C        Main.C\n\n",
     "",
     0},
    {"relative_path_from_the_drive_current_directory",
     "cd E:\\src\n",
     {"-s"},
     ".             .\n..            ..\nUTIL.H        util.h\n\n",
     "",
     0},
    {"root_from_a_subdirectory", "cd E:\\src\n", {"-s", "E:\\"}, ROOT_SIMPLE_LINES, "", 0},
    {"pattern_at_the_root_from_a_subdirectory",
     "cd E:\\src\n",
     {"-s", "\\*"},
     ROOT_SIMPLE_LINES,
     "",
     0},
    {"parent_of_the_current_directory", "cd E:\\src\n", {"-s", "E:.."}, ROOT_SIMPLE_LINES, "", 0},
    {"directory_that_does_not_exist",
     "",
     {"E:\\nosuch\\*", "-s", "E:\\src"},
     " Directory of E:\\nosuch\\*\n\nError opening directory E:\\nosuch\n"
     ".             .\n..            ..\nUTIL.H        util.h\n\n",
     "",
     4},
    {"file_as_a_directory",
     "",
     {"-s", "E:\\notes\\*"},
     "Error opening directory E:\\notes\n",
     "",
     4},
    {"other_api_version_reads_the_drive_through_dos",
     "nfsclient 2\n",
     {"-s", "E:\\", "E:\\src"},
     ROOT_THROUGH_DOS + ".\n..\nUTIL.H\n\n",
     API_WARNING,
     0},
    {"no_client_reads_the_drive_through_dos",
     "nfsclient none\n",
     {"-s", "E:\\"},
     ROOT_THROUGH_DOS,
     "",
     0},
};

class nfs_listing : public ::testing::TestWithParam<listing_case> {};

// Writes the machine file anew on each call, so one folder can serve several runs. That folder is
// also the working directory and holds the exported trees.
run_result run_galdo(const temp_folder& dir, const std::string& machine,
                     const std::vector<std::string>& args) {
    write_file(dir / "machine", machine);
    run_options options;
    options.args = args;
    options.env["GALDO_MACHINE"] = dir / "machine";
    // Without a fixed zone the times in the long listings would depend on the host.
    options.env["TZ"] = "UTC0";
    options.working_dir = dir.path();
    return run_program(GALDO_BINARY, options);
}

TEST_P(nfs_listing, output_and_status) {
    const listing_case& c = GetParam();
    // Each case gets a folder and an export of its own, so no case depends on another.
    temp_folder dir;
    make_export(dir / "export");
    // The mount and the drive come first, because the lines of a case may refer to them, as "cd
    // E:\src" does.
    run_result r = run_galdo(dir, std::string("nfsmount E export\ndrive E\n") + c.machine, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(cases, nfs_listing, ::testing::ValuesIn(listing_cases),
                         [](const ::testing::TestParamInfo<listing_case>& param) {
                             // These names are written with letters, digits and underscores alone,
                             // as googletest requires of a parameter name.
                             return std::string(param.param.name);
                         });

// Version 0 is refused just as version 2 is above. Three arguments visit E:, F: and E: again, and
// the comparison with all of stderr fails if the warning comes once per drive or once per
// argument.
TEST(nfs_listing_drives, api_warning_comes_once_per_run_for_every_nfs_drive) {
    temp_folder dir;
    make_export(dir / "export");
    make_export(dir / "other");
    run_result r = run_galdo(dir, "nfsclient 0\nnfsmount E export\nnfsmount F other\ndrive E\n",
                             {"-s", "E:\\src", "F:\\src", "E:\\src"});
    EXPECT_EQ(r.err, API_WARNING);
    const std::string src_through_dos = ".\n..\nUTIL.H\n\n";
    EXPECT_EQ(r.out, src_through_dos + src_through_dos + src_through_dos);
    EXPECT_EQ(r.status, 0);
}

// Links and ".." chains never reach past the folder behind the drive.
TEST(nfs_listing_drives, paths_stay_inside_the_drive) {
    temp_folder dir;
    make_folder(dir / "export/sub");
    write_file(dir / "export/inside.txt", "");
    // One step above the drive's root, where a path that climbed out would find it.
    write_file(dir / "secret.txt", "outside the drive");
    // The drive has an etc of its own, so the test can tell where the absolute link "/etc" leads:
    // it must show this passwd and nothing of the host's folder.
    test_support::make_folder(dir / "export/etc");
    write_file(dir / "export/etc/passwd", "");
    // The link climbs further than the drive is deep. The links are made with ASSERT because the
    // expected listings below are meaningless without them.
    ASSERT_EQ(symlink("../../..", (dir / "export/up").c_str()), 0);
    ASSERT_EQ(symlink("/etc", (dir / "export/sub/hostetc").c_str()), 0);
    // The target is an absolute host path. Taken from the root of the drive it names nothing, so
    // opening it as a directory must fail.
    ASSERT_EQ(symlink((dir / "secret.txt").c_str(), (dir / "export/sub/secret").c_str()), 0);
    // Points to itself, so following it has to end in an error and not go on for ever.
    ASSERT_EQ(symlink("loop", (dir / "export/loop").c_str()), 0);

    // The root lists the links by name, also the one that loops.
    const std::string root = ".             .\n..            ..\nETC           etc\n"
                             "INSIDE.TXT    inside.txt\nLOOP          loop\nSUB           sub\n"
                             "UP            up\n\n";
    struct confined {
        const char* arg;
        std::string out;
        int status;
    };
    // Surplus ".." steps stop at the root, so the first two arguments list it, and so does "up",
    // once or twice in a row. "E:\..\secret.txt" is looked up in the root, where there is no such
    // name: an empty listing with status 0. The last two have a pattern behind the link, so the
    // link must open as a directory, and the status is 4.
    const confined cases[] = {
        {"E:\\..\\..\\..", root, 0},
        {"E:\\sub\\..\\..\\..\\..", root, 0},
        {"E:\\up\\", root, 0},
        {"E:\\up\\up\\sub\\..", root, 0},
        {"E:\\sub\\hostetc", ".             .\n..            ..\nPASSWD        passwd\n\n", 0},
        {"E:\\..\\secret.txt", "\n", 0},
        {"E:\\sub\\secret\\*", "Error opening directory E:\\sub\\secret\n", 4},
        {"E:\\loop\\*", "Error opening directory E:\\loop\n", 4},
    };
    for (const confined& c : cases) {
        run_result r = run_galdo(dir, "nfsmount E export\ndrive E\n", {"-s", c.arg});
        // The argument is added to the message, since all cases share these lines.
        EXPECT_EQ(r.out, c.out) << c.arg;
        EXPECT_EQ(r.status, c.status) << c.arg;
    }
}

// Only long names from the client can hold control characters: on a terminal they are shown
// as '?', into a pipe they go out as they are.
TEST(nfs_listing_drives, control_characters_in_long_names_on_a_terminal) {
    // The two names hold a bell and an escape sequence that would clear the screen. Their DOS
    // names are expected with an underscore for each such character.
    temp_folder dir;
    write_file(dir / "export/bell\x07name", "");
    write_file(dir / "export/esc\x1b[2Jx", "");
    write_file(dir / "machine", "nfsmount E export\ndrive E\n");

    // A pseudo-terminal stands in for the screen, so that galdo sees a terminal on its output and
    // not a pipe.
    test_support::pty_options options;
    options.args = {"-s", "E:\\"};
    options.env["GALDO_MACHINE"] = dir / "machine";
    options.working_dir = dir.path();
    test_support::pty_session terminal(GALDO_BINARY, options);
    // Stops here if the program did not start, as there would be no exit or output to check.
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(terminal.wait_exit(), 0);
    // A terminal turns each line feed into a carriage return and a line feed; the extra character
    // is removed before the comparison.
    std::string shown = test_support::without_carriage_returns(terminal.output());
    EXPECT_NE(shown.find("BELL_N~1      bell?name\n"), std::string::npos) << shown;
    // Only the escape character is replaced. The "[2J" after it is plain text and stays.
    EXPECT_NE(shown.find("ESC__2~1      esc?[2Jx\n"), std::string::npos) << shown;
    // Looks through the whole output, so a raw control character outside the two expected lines is
    // found as well.
    EXPECT_EQ(shown.find_first_of("\x07\x1b"), std::string::npos) << shown;

    // The same folder through a pipe: here the bytes of the names must arrive unchanged.
    run_result piped = run_galdo(dir, "nfsmount E export\ndrive E\n", {"-s", "E:\\"});
    EXPECT_EQ(piped.out, ".             .\n..            ..\nBELL_N~1      bell\x07name\n"
                         "ESC__2~1      esc\x1b[2Jx\n\n");
}

// Without a machine file, N: is the host root as an NFS drive with the working folder as its
// current directory: galdo lists the folder it runs in with long names.
TEST(nfs_listing_drives, default_machine_lists_the_working_folder_with_long_names) {
    // The folder "here" keeps the listing free of anything else in the temporary folder.
    temp_folder dir;
    write_file(dir / "here/CMakeLists.txt", "");
    write_file(dir / "here/nfs_listing_test.cpp", "");
    run_options options;
    options.args = {"-s"};
    // A value inherited from the environment of the test run would replace the default machine.
    options.unset_env = {"GALDO_MACHINE"};
    options.working_dir = dir / "here";
    run_result r = run_program(GALDO_BINARY, options);
    // Simple listings show no times, so neither the zone nor the modification times need fixing
    // here.
    EXPECT_EQ(r.out, ".             .\n"
                     "..            ..\n"
                     "CMAKEL~1.TXT  CMakeLists.txt\n"
                     "NFS_LI~1.CPP  nfs_listing_test.cpp\n"
                     "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace
