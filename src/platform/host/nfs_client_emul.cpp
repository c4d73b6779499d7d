/*
 * Answers the calls a DOS program makes to its resident NFS client, taking arguments from
 * registers and program memory and getting directory data from one nfs_backend per drive. Opening
 * a directory lists and sorts it once, stores the names in a slot of a fixed table and hands the
 * program a slot number and serial. Reads then walk that stored list with a cursor kept in the
 * program's own block, and each entry comes with a handle that leads a later status call back to
 * slot and entry. Status by path skips the table and parses the program's text instead. Slots and
 * backends sit in one static state, and a full table gives up its oldest directory, so references
 * can go stale between calls.
 */
#include "platform/host/nfs_client_emul.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nfs/nfs.h"
#include "platform/host/host_folder.h"
#include "platform/host/host_memory.h"
#include "platform/host/machine.h"

namespace {

// Compared with the low byte of AX in nfs_client_multiplex.
enum {
    CALL_INSTALL_CHECK = 0x00,
    CALL_OPEN_DIR = 0x05,
    CALL_READ_DIR = 0x06,
    CALL_STAT_HANDLE = 0x07,
    CALL_STAT_PATH = 0x08
};

// DRIVES matches the length of host_machine::drives, since one drive number indexes both arrays.
// SHORT_NAME_FIELD counts the NUL, which leaves 15 characters for a name.
enum { DRIVES = 26, SHORT_NAME_FIELD = 16 };

// NFS version 2 file types (RFC 1094).
enum { NFNON = 0, NFREG = 1, NFDIR = 2, NFBLK = 3, NFCHR = 4, NFLNK = 5 };

// The client's file handle: the table slot it came from and the entry's place in it.
struct __attribute__((packed)) handle_layout {
    char magic[4];   // 00 "GLDO"
    uint16_t slot;   // 04 the client_ref1 of the directory
    uint16_t serial; // 06 its client_ref2
    uint32_t index;  // 08 the entry's place in the sorted directory
    // Fills the handle up to the size of nfs_fhandle: 4 + 2 + 2 + 4 + 20 = 32 bytes.
    uint8_t zero[20];
};
// make_handle and entry_of_request copy sizeof(handle_layout) bytes to and from an nfs_fhandle, so
// a difference in size would overrun one of them or leave part of it unset.
static_assert(sizeof(handle_layout) == sizeof(nfs_fhandle), "the handle fills nfs_fhandle");
// Four characters with no NUL after them, so it has to be copied and compared by size, not as a
// string.
const char HANDLE_MAGIC[4] = {'G', 'L', 'D', 'O'};

// Where the block keeps the read position: the first four of the client's own bytes.
enum { BLOCK_CURSOR_OFFSET = 0 };

// A snapshot taken by open_dir. The two name lists run in parallel: an index into one is used for
// the other, so they must be sorted and replaced together.
struct open_directory {
    bool in_use = false;
    uint16_t serial = 0;    // client_ref2; changes whenever the slot is taken again
    uint64_t opened_at = 0; // order of opening, to find the oldest slot
    int drive = 0;
    std::string path; // normalised inside the drive: "/" or "/SUB/DIR"
    // The entries in the client's order, each long name beside its DOS name.
    std::vector<std::string> long_names;
    std::vector<std::string> dos_names;
};

// A backend kept between calls, with the kind and source it was made from, so that a change to the
// machine's drive is noticed and the backend made anew.
struct drive_backend {
    drive_kind kind = drive_kind::none;
    std::string source;
    bool forced = false; // set through nfs_client_use_backend
    std::unique_ptr<nfs_backend> backend;
};

struct client_state {
    // Slot i is known to programs as client_ref1 = i + 1.
    open_directory slots[NFS_CLIENT_SLOTS];
    uint64_t opens = 0;
    drive_backend backends[DRIVES];
};

// Built at the first call, so it does not depend on the order in which other static objects are
// set up.
client_state& client() {
    static client_state state;
    return state;
}

// --- registers and program memory -----------------------------------------------------------

void succeed(multiplex_regs* regs) {
    regs->carry = 0;
    regs->ax = 0;
}

// The code goes into AX as its 16-bit pattern; a code of -2, for instance, would read as 0xFFFE.
void fail(multiplex_regs* regs, int16_t code) {
    regs->carry = 1;
    regs->ax = uint16_t(code);
}

// The NUL-terminated text at p, read one byte at a time so that no read passes its end.
bool read_program_text(far_ptr p, std::string* text, int16_t* code) {
    text->clear();
    // The NUL has to be among these bytes, so the longest text accepted is NFS_CLIENT_PATH_MAX - 1
    // characters.
    for (uint16_t i = 0; i < NFS_CLIENT_PATH_MAX; ++i) {
        const char* c = static_cast<const char*>(host_far_to_near(far_advance(p, i), 1));
        // Offset 0 is a valid start, but meeting it after the first byte means the text ran over
        // the end of its segment, which counts as a bad call.
        if (c == nullptr || (i > 0 && far_advance(p, i).offset == 0)) {
            *code = NFS_CLIENT_BAD_CALL;
            return false;
        }
        if (*c == '\0') {
            return true;
        }
        *text += *c;
    }
    *code = NFS_CLIENT_TOO_LONG;
    // text still holds the part read so far; callers go by the return value and drop it.
    return false;
}

// Asks for the whole record's size in the conversion, not just its first byte. Callers must test
// for null before touching a field.
template <typename Record>
Record* program_record(uint16_t segment, uint16_t offset) {
    return static_cast<Record*>(host_far_to_near(far_make(segment, offset), sizeof(Record)));
}

// --- drives and paths -----------------------------------------------------------------------

bool is_nfs_drive(int drive) {
    // Indexes without a check, so drive must be 0 to 25; parse_client_path tests the letter first.
    drive_kind kind = machine().drives[drive].kind;
    return kind == drive_kind::nfs_folder || kind == drive_kind::nfs_url;
}

// Returns the drive's backend, making it on first use or after the drive's kind or source changed.
// The table keeps ownership: the pointer lasts until the backend is replaced or the client is
// reset. Null means that the drive has nothing to serve it.
nfs_backend* backend_of(int drive, std::string* error) {
    const host_drive& d = machine().drives[drive];
    drive_backend& b = client().backends[drive];
    // A backend set by nfs_client_use_backend wins whatever source the machine names. The drive
    // must still be of an NFS kind for parse_client_path to let a path through.
    if (b.forced) {
        return b.backend.get();
    }
    // A null backend never matches here, so a backend that could not be made is tried again at the
    // next call.
    if (b.backend && b.kind == d.kind && b.source == d.source) {
        return b.backend.get();
    }
    b.kind = d.kind;
    b.source = d.source;
    // Dropped before the kinds are tried, so a drive of another kind ends with null and not with
    // the backend of its former source.
    b.backend.reset();
    if (d.kind == drive_kind::nfs_folder) {
        b.backend = make_folder_backend(d.source);
    } else if (d.kind == drive_kind::nfs_url) {
        b.backend = make_nfs_url_backend(d.source, error);
    }
    return b.backend.get();
}

// Current directories come in DOS form and the paths built here use "/", so both have to split
// alike.
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Adds to what the stack already holds, which is how a relative path continues from the current
// directory. "\SUB\..\DIR" splits into "", "SUB", ".." and "DIR" and leaves just "DIR".
void push_components(const std::string& text, std::vector<std::string>* stack) {
    size_t i = 0;
    // i may equal the size, which gives one last empty part that is dropped below; the step to j +
    // 1 then goes past the size and ends the loop.
    while (i <= text.size()) {
        size_t j = i;
        while (j < text.size() && !is_separator(text[j])) {
            ++j;
        }
        std::string part = text.substr(i, j - i);
        if (part == "..") {
            if (!stack->empty()) {
                stack->pop_back();
            }
        } else if (!part.empty() && part != ".") {
            // Dropping empty parts makes leading, doubled and trailing separators vanish.
            stack->push_back(part);
        }
        i = j + 1;
    }
}

// The result starts with "/" and has no "/" at its end unless it is the root; child_path relies on
// that form.
std::string join_drive_path(const std::vector<std::string>& stack) {
    std::string path;
    for (const std::string& part : stack) {
        path += "/" + part;
    }
    return path.empty() ? std::string("/") : path;
}

// "X:PATH" to the drive (0 = A) and a normalised path inside it, relative paths taken from the
// drive's current directory and ".." at the root staying there.
bool parse_client_path(const std::string& text, int* drive, std::string* path, int16_t* code) {
    if (text.size() < 2 || text[1] != ':') {
        *code = NFS_CLIENT_BAD_CALL;
        return false;
    }
    // Clearing bit 0x20 turns lower case into upper case: 'n' (0x6E) becomes 'N' (0x4E). The range
    // test below rejects whatever was not a letter.
    char letter = char(text[0] & ~0x20);
    if (letter < 'A' || letter > 'Z' || !is_nfs_drive(letter - 'A')) {
        *code = NFS_CLIENT_NOT_NFS;
        return false;
    }
    *drive = letter - 'A';
    std::string rest = text.substr(2);
    std::vector<std::string> stack;
    // A bare "N:" means the current directory itself. With "\SUB" current, "N:..\DIR" stacks SUB,
    // pops it and gives "/DIR", while "N:\DIR" starts from an empty stack.
    if (rest.empty() || !is_separator(rest[0])) {
        push_components(machine().drives[*drive].current_dir, &stack);
    }
    push_components(rest, &stack);
    *path = join_drive_path(stack);
    return true;
}

bool is_dot(const std::string& name) {
    return name.size() == 1 && name[0] == '.';
}

bool is_dot_dot(const std::string& name) {
    return name.size() == 2 && name[0] == '.' && name[1] == '.';
}

// dir is "/" or "/SUB/DIR".
std::string child_path(const std::string& dir, const std::string& name) {
    if (is_dot(name)) {
        return dir;
    }
    if (is_dot_dot(name)) {
        // Cuts the last component: "/SUB/DIR" gives "/SUB", while "/SUB" and "/" both give "/", so
        // the parent of the root is the root.
        size_t slash = dir.rfind('/');
        return slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
    }
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path = dir;
    // The root is the one directory of length 1 and already ends in "/"; a second one would give
    // "//name".
    if (dir.size() != 1) {
        path += '/';
    }
    path += name;
    return path;
}

// --- attributes -----------------------------------------------------------------------------

uint16_t nfs_type_of(uint32_t mode) {
    // The octal mask keeps the file type bits and drops the permissions. Types without a value in
    // the enum above, such as pipes and sockets, come out as NFNON.
    switch (mode & 0170000u) {
        case 0100000u:
            return NFREG;
        case 0040000u:
            return NFDIR;
        case 0060000u:
            return NFBLK;
        case 0020000u:
            return NFCHR;
        case 0120000u:
            return NFLNK;
        default:
            return NFNON;
    }
}

nfs_time nfs_time_of(int64_t seconds, uint32_t useconds) {
    nfs_time t;
    // Keeps the low 32 bits, so a time before 1970 wraps: -1 becomes 0xFFFFFFFF.
    t.seconds = uint32_t(seconds);
    t.useconds = useconds;
    return t;
}

void fill_nfs_attr(const nfs_entry_attr& a, nfs_attr* out) {
    nfs_attr r;
    r.type = nfs_type_of(a.mode);
    r.mode = a.mode;
    r.nlink = a.nlink;
    r.uid = a.uid;
    r.gid = a.gid;
    // Version 2 sizes are 32 bits: a larger file shows the largest size it can carry.
    r.size = a.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(a.size);
    r.blocksize = a.blocksize;
    // Unlike the size, these fields are cut to their low 32 bits, not capped: a fileid of
    // 0x100000005 shows as 5.
    r.rdev = uint32_t(a.rdev);
    r.blocks = uint32_t(a.blocks);
    r.fsid = uint32_t(a.fsid);
    r.fileid = uint32_t(a.fileid);
    r.atime = nfs_time_of(a.atime, a.atime_usec);
    r.mtime = nfs_time_of(a.mtime, a.mtime_usec);
    r.ctime = nfs_time_of(a.ctime, a.ctime_usec);
    // The result is put together in a local record and copied whole, so out is written in one step
    // at the end.
    memcpy(out, &r, sizeof r);
}

std::string upper_ascii(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes outside a to z stay as they are, whatever the locale.
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

// The drive path with every component that names no entry replaced by the long name of the
// entry whose munged name it is, as DOS programs address entries by their 8.3 names. False
// when a component names nothing, or when nothing had to be replaced.
bool long_name_path(nfs_backend* backend, const std::string& path, std::string* long_path) {
    // Walks down from the root and lists each parent directory in turn, so the cost grows with the
    // depth of the path. The last component is looked up in its parent and need not be a directory
    // itself.
    std::vector<std::string> parts;
    push_components(path, &parts);
    std::string current = "/";
    bool replaced = false;
    for (const std::string& part : parts) {
        std::vector<nfs_backend_entry> listed;
        std::string error;
        if (!backend->list_directory(current, &listed, &error)) {
            return false;
        }
        std::vector<std::string> names;
        bool exact = false;
        for (const nfs_backend_entry& e : listed) {
            // An exact long name wins over a munged one, so the munged names are worked out just
            // for components that match nothing as written.
            exact = exact || e.name == part;
            names.push_back(e.name);
        }
        std::string name = part;
        if (!exact) {
            std::vector<std::string> dos_names;
            assign_dos_names(names, &dos_names);
            auto found = std::find(dos_names.begin(), dos_names.end(), upper_ascii(part));
            if (found == dos_names.end()) {
                return false;
            }
            // dos_names runs parallel to names, so the place of the match gives the long name.
            name = names[size_t(found - dos_names.begin())];
            replaced = true;
        }
        current = child_path(current, name);
    }
    *long_path = current;
    // With nothing replaced the path equals the one the callers have already tried, and false
    // spares them a second attempt.
    return replaced;
}

// Status of a path inside the drive. A path from the program's own text may name entries by
// their munged names; a path from the table names them by their long names only.
bool stat_drive_path(int drive, const std::string& path, bool program_text, nfs_attr* out,
                     int16_t* code) {
    std::string error, long_path;
    nfs_backend* backend = backend_of(drive, &error);
    nfs_entry_attr attr;
    // The path is tried as written first; the walk through the directories comes after that fails,
    // and just for a program's own text.
    bool found =
        backend != nullptr && (backend->entry_attributes(path, &attr, &error) ||
                               (program_text && long_name_path(backend, path, &long_path) &&
                                backend->entry_attributes(long_path, &attr, &error)));
    if (!found) {
        *code = NFS_CLIENT_NO_ENTRY;
        return false;
    }
    fill_nfs_attr(attr, out);
    return true;
}

// --- the directory table --------------------------------------------------------------------

bool is_dot_entry(const std::string& name) {
    return is_dot(name) || is_dot_dot(name);
}

// names[first, last) in byte order.
void sort_by_bytes(std::vector<std::string>* names, size_t first, size_t last) {
    std::vector<std::string>& all = *names;
    // The places returned count from 0 within the range, hence the added first here and in the
    // loop below.
    std::vector<size_t> order = byte_order(
        last - first, [&all, first](size_t i) -> const std::string& { return all[first + i]; });
    // Goes through a second list because moving in place would overwrite names still to be read.
    // For "b", "c", "a" the order is 2, 0, 1, which collects "a", "b", "c" and then puts them back
    // from first on.
    std::vector<std::string> sorted;
    sorted.reserve(last - first);
    for (size_t place : order) {
        sorted.push_back(std::move(all[first + place]));
    }
    std::move(sorted.begin(), sorted.end(), all.begin() + long(first));
}

// The client's order: "." and ".." first, then byte order.
void sort_entries(std::vector<std::string>* names) {
    auto others = std::stable_partition(names->begin(), names->end(), is_dot_entry);
    // At the front a plain sort is enough: "." is a prefix of ".." and so comes before it.
    std::sort(names->begin(), others);
    sort_by_bytes(names, size_t(others - names->begin()), names->size());
}

// Returns the index of a cleared slot marked as in use: the first free one, or else the one opened
// longest ago, whose references then go stale.
size_t take_slot() {
    client_state& c = client();
    size_t chosen = 0;
    for (size_t i = 0; i < NFS_CLIENT_SLOTS; ++i) {
        if (!c.slots[i].in_use) {
            chosen = i;
            break;
        }
        // Reached just for slots in use, since the loop stops at the first free one; chosen is
        // therefore the oldest seen so far.
        if (c.slots[i].opened_at < c.slots[chosen].opened_at) {
            chosen = i;
        }
    }
    open_directory& slot = c.slots[chosen];
    // Read before the slot is cleared, because the new serial must differ from the old one for old
    // references to be refused.
    uint16_t serial = uint16_t(slot.serial + 1);
    slot = open_directory();
    // After 65535 the count wraps to 0, which is skipped, so a slot in use never has serial 0.
    slot.serial = serial == 0 ? 1 : serial;
    slot.in_use = true;
    slot.opened_at = ++c.opens;
    return chosen;
}

open_directory* find_slot(uint16_t ref1, uint16_t ref2) {
    // References count from 1, so 0 names no slot; the upper bound is NFS_CLIENT_SLOTS itself, not
    // one less.
    if (ref1 == 0 || ref1 > NFS_CLIENT_SLOTS) {
        return nullptr;
    }
    open_directory& slot = client().slots[ref1 - 1];
    // A slot taken again has another serial, so a program still holding the former reference gets
    // null and not someone else's directory.
    return slot.in_use && slot.serial == ref2 ? &slot : nullptr;
}

// The value comes from program memory and can be anything, so read_dir checks it against the list
// before using it.
uint32_t block_cursor(const nfs_dir_block& block) {
    uint32_t cursor;
    memcpy(&cursor, block.client_bytes1 + BLOCK_CURSOR_OFFSET, sizeof cursor);
    return cursor;
}

void set_block_cursor(nfs_dir_block* block, uint32_t cursor) {
    memcpy(block->client_bytes1 + BLOCK_CURSOR_OFFSET, &cursor, sizeof cursor);
}

void make_handle(uint16_t ref1, uint16_t ref2, uint32_t index, nfs_fhandle* out) {
    handle_layout h;
    // Clears the unused tail as well, so equal references give handles equal in every byte.
    memset(&h, 0, sizeof h);
    memcpy(h.magic, HANDLE_MAGIC, sizeof h.magic);
    h.slot = ref1;
    h.serial = ref2;
    h.index = index;
    memcpy(out, &h, sizeof h);
}

// The directory and entry that a status request names, or null when they are gone.
const open_directory* entry_of_request(const stat_request& request, uint32_t* index) {
    handle_layout h;
    memcpy(&h, &request.fhandle, sizeof h);
    // The handle must carry the mark and name the same slot and serial as the request's own
    // fields; a handle paired with references from another opening is refused.
    if (memcmp(h.magic, HANDLE_MAGIC, sizeof h.magic) != 0 || h.slot != request.client_ref1 ||
        h.serial != request.client_ref2) {
        return nullptr;
    }
    const open_directory* dir = find_slot(request.client_ref1, request.client_ref2);
    // The index was in program memory too, so it is checked against the list before a caller uses
    // it.
    if (dir == nullptr || h.index >= dir->long_names.size()) {
        return nullptr;
    }
    *index = h.index;
    return dir;
}

void copy_truncated(char* dest, size_t size, const std::string& text) {
    // size must be at least 1, as size - 1 would wrap at 0. With a field of 16, a name of 20
    // characters keeps its first 15.
    size_t n = std::min(text.size(), size - 1);
    memcpy(dest, text.data(), n);
    // Supplies the NUL and clears the rest, so nothing of a longer earlier name remains.
    memset(dest + n, 0, size - n);
}

// --- the calls ------------------------------------------------------------------------------

void install_check(multiplex_regs* regs) {
    // AX carries the installed mark here, so succeed, which sets AX to 0, cannot be used.
    regs->ax = NFS_INSTALLED;
    regs->cx = 1;
    regs->di = uint16_t(machine().client_api);
    regs->bx = 0;
    regs->dx = 0;
    regs->carry = 0;
}

void open_dir(multiplex_regs* regs) {
    nfs_dir_block* block = program_record<nfs_dir_block>(regs->es, regs->di);
    std::string text, path, error;
    // Stands for a null block; the two steps after it set their own code when they fail.
    int16_t code = NFS_CLIENT_BAD_CALL;
    int drive = 0;
    if (block == nullptr || !read_program_text(far_make(regs->ds, regs->si), &text, &code) ||
        !parse_client_path(text, &drive, &path, &code)) {
        fail(regs, code);
        return;
    }
    nfs_backend* backend = backend_of(drive, &error);
    std::vector<std::string> names;
    std::string long_path;
    if (backend == nullptr) {
        fail(regs, NFS_CLIENT_NO_ENTRY);
        return;
    }
    // A path written with munged names fails at first and is then tried again with its long names.
    if (!backend->list_names(path, &names, &error)) {
        if (!long_name_path(backend, path, &long_path) ||
            !backend->list_names(long_path, &names, &error)) {
            fail(regs, NFS_CLIENT_NO_ENTRY);
            return;
        }
        // The slot has to keep the long names, because stat_handle looks up its paths without
        // trying munged ones.
        path = long_path;
    }
    // Sorted before the DOS names are assigned, so that both lists share one order.
    sort_entries(&names);
    std::vector<std::string> dos_names;
    assign_dos_names(names, &dos_names);

    // Taken after the listing has succeeded, so a failed open pushes no other directory out of the
    // table.
    size_t index = take_slot();
    open_directory& slot = client().slots[index];
    slot.drive = drive;
    slot.path = path;
    slot.long_names.swap(names);
    slot.dos_names.swap(dos_names);

    block->client_ref1 = uint16_t(index + 1);
    block->client_ref2 = slot.serial;
    memset(block->client_bytes1, 0, sizeof block->client_bytes1);
    memset(block->client_bytes2, 0, sizeof block->client_bytes2);
    memset(&block->fhandle, 0, sizeof block->fhandle);
    block->entry_value = 0;
    memset(block->short_name, 0, sizeof block->short_name);
    set_block_cursor(block, 0);
    succeed(regs);
}

void read_dir(multiplex_regs* regs) {
    nfs_dir_block* block = program_record<nfs_dir_block>(regs->es, regs->di);
    if (block == nullptr) {
        fail(regs, NFS_CLIENT_BAD_CALL);
        return;
    }
    const open_directory* dir = find_slot(block->client_ref1, block->client_ref2);
    if (dir == nullptr) {
        fail(regs, NFS_CLIENT_STALE);
        return;
    }
    uint32_t cursor = block_cursor(*block);
    // The cursor does not move here, so further reads of the same block keep answering that the
    // end is reached.
    if (cursor >= dir->long_names.size()) {
        fail(regs, NFS_CLIENT_END);
        return;
    }
    // The whole buffer is checked before anything is written, so a bad pointer leaves block and
    // cursor as they were.
    char* long_name =
        static_cast<char*>(host_far_to_near(block->long_name_ptr, LONG_NAME_BUFFER_SIZE));
    if (long_name == nullptr) {
        fail(regs, NFS_CLIENT_BAD_CALL);
        return;
    }
    copy_truncated(long_name, LONG_NAME_BUFFER_SIZE, dir->long_names[cursor]);
    copy_truncated(block->short_name, SHORT_NAME_FIELD, dir->dos_names[cursor]);
    make_handle(block->client_ref1, block->client_ref2, cursor, &block->fhandle);
    block->entry_value = cursor + 1;
    // The position lives in the program's block and not in the slot, so reading leaves the stored
    // directory unchanged.
    set_block_cursor(block, cursor + 1);
    succeed(regs);
}

void stat_handle(multiplex_regs* regs) {
    stat_block* request = program_record<stat_block>(regs->es, regs->di);
    if (request == nullptr) {
        fail(regs, NFS_CLIENT_BAD_CALL);
        return;
    }
    uint32_t index = 0;
    // Null covers a malformed handle as well as a directory whose slot was taken again; both are
    // reported as stale.
    const open_directory* dir = entry_of_request(request->request, &index);
    if (dir == nullptr) {
        fail(regs, NFS_CLIENT_STALE);
        return;
    }
    // A fresh lstat: an entry removed since the directory was read has no status. "." and
    // ".." stand for directories, so a link by which one of them was reached is followed.
    const std::string& name = dir->long_names[index];
    std::string path = child_path(dir->path, name);
    if (is_dot(name) || is_dot_dot(name)) {
        std::string error;
        nfs_backend* backend = backend_of(dir->drive, &error);
        nfs_entry_attr attr;
        if (backend == nullptr || !backend->target_attributes(path, &attr, &error)) {
            fail(regs, NFS_CLIENT_NO_ENTRY);
            return;
        }
        fill_nfs_attr(attr, &request->attr);
        succeed(regs);
        return;
    }
    // The path is made of stored long names, hence false for program_text.
    int16_t code = 0;
    if (!stat_drive_path(dir->drive, path, false, &request->attr, &code)) {
        fail(regs, code);
        return;
    }
    succeed(regs);
}

void stat_path(multiplex_regs* regs) {
    stat_block* request = program_record<stat_block>(regs->es, regs->di);
    std::string text, path;
    int16_t code = NFS_CLIENT_BAD_CALL;
    int drive = 0;
    // The steps run left to right and stop at the first failure, whose code is the one reported.
    // The attributes are written in the last step, after the name pointer has been used.
    if (request == nullptr || !read_program_text(request->request.name_ptr, &text, &code) ||
        !parse_client_path(text, &drive, &path, &code) ||
        !stat_drive_path(drive, path, true, &request->attr, &code)) {
        fail(regs, code);
        return;
    }
    succeed(regs);
}

} // namespace

void nfs_client_multiplex(multiplex_regs* regs) {
    // With no client installed the registers stay untouched, not even marked as failed.
    if (machine().client_api == -1) {
        return;
    }
    switch (regs->ax & 0xFF) {
        case CALL_INSTALL_CHECK:
            install_check(regs);
            break;
        case CALL_OPEN_DIR:
            open_dir(regs);
            break;
        case CALL_READ_DIR:
            read_dir(regs);
            break;
        case CALL_STAT_HANDLE:
            stat_handle(regs);
            break;
        case CALL_STAT_PATH:
            stat_path(regs);
            break;
        default:
            fail(regs, NFS_CLIENT_BAD_CALL);
            break;
    }
}

void nfs_client_reset(void) {
    client_state& c = client();
    // Serials go on counting, so a reference from before the reset stays stale.
    for (open_directory& slot : c.slots) {
        uint16_t serial = slot.serial;
        slot = open_directory();
        slot.serial = serial;
    }
    // Starting again from 0 does no harm, since opening orders are compared among slots in use and
    // none is left.
    c.opens = 0;
    for (drive_backend& b : c.backends) {
        // Also drops backends set through nfs_client_use_backend; the next call makes one from the
        // machine's drive.
        b = drive_backend();
    }
}

// Takes ownership of the backend; for a drive out of range it is destroyed on return. Directories
// already open keep their stored names, but later status calls on them go to the new backend.
void nfs_client_use_backend(int drive, std::unique_ptr<nfs_backend> backend) {
    if (drive < 0 || drive >= DRIVES) {
        return;
    }
    drive_backend& b = client().backends[drive];
    b = drive_backend();
    // Passing null ends the forcing and leaves the place empty, so backend_of makes a backend from
    // the machine's drive again.
    b.forced = backend != nullptr;
    b.backend = std::move(backend);
}
