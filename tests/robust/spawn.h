// Runs galdo as a child with standard output where a robustness test wants it: a pipe that the
// test may close early, a file such as /dev/full, or no handle at all; SIGPIPE at its default
// or ignored; optionally as an unprivileged user, so that permissions hold even for root.
#ifndef GALDO_TESTS_ROBUST_SPAWN_H
#define GALDO_TESTS_ROBUST_SPAWN_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace robust {

enum class output_to { pipe, file, closed };

struct spawn_options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env; // added to the test's own environment
    output_to out = output_to::pipe;
    std::string out_file;         // for output_to::file
    bool sigpipe_ignored = false; // the child starts with SIGPIPE ignored, as under some shells
    size_t close_after_bytes = 0; // pipe: close the reading end once this much has arrived
    uid_t run_as = 0;             // 0: as the test runs; else setgid/setuid to it first
    gid_t run_as_group = 0;
};

struct spawn_result {
    std::string out; // what arrived on the pipe (before it was closed)
    std::string err;
    int status = -1; // exit status, or 128 + signal
    bool timed_out = false;
};

spawn_result spawn_galdo(const spawn_options& options);

// The user and group id of "nobody", for tests that need permissions to hold.
bool nobody_ids(uid_t* uid, gid_t* gid);

} // namespace robust

#endif
