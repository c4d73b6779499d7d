// galdo on a pseudo-terminal: the banner, the pager's prompt and key, the terminal's mode.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "program_texts.h"

using namespace test_support;

namespace {

const std::string& banner = program_texts::banner;
const std::string prompt = "Press any key for next page...";
const std::string eraser(31, '\b');

// N: serves a folder "many" with the entries f00 .. f39; the simple listing of n:\many is
// two header ticks, 42 entry lines and the closing empty line: 45 counted lines.
class Terminal : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) {
            char name[8];
            snprintf(name, sizeof name, "f%02d", i);
            write_file(tmp / ("nfs/many/" + std::string(name)), "");
        }
        machine = tmp / "t.machine";
        write_file(machine, "nfsmount N nfs\n");
    }

    pty_options on_terminal(const std::vector<std::string>& args, unsigned short rows) const {
        pty_options options;
        options.args = args;
        options.rows = rows;
        options.env = {{"GALDO_MACHINE", machine}, {"TZ", "UTC0"}};
        return options;
    }

    // The lines of the simple listing of entries first .. last of n:\many ("." is -2, ".." -1).
    static std::string many_lines(int first, int last) {
        std::string lines;
        for (int i = first; i <= last; ++i) {
            char line[32];
            if (i < 0) {
                snprintf(line, sizeof line, "%-13s %s\n", i == -2 ? "." : "..",
                         i == -2 ? "." : "..");
            } else {
                snprintf(line, sizeof line, "F%02d           f%02d\n", i, i);
            }
            lines += line;
        }
        return lines;
    }

    temp_folder tmp;
    std::string machine;
};

