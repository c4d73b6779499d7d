#include "platform/host/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace {

// --- DOS names ------------------------------------------------------------------------------

enum { DOS_BASE_MAX = 8, DOS_EXT_MAX = 3, MUNGED_PREFIX_MAX = 6 };

// Characters DOS accepts in a file name besides letters and digits. Bytes above 7Fh are left
// out on purpose: host names are UTF-8, and a munged name of code-page bytes would be noise.
const char DOS_NAME_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
enum { DOS_ALPHABET_SIZE = sizeof DOS_NAME_ALPHABET - 1 };

// 1 + the place in DOS_NAME_ALPHABET of each byte, 0 for a byte that is not in it.
struct alphabet_table {
    uint8_t number[256] = {};
    alphabet_table() {
        for (size_t i = 0; i < DOS_ALPHABET_SIZE; ++i) {
            number[static_cast<unsigned char>(DOS_NAME_ALPHABET[i])] = uint8_t(i + 1);
        }
    }
};

uint8_t alphabet_number(unsigned char c) {
    static const alphabet_table table;
    return table.number[c];
}

bool is_dos_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || alphabet_number(c) != 0;
}

char dos_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
}

std::string upper_ascii(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        c = dos_upper(static_cast<unsigned char>(c));
    }
    return out;
}

// A base of 1 to 8 and an optional extension of 1 to 3 DOS characters, one dot between them.
// Letter case does not matter.
bool is_valid_8_3(const std::string& name) {
    size_t base = 0;
    while (base < name.size() && name[base] != '.') {
        ++base;
    }
    size_t ext = base < name.size() ? name.size() - base - 1 : 0;
    if (base == 0 || base > DOS_BASE_MAX || ext > DOS_EXT_MAX || (base < name.size() && ext == 0)) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (i != base && !is_dos_name_char(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// Up to limit characters of text[from, to), upper case, with characters DOS does not allow
// as '_'.
std::string dos_part(const std::string& text, size_t from, size_t to, size_t limit) {
    std::string out;
    for (size_t i = from; i < to && out.size() < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += is_dos_name_char(c) ? dos_upper(c) : '_';
    }
    return out;
}

// The base and extension a munged name is made of. Leading dots do not start an extension
// (".profile" has none); the extension is what follows the last dot after them.
void munge_parts(const std::string& long_name, std::string* prefix, std::string* ext) {
    size_t start = long_name.find_first_not_of('.');
    if (start == std::string::npos) {
        start = long_name.size();
    }
    size_t dot = long_name.rfind('.');
    bool has_ext = dot != std::string::npos && dot > start;
    size_t base_end = has_ext ? dot : long_name.size();
    *ext = has_ext ? dos_part(long_name, dot + 1, long_name.size(), DOS_EXT_MAX) : std::string();
    *prefix = dos_part(long_name, start, base_end, MUNGED_PREFIX_MAX);
    if (prefix->empty()) {
        *prefix = "_";
    }
}

// PREFIX~N.EXT, the number taking room from the prefix; the base stays within eight characters
// for every number below ten million, more names of one prefix than a folder holds.
std::string munged_name(const std::string& prefix, const std::string& ext, uint32_t number) {
    std::string tail = "~" + std::to_string(number);
    size_t room = tail.size() < DOS_BASE_MAX ? DOS_BASE_MAX - tail.size() : 0;
    std::string name = prefix.substr(0, std::min(prefix.size(), room)) + tail;
    if (!ext.empty()) {
        name += "." + ext;
    }
    return name;
}

// --- paths inside a drive -------------------------------------------------------------------

enum { MAX_LINK_HOPS = 40 };

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

enum class separators { dos, host };

bool separates(char c, separators kind) {
    return kind == separators::host ? c == '/' : is_separator(c);
}

// The components of a DOS path, empty ones and "." dropped. *trailing is set when the path
// ends in a separator or "." and so names its last real component as a directory.
std::deque<std::string> split_components(const std::string& path, separators kind, bool* trailing) {
    std::deque<std::string> parts;
    bool ends_as_directory = false;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !separates(path[j], kind)) {
            ++j;
        }
        std::string part = path.substr(i, j - i);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
            ends_as_directory = false;
        }
        if (j < path.size() || part == ".") {
            ends_as_directory = true;
        }
        i = j + 1;
    }
    if (trailing != nullptr) {
        *trailing = ends_as_directory;
    }
    return parts;
}

std::string join_host(const std::string& root, const std::vector<std::string>& stack) {
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    for (const std::string& part : stack) {
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += part;
    }
    return path.empty() ? std::string("/") : path;
}

// The host name of component in the host folder dir: the name itself when it exists, else
// the entry whose DOS name it is (DOS programs address entries by their 8.3 names, in any
// letter case). Empty when there is none.
std::string host_name_of(const std::string& dir, const std::string& component, bool by_dos_name) {
    struct stat st;
    if (lstat((dir + "/" + component).c_str(), &st) == 0) {
        return component;
    }
    if (!by_dos_name) {
        return std::string();
    }
    std::string wanted = upper_ascii(component);
    if (!is_valid_8_3(wanted)) {
        return std::string();
    }
    std::vector<folder_entry> entries;
    if (!read_folder(dir, &entries)) {
        return std::string();
    }
    for (const folder_entry& e : entries) {
        if (e.dos_name == wanted) {
            return e.long_name;
        }
    }
    return std::string();
}

