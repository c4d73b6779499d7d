// galdo against hostile arguments and folders: huge arguments, separators, wildcards and bytes
// above 7Fh, drive letters outside A to Z, paths deeper than any buffer, symbolic link loops,
// folders that cannot be read. Each gives a clear listing or error line and a clear status;
// the sanitizer build runs the same cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "spawn.h"

namespace {

using test_support::make_folder;
using test_support::run_options;
using test_support::run_program;
using test_support::run_result;
using test_support::temp_folder;
using test_support::write_file;

const char NO_MATCH[] = "  No matching files found.\n\n";

std::string repeated(const std::string& piece, size_t total) {
    std::string text;
    while (text.size() < total) {
        text += piece;
    }
    text.resize(total);
    return text;
}

// Every byte from 80h to FFh, over and over.
std::string high_bytes(size_t total) {
    std::string text;
    for (size_t i = 0; i < total; ++i) {
        text += char(0x80 + i % 0x80);
    }
    return text;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// C: a host folder seen as DOS sees it, E: one served by the emulated client; E: is current.
// Each drive holds readme.txt and sub\x.txt, and a chain of folders deeper than the buffers
// that carry paths: 130 levels of "b" on C: (260 bytes; search_pattern holds 256), 520 levels
// of "a" on E: (1040 bytes; nfs_path holds 1024).
class hostile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tmp = new temp_folder;
        for (const char* drive : {"dos", "nfs"}) {
            write_file(*tmp / (std::string(drive) + "/readme.txt"), "hello");
            write_file(*tmp / (std::string(drive) + "/sub/x.txt"), "x");
        }
        write_file(*tmp / ("dos/" + repeated("b/", 2 * DOS_DEPTH) + "deep.txt"), "");
        write_file(*tmp / ("nfs/" + repeated("a/", 2 * NFS_DEPTH) + "deep.txt"), "");
        write_file(*tmp / "machine", "mount C dos\nnfsmount E nfs\ndrive E\n");
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }

    static run_result galdo(const std::vector<std::string>& args) {
        return galdo_on(*tmp / "machine", args);
    }
    static run_result galdo_on(const std::string& machine, const std::vector<std::string>& args) {
        run_options o;
        o.args = args;
        o.env = {{"GALDO_MACHINE", machine}, {"TZ", "UTC0"}};
        return run_program(GALDO_BINARY, o);
    }

    static const size_t DOS_DEPTH = 130, NFS_DEPTH = 520;
    static temp_folder* tmp;
};

temp_folder* hostile::tmp = nullptr;

struct argument_case {
    const char* name;
    std::string argument;
    std::string head; // the output begins with this
    std::string tail; // and ends with this
    int status;
};

