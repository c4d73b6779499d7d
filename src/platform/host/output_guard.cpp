/*
 * Swaps stdout for a stdio stream whose flushes reach a callback that either writes every byte to
 * descriptor 1 or ends the process, so printing code needs no error checks.
 */
#include "platform/host/output_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

bool is_closed(int fd) {
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// open() takes the lowest free number, so going up from 0 fills exactly the closed ones.
void hold_closed_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (is_closed(fd)) {
            int flags = fd == 2 ? O_WRONLY : O_RDONLY;
            if (open("/dev/null", flags) != fd) {
                _exit(EXIT_WRITE_ERROR);
            }
        }
    }
}

[[noreturn]] void fail_on_write_error(int error) {
    // _exit skips the flush of a normal exit, which would send buffered output back into the
    // failing write.
    dprintf(2, "galdo: write error: %s\n", strerror(error));
    _exit(EXIT_WRITE_ERROR);
}

ssize_t write_all(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(1, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as EIO; retrying it could loop forever.
        if (n <= 0) {
            fail_on_write_error(n < 0 ? errno : EIO);
        }
        done += size_t(n);
    }
    return ssize_t(size);
}

} // namespace

void guard_standard_output(void) {
    hold_closed_standard_handles();
    cookie_io_functions_t functions{};
    functions.write = write_all;
    FILE* guarded = fopencookie(nullptr, "w", functions);
    if (guarded == nullptr) {
        return;
    }
    // Static because the stream keeps using it after this function returns, up to the flush at
    // exit.
    static char buffer[1 << 16];
    if (isatty(1)) {
        setvbuf(guarded, nullptr, _IOLBF, 0);
    } else {
        setvbuf(guarded, buffer, _IOFBF, sizeof buffer);
    }
    stdout = guarded;
}