bool read_link(const std::string& path, std::string* target) {
    std::string buffer(4096, '\0');
    ssize_t n = readlink(path.c_str(), &buffer[0], buffer.size());
    if (n < 0 || size_t(n) >= buffer.size()) {
        return false;
    }
    buffer.resize(size_t(n));
    *target = buffer;
    return true;
}

// One component on the way: a name as the caller wrote it (DOS names allowed when the walk
// takes them) or a host name from a link target.
struct step {
    std::string name;
    bool host_name;
};

std::deque<step> steps_of(const std::deque<std::string>& parts, bool host_names) {
    std::deque<step> steps;
    for (const std::string& part : parts) {
        steps.push_back(step{part, host_names});
    }
    return steps;
}

// Walks the components in queue from the drive path in *stack, following links inside the
// drive. The last component's link is followed only when follow_last is set.
bool walk(const std::string& root, std::deque<step> queue, bool follow_last,
          std::vector<std::string>* stack) {
    int hops = 0;
    while (!queue.empty()) {
        step part = queue.front();
        queue.pop_front();
        if (part.name == "..") {
            if (!stack->empty()) {
                stack->pop_back();
            }
            continue;
        }
        std::string dir = join_host(root, *stack);
        std::string name = host_name_of(dir, part.name, !part.host_name);
        bool last = queue.empty();
        if (name.empty()) {
            // A missing last component is for the caller to find missing.
            if (!last) {
                return false;
            }
            stack->push_back(part.name);
            return true;
        }
        std::string host = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) {
            return false;
        }
        if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
            std::string target;
            if (++hops > MAX_LINK_HOPS || !read_link(host, &target) || target.empty()) {
                return false;
            }
            if (target[0] == '/') {
                stack->clear();
            }
            std::deque<step> parts =
                steps_of(split_components(target, separators::host, nullptr), true);
            queue.insert(queue.begin(), parts.begin(), parts.end());
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            return false;
        }
        stack->push_back(name);
    }
    return true;
}

// The DOS names already given in a folder. A name of up to eight and three characters of the
// 52 that DOS names are made of (upper case) packs into 64 bits: each of the eleven places
// holds 0 for none or alphabet_number of its character, and 53^11 < 2^64. Those go into an
// open-addressing table of numbers; any other name (none in practice) into a set of strings.
class taken_names {
  public:
    explicit taken_names(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, 0);
    }

    // False when the name was taken already.
    bool take(const std::string& name) {
        uint64_t code = packed(name);
        if (code == 0) {
            return others_.insert(name).second;
        }
        if ((used_ + 1) * 2 > slots_.size()) {
            grow();
        }
        return insert(code);
    }

  private:
    static uint64_t packed(const std::string& name) {
        size_t dot = name.find('.');
        size_t base = dot == std::string::npos ? name.size() : dot;
        size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
        if (base == 0 || base > DOS_BASE_MAX || ext > DOS_EXT_MAX ||
            (dot != std::string::npos && ext == 0)) {
            return 0;
        }
        uint64_t code = 0;
        for (size_t place = 0; place < DOS_BASE_MAX + DOS_EXT_MAX; ++place) {
            size_t at = place < DOS_BASE_MAX ? place : base + 1 + (place - DOS_BASE_MAX);
            bool present = place < DOS_BASE_MAX ? place < base : place - DOS_BASE_MAX < ext;
            uint64_t digit = present ? alphabet_number(static_cast<unsigned char>(name[at])) : 0;
            if (present && digit == 0) {
                return 0;
            }
            code = code * (DOS_ALPHABET_SIZE + 1) + digit;
        }
        return code;
    }

    bool insert(uint64_t code) {
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t((code * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == code) {
                return false;
            }
            if (slots_[i] == 0) {
                slots_[i] = code;
                ++used_;
                return true;
            }
        }
    }

    void grow() {
        std::vector<uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, 0);
        used_ = 0;
        for (uint64_t code : old) {
            if (code != 0) {
                insert(code);
            }
        }
    }

    std::vector<uint64_t> slots_; // 0: free
    size_t used_ = 0;
    std::unordered_set<std::string> others_;
};

bool is_dot_entry(const std::string& name) {
    return name.size() <= 2 && name[0] == '.' && (name.size() == 1 || name[1] == '.');
}

} // namespace