TEST_F(hostile, arguments_of_any_length_and_content_get_a_clear_answer) {
    const std::string a100k = repeated("a", 100 * 1024);
    const std::string seps = repeated("\\/", 100 * 1024);
    const std::string wild = repeated("*?[", 100 * 1024);
    const std::string high = high_bytes(100 * 1024);
    const std::string deep_dos = "c:\\" + repeated("b\\", 2 * DOS_DEPTH) + "*.*";
    const std::string deep_nfs = "e:\\" + repeated("a\\", 2 * NFS_DEPTH) + "*";
    const argument_case cases[] = {
        {"100 KB name", a100k, " Directory of " + a100k + "\n\n", NO_MATCH, 0},
        {"100 KB name on C:", "c:" + a100k, " Directory of c:" + a100k + "\n\n", NO_MATCH, 0},
        {"100 KB of separators", seps, " Directory of " + seps + "\n\nError opening directory \\/",
         "\n", 4},
        {"100 KB of separators on C:", "c:" + seps,
         " Directory of c:" + seps + "\n\nError opening directory c:\\/", "\n", 4},
        {"100 KB of wildcards", wild, " Directory of " + wild + "\n\n", NO_MATCH, 0},
        // DOS rule: the first star fills the name, no extension is left: B and SUB match.
        {"100 KB of wildcards on C:", "c:" + wild, " Directory of c:" + wild + "\n\n",
         "        2 file(s)         0 bytes\n\n", 0},
        {"100 KB above 7Fh", high, " Directory of " + high + "\n\n", NO_MATCH, 0},
        {"100 KB above 7Fh on C:", "c:" + high, " Directory of c:" + high + "\n\n", NO_MATCH, 0},
        {"a star pattern that backtracks", "e:" + repeated("*a", 80) + "b", "", NO_MATCH, 0},
        {"drive 1:", "1:", "", "Error opening directory 1:\n", 4},
        {"drive [:", "[:\\*", "", "Error opening directory [:\\\n", 4},
        {"drive @:", "@:x", "", "Error opening directory @:\n", 4},
        {"drive {:", "{:", "", "Error opening directory {:\n", 4},
        {"drive \\xC3:", "\xc3:", "", "Error opening directory \xc3:\n", 4},
        {"unmounted drive", "q:\\", "", "Error opening directory q:\\\n", 4},
        {"deeper than search_pattern", deep_dos, "",
         "Error opening directory " + deep_dos.substr(0, deep_dos.size() - 4) + "\n", 4},
        {"deeper than nfs_path", deep_nfs, "",
         "Error opening directory " + deep_nfs.substr(0, deep_nfs.size() - 2) + "\n", 4},
    };
    for (const argument_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = galdo({c.argument});
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(starts_with(r.out, c.head)) << r.out.substr(0, 200);
        EXPECT_TRUE(ends_with(r.out, c.tail))
            << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

// Linux takes no single argument above 128 KB: a megabyte of arguments comes as sixteen of
// 64 KB, mixed with real paths, each listed in turn.
TEST_F(hostile, a_megabyte_of_arguments_lists_each_one) {
    std::vector<std::string> args;
    for (int i = 0; i < 16; ++i) {
        const std::string pieces[] = {"a", "\\", "*?[", "\xff"};
        args.push_back(repeated(pieces[i % 4], 64 * 1024));
        args.push_back(i % 2 ? "-s" : "-l");
    }
    args.push_back("-s");
    args.push_back("c:\\sub");
    run_result r = galdo(args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(ends_with(r.out, "\n.\n..\nX.TXT\n\n")) << r.out.substr(r.out.size() - 100);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 4); // the separators name no directory
}

// At the edge of the buffers: a directory of 250 bytes and "\\*.*" fill search_pattern (256
// with the NUL), one of 1022 bytes fills nfs_path (1024 with the NUL). Two bytes more, and the
// directory cannot be opened: its last component becomes the pattern for its parent.
TEST_F(hostile, the_deepest_folder_that_fits_still_lists) {
    const std::string dos_fits = "c:\\" + repeated("b\\", 247);
    const std::string dos_over = "c:\\" + repeated("b\\", 249);
    const std::string nfs_fits = "e:\\" + repeated("a\\", 1019);
    const std::string nfs_over = "e:\\" + repeated("a\\", 1021);
    ASSERT_EQ(dos_fits.size(), 250u);
    ASSERT_EQ(nfs_fits.size(), 1022u);
    run_result r = galdo({"-s", dos_fits, dos_over, nfs_fits, nfs_over});
    EXPECT_EQ(r.out, ".\n..\nB\n\n"
                     "B\n\n"
                     ".             .\n..            ..\nA             a\n\n"
                     "A             a\n\n");
    EXPECT_EQ(r.status, 0);
}

// Links that point at themselves, at each other, or up the tree without end. The loops are
// entries like any other in their folder, and naming one as a directory fails. The loops lie
// on drives of their own: in the suite's folder they would change what the other tests list.
TEST_F(hostile, symbolic_link_loops_are_entries_that_are_no_directory) {
    temp_folder own;
    write_file(own / "machine", "mount C dos\nnfsmount E nfs\ndrive E\n");
    for (const char* drive : {"dos", "nfs"}) {
        std::string loops = own / (std::string(drive) + "/loops");
        make_folder(loops);
        ASSERT_EQ(symlink("self", (loops + "/self").c_str()), 0);
        ASSERT_EQ(symlink("pong", (loops + "/ping").c_str()), 0);
        ASSERT_EQ(symlink("ping", (loops + "/pong").c_str()), 0);
        ASSERT_EQ(symlink("../loops", (loops + "/up").c_str()), 0);
    }
    const std::string up_and_up = repeated("up\\", 3 * 50);
    struct loop_case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const loop_case cases[] = {
        {{"-s", "c:\\loops"}, ".\n..\nPING\nPONG\nSELF\nUP\n\n", 0},
        {{"-s", "e:\\loops"},
         ".             .\n..            ..\nPING          ping\nPONG          pong\n"
         "SELF          self\nUP            up\n\n",
         0},
        {{"-s", "c:\\loops\\self\\*.*"}, "Error opening directory c:\\loops\\self\n", 4},
        {{"-s", "e:\\loops\\ping\\*"}, "Error opening directory e:\\loops\\ping\n", 4},
        {{"-s", "c:\\loops\\" + up_and_up + "*.*"},
         "Error opening directory c:\\loops\\" + up_and_up.substr(0, up_and_up.size() - 1) + "\n",
         4},
        {{"-s", "e:\\loops\\" + up_and_up + "*"},
         "Error opening directory e:\\loops\\" + up_and_up.substr(0, up_and_up.size() - 1) + "\n",
         4},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.args[1].substr(0, 40));
        run_result r = galdo_on(own / "machine", c.args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

// A folder that may not be read fails to open; one that may be read but not searched shows its
// names with a failed status each. Root reads everything, so the run drops to "nobody".
TEST(unreadable_folder, fails_to_open_or_shows_failed_status) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0 && !robust::nobody_ids(&uid, &gid)) {
        GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    }
    temp_folder tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    for (const char* drive : {"dos", "nfs"}) {
        write_file(tmp / (std::string(drive) + "/locked/in.txt"), "");
        write_file(tmp / (std::string(drive) + "/nosearch/in.txt"), "");
        ASSERT_EQ(chmod((tmp / (std::string(drive) + "/locked")).c_str(), 0), 0);
        ASSERT_EQ(chmod((tmp / (std::string(drive) + "/nosearch")).c_str(), 0444), 0);
    }
    write_file(tmp / "machine", "mount C dos\nnfsmount E nfs\ndrive E\n");
    struct locked_case {
        std::string argument;
        std::string out;
        int status;
    };
    const locked_case cases[] = {
        {"c:\\locked\\*.*", "Error opening directory c:\\locked\n", 4},
        {"e:\\locked\\*", "Error opening directory e:\\locked\n", 4},
        {"e:\\nosearch\\in.*", "in.txt : stat failed\n" + std::string(NO_MATCH), 0},
    };
    for (const locked_case& c : cases) {
        SCOPED_TRACE(c.argument);
        robust::spawn_options o;
        o.args = {c.argument};
        o.env = {{"GALDO_MACHINE", tmp / "machine"}, {"TZ", "UTC0"}};
        o.run_as = uid;
        o.run_as_group = gid;
        robust::spawn_result r = robust::spawn_galdo(o);
        if (r.err.find("cannot be read") != std::string::npos) {
            GTEST_SKIP() << "the temp folder is not open to the unprivileged user: " << r.err;
        }
        EXPECT_EQ(r.out, " Directory of " + c.argument + "\n\n" + c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
    for (const char* drive : {"dos", "nfs"}) {
        chmod((tmp / (std::string(drive) + "/locked")).c_str(), 0755);
        chmod((tmp / (std::string(drive) + "/nosearch")).c_str(), 0755);
    }
}

} // namespace
