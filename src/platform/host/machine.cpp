/*
 * Turns a machine file, or built-in defaults, into the settings of the emulated DOS machine, and
 * writes those settings into the memory image as DOS tables. Loading runs line by line: read with
 * a bound, checked for control characters, split into words, then applied to a machine held
 * privately by the reader. Directives take effect in file order, so a cd needs its mount above it,
 * while the lastdrive and drive choices are checked once the whole file is read. The caller's
 * machine is written only when everything has passed. Building the memory image is a separate
 * later step that reads the finished machine.
 */
#include "platform/host/machine.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host/dos_drive.h"
#include "platform/host/host_folder.h"
#include "platform/host/host_memory.h"

// Built on the first call and shared by all callers. Loading a file or the defaults does not touch
// it unless the caller passes its address.
host_machine& machine() {
    static host_machine m;
    return m;
}

namespace {

// One directive line, split into words; a word in double quotes may hold blanks.
bool split_words(const std::string& line, std::vector<std::string>* words, std::string* fault) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        // A '#' starts a comment only where a word could begin, so A#B stays one word. A blank or
        // comment-only line ends here with no words and still succeeds.
        if (i == line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        // Quotes count only at the start of a word; inside a bare word they are ordinary
        // characters. There is no escape, and "" gives an empty word, which the parsers further on
        // must cope with.
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                *fault = "unclosed quote";
                return false;
            }
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
            // Refuses "a b"c instead of silently making two words of it.
            if (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) {
                *fault = "text right after a closing quote";
                return false;
            }
        } else {
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) {
                word += line[i++];
            }
        }
        words->push_back(word);
    }
    return true;
}

// "C" or "C:" to 0..25.
bool parse_drive_letter(const std::string& word, uint8_t* drive) {
    // An empty word can arrive from "" in the file, so the length is tested before the first
    // character is read.
    if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) {
        return false;
    }
    int letter = toupper(static_cast<unsigned char>(word[0]));
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    *drive = uint8_t(letter - 'A');
    return true;
}

// Accepts digits only, with none of the signs or blanks strtoul would let through, and at most
// five of them, so the conversion cannot overflow. A number above max is still stored in *value,
// so callers may use it only after a true result.
bool parse_number(const std::string& text, unsigned long max, unsigned long* value) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    *value = strtoul(text.c_str(), nullptr, 10);
    return *value <= max;
}

// "5", "5.0", "3.30"; major 2 to 99, minor 0 to 99.
bool parse_version(const std::string& text, uint8_t* major, uint8_t* minor) {
    // Without a dot, find gives npos and substr takes the whole text, leaving the minor at 0. The
    // parts are plain decimal numbers: "3.30" is 3 and 30, "3.3" is 3 and 3. "5." fails because
    // the part after the dot is empty.
    size_t dot = text.find('.');
    unsigned long high, low = 0;
    if (!parse_number(text.substr(0, dot), 99, &high) || high < 2) {
        return false;
    }
    if (dot != std::string::npos && !parse_number(text.substr(dot + 1), 99, &low)) {
        return false;
    }
    *major = uint8_t(high);
    *minor = uint8_t(low);
    return true;
}

