/*
 * Turns DOS paths into locations on the emulated drives and lists the directories found there with
 * DOS names, attributes, sizes and packed times. A path becomes a drive number and a list of
 * components. The listing call then picks a reader by the kind of drive: a host folder, a FAT
 * image or an NFS export reached by URL. The folder and export readers walk the components from
 * the root one directory at a time, comparing names in their 11-character FCB form, and build the
 * entries of the last directory sorted by DOS name. Backends for URLs are kept in one static map
 * and shared by later listings.
 */
#include "platform/host/dos_drive.h"

#include <ctype.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/host/host_folder.h"
#include "platform/host/nfs_backend.h"

namespace {

enum : uint8_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
    ATTR_DEVICE = 0x40
};

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_wildcard(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

// Appends the FCB form of one part (name or extension) of width characters.
void append_fcb_part(std::string* out, const std::string& part, size_t width) {
    // out may already hold the name part when the extension is appended, so the width is counted
    // from here and not from the start of the string.
    size_t start = out->size();
    for (char c : part) {
        if (out->size() - start == width) {
            break;
        }
        if (c == '*') {
            out->append(width - (out->size() - start), '?');
            break;
        }
        out->push_back(char(toupper(static_cast<unsigned char>(c))));
    }
    // Pads a short part with blanks. After a star or a full part the count is zero and nothing is
    // added.
    out->append(width - (out->size() - start), ' ');
}

bool is_folder_drive(drive_kind kind) {
    return kind == drive_kind::dos_folder || kind == drive_kind::nfs_folder;
}

// The host path of a drive-relative path of host names, symbolic links followed inside root.
bool host_path_of(const std::string& root, const std::vector<std::string>& host_names,
                  std::string* host_path) {
    // Host names may hold a backslash: only '/' separates them here.
    std::string relative;
    // The names "src" and "lib" give "/src/lib"; with no names the path stays empty and is
    // replaced by "/" below, the drive's root.
    for (const std::string& name : host_names) {
        relative += "/" + name;
    }
    return resolve_drive_path(root, relative.empty() ? "/" : relative, true, host_path);
}

bool is_directory(const std::string& host_path, struct stat* status) {
    return stat(host_path.c_str(), status) == 0 && S_ISDIR(status->st_mode);
}

// The entry of folder whose DOS name is component, or with long_name_fallback whose host name
// is component; null when there is none.
const folder_entry* find_component(const std::vector<folder_entry>& folder,
                                   const std::string& component, bool long_name_fallback) {
    // Comparing FCB forms ignores case and cuts long parts, so "readme.text" finds the DOS name
    // README.TEX.
    std::string wanted = dos_fcb_form(component);
    for (const folder_entry& e : folder) {
        if (dos_fcb_form(e.dos_name) == wanted) {
            return &e;
        }
    }
    // A second pass, made only after the whole folder has been tried by DOS name, so that a DOS
    // name wins over an equal host name further up. Host names must match exactly, case included.
    if (long_name_fallback) {
        for (const folder_entry& e : folder) {
            if (e.long_name == component) {
                return &e;
            }
        }
    }
    return nullptr;
}

// The size stays 0, and the leading dot does not make these two entries hidden as it does for
// other names in entry_of.
dos_dir_entry dot_entry(const std::string& name, const struct stat& status) {
    dos_dir_entry e;
    e.name = name;
    e.attribute = ATTR_DIRECTORY;
    if ((status.st_mode & S_IWUSR) == 0) {
        e.attribute |= ATTR_READ_ONLY;
    }
    dos_pack_time(status.st_mtime, &e.date, &e.time);
    return e;
}

// What find data says of a host entry; a symbolic link tells of its target (inside the drive).
dos_dir_entry entry_of(const std::string& long_name, const std::string& dos_name,
                       const entry_status& own, const std::string& root,
                       const std::vector<std::string>& host_names) {
    mode_t mode = mode_t(own.mode);
    uint64_t size = own.size;
    time_t mtime = time_t(own.mtime);
    // own describes the link itself. When the target can't be resolved or read, these values stay,
    // and the link is listed below as an archive entry of size 0, since its mode is not that of a
    // regular file.
    if (S_ISLNK(mode)) {
        std::vector<std::string> link_names(host_names);
        link_names.push_back(long_name);
        std::string target;
        struct stat target_status;
        if (host_path_of(root, link_names, &target) && stat(target.c_str(), &target_status) == 0) {
            mode = target_status.st_mode;
            size = uint64_t(target_status.st_size);
            mtime = target_status.st_mtime;
        }
    }
    dos_dir_entry e;
    e.name = dos_name;
    if (S_ISDIR(mode)) {
        e.attribute = ATTR_DIRECTORY;
    } else if (S_ISCHR(mode)) {
        e.attribute = ATTR_DEVICE;
    } else {
        e.attribute = ATTR_ARCHIVE;
        // DOS has 32 bits for a size: a regular file of 5 GB shows as 0xFFFFFFFF, and anything
        // that is not a regular file shows as 0.
        e.size = S_ISREG(mode) && size <= 0xFFFFFFFFu ? uint32_t(size)
                                                      : (S_ISREG(mode) ? 0xFFFFFFFFu : 0);
    }
    // Read-only follows the owner's write bit alone. Character devices are left out, so their
    // attribute doesn't gain the bit.
    if ((mode & S_IWUSR) == 0 && !S_ISCHR(mode)) {
        e.attribute |= ATTR_READ_ONLY;
    }
    if (!long_name.empty() && long_name[0] == '.') {
        e.attribute |= ATTR_HIDDEN;
    }
    dos_pack_time(mtime, &e.date, &e.time);
    return e;
}

// The host names along location on a folder drive, matched component by component.
bool host_names_along(const host_machine& m, const dos_location& location, bool long_name_fallback,
                      std::vector<std::string>* host_names, std::vector<std::string>* dos_names,
                      std::string* host_path) {
    // The drive number is used as an index unchecked; both public callers refuse 26 and above
    // before they get here.
    const host_drive& drive = m.drives[location.drive];
    std::string current = drive.source;
    struct stat status;
    if (!is_directory(current, &status)) {
        return false;
    }
    for (const std::string& component : location.components) {
        std::vector<folder_entry> folder;
        // Wildcards are refused in a directory part even where a host name holds such a character
        // and the fallback would match it.
        if (has_wildcard(component) || !read_folder(current, &folder)) {
            return false;
        }
        const folder_entry* found = find_component(folder, component, long_name_fallback);
        if (found == nullptr) {
            return false;
        }
        host_names->push_back(found->long_name);
        dos_names->push_back(found->dos_name);
        // The path is built anew from the drive's root with all names so far, so that each link is
        // followed inside the root. The directory check also stops a walk through a file.
        if (!host_path_of(drive.source, *host_names, &current) || !is_directory(current, &status)) {
            return false;
        }
    }
    *host_path = current;
    // host_path is set only on success, while the two name lists may already hold the components
    // matched before a failure.
    return true;
}

uint16_t list_folder_directory(const host_machine& m, const dos_location& location,
                               std::vector<dos_dir_entry>* entries) {
    const host_drive& drive = m.drives[location.drive];
    std::vector<std::string> host_names, dos_names;
    std::string host_dir;
    // Only NFS folder drives accept host names as path components; on a plain DOS folder a
    // component has to match a DOS name.
    bool long_names = drive.kind == drive_kind::nfs_folder;
    if (!host_names_along(m, location, long_names, &host_names, &dos_names, &host_dir)) {
        return DOS_PATH_NOT_FOUND;
    }
    folder_listing folder;
    if (!read_folder_listing(host_dir, &folder)) {
        return DOS_PATH_NOT_FOUND;
    }
    // Earlier failures leave the caller's entries as they were; from here on, a failure leaves
    // them empty.
    entries->clear();
    entries->reserve(folder.long_names.size() + 2);
    // The root has no dot entries. Below it host_names holds one name per component, so dropping
    // the last one for the parent is valid, and a parent without names is the root itself.
    if (!location.components.empty()) {
        struct stat here, parent;
        std::vector<std::string> parent_names(host_names.begin(), host_names.end() - 1);
        std::string parent_dir;
        if (!is_directory(host_dir, &here) ||
            !host_path_of(drive.source, parent_names, &parent_dir) ||
            !is_directory(parent_dir, &parent)) {
            return DOS_PATH_NOT_FOUND;
        }
        entries->push_back(dot_entry(".", here));
        entries->push_back(dot_entry("..", parent));
    }
    // In order of the DOS names, as DOS lists a folder.
    const std::vector<std::string>& names = folder.dos_names;
    // Indices are ordered instead of the names, because long_names, dos_names and status are
    // parallel lists and must be read at the same place.
    std::vector<size_t> order =
        byte_order(names.size(), [&names](size_t i) -> const std::string& { return names[i]; });
    for (size_t i : order) {
        // An entry whose status could not be had is left out, and the listing still succeeds.
        if (folder.status[i].ok) {
            entries->push_back(entry_of(folder.long_names[i], folder.dos_names[i], folder.status[i],
                                        drive.source, host_names));
        }
    }
    return DOS_OK;
}

// The attribute byte, date, time and size DOS shows for attributes of an export's entry.
dos_dir_entry entry_of_attributes(const std::string& long_name, const std::string& dos_name,
                                  const nfs_entry_attr& attr) {
    dos_dir_entry e;
    e.name = dos_name;
    mode_t type = mode_t(attr.mode) & S_IFMT;
    if (type == S_IFDIR) {
        e.attribute = ATTR_DIRECTORY;
    } else if (type == S_IFCHR) {
        e.attribute = ATTR_DEVICE;
    } else {
        e.attribute = ATTR_ARCHIVE;
        // Same rule as for host folders: a regular file is capped at 0xFFFFFFFF, other types show
        // 0.
        e.size = type != S_IFREG ? 0 : attr.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(attr.size);
    }
    if ((attr.mode & S_IWUSR) == 0 && type != S_IFCHR) {
        e.attribute |= ATTR_READ_ONLY;
    }
    // "." and ".." also pass through here, unlike in entry_of, and must not become hidden, or a
    // search without the hidden bit would skip them.
    if (!long_name.empty() && long_name[0] == '.' && long_name != "." && long_name != "..") {
        e.attribute |= ATTR_HIDDEN;
    }
    dos_pack_time(time_t(attr.mtime), &e.date, &e.time);
    return e;
}

// One directory of an export: its entries but "." and "..", with their DOS names, and the
// attributes of "." and ".." where the export gives them.
struct named_entries {
    // entries and dos_names run in parallel: dos_names[i] is the DOS name of entries[i], and the
    // listing relies on it.
    std::vector<nfs_backend_entry> entries;
    std::vector<std::string> dos_names;
    nfs_entry_attr dot, dotdot;
};

bool read_backend_directory(nfs_backend& backend, const std::string& path, named_entries* out) {
    std::vector<nfs_backend_entry> all;
    std::string ignored;
    if (!backend.list_directory(path, &all, &ignored)) {
        return false;
    }
    out->dot.mode = out->dotdot.mode = S_IFDIR | S_IRWXU;
    std::vector<std::string> names;
    for (const nfs_backend_entry& e : all) {
        if (e.name == "." || e.name == "..") {
            if (e.attr_ok) {
                (e.name == "." ? out->dot : out->dotdot) = e.attr;
            }
            continue;
        }
        // Both lists grow together, with the dots skipped in both, which keeps their indices
        // equal.
        out->entries.push_back(e);
        names.push_back(e.name);
    }
    assign_dos_names(names, &out->dos_names);
    return true;
}

// What DOS shows of the entry at path: a link tells of its target inside the drive (a dangling
// one of itself), and an entry that the listing brought no attributes for is asked about.
bool dos_view_attributes(nfs_backend& backend, const std::string& path,
                         const nfs_backend_entry& entry, nfs_entry_attr* attr) {
    std::string ignored;
    if (entry.attr_ok && (entry.attr.mode & S_IFMT) != S_IFLNK) {
        *attr = entry.attr;
        return true;
    }
    // Reached by links and by entries without attributes. The target is asked first, then the
    // listing's own attributes serve, and only an entry that had none costs a further request
    // about itself.
    if (backend.target_attributes(path, attr, &ignored)) {
        return true;
    }
    if (entry.attr_ok) {
        *attr = entry.attr;
        return true;
    }
    return backend.entry_attributes(path, attr, &ignored);
}

std::string backend_child(const std::string& dir, const std::string& name) {
    // The root already ends in a slash: "/" and "src" give "/src", "/src" and "lib" give
    // "/src/lib".
    return dir + (dir == "/" ? "" : "/") + name;
}

nfs_backend* url_backend_of(const std::string& url) {
    static std::map<std::string, std::unique_ptr<nfs_backend>> backends;
    auto found = backends.find(url);
    // One backend is made per URL text and lives until the program ends. A null result is stored
    // as well, so a URL that gave no backend is not tried again.
    if (found == backends.end()) {
        std::string ignored;
        found = backends.emplace(url, make_nfs_url_backend(url, &ignored)).first;
    }
    return found->second.get();
}

} // namespace

