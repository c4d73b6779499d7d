/*
 * Runs small /bin/sh scripts through the run_program and pty_session helpers and compares the
 * output, status and terminal state with exact values. One-shot runs go through a local wrapper,
 * terminal sessions start the shell directly, and the last test exercises the temporary-folder
 * helpers on their own.
 */
#include "run_program.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace test_support;

namespace {

const std::string shell = "/bin/sh";

run_result sh(const std::string& script, run_options options = {}) {
    // The script goes ahead of the caller's arguments, so the shell sees the first of those as $0
    // and the second as $1.
    options.args.insert(options.args.begin(), {"-c", script});
    return run_program(shell, options);
}

TEST(RunProgram, CapturesOutputsStatusAndSignals) {
    run_result r = sh("printf 'a\\nb'; printf err >&2; exit 7");
    EXPECT_EQ(r.out, "a\nb");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(r.timed_out);

    // Death by signal is reported as 128 plus its number, here 143; a program that cannot be
    // started gives 127.
    EXPECT_EQ(sh("kill -TERM $$").status, 128 + 15);
    EXPECT_EQ(run_program("/nonexistent/program").status, 127);
}

TEST(RunProgram, PassesArgumentsEnvironmentFolderAndInput) {
    temp_folder dir;
    run_options options;
    options.args = {"one two", ""};
    options.env = {{"GALDO_TEST_VALUE", "x=y"}};
    options.unset_env = {"HOME"};
    options.working_dir = dir.path();
    options.stdin_text = std::string(200000, 'k'); // more than a pipe holds
    run_result r = sh("printf '%s|%s|%s|%s|%s|' \"$0\" \"$1\" \"$GALDO_TEST_VALUE\" "
                      "\"${HOME-unset}\" \"$(pwd)\"; wc -c",
                      options);
    EXPECT_EQ(r.out, "one two||x=y|unset|" + dir.path() + "|200000\n");
    EXPECT_EQ(r.status, 0);
}

TEST(RunProgram, KillsAProgramPastItsTimeLimit) {
    run_options options;
    options.time_limit_seconds = 1;
    run_result r = sh("sleep 30", options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 128 + 9);
}

TEST(PtySession, GivesATerminalOfTheRequestedSizeAndTakesKeys) {
    pty_options options;
    options.rows = 7;
    options.cols = 33;
    options.args = {"-c", "stty size; [ -t 1 ] && echo tty; read line; echo \"got $line\"; "
                          "echo oops >&2; exit 3"};
    options.stderr_to_pipe = true;
    pty_session session(shell, options);
    ASSERT_TRUE(session.started());
    // Waiting for "tty" before typing keeps the echoed "hello" after it in the output compared
    // below.
    ASSERT_TRUE(session.wait_for("tty"));
    session.send("hello\r");
    EXPECT_EQ(session.wait_exit(), 3);
    std::string out = without_carriage_returns(session.output());
    EXPECT_EQ(out, "7 33\ntty\nhello\ngot hello\n"); // "hello" is the terminal's echo
    EXPECT_EQ(session.error_output(), "oops\n");
}

TEST(PtySession, ReportsTheTerminalModeTheProgramLeaves) {
    pty_options options;
    // The sleep keeps the shell alive while the mode is read, and "done" appears only after stty
    // has finished.
    options.args = {"-c", "stty -echo; echo done; sleep 30"};
    pty_session session(shell, options);
    ASSERT_TRUE(session.wait_for("done"));
    struct termios mode;
    ASSERT_TRUE(session.terminal_mode(&mode));
    EXPECT_EQ(mode.c_lflag & ECHO, 0u);
}

TEST(Fixtures, BuildTreesWithTimesAndRemoveThem) {
    std::string kept;
    {
        temp_folder dir;
        kept = dir.path();
        write_file(dir / "a/b/c.txt", "12345");
        make_folder(dir / "ro");
        chmod((dir / "ro").c_str(), 0500);
        // Set after the write, which would otherwise replace the time.
        set_mtime(dir / "a/b/c.txt", utc_seconds(1995, 3, 7, 21, 5));
        struct stat st;
        ASSERT_EQ(stat((dir / "a/b/c.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 5);
        // 9196 days of 86400 seconds, plus 75900 for 21:05.
        EXPECT_EQ(st.st_mtime, 794610300);
    }
    struct stat st;
    // The inner scope has destroyed the temp_folder, so its path must be gone, write-protected
    // subfolder included.
    EXPECT_NE(stat(kept.c_str(), &st), 0);
}

} // namespace
