// The program driver: banner, switch check, usage, the application pass and exit statuses.
#include <string>
#include <vector>

#include "fixture.h"
#include "front/front.h"
#include "program_texts.h"

namespace {

const std::string& usage = program_texts::usage;

const std::string& banner = program_texts::banner;

std::string unknown(const std::string& argument) {
    return "galdo: unknown command line option '" + argument + "'\n";
}

class Driver : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Version 5.0 with 26 drives, of which the first three have a current path; the rest of
        // the table stays zero.
        fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
        platform.current_drive = 2;
        platform.dos_searches[".\\*.*"] = {{"HERE.TXT", 0x20, 0x0021, 0, 1}};
        platform.dos_searches["dir1\\*.*"] = {{"ONE.TXT", 0x20, 0x0021, 0, 1}};
        platform.dos_searches["dir2\\*.*"] = {{"TWO", 0x20, 0x0021, 0, 2}};
        platform.dos_searches["/*.*"] = {{"ROOT", 0x10, 0x0021, 0}};
        platform.dos_searches["/usr\\*.*"] = {{"BIN", 0x10, 0x0021, 0}};
    }

    // Runs the whole program once with "GALDO" as argv[0] and leaves its output in out and err.
    // The scripted platform is not reset in between, so its counters and logs add up over several
    // runs in one test.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "GALDO");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            // These pointers go into the strings themselves, so the vector must not grow after
            // this point.
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        fake::Capture capture;
        int status = galdo_run(static_cast<int>(arguments.size()), argv.data());
        capture.stop();
        out = capture.out;
        err = capture.err;
        return status;
    }

    std::string out, err;
};

// The scripted date 0x0021 and time 0 print as 01-01-80 and 12:00a, and the single entry of size 1
// gives the totals.
const std::string here_long = " Directory of .\n\n"
                              "HERE     TXT            1 01-01-80  12:00a here.txt\n"
                              "        1 file(s)         1 bytes\n\n";
const std::string one_long = " Directory of dir1\n\n"
                             "ONE      TXT            1 01-01-80  12:00a one.txt\n"
                             "        1 file(s)         1 bytes\n\n";

// The status combines 1 for a help request and 2 for an unknown switch: "-x -?" gives 3, while a
// repeated "-?" stays 1. Each unknown switch has its own line on standard error, and the usage
// text then starts with an empty line.
TEST_F(Driver, SwitchCheck) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {{"-?"}, 1, usage, ""},
        {{"/?"}, 1, usage, ""},
        {{"dir1", "-?", "dir2"}, 1, usage, ""},
        {{"-x", "dir1", "dir2"}, 2, "\n" + usage, unknown("-x")},
        {{"-x", "-y"}, 2, "\n" + usage, unknown("-x") + unknown("-y")},
        {{"-x", "-?"}, 3, "\n" + usage, unknown("-x")},
        {{"-?", "-?"}, 1, usage, ""},
        {{"-"}, 2, "\n" + usage, unknown("-")},
        {{"--"}, 2, "\n" + usage, unknown("--")},
        {{"-dir"}, 2, "\n" + usage, unknown("-dir")},
        {{"/x"}, 2, "\n" + usage, unknown("/x")},
        {{"-D", "/S", "-?"}, 1, usage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " ... (" + std::to_string(c.arguments.size()) + ")");
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        // The log of patterns is not cleared between cases, so this also covers the runs before
        // it.
        EXPECT_TRUE(platform.find_patterns.empty()) << "nothing is listed";
    }
}

// A switch holds from its place onward, so the same directory can appear short and then long in
// one run. With no path at all the current directory is listed. A bare name that is not found is a
// pattern within ".", giving an empty listing and status 0, whereas a directory that cannot be
// opened gives 4 and the next path is still listed.
TEST_F(Driver, PathsAreListedWithTheSwitchesBeforeThem) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    } cases[] = {
        {{}, 0, here_long},
        {{"dir1"}, 0, one_long},
        {{"dir1", "-s", "dir2"}, 0, one_long + "TWO\n\n"},
        {{"-s", "dir1", "-l", "dir1"}, 0, "ONE.TXT\n\n" + one_long},
        {{"/S", "dir1"}, 0, "ONE.TXT\n\n"},
        {{"-s", "-u"}, 0, "HERE.TXT\n\n"},
        {{"-s", "-u", "dir2"}, 0, "\n"}, // the shell pattern "*.*" wants a dot
        {{"-s", "/"}, 0, "ROOT\n\n"},
        {{"-s", "/usr"}, 0, "BIN\n\n"},
        {{"-s", "missing", "dir2"}, 0, "\nTWO\n\n"}, // a name that matches nothing in "."
        {{"-s", "missing\\x", "dir2"}, 4, "Error opening directory missing\nTWO\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.arguments.size()) + " arguments");
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_EQ(out, c.out);
        // The message about a directory that cannot be opened is expected on standard output, in
        // sequence with the listings.
        EXPECT_EQ(err, "");
    }
}

// "/?x" has three characters, so it is searched for instead of being taken as the help switch.
TEST_F(Driver, SlashArgumentsLongerThanTwoArePaths) {
    EXPECT_EQ(run({"-s", "/?x"}), 0);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(platform.find_patterns.empty());
}

TEST_F(Driver, DefaultListingThatFailsStillExitsZero) {
    // Without its script the pattern fails with the platform's find_error. The message appears,
    // but the status stays 0, unlike the 4 for a named path.
    platform.dos_searches.erase(".\\*.*");
    EXPECT_EQ(run({"-s"}), 0);
    EXPECT_EQ(out, "Error opening directory .\n");
}

TEST_F(Driver, BannerOnlyOnATerminal) {
    EXPECT_EQ(run({"-s", "dir1"}), 0);
    EXPECT_EQ(out, "ONE.TXT\n\n");
    platform.terminal = true;
    EXPECT_EQ(run({"-s", "dir1"}), 0);
    EXPECT_EQ(out, banner + "ONE.TXT\n\n");
    EXPECT_EQ(run({"-?"}), 1);
    EXPECT_EQ(out, banner + usage);
}

// The later of -p and -c wins. With two lines a page, the five counted lines cause pauses after
// the second and the fourth, hence two keys.
TEST_F(Driver, PagingSwitchesApplyToTheFollowingPaths) {
    platform.terminal = true;
    platform.rows = 3; // two lines a page
    EXPECT_EQ(run({"-p", "-c", "dir1"}), 0);
    EXPECT_EQ(platform.keys_read, 0);
    EXPECT_EQ(run({"-c", "-p", "dir1"}), 0);
    EXPECT_EQ(platform.keys_read, 2) << "header 2, entry, trailer, closing line: 5 counted";
    // The key counter runs on over several runs, so it is cleared before the next expectation.
    platform.keys_read = 0;
    platform.rows = 2;
    EXPECT_EQ(run({"-p", "dir1"}), 0);
    EXPECT_EQ(platform.keys_read, 0) << "a screen of 2 rows turns paging off";
    // Away from a terminal -p changes nothing: the output is the bare listing, with neither banner
    // nor prompt.
    platform.terminal = false;
    platform.rows = 25;
    EXPECT_EQ(run({"-p", "dir1"}), 0);
    EXPECT_EQ(out, one_long);
}

} // namespace
