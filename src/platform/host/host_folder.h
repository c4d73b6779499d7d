// Host folders as the emulated drives see them: DOS paths resolved and confined inside the
// drive's folder, directory contents with DOS names from one munger.
#ifndef GALDO_HOST_HOST_FOLDER_H
#define GALDO_HOST_HOST_FOLDER_H

#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

// Resolves a DOS path (separators '\' or '/', components "." and "..", a leading "X:" ignored)
// against a drive whose folder is root and whose current directory is current_dir ("\" or
// "\SUB"). ".." at the root stays at the root; symbolic links are followed inside the drive as
// if root were "/" (an absolute target counts from the drive's root; a loop fails after a
// bounded number of hops); the last component's link is followed only when follow_last is set
// or the path ends in a separator. A component that is not a host name is looked up as the
// DOS name of an entry (any letter case). Every component but the last must exist and be a
// directory; a missing last component is returned for the caller to find missing. On success
// *host_path is an absolute host path inside root.
bool resolve_in_folder(const std::string& root, const std::string& current_dir,
                       const std::string& dos_path, bool follow_last, std::string* host_path);

// The same for a path of host names inside the drive ("/" or "/SUB/name"): only '/' separates
// components, so a host name may hold a backslash, and names are host names only (an entry
// that is gone is not mistaken for another whose DOS name it spells).
bool resolve_drive_path(const std::string& root, const std::string& drive_path, bool follow_last,
                        std::string* host_path);

struct folder_entry {
    std::string long_name; // the host name
    std::string dos_name;  // valid 8.3 upper-case name, unique in the folder without case
    struct stat status;    // lstat of the entry
    bool status_ok;
};

// Every entry of the folder but "." and "..", sorted by byte order of the long names, with
// DOS names assigned (munged where the long name is no free valid 8.3 name).
bool read_folder(const std::string& host_dir, std::vector<folder_entry>* entries);

// The same without DOS names (dos_name stays empty), for callers that name entries themselves.
bool list_folder(const std::string& host_dir, std::vector<folder_entry>* entries);

// What a DOS directory entry shows of a host entry's lstat.
struct entry_status {
    bool ok = false; // false when lstat failed; the rest is then zero
    uint32_t mode = 0;
    uint64_t size = 0;
    int64_t mtime = 0;
};

// A folder's entries as a DOS listing keeps them, in parallel lists: the long names (all but
// "." and "..", sorted by bytes), their DOS names and their status.
struct folder_listing {
    std::vector<std::string> long_names;
    std::vector<std::string> dos_names;
    std::vector<entry_status> status;
};

// The same entries, DOS names and lstat as read_folder gives, in a small record per entry.
bool read_folder_listing(const std::string& host_dir, folder_listing* listing);

// A name's first eight bytes as one number, zero-padded: of two names whose numbers differ,
// the smaller number is the name first in byte order.
uint64_t leading_bytes(const std::string& name);

// The places 0 to count - 1 in byte order of name_of(place) (a const std::string&). Most
// comparisons are decided by leading_bytes, and the sort moves small records, not names.
template <typename NameOf>
std::vector<size_t> byte_order(size_t count, NameOf name_of) {
    struct keyed {
        uint64_t key;
        size_t place;
    };
    std::vector<keyed> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        keys.push_back(keyed{leading_bytes(name_of(i)), i});
    }
    std::sort(keys.begin(), keys.end(), [&name_of](const keyed& a, const keyed& b) {
        return a.key != b.key ? a.key < b.key : name_of(a.place) < name_of(b.place);
    });
    std::vector<size_t> order;
    order.reserve(count);
    for (const keyed& k : keys) {
        order.push_back(k.place);
    }
    return order;
}

// Gives each long name a DOS name: valid, upper case, unique without regard to case,
// deterministic for the same set of names.
void assign_dos_names(const std::vector<std::string>& long_names,
                      std::vector<std::string>* dos_names);

#endif