bool resolve_in_folder(const std::string& root, const std::string& current_dir,
                       const std::string& dos_path, bool follow_last, std::string* host_path) {
    std::string path = dos_path;
    if (path.size() >= 2 && path[1] == ':') {
        path.erase(0, 2);
    }
    bool trailing = false;
    std::deque<std::string> parts = split_components(path, separators::dos, &trailing);
    if (path.empty() || !is_separator(path[0])) {
        // The current directory names a directory, so its own last link is always followed.
        std::deque<std::string> current = split_components(current_dir, separators::dos, nullptr);
        trailing = trailing || (parts.empty() && !current.empty());
        parts.insert(parts.begin(), current.begin(), current.end());
    }
    std::vector<std::string> stack;
    if (!walk(root, steps_of(parts, false), follow_last || trailing, &stack)) {
        return false;
    }
    *host_path = join_host(root, stack);
    return true;
}

bool resolve_drive_path(const std::string& root, const std::string& drive_path, bool follow_last,
                        std::string* host_path) {
    bool trailing = false;
    std::deque<std::string> parts = split_components(drive_path, separators::host, &trailing);
    std::vector<std::string> stack;
    if (!walk(root, steps_of(parts, true), follow_last || trailing, &stack)) {
        return false;
    }
    *host_path = join_host(root, stack);
    return true;
}

bool list_folder(const std::string& host_dir, std::vector<folder_entry>* entries) {
    entries->clear();
    DIR* dir = opendir(host_dir.c_str());
    if (dir == nullptr) {
        return false;
    }
    int fd = dirfd(dir);
    while (struct dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        folder_entry e;
        e.long_name = name;
        e.status_ok = fstatat(fd, d->d_name, &e.status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!e.status_ok) {
            memset(&e.status, 0, sizeof e.status);
        }
        entries->push_back(e);
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(), [](const folder_entry& a, const folder_entry& b) {
        return a.long_name < b.long_name;
    });
    return true;
}

bool read_folder(const std::string& host_dir, std::vector<folder_entry>* entries) {
    if (!list_folder(host_dir, entries)) {
        return false;
    }
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (const folder_entry& e : *entries) {
        names.push_back(e.long_name);
    }
    std::vector<std::string> dos_names;
    assign_dos_names(names, &dos_names);
    for (size_t i = 0; i < entries->size(); ++i) {
        (*entries)[i].dos_name = dos_names[i];
    }
    return true;
}

uint64_t leading_bytes(const std::string& name) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return key;
}

bool read_folder_listing(const std::string& host_dir, folder_listing* listing) {
    DIR* dir = opendir(host_dir.c_str());
    if (dir == nullptr) {
        return false;
    }
    // The status is taken in the folder's own order, which is also the cheapest for the
    // file system, and the names are sorted after.
    std::vector<std::string> names;
    std::vector<entry_status> found;
    int fd = dirfd(dir);
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) {
            continue;
        }
        struct stat st;
        entry_status e;
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.ok = true;
            e.mode = uint32_t(st.st_mode);
            e.size = uint64_t(st.st_size);
            e.mtime = int64_t(st.st_mtime);
        }
        names.emplace_back(d->d_name);
        found.push_back(e);
    }
    closedir(dir);

    std::vector<size_t> order =
        byte_order(names.size(), [&names](size_t i) -> const std::string& { return names[i]; });
    listing->long_names.clear();
    listing->long_names.reserve(names.size());
    listing->status.clear();
    listing->status.reserve(names.size());
    for (size_t i : order) {
        listing->long_names.push_back(std::move(names[i]));
        listing->status.push_back(found[i]);
    }
    // Freed before the names are munged, which is when memory peaks.
    std::vector<std::string>().swap(names);
    std::vector<entry_status>().swap(found);
    std::vector<size_t>().swap(order);
    assign_dos_names(listing->long_names, &listing->dos_names);
    return true;
}

void assign_dos_names(const std::vector<std::string>& long_names,
                      std::vector<std::string>* dos_names) {
    size_t count = long_names.size();
    dos_names->assign(count, std::string());
    // Byte order of the long names (then input position, for equal names) fixes the order of
    // processing, so the result does not depend on the order the names came in.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    if (!std::is_sorted(long_names.begin(), long_names.end())) { // as listings mostly come
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return long_names[a] < long_names[b]; });
    }

    taken_names taken(count);
    std::vector<size_t> to_munge;
    for (size_t i : order) {
        const std::string& name = long_names[i];
        if (is_dot_entry(name)) {
            (*dos_names)[i] = name;
            continue;
        }
        if (is_valid_8_3(name)) {
            std::string upper = upper_ascii(name);
            if (taken.take(upper)) {
                (*dos_names)[i] = std::move(upper);
                continue;
            }
        }
        to_munge.push_back(i);
    }

    // Each prefix and extension pair counts on from its last number, so a directory of many
    // similar names costs time in proportion to its size.
    std::unordered_map<std::string, uint32_t> next_number;
    for (size_t i : to_munge) {
        std::string prefix, ext;
        munge_parts(long_names[i], &prefix, &ext);
        uint32_t& number = next_number[prefix + "." + ext];
        std::string candidate;
        do {
            candidate = munged_name(prefix, ext, ++number);
        } while (!taken.take(candidate));
        (*dos_names)[i] = candidate;
    }
}
