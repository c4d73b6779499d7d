// Runs a command as a child process with its standard output on a pipe that the runner
// drains, and measures it: wall time, processor time and peak resident memory (wait4).
#ifndef GALDO_BENCH_LISTING_RUNNER_H
#define GALDO_BENCH_LISTING_RUNNER_H

#include <string>
#include <vector>

struct command_line {
    std::vector<std::string> argv;        // argv[0] is the program's path
    std::vector<std::string> environment; // the child's whole environment, NAME=VALUE
    std::string directory;                // the child's working folder
};

struct run_result {
    bool started = false;
    int exit_status = -1;  // the exit code, or -1 when killed by a signal
    long long wall_ns = 0; // from fork to the end of wait4
    long long cpu_ns = 0;  // user and system time of the child
    long max_rss_kib = 0;  // ru_maxrss of the child
    unsigned long long out_bytes = 0;
    unsigned long long out_lines = 0;
    bool stopped = false;   // killed for running too long or writing too much
    std::string error_text; // the start of its standard error, or why it did not start
};

// A run is stopped (SIGKILL) when it takes longer than time_limit_ms or writes more lines than
// line_limit: a listing that never ends must not hang the benchmark.
struct run_limits {
    long long time_limit_ms = 60000;
    unsigned long long line_limit = ~0ull;
};

// stderr_path: a file the child's standard error goes to (truncated on every run).
run_result run_command(const command_line& command, const std::string& stderr_path,
                       const run_limits& limits);

#endif
