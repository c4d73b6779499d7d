// The floor of a long listing: only the work that any long listing of a folder must do.
// Reads the folder once, takes the status of every entry with fstatat, converts its mtime with
// localtime_r and strftime, formats one line (size or <DIR>, date, name) and writes the lines
// through one large buffer. No sorting, no name forms, no owner lookups.
//
//   floor FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t output_buffer_size = 1 << 20;
constexpr size_t longest_line = 11 + 1 + 64 + 1 + 256 + 1;
char output[output_buffer_size];
size_t output_used = 0;

bool flush_output() {
    size_t done = 0;
    while (done < output_used) {
        ssize_t n = write(STDOUT_FILENO, output + done, output_used - done);
        if (n < 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    output_used = 0;
    return true;
}

// Writes value right-aligned in a field of width characters at out.
void put_right_aligned(char* out, int width, unsigned long long value) {
    char* p = out + width;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && p > out);
    while (p > out) {
        *--p = ' ';
    }
}

char* format_line(char* out, const struct stat& st, const char* name) {
    if (S_ISDIR(st.st_mode)) {
        memcpy(out, "<DIR>      ", 11);
    } else {
        put_right_aligned(out, 11, static_cast<unsigned long long>(st.st_size));
    }
    out += 11;
    *out++ = ' ';
    struct tm local;
    time_t mtime = st.st_mtime;
    localtime_r(&mtime, &local);
    out += strftime(out, 64, "%m-%d-%y  %I:%M%p", &local);
    *out++ = ' ';
    size_t name_length = strlen(name);
    memcpy(out, name, name_length);
    out += name_length;
    *out++ = '\n';
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: floor FOLDER\n");
        return 2;
    }
    tzset();
    DIR* dir = opendir(argv[1]);
    if (dir == nullptr) {
        perror(argv[1]);
        return 1;
    }
    int dir_fd = dirfd(dir);
    int status = 0;
    while (struct dirent* entry = readdir(dir)) {
        struct stat st;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            status = 1;
            continue;
        }
        if (output_used + longest_line > output_buffer_size && !flush_output()) {
            return 1;
        }
        output_used =
            static_cast<size_t>(format_line(output + output_used, st, entry->d_name) - output);
    }
    closedir(dir);
    if (!flush_output()) {
        return 1;
    }
    return status;
}
