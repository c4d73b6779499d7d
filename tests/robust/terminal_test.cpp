// galdo on a pseudo-terminal: the terminal's mode across a stop while the pager waits, and
// names with control characters shown safely on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "run_program.h"

namespace {

using test_support::pty_options;
using test_support::pty_session;
using test_support::temp_folder;
using test_support::write_file;

const char PROMPT[] = "Press any key for next page...";
const tcflag_t COOKED = ECHO | ICANON | ISIG;

class terminal : public ::testing::Test {
  protected:
    void SetUp() override { write_file(tmp / "machine", "nfsmount E nfs\n"); }

    pty_options options(std::vector<std::string> args, unsigned short rows = 25) const {
        pty_options o;
        o.args = std::move(args);
        o.rows = rows;
        o.env = {{"GALDO_MACHINE", tmp / "machine"}, {"TZ", "UTC0"}};
        return o;
    }

    temp_folder tmp;
};

tcflag_t local_mode(const pty_session& session) {
    struct termios mode;
    return session.terminal_mode(&mode) ? mode.c_lflag & COOKED : tcflag_t(-1);
}

// Waits until the terminal's local mode is the key reader's raw one.
bool reaches_raw_mode(const pty_session& session) {
    for (int i = 0; i < 3000; ++i) {
        if (local_mode(session) == 0) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// SIGTSTP while the pager waits for a key: the terminal is given back in its own mode for as
// long as galdo is stopped; once continued, galdo waits for the key again in raw mode, and the
// run ends normally with the terminal as it was.
TEST_F(terminal, stop_while_waiting_gives_the_terminal_back_until_continued) {
    for (int i = 0; i < 40; ++i) {
        write_file(tmp / ("nfs/f" + std::to_string(i)), "");
    }
    pty_options o = options({GALDO_BINARY, "-p", "-s", "e:\\"}, 10);
    pty_session session(JOB_CONTROL_BINARY, o);
    ASSERT_TRUE(session.wait_for(PROMPT));
    ASSERT_TRUE(session.wait_for("[job "));
    pid_t job = atoi(session.output().c_str() + session.output().find("[job ") + 5);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(reaches_raw_mode(session));

    kill(job, SIGTSTP);
    ASSERT_TRUE(session.wait_for("[stopped]"));
    EXPECT_EQ(local_mode(session), COOKED);

    session.send("fg\n");
    ASSERT_TRUE(reaches_raw_mode(session));
    // A key for each page that is left (a few; the bound only keeps a fault from hanging).
    size_t continued_at = session.output().size();
    for (int keys = 0; keys < 30 && !session.wait_for("[exit", continued_at, 1); ++keys) {
        session.send(" ");
    }
    EXPECT_TRUE(session.wait_for("[exit 0]"));
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(local_mode(session), COOKED);
    EXPECT_NE(session.output().find("F39           f39"), std::string::npos);
}

// On the screen a control character in a name is a "?"; other bytes, long names of 255 bytes
// and bytes that are no UTF-8 go out as they are. Into a pipe the same names are unchanged.
TEST_F(terminal, control_characters_in_names_are_question_marks_on_screen_only) {
    const std::string long_name(255, 'L');
    const std::string names[] = {"ctl\x01\x1b[31mred", "new\nline", "del\x7f", "bad\xff\xfe",
                                 long_name};
    for (const std::string& name : names) {
        write_file(tmp / ("nfs/odd/" + name), "");
    }
    const std::string screen = ".             .\n"
                               "..            ..\n"
                               "LLLLLL~1      " +
                               long_name +
                               "\n"
                               "BAD__~1       bad\xff\xfe\n"
                               "CTL___~1      ctl??[31mred\n"
                               "DEL_~1        del?\n"
                               "NEW_LI~1      new?line\n";
    pty_session session(GALDO_BINARY, options({"-s", "e:\\odd"}));
    EXPECT_EQ(session.wait_exit(), 0);
    std::string shown = test_support::without_carriage_returns(session.output());
    EXPECT_NE(shown.find(screen), std::string::npos) << shown;

    test_support::run_options piped;
    piped.args = {"-s", "e:\\odd"};
    piped.env = options({}).env;
    test_support::run_result r = test_support::run_program(GALDO_BINARY, piped);
    EXPECT_EQ(r.out, ".             .\n"
                     "..            ..\n"
                     "LLLLLL~1      " +
                         long_name +
                         "\n"
                         "BAD__~1       bad\xff\xfe\n"
                         "CTL___~1      ctl\x01\x1b[31mred\n"
                         "DEL_~1        del\x7f\n"
                         "NEW_LI~1      new\nline\n\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace
