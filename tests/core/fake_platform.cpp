/*
 * Answers the core's platform calls from the Platform that current points to, and records there
 * what was asked. far_from_near gives a program buffer a made-up segment, and resolve leads from
 * such a segment, or from an image address, back to host memory; the DOS searches and client calls
 * read and write the core's buffers that way. Find first leaves its position in the DTA for find
 * next, and a client open hands out a slot number that later reads and status calls bring back.
 * current must be set before any of these services runs.
 */
#include "fake_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "front/front.h"
#include "platform/console.h"
#include "platform/dos_calls.h"
#include "platform/runtime.h"

namespace fake {

Platform* current = nullptr;

// Segments from here up stand for program buffers and not for image addresses, which leaves room
// for 0x2000 buffers. Test data in the image has to use lower segments.
enum : uint16_t { BUFFER_SEGMENT_BASE = 0xE000 };

uint8_t* resolve(far_ptr p) {
    if (p.segment >= BUFFER_SEGMENT_BASE) {
        size_t index = p.segment - BUFFER_SEGMENT_BASE;
        if (index >= current->buffers.size()) {
            std::abort();
        }
        // The const is cast away because the services also write into buffers that were registered
        // through a const pointer. The offset is not checked against the buffer's size.
        return static_cast<uint8_t*>(const_cast<void*>(current->buffers[index])) + p.offset;
    }
    // Real-mode addressing: 0200:0010 is 0x2000 + 0x10 = 0x2010. at() throws for an address past
    // the end of the image.
    uint32_t linear = static_cast<uint32_t>(p.segment) * 16 + p.offset;
    return &current->memory.at(linear);
}

// Stores the low byte first, the order in which far_read_word puts a word together again.
static void write_word(far_ptr p, uint16_t value) {
    uint8_t* at = resolve(p);
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void layout_cds(uint8_t major, uint8_t minor, far_ptr table, uint8_t lastdrive,
                const std::vector<std::string>& paths) {
    current->major = major;
    current->minor = minor;
    bool dos30 = major == 3 && minor == 0;
    far_ptr lol = current->list_of_lists;
    // DOS 3.0 keeps the table pointer one byte further on than the other versions do, and
    // LASTDRIVE at 0x1B instead of 0x21.
    far_ptr pointer = far_advance(lol, dos30 ? 0x17 : 0x16);
    write_word(pointer, table.offset);
    write_word(far_advance(pointer, 2), table.segment);
    *resolve(far_advance(lol, dos30 ? 0x1B : 0x21)) = lastdrive;
    // An entry grew from 81 to 88 bytes with DOS 4. For version 5 and a table at 0200:0010, the
    // third entry starts at offset 0x10 + 2 * 88 = 0xC0.
    uint16_t size = major < 4 ? 81 : 88;
    for (size_t i = 0; i < paths.size(); ++i) {
        char* entry =
            reinterpret_cast<char*>(resolve(far_advance(table, static_cast<uint16_t>(i * size))));
        std::memset(entry, 0, size);
        std::memcpy(entry, paths[i].c_str(), paths[i].size() + 1);
    }
}

std::string nfs_cds_path(char letter) {
    return std::string("\\\\NFS.") + letter + ":\\";
}

static std::string read_all(int fd) {
    std::string text;
    // Writing has left the file position at the end, so it must go back to the start before
    // reading.
    lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

static int temp_fd() {
    FILE* file = std::tmpfile();
    if (!file) {
        std::abort();
    }
    return dup(fileno(file));
}

Capture::Capture() {
    // Text still buffered from before the capture must reach the real streams, or it would turn up
    // in the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    file_out_ = temp_fd();
    file_err_ = temp_fd();
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(file_out_, 1);
    dup2(file_err_, 2);
}

// Works once; later calls, including the destructor's, return at once and leave out and err as
// they are.
void Capture::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // The flush has to come before descriptors 1 and 2 are restored, otherwise buffered text would
    // miss the temporary files.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    out = read_all(file_out_);
    err = read_all(file_err_);
    close(file_out_);
    close(file_err_);
}

Capture::~Capture() {
    stop();
}

// A global added to the core needs a line here, or its value carries over from one test to the
// next. cds_state is the one that does not start at zero.
void reset_core_globals() {
    paging_enabled = 0;
    page_line_count = 0;
    page_length = 0;
    nfs_api_done = 0;
    nfs_api_ok = 0;
    cds_state = -1;
    cds_table = far_make(0, 0);
    cds_entry_size = 0;
    last_drive = 0;
    std::memset(nfs_path, 0, sizeof nfs_path);
    std::memset(long_name_buffer, 0, sizeof long_name_buffer);
    std::memset(&nfs_stat_block, 0, sizeof nfs_stat_block);
}

// --- the resident client --------------------------------------------------------------------

static std::string text_at(far_ptr p) {
    return reinterpret_cast<const char*>(resolve(p));
}

// The core sees a failure by the carry flag; code may be 0, which client_stat_path uses for a
// failure without a code.
static void fail(multiplex_regs* regs, uint16_t code) {
    regs->carry = 1;
    regs->ax = code;
}

static void client_open(multiplex_regs* regs, NfsCall* call) {
    call->path = text_at(far_make(regs->ds, regs->si));
    auto* block = reinterpret_cast<nfs_dir_block*>(resolve(far_make(regs->es, regs->di)));
    auto found = current->nfs_dirs.find(call->path);
    if (found == current->nfs_dirs.end()) {
        fail(regs, 2);
        return;
    }
    // The slot number is the index the new entry is about to get, so the first open gives 0.
    // open_dirs and cursors must grow together, since one slot indexes both.
    block->client_ref1 = static_cast<uint16_t>(current->open_dirs.size());
    // The pointer stays good while other directories are scripted, because a std::map does not
    // move its elements.
    current->open_dirs.push_back(&found->second);
    current->cursors.push_back(0);
}

static void client_read(multiplex_regs* regs) {
    auto* block = reinterpret_cast<nfs_dir_block*>(resolve(far_make(regs->es, regs->di)));
    size_t slot = block->client_ref1;
    if (slot >= current->open_dirs.size() ||
        current->cursors[slot] >= current->open_dirs[slot]->size()) {
        // An unknown slot and the end of the directory give the same code, 0x12.
        fail(regs, 0x12);
        return;
    }
    size_t index = current->cursors[slot]++;
    const NfsEntry& entry = (*current->open_dirs[slot])[index];
    // Writes to wherever the caller's block points, so long_name_ptr must be set before the read
    // and its buffer must hold the whole scripted name.
    std::strcpy(reinterpret_cast<char*>(resolve(block->long_name_ptr)), entry.long_name.c_str());
    std::memset(block->short_name, 0, sizeof block->short_name);
    std::memcpy(block->short_name, entry.short_name.c_str(),
                std::min(entry.short_name.size(), sizeof block->short_name - 1));
    block->client_ref2 = static_cast<uint16_t>(index);
    // Fills every byte of the handle with index + 1, so the first entry has a handle of 0x01 bytes
    // and neighbouring entries differ. client_stat_handle builds the same pattern to compare.
    std::memset(&block->fhandle, static_cast<int>(index + 1), sizeof block->fhandle);
    block->entry_value = 0x10000u + static_cast<uint32_t>(index);
}

static void client_stat_handle(multiplex_regs* regs, NfsCall* call) {
    auto* block = reinterpret_cast<stat_block*>(resolve(far_make(regs->es, regs->di)));
    call->path = text_at(block->request.name_ptr);
    size_t slot = block->request.client_ref1;
    size_t index = block->request.client_ref2;
    // 0x55 means that the references name no entry that was read; 0x56 below means that the entry
    // exists but the handle or the name does not belong to it. A test can thus tell which part the
    // core failed to carry over.
    if (slot >= current->open_dirs.size() || index >= current->open_dirs[slot]->size()) {
        fail(regs, 0x55);
        return;
    }
    nfs_fhandle expected;
    std::memset(&expected, static_cast<int>(index + 1), sizeof expected);
    const NfsEntry& entry = (*current->open_dirs[slot])[index];
    if (std::memcmp(&expected, &block->request.fhandle, sizeof expected) != 0 ||
        call->path != entry.long_name) {
        fail(regs, 0x56);
        return;
    }
    if (entry.stat_error != 0) {
        fail(regs, entry.stat_error);
        return;
    }
    block->attr = entry.attr;
}

static void client_stat_path(multiplex_regs* regs, NfsCall* call) {
    auto* block = reinterpret_cast<stat_block*>(resolve(far_make(regs->es, regs->di)));
    call->path = text_at(block->request.name_ptr);
    auto found = current->nfs_paths.find(call->path);
    if (found == current->nfs_paths.end()) {
        fail(regs, 2);
        return;
    }
    // carry_without_code with a stat_error of 0 returns the carry set and AX = 0.
    if (found->second.stat_error != 0 || found->second.carry_without_code) {
        fail(regs, found->second.stat_error);
        return;
    }
    block->attr = found->second.attr;
}

} // namespace fake

using fake::current;

// --- far memory -------------------------------------------------------------------------------

far_ptr far_from_near(const void* buffer) {
    auto& buffers = current->buffers;
    for (size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i] == buffer) {
            return far_make(static_cast<uint16_t>(fake::BUFFER_SEGMENT_BASE + i), 0);
        }
    }
    buffers.push_back(buffer);
    return far_make(static_cast<uint16_t>(fake::BUFFER_SEGMENT_BASE + buffers.size() - 1), 0);
}