uint16_t backend_list_directory(nfs_backend& backend, const std::vector<std::string>& components,
                                std::vector<dos_dir_entry>* entries) {
    // For the components SRC and LIB the walk ends with path "/src/lib" and parent "/src", in the
    // export's own names; for a single component the parent stays "/".
    std::string path = "/", parent = "/";
    for (const std::string& component : components) {
        named_entries folder;
        if (has_wildcard(component) || !read_backend_directory(backend, path, &folder)) {
            return DOS_PATH_NOT_FOUND;
        }
        // found points into folder.entries, which lives for this round of the loop only. DOS names
        // are tried over the whole directory before host names.
        const nfs_backend_entry* found = nullptr;
        std::string wanted = dos_fcb_form(component);
        for (size_t i = 0; i < folder.dos_names.size() && found == nullptr; ++i) {
            if (dos_fcb_form(folder.dos_names[i]) == wanted) {
                found = &folder.entries[i];
            }
        }
        for (size_t i = 0; i < folder.dos_names.size() && found == nullptr; ++i) {
            if (folder.entries[i].name == component) {
                found = &folder.entries[i];
            }
        }
        if (found == nullptr) {
            return DOS_PATH_NOT_FOUND;
        }
        // The parent has to be saved before path moves down, as it supplies the attributes of ".."
        // at the end.
        parent = path;
        path = backend_child(path, found->name);
        nfs_entry_attr attr;
        // The attributes are those of a link's target, so a link to a directory can be walked
        // through.
        if (!dos_view_attributes(backend, path, *found, &attr) || (attr.mode & S_IFMT) != S_IFDIR) {
            return DOS_PATH_NOT_FOUND;
        }
    }
    named_entries folder;
    if (!read_backend_directory(backend, path, &folder)) {
        return DOS_PATH_NOT_FOUND;
    }
    entries->clear();
    if (!components.empty()) {
        // The directory and its parent as reached, links followed, as on a host folder.
        std::string ignored;
        backend.target_attributes(path, &folder.dot, &ignored);
        backend.target_attributes(parent, &folder.dotdot, &ignored);
        entries->push_back(entry_of_attributes(".", ".", folder.dot));
        entries->push_back(entry_of_attributes("..", "..", folder.dotdot));
    }
    // The dots must stay in front, so sorting starts behind them: at 2 below the root, at 0 in the
    // root.
    size_t first_named = entries->size();
    for (size_t i = 0; i < folder.dos_names.size(); ++i) {
        const nfs_backend_entry& e = folder.entries[i];
        nfs_entry_attr attr;
        if (dos_view_attributes(backend, backend_child(path, e.name), e, &attr)) {
            entries->push_back(entry_of_attributes(e.name, folder.dos_names[i], attr));
        }
    }
    std::vector<dos_dir_entry>& all = *entries;
    // Places are counted from first_named, so below the root place 0 means all[2]. The order is
    // complete before any entry is moved, since the comparison reads the names in place.
    std::vector<size_t> order =
        byte_order(all.size() - first_named, [&all, first_named](size_t i) -> const std::string& {
            return all[first_named + i].name;
        });
    std::vector<dos_dir_entry> sorted;
    sorted.reserve(order.size());
    for (size_t place : order) {
        // The entries go through a second list because moving them straight to their new places
        // would overwrite some not yet moved.
        sorted.push_back(std::move(all[first_named + place]));
    }
    std::move(sorted.begin(), sorted.end(), all.begin() + long(first_named));
    return DOS_OK;
}

