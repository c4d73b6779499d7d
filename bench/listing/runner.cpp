/*
 * Runs one command in a forked child and measures it from outside. run_command prepares the
 * argument arrays, the standard error file and the pipe, forks, and lets drain count the output
 * until the pipe ends; only then does wait4 collect the exit status and the resource usage.
 * Reading must come before waiting, because a child blocked on a full pipe would not exit. A run
 * past its limits is killed but goes through the same closing steps.
 */
#include "runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Only differences of this clock mean anything; setting the system time does not disturb them.
long long monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long timeval_ns(const struct timeval& t) {
    return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL;
}

// The pointers borrow from texts, which must outlive them unchanged. The closing null is the end
// mark execve needs. run_command builds both arrays before the fork, since the child must not
// allocate.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, after fork: only async-signal-safe calls until execve.
[[noreturn]] void exec_child(int out_fd, int err_fd, const char* directory, char* const* argv,
                             char* const* envp) {
    int null_fd = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the new descriptor, so the standard streams survive execve
    // while the pipe's own descriptors close.
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
        dup2(err_fd, STDERR_FILENO) < 0 || (directory[0] != '\0' && chdir(directory) != 0)) {
        _exit(127);
    }
    // Returns only on failure. The message then goes to the standard error file, from which
    // run_command fills error_text.
    execve(argv[0], argv, envp);
    static const char message[] = "exec failed\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
}

// Counts newline characters, so "a\nb" is one line: a last line without its newline is not
// counted.
unsigned long long count_lines(const char* p, const char* end) {
    unsigned long long lines = 0;
    while ((p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// Reads the child's output to its end, counting it; past a limit the child is killed and the
// rest of its output is still read, so that it cannot block on a full pipe.
void drain(int fd, pid_t child, long long deadline_ns, const run_limits& limits,
           run_result* result) {
    static char buffer[1 << 20];
    for (;;) {
        if (!result->stopped) {
            long long left_ms = (deadline_ns - monotonic_ns()) / 1000000;
            struct pollfd ready = {fd, POLLIN, 0};
            // With less than a millisecond left, left_ms is 0 and polled becomes 0 as on a
            // timeout. So a child that writes without pause is stopped too, although poll would
            // find data each time.
            int polled = left_ms > 0 ? poll(&ready, 1, static_cast<int>(left_ms)) : 0;
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled == 0 || result->out_lines > limits.line_limit) {
                kill(child, SIGKILL);
                result->stopped = true;
            }
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        result->out_bytes += static_cast<unsigned long long>(n);
        result->out_lines += count_lines(buffer, buffer + n);
    }
}

std::string start_of_file(const std::string& path) {
    char text[512];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return std::string();
    }
    ssize_t n = read(fd, text, sizeof text);
    close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

} // namespace

run_result run_command(const command_line& command, const std::string& stderr_path,
                       const run_limits& limits) {
    run_result result;
    std::vector<char*> argv = c_strings(command.argv);
    std::vector<char*> envp = c_strings(command.environment);
    int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int pipe_fds[2];
    if (err_fd < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.error_text = std::string("cannot set up the child: ") + strerror(errno);
        if (err_fd >= 0) {
            close(err_fd);
        }
        return result;
    }
    // Taken before the fork, so the wall time includes starting the program, and the deadline
    // counts from the same moment.
    long long start = monotonic_ns();
    pid_t child = fork();
    if (child == 0) {
        exec_child(pipe_fds[1], err_fd, command.directory.c_str(), argv.data(), envp.data());
    }
    // read reports the end only when every write end is closed, so the parent must give up its own
    // before draining.
    close(pipe_fds[1]);
    close(err_fd);
    if (child < 0) {
        close(pipe_fds[0]);
        result.error_text = std::string("fork: ") + strerror(errno);
        return result;
    }
    drain(pipe_fds[0], child, start + limits.time_limit_ms * 1000000, limits, &result);
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wall_ns = monotonic_ns() - start;
    result.started = true;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpu_ns = timeval_ns(usage.ru_utime) + timeval_ns(usage.ru_stime);
    result.max_rss_kib = usage.ru_maxrss;
    // Read after the child has ended, so what it wrote there is complete; at most 512 bytes are
    // kept.
    result.error_text = start_of_file(stderr_path);
    return result;
}
