// Test support: run a program as a child process and capture what it does.
//
//   run_program(path, options) -> run_result   stdout, stderr and exit status of one run, with
//                                              arguments, environment, working folder and stdin
//   pty_session                                the program on a pseudo-terminal of a given size:
//                                              read its output as it comes, type keys, wait
//   temp_folder                                a fresh folder, removed with its contents
//   write_file, make_folder, set_mtime         building fixture trees inside such a folder
//
// Link the CMake target galdo_test_support. Every call has a generous time limit so that a
// hanging program fails its test instead of stalling the suite; nothing here measures time.
#ifndef GALDO_TESTS_SUPPORT_RUN_PROGRAM_H
#define GALDO_TESTS_SUPPORT_RUN_PROGRAM_H

#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

struct run_options {
    std::vector<std::string> args;          // argv[1] onwards (argv[0] is the program path)
    std::map<std::string, std::string> env; // set or overridden in the child's environment
    std::vector<std::string> unset_env;     // removed from the child's environment
    bool clean_env = false;                 // start from an empty environment (PATH kept)
    std::string working_dir;                // empty: the test's own working folder
    std::string stdin_text;                 // written to the child's stdin, which then closes
    int time_limit_seconds = 60;            // the child is killed when it runs longer
};

struct run_result {
    std::string out;        // everything written to stdout
    std::string err;        // everything written to stderr
    int status = -1;        // exit status; 128 + signal number when killed by a signal
    bool timed_out = false; // killed for running past the time limit
};

// Runs program with the options; stdout and stderr are pipes, so the program sees no terminal.
run_result run_program(const std::string& program, const run_options& options = {});

struct pty_options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset_env;
    std::string working_dir;
    unsigned short rows = 25;
    unsigned short cols = 80;
    // Only stdin and stdout on the terminal: stderr goes to a pipe (read with error_output).
    bool stderr_to_pipe = false;
};

// A program running on the slave side of a pseudo-terminal (forkpty), which is also its
// controlling terminal. Output arrives as the terminal delivers it (with the line discipline's
// "\n" -> "\r\n" unless the program changes the mode).
class pty_session {
  public:
    pty_session(const std::string& program, const pty_options& options);
    ~pty_session(); // kills the child if it still runs
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's process id while it runs (for sending it signals), -1 once reaped.
    pid_t pid() const { return pid_; }

    // Reads until the collected output contains text (searched from byte offset `from`), the
    // program closes the terminal, or the limit passes. True when the text was seen.
    bool wait_for(const std::string& text, size_t from = 0, int time_limit_seconds = 30);

    // Types keys into the terminal.
    void send(const std::string& keys);

    // Reads everything until the program ends, then reaps it: its exit status, 128 + signal
    // when killed, -1 when the limit passed (the child is then killed).
    int wait_exit(int time_limit_seconds = 60);

    // Everything the program wrote to the terminal so far.
    const std::string& output() const { return output_; }
    // What it wrote to stderr when stderr_to_pipe was set (complete after wait_exit).
    const std::string& error_output() const { return error_; }

    // The terminal's current mode, as the program left it (read through the master side).
    bool terminal_mode(struct termios* mode) const;

  private:
    bool read_some(int timeout_ms); // false once the terminal is closed
    void drain_error_pipe();

    pid_t pid_ = -1;
    int master_ = -1;
    int error_pipe_ = -1;
    bool closed_ = false;
    std::string output_;
    std::string error_;
};

// The output with the terminal's "\r\n" turned back into "\n".
std::string without_carriage_returns(const std::string& text);

// A new empty folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
// Its name is a valid 8.3 name ("gt" and six letters or digits), so that DOS drives of the
// emulated machine name it the same way however the folder around it changes.
class temp_folder {
  public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const;

  private:
    std::string path_;
};

// Fixture building; each aborts the test program with a message on failure (fixture faults are
// never the program's). Parent folders of the path are made as needed.
void write_file(const std::string& path, const std::string& content);
void make_folder(const std::string& path);
// Sets access and modification time of path (a symbolic link itself is not followed).
void set_mtime(const std::string& path, time_t seconds);
// Seconds since 1970 of a UTC calendar time.
time_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace test_support

#endif
