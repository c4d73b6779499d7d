/*
 * Builds the benchmark's folder by arithmetic on the entry index: the index alone picks the kind,
 * and a hash of it picks the variable parts of the name, the size and the mtime. make_fixture
 * creates the entries in index order, sets each mtime once the entry exists, and stamps the folder
 * itself last. The first step that fails on disk puts its reason in *error and ends the build,
 * leaving what was made so far.
 */
#include "fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// splitmix64: a fixed function of the index, so every run builds the same folder.
uint64_t entry_hash(uint64_t index) {
    uint64_t z = index * 0x9E3779B97F4A7C15ull + 0x6A09E667F3BCC909ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Picked by hash % 8, so the count must stay 8; each form takes one size_t.
const char* const long_name_forms[] = {
    "project-report-%06zu.docx",
    "IMG_20190704_%06zu.jpeg",
    "ReadMe.%06zu.markdown",
    "archive.part.%06zu.tar.gz",
    "Makefile.%06zu",
    "notes with spaces %06zu.txt",
    "x%06zu.html",
    "UPPERCASE%06zu.TXT",
};
const char* const short_extensions[] = {"c", "h", "txt", "obj", "exe", "bat", "", "md"};

enum entry_kind { ENTRY_SHORT_FILE, ENTRY_LONG_FILE, ENTRY_DIRECTORY };

entry_kind kind_of(size_t index) {
    // The two tests cannot overlap, as 7, 107 and 207 all end in 7: of 100 entries, 1 is a
    // directory, 10 are long and 89 short.
    if (index % 100 == 7) {
        return ENTRY_DIRECTORY;
    }
    return index % 10 == 3 ? ENTRY_LONG_FILE : ENTRY_SHORT_FILE;
}

std::string name_of(size_t index, entry_kind kind, uint64_t hash) {
    char name[128];
    switch (kind) {
        case ENTRY_DIRECTORY:
            snprintf(name, sizeof name, "dir%05zu", index);
            break;
        case ENTRY_LONG_FILE:
            snprintf(name, sizeof name, long_name_forms[hash % 8], index);
            break;
        case ENTRY_SHORT_FILE: {
            // The index keeps names distinct when letter and extension repeat. Letter k, index 42
            // and txt give k000042.txt; the empty extension drops the dot as well.
            const char* extension = short_extensions[(hash >> 8) % 8];
            snprintf(name, sizeof name, "%c%06zu%s%s", static_cast<char>('a' + hash % 26), index,
                     *extension ? "." : "", extension);
            break;
        }
    }
    return name;
}

bool set_mtime(const std::string& path, uint64_t hash, std::string* error) {
    const time_t first = 820454400; // 1996-01-01 00:00 UTC
    const time_t span = 30L * 365 * 86400;
    struct timespec times[2];
    // The remainder stays below span, 10950 days. Thirty calendar years from 1996 have 8 leap days
    // more, so the latest mtime still falls in 2025.
    times[0].tv_sec = times[1].tv_sec = first + static_cast<time_t>((hash >> 16) % span);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool make_file(const std::string& path, off_t size, std::string* error) {
    // O_EXCL makes a name that already exists an error; ftruncate sets the size without writing
    // data.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        *error = path + ": " + strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    close(fd);
    return true;
}

} // namespace

bool make_fixture(const std::string& folder, size_t entries, fixture_shape* shape,
                  std::string* error) {
    if (mkdir(folder.c_str(), 0755) != 0) {
        *error = folder + ": " + strerror(errno);
        return false;
    }
    *shape = fixture_shape{};
    shape->entries = entries;
    for (size_t index = 0; index < entries; ++index) {
        uint64_t hash = entry_hash(index);
        entry_kind kind = kind_of(index);
        std::string path = folder + "/" + name_of(index, kind, hash);
        if (kind == ENTRY_DIRECTORY) {
            if (mkdir(path.c_str(), 0755) != 0) {
                *error = path + ": " + strerror(errno);
                return false;
            }
            ++shape->directories;
        } else {
            // Mostly small files, now and then a large one.
            off_t size = static_cast<off_t>((hash >> 24) % 64 == 0 ? (hash >> 32) % 2000000000
                                                                   : (hash >> 32) % 100000);
            if (!make_file(path, size, error)) {
                return false;
            }
            shape->bytes += static_cast<unsigned long long>(size);
            shape->long_names += kind == ENTRY_LONG_FILE;
        }
        // Set after creation, since mkdir, open and ftruncate leave the current time there.
        if (!set_mtime(path, hash, error)) {
            return false;
        }
    }
    // Adding an entry changes the folder's own mtime, so this waits for the last one. The index
    // used here is one past those of the entries.
    return set_mtime(folder, entry_hash(entries), error);
}
