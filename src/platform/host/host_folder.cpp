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
bool is_dos_name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static const char punctuation[] = "!#$%&'()-@^_`{}~";
    return c != '\0' && strchr(punctuation, c) != nullptr;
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

// Up to limit characters of part, upper case, with characters DOS does not allow as '_'.
std::string dos_part(const std::string& part, size_t limit) {
    std::string out;
    for (size_t i = 0; i < part.size() && out.size() < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        out += is_dos_name_char(c) ? dos_upper(c) : '_';
    }
    return out;
}

// The base and extension a munged name is made of. Leading dots do not start an extension
// (".profile" has none); the extension is what follows the last dot after them.
void munge_parts(const std::string& long_name, std::string* prefix, std::string* ext) {
    size_t start = long_name.find_first_not_of('.');
    std::string rest = start == std::string::npos ? std::string() : long_name.substr(start);
    size_t dot = rest.rfind('.');
    std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
    *ext = dot == std::string::npos ? std::string() : dos_part(rest.substr(dot + 1), DOS_EXT_MAX);
    *prefix = dos_part(base, MUNGED_PREFIX_MAX);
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

    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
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

    std::unordered_set<std::string> taken;
    taken.reserve(count * 2 + 2);
    std::vector<size_t> to_munge;
    for (size_t i : order) {
        const std::string& name = long_names[i];
        if (name == "." || name == "..") {
            (*dos_names)[i] = name;
            continue;
        }
        if (is_valid_8_3(name)) {
            std::string upper = upper_ascii(name);
            if (taken.insert(upper).second) {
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
        } while (!taken.insert(candidate).second);
        (*dos_names)[i] = candidate;
    }
}