uint8_t far_read_byte(far_ptr p) {
    return *fake::resolve(p);
}

uint16_t far_read_word(far_ptr p) {
    return static_cast<uint16_t>(far_read_byte(p) | (far_read_byte(far_advance(p, 1)) << 8));
}

void far_read(void* dest, far_ptr src, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        static_cast<uint8_t*>(dest)[i] = far_read_byte(far_advance(src, i));
    }
}

// --- DOS ----------------------------------------------------------------------------------------

uint8_t dos_major_version(void) {
    return current->major;
}

uint8_t dos_minor_version(void) {
    return current->minor;
}

uint16_t dos_current_drive(void) {
    return current->current_drive;
}

far_ptr dos_get_dta(void) {
    return current->dta;
}

void dos_set_dta(far_ptr dta) {
    current->dta = dta;
}

far_ptr dos_list_of_lists(void) {
    ++current->list_of_lists_calls;
    return current->list_of_lists;
}

// The fake keeps its search state where DOS does: in the DTA's reserved bytes, after the
// drive byte (search number at 1, next index at 3).
// A search number that names no search (a DTA the core did not keep intact) ends the search,
// as DOS does, instead of reading beyond the table.
static uint16_t deliver(find_data* dta, uint16_t search, uint32_t index) {
    if (search >= current->dos_searches.size()) {
        return 0x12;
    }
    // The search number is the pattern's position in the sorted map, so adding or erasing patterns
    // while a search is open can make it name another one.
    const auto& entries = std::next(current->dos_searches.begin(), search)->second;
    // The fault index is tested for find first as well, so a value of 0 makes the first entry
    // fail.
    if (index >= entries.size() || index == current->find_next_fault_at) {
        return 0x12;
    }
    const fake::DosEntry& entry = entries[index];
    // Clearing the record also ends the name with a zero after the bounded copy below. The old
    // search state goes too, but it has already been passed in by value.
    std::memset(dta, 0, sizeof *dta);
    dta->reserved[0] = entry.drive_byte;
    std::memcpy(&dta->reserved[1], &search, 2);
    uint32_t next = index + 1;
    std::memcpy(&dta->reserved[3], &next, 4);
    dta->attribute = entry.attribute;
    dta->date = entry.date;
    dta->time = entry.time;
    dta->size = entry.size;
    std::strncpy(dta->name, entry.name.c_str(), sizeof dta->name - 1);
    return 0;
}

