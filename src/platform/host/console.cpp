// The console on a POSIX terminal: isatty, the window size, one key in raw mode.
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal being waited on and its mode before the wait; read by the signal handler.
volatile sig_atomic_t key_fd = -1;
struct termios saved_mode;
struct termios raw_mode;

const int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction previous_actions[4];

void on_signal(int signal_number) {
    int fd = key_fd;
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &saved_mode);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    // Only a stop comes back here, once the program is continued: wait on for the key.
    struct sigaction again {};
    again.sa_handler = on_signal;
    sigemptyset(&again.sa_mask);
    sigaction(signal_number, &again, nullptr);
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &raw_mode);
    }
}

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 4; ++i) {
        sigaction(restoring_signals[i], &action, &previous_actions[i]);
    }
}

void release_signals() {
    for (size_t i = 0; i < 4; ++i) {
        sigaction(restoring_signals[i], &previous_actions[i], nullptr);
    }
}

// One byte from fd; the bytes that an escape sequence brings along at once are read with it.
int read_one_key(int fd) {
    unsigned char key = 0;
    for (;;) {
        ssize_t n = read(fd, &key, 1);
        if (n == 1) {
            break;
        }
        if (n == 0 || errno != EINTR) {
            return 0;
        }
    }
    if (key == 0x1B) {
        unsigned char rest[16];
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        while (read(fd, rest, sizeof rest) > 0) {
        }
        fcntl(fd, F_SETFL, flags);
    }
    return key;
}

} // namespace

// Asked for every line the pager counts; standard output stays the same for the whole run, so
// the system is asked once.
int console_is_terminal(void) {
    static const int terminal = isatty(1);
    return terminal;
}

uint8_t console_rows(void) {
    struct winsize size {};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
        return 25;
    }
    return size.ws_row > 255 ? 255 : uint8_t(size.ws_row);
}

int console_read_key(void) {
    fflush(stdout);
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool own_fd = fd >= 0;
    if (!own_fd) {
        fd = 0;
    }
    if (tcgetattr(fd, &saved_mode) != 0) {
        // No terminal to read from: take a byte of standard input, if any.
        int key = read_one_key(fd);
        if (own_fd) {
            close(fd);
        }
        return key;
    }
    raw_mode = saved_mode;
    raw_mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw_mode.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT);
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    key_fd = fd;
    catch_signals();
    tcsetattr(fd, TCSANOW, &raw_mode);
    int key = read_one_key(fd);
    tcsetattr(fd, TCSANOW, &saved_mode);
    key_fd = -1;
    release_signals();
    if (own_fd) {
        close(fd);
    }
    return key;
}