// A relative path counts from base_dir, not from the process's folder. When realpath fails, say
// because nothing is there, the unresolved path is returned and the caller's existence test must
// catch it.
std::string absolute_host_path(const std::string& base_dir, const std::string& path) {
    std::string joined = !path.empty() && path[0] == '/' ? path : base_dir + "/" + path;
    char resolved[PATH_MAX];
    if (realpath(joined.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return joined;
}

// Uses stat, not lstat, so a symbolic link to a directory counts as one.
bool is_directory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// nfs://SERVER/EXPORT[?options], with a server name and an export path.
bool is_nfs_url(const std::string& text) {
    const std::string scheme = "nfs://";
    if (text.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    size_t slash = text.find('/', scheme.size());
    return slash != std::string::npos && slash > scheme.size();
}

std::string folder_of(const char* file) {
    std::string path = file;
    size_t slash = path.rfind('/');
    // The three cases: "m.cfg" gives ".", "/m.cfg" gives "/" (one character is kept, since an
    // empty string would lose the root), and "conf/m.cfg" gives "conf".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    char resolved[PATH_MAX];
    return realpath(dir.c_str(), resolved) != nullptr ? std::string(resolved) : dir;
}

// The drive's current directory after "cd X:PATH": DOS names on a DOS drive, host names on an
// NFS drive; false when it names no directory of the drive.
bool change_directory(host_machine* m, const std::string& path, uint8_t* drive,
                      std::string* fault) {
    if (path.size() < 2 || path[1] != ':' || !parse_drive_letter(path.substr(0, 1), drive)) {
        *fault = "cd needs a drive letter and a colon: '" + path + "'";
        return false;
    }
    host_drive& d = m->drives[*drive];
    if (d.kind == drive_kind::none) {
        *fault = std::string("cd on drive ") + char('A' + *drive) + ": which is not mounted";
        return false;
    }
    // The path is resolved with its own drive as the current one. The old value goes back before
    // the result is tested, so a bad path leaves the machine's current drive as it was.
    uint8_t saved_current = m->current_drive;
    m->current_drive = *drive;
    dos_location location;
    bool made = dos_absolute_path(*m, path, dotdot_at_root::stays, &location);
    m->current_drive = saved_current;
    if (!made) {
        *fault = "bad path '" + path + "'";
        return false;
    }
    // Each case returns true once it has stored the new directory; a break leads to the shared "no
    // such directory" message with current_dir unchanged.
    switch (d.kind) {
        case drive_kind::dos_folder: {
            std::string host;
            std::vector<std::string> dos_names;
            if (!dos_host_folder(*m, location, true, &host, &dos_names)) {
                break;
            }
            // Stores the names the folder walk gave back, not the text typed in the file.
            d.current_dir = dos_join_directory(dos_names);
            return true;
        }
        case drive_kind::nfs_folder: {
            std::string host;
            // The components are already absolute, hence the lookup from "\". A missing last
            // component still resolves successfully, so is_directory is what proves that the
            // target exists.
            if (!resolve_in_folder(d.source, "\\", dos_join_directory(location.components), true,
                                   &host) ||
                !is_directory(host)) {
                break;
            }
            d.current_dir = dos_join_directory(location.components);
            return true;
        }
        case drive_kind::dos_image: {
            std::vector<dos_dir_entry> entries;
            // The listing serves only as an existence test; its entries are dropped.
            if (dos_list_directory(*m, location, &entries) != DOS_OK) {
                break;
            }
            std::vector<std::string> upper;
            for (std::string c : location.components) {
                for (char& ch : c) {
                    ch = char(toupper(static_cast<unsigned char>(ch)));
                }
                upper.push_back(c);
            }
            d.current_dir = dos_join_directory(upper);
            return true;
        }
        case drive_kind::nfs_url:
            // The server is asked only when the drive is used.
            d.current_dir = dos_join_directory(location.components);
            return true;
        case drive_kind::none:
            break;
    }
    *fault = "no such directory '" + path + "'";
    return false;
}

// Gathers one file's directives in its own m. A failure midway therefore costs nothing: the
// half-built machine goes away with the reader.
struct machine_reader {
    const char* file;
    std::string base_dir;
    host_machine m;
    // Line of each drive's mount, kept so that finish can point at it when the drive turns out to
    // lie beyond lastdrive.
    unsigned drive_line[26] = {};
    // 0 means no drive directive was seen; file lines count from 1.
    unsigned drive_directive_line = 0;
    uint8_t chosen_drive = 0;
    // First in file order, not by letter: mounting D and then C leaves D here. It is -1 until a
    // mount succeeds.
    int first_mounted = -1;

    // Relies on directive having checked the argument count, so words[1] and words[2] exist.
    bool mount(const std::vector<std::string>& words, drive_kind kind, unsigned line,
               std::string* fault) {
        uint8_t drive;
        if (!parse_drive_letter(words[1], &drive)) {
            *fault = "bad drive letter '" + words[1] + "'";
            return false;
        }
        if (m.drives[drive].kind != drive_kind::none) {
            *fault = std::string("drive ") + char('A' + drive) + ": is mounted twice";
            return false;
        }
        host_drive& d = m.drives[drive];
        // Only nfsmount takes a URL. For mount and imgmount the same text is treated as a host
        // path and has to exist.
        if (kind == drive_kind::nfs_folder && words[2].compare(0, 6, "nfs://") == 0) {
            if (!is_nfs_url(words[2])) {
                *fault = "bad NFS URL '" + words[2] + "' (nfs://SERVER/EXPORT[?options])";
                return false;
            }
            d.kind = drive_kind::nfs_url;
            d.source = words[2];
        } else {
            d.kind = kind;
            d.source = absolute_host_path(base_dir, words[2]);
            bool exists =
                kind == drive_kind::dos_image ? is_regular_file(d.source) : is_directory(d.source);
            if (!exists) {
                *fault = std::string(kind == drive_kind::dos_image ? "no such image file '"
                                                                   : "no such folder '") +
                         words[2] + "'";
                // Puts the slot back to its unmounted state, so a failed mount leaves no
                // half-filled drive.
                d = host_drive();
                return false;
            }
            std::string reason;
            // Tries the image now, so an unreadable one is reported with its reason at the mount
            // line.
            if (kind == drive_kind::dos_image && !image_check(d.source, &reason)) {
                *fault = "image '" + words[2] + "' cannot be used: " + reason;
                d = host_drive();
                return false;
            }
        }
        d.current_dir = "\\";
        drive_line[drive] = line;
        if (first_mounted < 0) {
            first_mounted = drive;
        }
        return true;
    }

    // Needs at least one word; the caller skips empty lines. Directive names are matched exactly,
    // in lower case.
    bool directive(const std::vector<std::string>& words, unsigned line, std::string* fault) {
        const std::string& name = words[0];
        struct shape {
            const char* name;
            size_t arguments;
        };
        static const shape shapes[] = {{"dos", 1},   {"lastdrive", 1}, {"nfsclient", 1},
                                       {"mount", 2}, {"imgmount", 2},  {"nfsmount", 2},
                                       {"cd", 1},    {"drive", 1}};
        const shape* found = nullptr;
        for (const shape& s : shapes) {
            if (name == s.name) {
                found = &s;
            }
        }
        if (found == nullptr) {
            *fault = "unknown directive '" + name + "'";
            return false;
        }
        // The count must match exactly. The reads of words[1] below and of words[2] in mount
        // depend on this test.
        if (words.size() - 1 != found->arguments) {
            *fault = name + " takes " + std::to_string(found->arguments) +
                     (found->arguments == 1 ? " argument" : " arguments") + ", not " +
                     std::to_string(words.size() - 1);
            return false;
        }
        const std::string& arg = words[1];
        if (name == "dos") {
            if (!parse_version(arg, &m.dos_major, &m.dos_minor)) {
                *fault = "bad DOS version '" + arg + "' (MAJOR.MINOR, from 2.0)";
                return false;
            }
        } else if (name == "lastdrive") {
            uint8_t drive;
            if (!parse_drive_letter(arg, &drive)) {
                *fault = "bad drive letter '" + arg + "'";
                return false;
            }
            // Held as a count, not an index: "lastdrive E" gives 4 + 1 = 5, so drives 0 to 4
            // exist.
            m.last_drive = uint8_t(drive + 1);
        } else if (name == "nfsclient") {
            unsigned long version;
            if (arg == "none") {
                // -1 cannot clash with a real version, which lies between 0 and 0xFFFF.
                m.client_api = -1;
            } else if (parse_number(arg, 0xFFFF, &version)) {
                m.client_api = int(version);
            } else {
                *fault = "bad client API version '" + arg + "' (a number, or none)";
                return false;
            }
        } else if (name == "mount" || name == "imgmount" || name == "nfsmount") {
            drive_kind kind = name == "mount"      ? drive_kind::dos_folder
                              : name == "imgmount" ? drive_kind::dos_image
                                                   : drive_kind::nfs_folder;
            if (!mount(words, kind, line, fault)) {
                return false;
            }
        } else if (name == "cd") {
            uint8_t drive;
            if (!change_directory(&m, arg, &drive, fault)) {
                return false;
            }
        } else if (name == "drive") {
            if (!parse_drive_letter(arg, &chosen_drive)) {
                *fault = "bad drive letter '" + arg + "'";
                return false;
            }
            // Only noted here, so the directive may stand above the mount it names. If it is
            // repeated, the last one wins.
            drive_directive_line = line;
        }
        return true;
    }

    // The checks that need the whole file.
    bool finish(std::string* error) {
        // Runs after the last line because lastdrive may follow the mounts. With a last_drive of
        // 5, a mount on F (index 5) is refused.
        for (uint8_t d = 0; d < 26; ++d) {
            if (m.drives[d].kind != drive_kind::none && d >= m.last_drive) {
                *error = std::string(file) + ":" + std::to_string(drive_line[d]) + ": drive " +
                         char('A' + d) + ": lies beyond lastdrive " + char('A' + m.last_drive - 1);
                return false;
            }
        }
        // An explicit drive directive wins over the first mounted drive. A file that mounts
        // nothing is an error, so a loaded machine has a mounted current drive.
        if (drive_directive_line != 0) {
            if (m.drives[chosen_drive].kind == drive_kind::none) {
                *error = std::string(file) + ":" + std::to_string(drive_directive_line) +
                         ": drive " + char('A' + chosen_drive) + ": is not mounted";
                return false;
            }
            m.current_drive = chosen_drive;
        } else if (first_mounted >= 0) {
            m.current_drive = uint8_t(first_mounted);
        } else {
            *error = std::string(file) + ": no drive is mounted";
            return false;
        }
        return true;
    }
};

enum class line_read { line, too_long, end };

// The next line of in without its newline, read no further than one character past the
// longest line allowed, so that a file or device without newlines is never held whole.
line_read read_bounded_line(std::istream& in, std::string* line) {
    line->clear();
    char c;
    while (in.get(c)) {
        if (c == '\n') {
            return line_read::line;
        }
        // Tested before the character is added, so a line of exactly MACHINE_LINE_MAX characters
        // passes when its newline comes next. A carriage return counts towards the limit. After
        // too_long the rest of the line is still unread, so the caller has to stop.
        if (line->size() == MACHINE_LINE_MAX) {
            return line_read::too_long;
        }
        *line += c;
    }
    // At the end of the file, or on a read error, which the caller finds in the stream.
    return line->empty() || in.bad() ? line_read::end : line_read::line;
}

// Bytes from 0x80 up pass, so names in UTF-8 are allowed. The carriage return passes too, anywhere
// in the line.
bool is_binary_line(const std::string& line) {
    for (char c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\r') || u == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

// *m is assigned only at the very end; on a false result it is untouched and *error says why.
bool load_machine_file(const char* path, host_machine* m, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string(path) + ": cannot be read: " + strerror(errno);
        return false;
    }
    machine_reader reader;
    reader.file = path;
    reader.base_dir = folder_of(path);
    std::string line;
    unsigned number = 0;
    for (line_read got; (got = read_bounded_line(in, &line)) != line_read::end;) {
        ++number;
        std::string where = std::string(path) + ":" + std::to_string(number) + ": ";
        if (got == line_read::too_long) {
            *error = where + "line longer than " + std::to_string(MACHINE_LINE_MAX) + " characters";
            return false;
        }
        // Lets files with CR LF line ends load; only one trailing carriage return is removed.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (is_binary_line(line)) {
            *error = where + "not a text line (control characters)";
            return false;
        }
        std::vector<std::string> words;
        std::string fault;
        // The order matters: directive reads words[0], so it must not be called for a blank or
        // comment line.
        if (!split_words(line, &words, &fault) ||
            (!words.empty() && !reader.directive(words, number, &fault))) {
            *error = where + fault;
            return false;
        }
    }
    // A read error ends the loop just as the end of the file does. Without this test a partly read
    // file would be taken as complete.
    if (in.bad()) {
        *error = std::string(path) + ": cannot be read: " + strerror(errno);
        return false;
    }
    if (!reader.finish(error)) {
        return false;
    }
    *m = reader.m;
    return true;
}

namespace {

// The process's current folder as drive-relative components: DOS names (dos_names set) or
// host names. Falls back to the root when the folder cannot be walked.
std::string current_folder_on(const host_machine& m, uint8_t drive, bool dos_names) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return "\\";
    }
    // The process's folder can serve as a path inside the drive only because the default drives
    // have "/" as their root.
    std::vector<std::string> host_names = dos_split_directory(cwd);
    if (!dos_names) {
        return dos_join_directory(host_names);
    }
    dos_location location;
    location.drive = drive;
    location.components = host_names;
    std::string host;
    std::vector<std::string> names;
    if (!dos_host_folder(m, location, true, &host, &names)) {
        return "\\";
    }
    return dos_join_directory(names);
}

} // namespace

// Shows the whole host file system twice: as C with DOS names and as N with host names, with N
// current.
void default_machine(host_machine* m) {
    *m = host_machine();
    const uint8_t c = 'C' - 'A', n = 'N' - 'A';
    m->drives[c].kind = drive_kind::dos_folder;
    m->drives[c].source = "/";
    m->drives[n].kind = drive_kind::nfs_folder;
    m->drives[n].source = "/";
    // Kind and source must be set before this call, because the folder walk looks the drive up in
    // *m.
    m->drives[c].current_dir = current_folder_on(*m, c, true);
    m->drives[n].current_dir = current_folder_on(*m, n, false);
    m->current_drive = n;
}

namespace {

// Low byte first, as the x86 stores words: 0x1234 becomes 34 12. Writing single bytes also works
// at odd addresses and on any host byte order.
void put_word(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

// The text of a drive's CDS current path: "C:\DIR" on a DOS drive, "\\NFS.E:\DIR" on a drive
// of the NFS client, "X:\" on a letter with nothing mounted.
std::string cds_path_of(const host_machine& m, uint8_t drive) {
    const host_drive& d = m.drives[drive];
    std::string letter(1, char('A' + drive));
    std::string dir = d.current_dir.empty() ? "\\" : d.current_dir;
    switch (d.kind) {
        case drive_kind::nfs_folder:
        case drive_kind::nfs_url:
            return "\\\\NFS." + letter + ":" + dir;
        case drive_kind::dos_folder:
        case drive_kind::dos_image:
            return letter + ":" + dir;
        case drive_kind::none:
            break;
    }
    return letter + ":\\";
}

} // namespace

// Depends on dos_major, dos_minor, last_drive and the drives, so they must be final before the
// call; later changes to m do not reach the image.
void build_memory_image(const host_machine& m) {
    far_ptr lol = far_make(LIST_OF_LISTS_SEGMENT, LIST_OF_LISTS_OFFSET);
    uint8_t* list = host_memory_at(lol);
    memset(list, 0, 0x40);
    // DOS 3.0 alone gets its own offsets; all other versions share the second pair. The entry size
    // depends on the major version only: 81 bytes below 4, 88 from 4 on.
    bool dos30 = m.dos_major == 3 && m.dos_minor == 0;
    uint16_t cds_pointer_at = dos30 ? 0x17 : 0x16;
    uint16_t last_drive_at = dos30 ? 0x1B : 0x21;
    uint16_t entry_size = m.dos_major < 4 ? 81 : 88;
    // A far pointer is stored offset first, then segment.
    put_word(list + cds_pointer_at, 0);
    put_word(list + cds_pointer_at + 2, CDS_SEGMENT);
    list[last_drive_at] = m.last_drive;

    uint8_t* table = host_memory_at(far_make(CDS_SEGMENT, 0));
    // Clears room for 26 entries of the larger size whatever the version, so a rebuild with fewer
    // drives or smaller entries leaves no old ones behind.
    memset(table, 0, size_t(26) * 88);
    for (uint8_t drive = 0; drive < m.last_drive && drive < 26; ++drive) {
        // Entries are packed at the version's size: drive C (index 2) starts at 162 with 81-byte
        // entries and at 176 with 88-byte ones.
        uint8_t* entry = table + size_t(drive) * entry_size;
        // Cut to one less than the field, so the terminating zero copied below still fits.
        std::string path = cds_path_of(m, drive).substr(0, CDS_PATH_SIZE - 1);
        memcpy(entry, path.c_str(), path.size() + 1);
        const host_drive& d = m.drives[drive];
        bool network = d.kind == drive_kind::nfs_folder || d.kind == drive_kind::nfs_url;
        // Network drives have the top two bits set, local ones only 0x4000; a letter with nothing
        // mounted keeps 0, though its entry still gets a path.
        uint16_t flags = d.kind == drive_kind::none ? 0 : (network ? 0xC000 : 0x4000);
        // In "\\NFS.E:\DIR" the root's backslash is at offset 8, in "C:\DIR" at 2. The values
        // stored at 0x4F below must change if the prefix in cds_path_of does.
        put_word(entry + 0x43, flags);
        // Offset of the backslash that stands for the root in the path.
        put_word(entry + 0x4F, network ? 8 : 2);
    }
}