uint16_t dos_find_first(const char* pattern, uint16_t attributes) {
    // Logged before the lookup, so failed searches are recorded too. The attribute mask is only
    // recorded and does not filter the entries.
    current->find_patterns.push_back(pattern);
    current->find_masks.push_back(attributes);
    current->dta_at_find.push_back(current->dta);
    auto found = current->dos_searches.find(pattern);
    if (found == current->dos_searches.end()) {
        // A pattern without a script fails with find_error, while a scripted but empty one gives
        // 0x12, so tests can tell a bad path from an empty directory.
        return current->find_error;
    }
    auto search = static_cast<uint16_t>(std::distance(current->dos_searches.begin(), found));
    if (found->second.empty()) {
        return 0x12;
    }
    return deliver(reinterpret_cast<find_data*>(fake::resolve(current->dta)), search, 0);
}

// The position comes from the DTA set at this moment, so the search only goes on if the core has
// put its own DTA back unchanged.
uint16_t dos_find_next(void) {
    current->dta_at_find.push_back(current->dta);
    auto* dta = reinterpret_cast<find_data*>(fake::resolve(current->dta));
    uint16_t search;
    uint32_t index;
    std::memcpy(&search, &dta->reserved[1], 2);
    std::memcpy(&index, &dta->reserved[3], 4);
    return deliver(dta, search, index);
}

