/*
 * Forks a child with its descriptors, signals, user and environment set as the options ask, and
 * collects what it writes. The child half runs in exec_child and ends in execve or, on a fault, in
 * status 127. The parent half polls both pipes in one loop, because a child blocked on a full
 * stderr pipe would never get to finish its stdout. Once neither pipe is open on the parent's
 * side, or the time limit has passed, the child is reaped and its raw status decoded.
 */
#include "spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace robust {

namespace {

const int TIME_LIMIT_SECONDS = 60;

[[noreturn]] void child_fault(const char* what) {
    dprintf(2, "spawn: %s: %s\n", what, strerror(errno));
    _exit(127);
}

// Stderr is put in place first, so that a child_fault message from a later step reaches the parent
// in err. The output file is opened before the change of user, with the test's own rights.
[[noreturn]] void exec_child(const spawn_options& options, int out_fd, int err_fd) {
    dup2(err_fd, 2);
    switch (options.out) {
        case output_to::pipe:
            dup2(out_fd, 1);
            break;
        case output_to::file: {
            int fd = open(options.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) {
                child_fault("open output");
            }
            close(fd);
            break;
        }
        case output_to::closed:
            close(1);
            break;
    }
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0) {
        child_fault("stdin");
    }
    // An ignored signal stays ignored across execve, and the parent ignores SIGPIPE before it
    // forks, so the default has to be restored here explicitly.
    signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    if (options.run_as != 0) {
        // The groups go before the user: after setuid to an ordinary user the process may no
        // longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(options.run_as_group) != 0 ||
            setuid(options.run_as) != 0) {
            child_fault("drop privileges");
        }
    }
    for (const auto& [name, value] : options.env) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(GALDO_BINARY)};
    for (const std::string& a : options.args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execve(GALDO_BINARY, argv.data(), environ);
    child_fault("exec");
}

// Exit status 3 stays 3; death by SIGPIPE, signal 13, becomes 141.
int decode(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Appends what is ready on fd; false at its end.
bool drain(int fd, std::string* into) {
    char buffer[8192];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into->append(buffer, size_t(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

} // namespace

spawn_result spawn_galdo(const spawn_options& options) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        abort();
    }
    // The test itself must live through a child that closes its end of a pipe.
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) {
        abort();
    }
    if (pid == 0) {
        exec_child(options, out_pipe[1], err_pipe[1]);
    }
    // While the parent held a copy of a write end, read would never report end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    spawn_result result;
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIME_LIMIT_SECONDS);
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor and leaves its revents 0, so a closed stream needs no
        // special case. The 200 ms timeout lets a silent child still meet the deadline.
        struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (poll(fds, 2, 200) < 0 && errno != EINTR) {
            break;
        }
        if (out_fd >= 0 && fds[0].revents != 0) {
            bool open = drain(out_fd, &result.out);
            // With a limit of 1 the first read that brings data closes the pipe, though out may by
            // then hold up to 8192 bytes.
            bool enough =
                options.close_after_bytes != 0 && result.out.size() >= options.close_after_bytes;
            if (!open || enough) {
                close(out_fd);
                out_fd = -1;
            }
        }
        if (err_fd >= 0 && fds[1].revents != 0 && !drain(err_fd, &result.err)) {
            close(err_fd);
            err_fd = -1;
        }
    }
    if (out_fd >= 0) {
        close(out_fd);
    }
    if (err_fd >= 0) {
        close(err_fd);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = decode(raw);
    return result;
}

bool nobody_ids(uid_t* uid, gid_t* gid) {
    struct passwd* entry = getpwnam("nobody");
    if (entry == nullptr) {
        return false;
    }
    *uid = entry->pw_uid;
    *gid = entry->pw_gid;
    return true;
}

} // namespace robust
