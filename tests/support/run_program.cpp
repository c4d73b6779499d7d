/*
 * Runs child programs for the tests, over three pipes or on a pseudo-terminal, and builds the
 * folders and files they work on. Argument and environment lists are prepared before the fork,
 * which leaves the child to move descriptors, change folder and exec. run_program handles a whole
 * run in one call, while pty_session keeps its child between calls and shares the collected
 * output, the closed flag and the process id among its methods. Descriptors are read in
 * nonblocking mode, so that one silent stream cannot hold up another. Faults of the fixture itself
 * abort the test program through fixture_fault.
 */
#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

extern char** environ;

namespace test_support {

namespace {

// Reports errno, so a caller whose failed call returns its error another way must set errno first,
// as make_folder does.
[[noreturn]] void fixture_fault(const std::string& what) {
    fprintf(stderr, "test fixture: %s: %s\n", what.c_str(), strerror(errno));
    abort();
}

using clock_type = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Fractions are cut off,
// so 0.4 ms left already counts as 0, which callers treat as expired.
int remaining_ms(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// The child's environment: the parent's (or only PATH), with the options applied.
std::vector<std::string> child_environment(bool clean,
                                           const std::map<std::string, std::string>& set,
                                           const std::vector<std::string>& unset) {
    // The map keeps one value for each name. Entries are split at the first "=", so "A=b=c" gives
    // A the value "b=c".
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string name = entry.substr(0, eq);
        if (!clean || name == "PATH") {
            env[name] = entry.substr(eq + 1);
        }
    }
    // Removal comes before setting: a name that is in both lists ends up set.
    for (const std::string& name : unset) {
        env.erase(name);
    }
    for (const auto& [name, value] : set) {
        env[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers borrow from texts, which must stay alive and unchanged until the exec. The closing
// null is how execve finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& t : texts) {
        result.push_back(t.data());
    }
    result.push_back(nullptr);
    return result;
}

// In the child after fork: change folder and exec; never returns.
[[noreturn]] void exec_child(const std::string& program, std::vector<char*>& argv,
                             std::vector<char*>& envp, const std::string& working_dir) {
    // Status 126 marks a folder that could not be entered, 127 a program that could not be
    // started. _exit is used because exit would flush stdio buffers copied from the test and run
    // its exit handlers in the child.
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
        dprintf(2, "test support: chdir %s: %s\n", working_dir.c_str(), strerror(errno));
        _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    dprintf(2, "test support: exec %s: %s\n", program.c_str(), strerror(errno));
    _exit(127);
}

// Exit status 3 stays 3; death by SIGTERM, signal 15, becomes 143.
int decode_status(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    if (WIFSIGNALED(raw)) {
        return 128 + WTERMSIG(raw);
    }
    return -1;
}

void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Appends what fd has to out; false at end of file or on an error other than "try again".
bool read_available(int fd, std::string* out) {
    // Reads until the descriptor is empty, so fd must be nonblocking, or the last read would wait.
    // EAGAIN means empty but still open; a read of 0 bytes means the end.
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out->append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

run_result run_program(const std::string& program, const run_options& options) {
    std::vector<std::string> arg_texts{program};
    arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_texts =
        child_environment(options.clean_env, options.env, options.unset_env);
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Copies made by dup2 do not inherit close-on-exec, so the program keeps descriptors 0 to 2
    // while the originals vanish. A write end of in_pipe left open in the child would keep its own
    // stdin from ever ending.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        fixture_fault("pipe");
    }
    pid_t pid = fork();
    if (pid < 0) {
        fixture_fault("fork");
    }
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        exec_child(program, argv, envp, options.working_dir);
    }
    // The child's ends must go: a write end held here would hide the end of stdout or stderr, and
    // a read end would hide that nobody reads the input any more.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // A program that exits without reading its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    run_result result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a long text could wait for the child to read while the child waits
        // for its own output to be read.
        set_nonblocking(in_fd);
    }
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);
    bool out_open = true, err_open = true;
    auto deadline = clock_type::now() + std::chrono::seconds(options.time_limit_seconds);
    // The end of both output streams ends the loop, not the child's exit, and unsent input does
    // not prolong it.
    while (out_open || err_open) {
        pollfd fds[3];
        int count = 0;
        // An index of -1 marks a stream that is not polled in this round. The array is packed:
        // once stdout has ended, stderr is at 0 and stdin at 1.
        int out_index = -1, err_index = -1, in_index = -1;
        if (out_open) {
            out_index = count;
            fds[count++] = {out_pipe[0], POLLIN, 0};
        }
        if (err_open) {
            err_index = count;
            fds[count++] = {err_pipe[0], POLLIN, 0};
        }
        if (in_fd >= 0) {
            in_index = count;
            fds[count++] = {in_fd, POLLOUT, 0};
        }
        int left = remaining_ms(deadline);
        if (left == 0) {
            result.timed_out = true;
            // The kill lets the waitpid below return. A child that was still running then shows
            // status 128 + 9 = 137 beside timed_out.
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, nfds_t(count), left) < 0 && errno != EINTR) {
            fixture_fault("poll");
        }
        if (out_index >= 0 && fds[out_index].revents != 0) {
            out_open = read_available(out_pipe[0], &result.out);
        }
        if (err_index >= 0 && fds[err_index].revents != 0) {
            err_open = read_available(err_pipe[0], &result.err);
        }
        if (in_index >= 0 && fds[in_index].revents != 0) {
            ssize_t n = write(in_fd, options.stdin_text.data() + written,
                              options.stdin_text.size() - written);
            if (n > 0) {
                written += size_t(n);
            }
            // Closing after the last byte gives the child its end of file. A write error such as
            // EPIPE only ends the input; the run goes on.
            if ((n < 0 && errno != EAGAIN) || written == options.stdin_text.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) {
        close(in_fd);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    result.status = decode_status(raw);
    return result;
}

pty_session::pty_session(const std::string& program, const pty_options& options) {
    std::vector<std::string> arg_texts{program};
    arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_texts = child_environment(false, options.env, options.unset_env);
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    int err_pipe[2] = {-1, -1};
    if (options.stderr_to_pipe && pipe2(err_pipe, O_CLOEXEC) != 0) {
        fixture_fault("pipe");
    }
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.cols;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fixture_fault("forkpty");
    }
    // forkpty has already put the terminal on descriptors 0, 1 and 2, so at most stderr needs
    // moving.
    if (pid_ == 0) {
        if (options.stderr_to_pipe) {
            dup2(err_pipe[1], 2);
        }
        exec_child(program, argv, envp, options.working_dir);
    }
    // forkpty takes no close-on-exec flag, so it is set afterwards; otherwise programs started
    // later would inherit the master side and keep this terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    set_nonblocking(master_);
    if (options.stderr_to_pipe) {
        close(err_pipe[1]);
        error_pipe_ = err_pipe[0];
        set_nonblocking(error_pipe_);
    }
}

pty_session::~pty_session() {
    // wait_exit sets pid_ to -1 once it has reaped the child, so an id that the system may have
    // reused is not signalled here.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    if (error_pipe_ >= 0) {
        close(error_pipe_);
    }
}