bool dos_absolute_path(const host_machine& m, const std::string& path, dotdot_at_root at_root,
                       dos_location* location) {
    std::string rest = path;
    // The drive is stored before the path is checked, so it may have changed when this returns
    // false; the components are written only on success.
    location->drive = m.current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        int letter = toupper(static_cast<unsigned char>(path[0]));
        if (letter < 'A' || letter > 'Z') {
            return false;
        }
        location->drive = uint8_t(letter - 'A');
        rest = path.substr(2);
    }
    std::vector<std::string> components;
    // Without a leading separator the path starts from that drive's current directory: with \A
    // current on C:, "C:B" gives A, B, while "C:\B" gives B alone. A bare "C:" is the current
    // directory itself.
    if (rest.empty() || !is_separator(rest[0])) {
        components = dos_split_directory(m.drives[location->drive].current_dir);
    }
    size_t start = 0;
    // An empty rest still makes one round, and a trailing separator makes one more; both yield an
    // empty component, which is ignored, as are doubled separators.
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        std::string component = rest.substr(start, end - start);
        if (component == "..") {
            if (components.empty()) {
                // With stays, a ".." at the root is dropped and the path goes on: "\..\A" gives A.
                if (at_root == dotdot_at_root::fails) {
                    return false;
                }
            } else {
                components.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    location->components = components;
    return true;
}

std::vector<std::string> dos_split_directory(const std::string& dos_dir) {
    std::vector<std::string> components;
    std::string current;
    for (char c : dos_dir) {
        // Leading, trailing and doubled separators add no component, so "\" gives an empty list.
        if (is_separator(c)) {
            if (!current.empty()) {
                components.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        components.push_back(current);
    }
    return components;
}

std::string dos_join_directory(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& c : components) {
        joined += "\\" + c;
    }
    return joined.empty() ? "\\" : joined;
}

std::string dos_fcb_form(const std::string& name) {
    // Without this case both names would come out as eleven blanks, as they have nothing before
    // the first dot and no extension after it, and could not be told apart.
    if (name == "." || name == "..") {
        return name + std::string(11 - name.size(), ' ');
    }
    // The name ends at the first dot and the extension at the second: "a.b.c" gives "A", seven
    // blanks, "B", two blanks. "*" alone leaves the extension blank, so it matches only names
    // without one, while "*.*" is eleven '?'.
    size_t dot = name.find('.');
    std::string fcb;
    append_fcb_part(&fcb, name.substr(0, dot), 8);
    std::string extension;
    if (dot != std::string::npos) {
        extension = name.substr(dot + 1);
        extension = extension.substr(0, extension.find('.'));
    }
    append_fcb_part(&fcb, extension, 3);
    return fcb;
}

bool dos_fcb_matches(const std::string& fcb_pattern, const std::string& fcb_name) {
    if (fcb_pattern.size() != 11 || fcb_name.size() != 11) {
        return false;
    }
    for (size_t i = 0; i < 11; ++i) {
        if (fcb_pattern[i] != '?' && fcb_pattern[i] != fcb_name[i]) {
            return false;
        }
    }
    return true;
}

bool dos_host_folder(const host_machine& m, const dos_location& location, bool long_name_fallback,
                     std::string* host_path, std::vector<std::string>* dos_names) {
    // The range check comes first because the drive number indexes m.drives in the second test.
    if (location.drive >= 26 || !is_folder_drive(m.drives[location.drive].kind)) {
        return false;
    }
    std::vector<std::string> host_names, names;
    if (!host_names_along(m, location, long_name_fallback, &host_names, &names, host_path)) {
        return false;
    }
    if (dos_names != nullptr) {
        *dos_names = names;
    }
    return true;
}

uint16_t dos_list_directory(const host_machine& m, const dos_location& location,
                            std::vector<dos_dir_entry>* entries) {
    if (location.drive >= 26) {
        return DOS_PATH_NOT_FOUND;
    }
    const host_drive& drive = m.drives[location.drive];
    switch (drive.kind) {
        case drive_kind::dos_folder:
        case drive_kind::nfs_folder:
            return list_folder_directory(m, location, entries);
        case drive_kind::dos_image:
            // The image reader gets the path as one string, so wildcards in directory parts are
            // refused here, as the other two readers do in their own walks.
            for (const std::string& c : location.components) {
                if (has_wildcard(c)) {
                    return DOS_PATH_NOT_FOUND;
                }
            }
            return image_list_directory(drive.source, dos_join_directory(location.components),
                                        entries);
        case drive_kind::nfs_url: {
            nfs_backend* backend = url_backend_of(drive.source);
            // The stored backend may be null; the drive then answers like a missing path.
            if (backend == nullptr) {
                return DOS_PATH_NOT_FOUND;
            }
            return backend_list_directory(*backend, location.components, entries);
        }
        case drive_kind::none:
            break;
    }
    return DOS_PATH_NOT_FOUND;
}

void dos_pack_time(time_t seconds, uint16_t* date, uint16_t* time) {
    struct tm local;
    // tm_year counts from 1900, so 80 is 1980, the year DOS counts from. A time that can't be
    // converted gets the same earliest date.
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    // The year has seven bits, at most 127 past 1980. Within range, 1994-06-15 13:45:30 packs as
    // 14, 6, 15 into date 0x1CCF and as 13, 45, 15 into time 0x6DAF; seconds are halved, so an odd
    // second is rounded down.
    if (local.tm_year > 207) {
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}