// Waits until the terminal is in the key reader's raw mode; false if it never gets there.
bool reaches_raw_mode(const pty_session& session) {
    for (int i = 0; i < 1000; ++i) {
        struct termios mode;
        if (session.terminal_mode(&mode) && (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// A key pressed at the prompt: typed once the key reader has the terminal in raw mode, as a key
// typed earlier would still meet the terminal's echo and signal keys.
void press_at_prompt(pty_session* session, const std::string& key) {
    ASSERT_TRUE(reaches_raw_mode(*session));
    session->send(key);
}

bool is_cooked(const pty_session& session) {
    struct termios mode;
    return session.terminal_mode(&mode) &&
           (mode.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG);
}

TEST_F(Terminal, ShowsTheBannerOnlyOnATerminal) {
    pty_session session(GALDO_BINARY, on_terminal({"-s", "n:\\many"}, 25));
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(without_carriage_returns(session.output()), banner + many_lines(-2, 39) + "\n");

    run_options piped;
    piped.args = {"-s", "n:\\many"};
    piped.env = {{"GALDO_MACHINE", machine}, {"TZ", "UTC0"}};
    run_result r = run_program(GALDO_BINARY, piped);
    EXPECT_EQ(r.out, many_lines(-2, 39) + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Terminal, PromptsAfterThe24thCountedLineAndWaitsForAKey) {
    pty_session session(GALDO_BINARY, on_terminal({"-p", "-s", "n:\\many"}, 25));
    ASSERT_TRUE(session.wait_for(prompt));
    ASSERT_TRUE(reaches_raw_mode(session));
    // Nothing goes on while the key is awaited.
    EXPECT_EQ(without_carriage_returns(session.output()), banner + many_lines(-2, 19) + prompt);
    session.send("x");
    EXPECT_EQ(session.wait_exit(), 0);
    // The key is not echoed; the eraser moves back over the prompt and the listing goes on.
    EXPECT_EQ(without_carriage_returns(session.output()),
              banner + many_lines(-2, 19) + prompt + eraser + many_lines(20, 39) + "\n");
    EXPECT_TRUE(is_cooked(session));
}

TEST_F(Terminal, PagesTwoDirectoriesAsOneStream) {
    pty_session session(GALDO_BINARY, on_terminal({"-p", "-s", "n:\\many", "n:\\many"}, 25));
    ASSERT_TRUE(session.wait_for(prompt));
    press_at_prompt(&session, "\x03"); // Ctrl-C is a key like any other
    size_t second = session.output().size();
    ASSERT_TRUE(session.wait_for(prompt, second));
    // 21 lines since the prompt end the first listing; the second one's header makes 23 and
    // its "." line the 24th.
    std::string expected = banner + many_lines(-2, 19) + prompt + eraser + many_lines(20, 39) +
                           "\n" + many_lines(-2, -2) + prompt;
    EXPECT_EQ(without_carriage_returns(session.output()), expected);
    press_at_prompt(&session, " ");
    ASSERT_TRUE(session.wait_for(prompt, session.output().size()));
    press_at_prompt(&session, " ");
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST_F(Terminal, PromptsAsTheSwitchesAndTheScreenHeightSay) {
    struct paging {
        unsigned short rows;
        std::vector<std::string> args;
        int prompts;
    };
    const paging cases[] = {
        {25, {"-s", "n:\\many"}, 0},
        {25, {"-p", "-s", "n:\\many"}, 1},
        {10, {"-p", "-s", "n:\\many"}, 5}, // the 45th counted line, the last, prompts too
        {2, {"-p", "-s", "n:\\many"}, 0},
        {0, {"-p", "-s", "n:\\many"}, 1}, // a size the terminal cannot tell counts as 25 rows
        {25, {"-p", "-s", "n:\\many", "-p", "n:\\many"}, 2}, // a later -p starts a fresh page
        {25, {"-p", "-c", "-s", "n:\\many"}, 0},
        {25, {"-c", "-p", "-s", "n:\\many"}, 1},
        {25, {"-p", "-s", "n:\\many", "-c", "n:\\many"}, 1},
        {25, {"-p", "-s", "n:\\many", "n:\\many"}, 3},
    };
    for (const paging& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.args.size()) + " args");
        pty_session session(GALDO_BINARY, on_terminal(c.args, c.rows));
        int prompts = 0;
        size_t from = 0;
        while (session.wait_for(prompt, from)) {
            ++prompts;
            from = session.output().find(prompt, from) + prompt.size();
            press_at_prompt(&session, "k");
            if (prompts > c.prompts) {
                break;
            }
        }
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(session.wait_exit(), 0);
    }
}

TEST_F(Terminal, NeverPromptsIntoAPipe) {
    run_options piped;
    piped.args = {"-p", "-s", "n:\\many", "n:\\many"};
    piped.env = {{"GALDO_MACHINE", machine}, {"TZ", "UTC0"}};
    run_result r = run_program(GALDO_BINARY, piped);
    EXPECT_EQ(r.out, many_lines(-2, 39) + "\n" + many_lines(-2, 39) + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Terminal, RestoresTheTerminalWhenKilledWhileWaiting) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        pty_session session(GALDO_BINARY, on_terminal({"-p", "-s", "n:\\many"}, 25));
        ASSERT_TRUE(session.wait_for(prompt));
        ASSERT_TRUE(reaches_raw_mode(session));
        kill(session.pid(), signal_number);
        EXPECT_EQ(session.wait_exit(), 128 + signal_number);
        EXPECT_TRUE(is_cooked(session));
    }
}

// The program on the terminal leads its own session, so a stop signal cannot stop it (its
// process group is orphaned); the key reader still gives the terminal back for the signal and
// takes it again, and the key is read as before.
TEST_F(Terminal, WaitsOnForTheKeyAfterAStopSignal) {
    pty_session session(GALDO_BINARY, on_terminal({"-p", "-s", "n:\\many"}, 25));
    ASSERT_TRUE(session.wait_for(prompt));
    ASSERT_TRUE(reaches_raw_mode(session));
    kill(session.pid(), SIGTSTP);
    kill(session.pid(), SIGCONT);
    press_at_prompt(&session, "k");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(without_carriage_returns(session.output()),
              banner + many_lines(-2, 19) + prompt + eraser + many_lines(20, 39) + "\n");
    EXPECT_TRUE(is_cooked(session));
}

} // namespace
