// A simple stand-in for the folder part (host_folder.cpp), linked into these tests only while
// that part is not in the tree: plain folder reading, names that are valid 8.3 kept, others
// given NAME~N, paths joined without following links.
#include "platform/host/host_folder.h"

#include <ctype.h>
#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <set>

namespace {

// Splits at the first dot, so in a.b.c the second dot lands in the extension and is refused as a
// character. A leading dot leaves the base empty, and a closing dot leaves the extension empty;
// both are refused.
bool valid_83(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 ||
        (dot != std::string::npos && ext.empty())) {
        return false;
    }
    for (char c : base + ext) {
        if (!isalnum(static_cast<unsigned char>(c)) && strchr("_-!#$%&'()@^`{}~", c) == nullptr) {
            return false;
        }
    }
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) {
        c = char(toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

// Works on the text alone and does not look at the disk, so a path that does not exist succeeds
// too. With root /t and current directory \SRC, the path ..\a/b gives /t/a/b. A .. at the top is
// dropped.
bool resolve_in_folder(const std::string& root, const std::string& current_dir,
                       const std::string& dos_path, bool, std::string* host_path) {
    std::vector<std::string> parts;
    std::string path = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/')
                           ? dos_path
                           : current_dir + "\\" + dos_path;
    std::string part;
    // Runs one step past the end, so the last part is stored without a closing separator.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (part == "..") {
                if (!parts.empty()) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += path[i];
        }
    }
    *host_path = root == "/" ? "" : root;
    // For root / the result starts empty, which avoids a double slash; if no part follows, it is
    // set to / below.
    for (const std::string& p : parts) {
        *host_path += "/" + p;
    }
    if (host_path->empty()) {
        *host_path = "/";
    }
    return true;
}

void assign_dos_names(const std::vector<std::string>& long_names,
                      std::vector<std::string>* dos_names) {
    // Valid names are handed out first, so a generated one cannot take the name of a file later in
    // the list: beside a real NAME~1, a long name gets NAME~2. Names that differ only in case
    // collide, and the first one keeps its name.
    std::set<std::string> taken;
    dos_names->assign(long_names.size(), "");
    for (size_t i = 0; i < long_names.size(); ++i) {
        if (valid_83(long_names[i]) && taken.insert(upper(long_names[i])).second) {
            (*dos_names)[i] = upper(long_names[i]);
        }
    }
    int counter = 1;
    for (size_t i = 0; i < long_names.size(); ++i) {
        while ((*dos_names)[i].empty()) {
            std::string candidate = "NAME~" + std::to_string(counter++);
            if (taken.insert(candidate).second) {
                (*dos_names)[i] = candidate;
            }
        }
    }
}

bool read_folder(const std::string& host_dir, std::vector<folder_entry>* entries) {
    DIR* dir = opendir(host_dir.c_str());
    if (dir == nullptr) {
        return false;
    }
    entries->clear();
    while (dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) {
            continue;
        }
        folder_entry e;
        e.long_name = d->d_name;
        // lstat describes a link itself, not its target. If it fails, the entry stays in the list
        // with status_ok false.
        e.status_ok = lstat((host_dir + "/" + e.long_name).c_str(), &e.status) == 0;
        entries->push_back(e);
    }
    closedir(dir);
    // readdir gives no fixed order, and the numbers in NAME~N depend on it, so sorting has to come
    // before the names are assigned.
    std::sort(entries->begin(), entries->end(), [](const folder_entry& a, const folder_entry& b) {
        return a.long_name < b.long_name;
    });
    std::vector<std::string> names, dos;
    for (const folder_entry& e : *entries) {
        names.push_back(e.long_name);
    }
    assign_dos_names(names, &dos);
    for (size_t i = 0; i < entries->size(); ++i) {
        (*entries)[i].dos_name = dos[i];
    }
    return true;
}