// Also true when nothing arrived in time, so callers need a deadline of their own.
bool pty_session::read_some(int timeout_ms) {
    if (closed_) {
        return false;
    }
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0) {
        return true;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return true;
        }
        closed_ = true; // EIO once the slave side is closed by every process
        return false;
    }
}

// Called between reads of the terminal, so that a child with much to say on stderr does not block
// on a full pipe. At end of file further calls append nothing.
void pty_session::drain_error_pipe() {
    if (error_pipe_ >= 0) {
        read_available(error_pipe_, &error_);
    }
}

bool pty_session::wait_for(const std::string& text, size_t from, int time_limit_seconds) {
    auto deadline = clock_type::now() + std::chrono::seconds(time_limit_seconds);
    for (;;) {
        // The whole range is searched again each time, since the text may arrive split over
        // several reads.
        if (output_.size() >= from && output_.find(text, from) != std::string::npos) {
            return true;
        }
        int left = remaining_ms(deadline);
        if (left == 0 || !read_some(left < 100 ? left : 100)) {
            // Looks once more, because read_some may have added the last output just before it
            // reported the terminal closed.
            return output_.size() >= from && output_.find(text, from) != std::string::npos;
        }
        drain_error_pipe();
    }
}

void pty_session::send(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n > 0) {
            // A write may take part of the keys: if 3 of 5 bytes are accepted, the next one starts
            // at offset 3 with 2 bytes.
            done += size_t(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            fixture_fault("write to the terminal");
        }
    }
}

int pty_session::wait_exit(int time_limit_seconds) {
    if (pid_ <= 0) {
        return -1;
    }
    auto deadline = clock_type::now() + std::chrono::seconds(time_limit_seconds);
    int raw = 0;
    for (;;) {
        // Output is read while waiting, since a child blocked on a full terminal would never exit.
        read_some(50);
        drain_error_pipe();
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (remaining_ms(deadline) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
    }
    pid_ = -1;
    // The rest of the output: until the terminal is closed or stays silent for a while.
    for (;;) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0 || !read_some(0)) {
            break;
        }
    }
    if (error_pipe_ >= 0) {
        // Stops at end of file or after a second of silence, as some other process may still hold
        // the write end.
        pollfd fd{error_pipe_, POLLIN, 0};
        while (poll(&fd, 1, 1000) > 0 && read_available(error_pipe_, &error_)) {
        }
        drain_error_pipe();
    }
    return decode_status(raw);
}

bool pty_session::terminal_mode(struct termios* mode) const {
    return master_ >= 0 && tcgetattr(master_, mode) == 0;
}

std::string without_carriage_returns(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops "\r" only directly before "\n": "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result += text[i];
    }
    return result;
}

temp_folder::temp_folder() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/gtXXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer that ends in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        fixture_fault("mkdtemp " + pattern);
    }
    path_ = buffer.data();
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // Read-only folders made by a test would stop the removal: make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows symbolic links and so does chmod; without the second test a link
        // could change the mode of a folder outside path_.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            chmod(it->path().c_str(), 0700);
        }
    }
    // The iterator visits what is inside path_, not path_ itself.
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_folder::operator/(const std::string& relative) const {
    return path_ + "/" + relative;
}

void make_folder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        // create_directories reports through error, while fixture_fault prints errno. A folder
        // that already exists is no error.
        errno = error.value();
        fixture_fault("mkdir " + path);
    }
}

void write_file(const std::string& path, const std::string& content) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        make_folder(p.parent_path().string());
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fixture_fault("create " + path);
    }
    // Buffered content may reach the disk only in fclose, so its result is checked as well as that
    // of fwrite.
    if (fwrite(content.data(), 1, content.size(), f) != content.size() || fclose(f) != 0) {
        fixture_fault("write " + path);
    }
}

void set_mtime(const std::string& path, time_t seconds) {
    timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        fixture_fault("utimensat " + path);
    }
}

time_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
    // timegm reads the fields as UTC whatever TZ says, and carries values out of range over: 32
    // January becomes 1 February.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

} // namespace test_support