// --- multiplex --------------------------------------------------------------------------------

void dos_multiplex(multiplex_regs* regs) {
    regs->carry = 0;
    // Calls for other multiplex numbers return with the carry clear and the other registers as
    // they came, and are not logged.
    if ((regs->ax >> 8) != 0xCC) {
        return;
    }
    // AX and DX are copied before a handler can overwrite AX with an error code.
    fake::NfsCall call{regs->ax, regs->dx, ""};
    switch (regs->ax & 0xFF) {
        case 0x00:
            ++current->install_checks;
            // With no client present the registers stay as the caller set them, apart from the
            // cleared carry.
            if (current->client_present) {
                regs->ax = current->install_ax;
                regs->cx = current->install_cx;
                regs->di = current->client_api;
                regs->bx = 0x1234;
                regs->dx = 0x5678;
                regs->carry = current->install_carry ? 1 : 0;
            }
            break;
        case 0x05:
            fake::client_open(regs, &call);
            break;
        case 0x06:
            fake::client_read(regs);
            break;
        case 0x07:
            fake::client_stat_handle(regs, &call);
            break;
        case 0x08:
            fake::client_stat_path(regs, &call);
            break;
        default:
            fake::fail(regs, 1);
            break;
    }
    // Logged after the handler, which fills in the path; failed calls, reads and installation
    // checks are logged as well.
    current->nfs_calls.push_back(call);
}

// --- console --------------------------------------------------------------------------------

int console_is_terminal(void) {
    return current->terminal ? 1 : 0;
}

uint8_t console_rows(void) {
    return current->rows;
}

// Returns at once, so a paged listing runs through without waiting and keys_read gives the number
// of pauses.
int console_read_key(void) {
    std::fflush(stdout);
    ++current->keys_read;
    return 'x';
}

// --- runtime ----------------------------------------------------------------------------------

// The fake's local time is UTC, so expected texts do not depend on the machine's zone.
uint32_t dos_time_to_seconds(uint16_t date_word, uint16_t time_word) {
    struct tm parts {};
    parts.tm_year = 80 + (date_word >> 9);
    parts.tm_mon = ((date_word >> 5) & 0x0F) - 1;
    parts.tm_mday = date_word & 0x1F;
    parts.tm_hour = time_word >> 11;
    parts.tm_min = (time_word >> 5) & 0x3F;
    parts.tm_sec = (time_word & 0x1F) * 2;
    return static_cast<uint32_t>(timegm(&parts));
}

struct tm* runtime_localtime(uint32_t seconds, struct tm* out) {
    time_t value = static_cast<time_t>(seconds);
    return gmtime_r(&value, out);
}

char* runtime_full_path(const char* path) {
    // Counted even when the result is null, a case in which there is nothing to free, so calls and
    // frees match only if every lookup succeeds.
    ++current->full_path_calls;
    auto found = current->full_paths.find(path);
    if (found == current->full_paths.end()) {
        return nullptr;
    }
    return strdup(found->second.c_str());
}

void runtime_free_full_path(char* full_path) {
    ++current->full_path_frees;
    std::free(full_path);
}

int runtime_map_dos_error(uint16_t dos_error) {
    // File not found, path not found and no more files all become ENOENT; every other code becomes
    // EIO.
    errno = (dos_error == 2 || dos_error == 3 || dos_error == 0x12) ? ENOENT : EIO;
    return -1;
}
