// The emulated DOS's INT 21h functions and the multiplex interrupt, over the machine's drives.
#include "platform/dos_calls.h"

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/dos_drive.h"
#include "platform/host/host_memory.h"
#include "platform/host/machine.h"
#include "platform/host/nfs_client_emul.h"
#include "platform/multiplex.h"

namespace {

// find_data as this DOS lays it out; the first 21 bytes are its search state.
struct __attribute__((packed)) dta_record {
    uint8_t drive;          // 00 drive counted from 1, as DOS keeps it
    char fcb_pattern[11];   // 01 the search's wildcard in FCB form
    uint8_t attribute_mask; // 0C low byte of CX
    uint32_t next_index;    // 0D the entry find next looks at first (a folder may hold more
                            //    than 65535 entries)
    uint8_t search_slot;    // 11 the search's directory listing
    uint16_t search_serial; // 12 tells a live search from a stale one in the same slot
    uint8_t unused;         // 14
    uint8_t attribute;      // 15
    uint16_t time;          // 16
    uint16_t date;          // 18
    uint32_t size;          // 1A
    char name[13];          // 1E
};
static_assert(sizeof(dta_record) == 43, "the DTA's find record is 43 bytes");
static_assert(offsetof(dta_record, attribute) == 0x15, "the search state is 21 bytes");

enum : uint8_t {
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10
};

// The listings of recent searches. DOS keeps its search state in the DTA alone; the emulation
// keeps the directory's entries here so that find next need not read the directory again.
constexpr size_t SEARCH_SLOTS = 64; // fits the one byte of the record that names it

struct search_slot {
    uint16_t serial = 0;
    std::vector<dos_dir_entry> entries;
};

struct search_table {
    search_slot slots[SEARCH_SLOTS];
    size_t next = 0;
    uint16_t serial = 0;
};

search_table& searches() {
    static search_table table;
    return table;
}

uint8_t default_dta[128]; // PSP:80h, where DOS points the DTA at start-up

far_ptr& current_dta() {
    static far_ptr dta = far_from_near(default_dta);
    return dta;
}

bool passes_mask(uint8_t attribute, uint8_t mask) {
    if (mask == ATTR_VOLUME) {
        return (attribute & ATTR_VOLUME) != 0;
    }
    if ((attribute & ATTR_VOLUME) != 0) {
        return (mask & ATTR_VOLUME) != 0;
    }
    uint8_t special = attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
    return (special & ~mask) == 0;
}

// Finds the first entry at or after record->next_index that the search takes, and writes it.
uint16_t continue_search(dta_record* record, const search_slot& slot) {
    std::string pattern(record->fcb_pattern, sizeof record->fcb_pattern);
    // "*.*" matches every name (each has its 11-character FCB form): no form is needed.
    bool matches_every_name = pattern == std::string(sizeof record->fcb_pattern, '?');
    for (size_t i = record->next_index; i < slot.entries.size(); ++i) {
        const dos_dir_entry& e = slot.entries[i];
        if (!passes_mask(e.attribute, record->attribute_mask) ||
            (!matches_every_name && !dos_fcb_matches(pattern, dos_fcb_form(e.name)))) {
            continue;
        }
        record->next_index = uint32_t(i + 1);
        record->attribute = e.attribute;
        record->time = e.time;
        record->date = e.date;
        record->size = e.size;
        memset(record->name, 0, sizeof record->name);
        memcpy(record->name, e.name.c_str(), e.name.size() < 12 ? e.name.size() : 12);
        return DOS_OK;
    }
    record->next_index = uint32_t(slot.entries.size());
    return DOS_NO_MORE_FILES;
}

dta_record* dta_record_at(far_ptr dta) {
    return static_cast<dta_record*>(host_far_to_near(dta, sizeof(dta_record)));
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

uint8_t dos_major_version(void) {
    return machine().dos_major;
}

uint8_t dos_minor_version(void) {
    return machine().dos_minor;
}

uint16_t dos_current_drive(void) {
    return machine().current_drive;
}

far_ptr dos_get_dta(void) {
    return current_dta();
}

void dos_set_dta(far_ptr dta) {
    current_dta() = dta;
}

uint16_t dos_find_first(const char* pattern, uint16_t attributes) {
    dta_record* record = dta_record_at(current_dta());
    if (record == nullptr) {
        return DOS_PATH_NOT_FOUND;
    }
    std::string text = pattern;
    size_t start = text.size() >= 2 && text[1] == ':' ? 2 : 0;
    size_t cut = start;
    for (size_t i = start; i < text.size(); ++i) {
        if (is_separator(text[i])) {
            cut = i + 1;
        }
    }
    // The directory keeps its separator only when it is the root ("\", "C:\").
    std::string directory = text.substr(0, cut == start + 1 ? cut : (cut > start ? cut - 1 : cut));
    std::string wildcard = text.substr(cut);

    const host_machine& m = machine();
    dos_location location;
    if (!dos_absolute_path(m, directory, dotdot_at_root::stays, &location)) {
        return DOS_PATH_NOT_FOUND;
    }
    search_table& table = searches();
    size_t slot_index = table.next;
    search_slot& slot = table.slots[slot_index];
    uint16_t listed = dos_list_directory(m, location, &slot.entries);
    if (listed != DOS_OK) {
        slot = search_slot();
        return listed;
    }
    table.next = (table.next + 1) % SEARCH_SLOTS;
    table.serial = uint16_t(table.serial + 1 == 0 ? 1 : table.serial + 1); // 0: no search
    slot.serial = table.serial;

    record->drive = uint8_t(location.drive + 1);
    std::string fcb = wildcard.empty() ? std::string(11, '\0') : dos_fcb_form(wildcard);
    memcpy(record->fcb_pattern, fcb.data(), sizeof record->fcb_pattern);
    record->attribute_mask = uint8_t(attributes & 0xFF);
    record->next_index = 0;
    record->search_slot = uint8_t(slot_index);
    record->search_serial = slot.serial;
    return continue_search(record, slot);
}

uint16_t dos_find_next(void) {
    dta_record* record = dta_record_at(current_dta());
    if (record == nullptr) {
        return DOS_NO_MORE_FILES;
    }
    search_table& table = searches();
    if (record->search_slot >= SEARCH_SLOTS) {
        return DOS_NO_MORE_FILES;
    }
    const search_slot& slot = table.slots[record->search_slot];
    if (slot.serial == 0 || slot.serial != record->search_serial) {
        return DOS_NO_MORE_FILES;
    }
    return continue_search(record, slot);
}

far_ptr dos_list_of_lists(void) {
    return far_make(LIST_OF_LISTS_SEGMENT, LIST_OF_LISTS_OFFSET);
}

void dos_multiplex(multiplex_regs* regs) {
    if ((regs->ax >> 8) == 0xCC) {
        nfs_client_multiplex(regs);
    }
}
