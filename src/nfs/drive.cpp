// Drive classification: DOS's current directory structure (CDS) tells NFS drives apart by the
// client's prefix in their current path.
#include <stdio.h>
#include <string.h>

#include "nfs/nfs.h"
#include "platform/dos_calls.h"
#include "platform/far.h"

int16_t cds_state = -1;
far_ptr cds_table;
uint16_t cds_entry_size;
uint8_t last_drive;
char nfs_path[NFS_PATH_SIZE];

// Offsets into DOS's list of lists, and the CDS entry sizes, by DOS version.
enum {
    LOL_CDS_POINTER_DOS30 = 0x17,
    LOL_LAST_DRIVE_DOS30 = 0x1B,
    LOL_CDS_POINTER = 0x16,
    LOL_LAST_DRIVE = 0x21,
    CDS_ENTRY_SIZE_DOS3 = 81,
    CDS_ENTRY_SIZE_DOS4 = 88
};

// The client's prefix of an NFS drive's current path: "\\NFS." then any character and ':'.
static const char nfs_cds_prefix[] = "\\\\NFS.";
enum { NFS_CDS_PREFIX_LENGTH = 6, NFS_CDS_COLON_INDEX = 7 };

// Settles cds_state at 0 or 1, so cds_entry runs this lookup only on its first call.
static void locate_cds(void) {
    uint8_t major = dos_major_version();
    if (major < 3) {
        cds_state = 0;
        return;
    }
    cds_state = 1;
    // Only DOS 3.0 keeps the CDS pointer at 17h and the last-drive byte at 1Bh; 3.1 and later use
    // 16h and 21h.
    int dos30 = major == 3 && dos_minor_version() == 0;
    far_ptr lists = dos_list_of_lists();
    far_ptr pointer = far_advance(lists, dos30 ? LOL_CDS_POINTER_DOS30 : LOL_CDS_POINTER);
    last_drive = far_read_byte(far_advance(lists, dos30 ? LOL_LAST_DRIVE_DOS30 : LOL_LAST_DRIVE));
    cds_table.offset = far_read_word(pointer);
    cds_table.segment = far_read_word(far_advance(pointer, 2));
    // A pointer of FFFF:FFFF means there is no table; with the state back at 0, cds_entry answers
    // null for every drive.
    if (cds_table.offset == 0xFFFF && cds_table.segment == 0xFFFF) {
        cds_state = 0;
    }
    cds_entry_size = major < 4 ? CDS_ENTRY_SIZE_DOS3 : CDS_ENTRY_SIZE_DOS4;
}

far_ptr cds_entry(uint16_t drive) {
    if (cds_state == -1) {
        locate_cds();
    }
    if (cds_state == 0 || drive >= last_drive) {
        return far_make(0, 0);
    }
    // On DOS 5, drive 2 (C) lies 2 * 88 = 176 bytes into the table. As last_drive is a byte, the
    // product stays within 16 bits.
    return far_advance(cds_table, static_cast<uint16_t>(drive * cds_entry_size));
}

static char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Matches without regard to case, so "\\nfs.x:" passes too. Index 6 is skipped because it may hold
// any character, and head is compared by index since it has no terminating NUL.
static int is_nfs_current_path(far_ptr entry) {
    char head[NFS_CDS_COLON_INDEX + 1];
    far_read(head, entry, sizeof head);
    for (int i = 0; i < NFS_CDS_PREFIX_LENGTH; ++i) {
        if (ascii_upper(head[i]) != nfs_cds_prefix[i]) {
            return 0;
        }
    }
    return head[NFS_CDS_COLON_INDEX] == ':';
}

// Fills nfs_path with path in the client's form; 0 when it does not fit.
static int form_nfs_path(const char* path, int has_drive, uint16_t drive) {
    size_t length = strlen(path);
    if (has_drive) {
        if (length >= NFS_PATH_SIZE) {
            return 0;
        }
        memcpy(nfs_path, path, length + 1);
        return 1;
    }
    // Two bytes go to the "X:" put in front and one to the NUL, so 1021 characters still fit and
    // 1022 do not.
    if (length + 2 >= NFS_PATH_SIZE) {
        return 0;
    }
    snprintf(nfs_path, NFS_PATH_SIZE, "%c:%s", 'A' + drive, path);
    return 1;
}

uint16_t classify_path(const char* path) {
    if (path[0] == '\\' && path[1] == '\\') {
        return PATH_DOS;
    }
    int has_drive = path[0] != '\0' && path[1] == ':';
    uint16_t drive;
    if (has_drive) {
        char letter = ascii_upper(path[0]);
        if (letter < 'A' || letter > 'Z') {
            return PATH_DOS;
        }
        drive = static_cast<uint16_t>(letter - 'A');
    } else {
        drive = dos_current_drive();
    }
    far_ptr entry = cds_entry(drive);
    if (far_is_null(entry) || !is_nfs_current_path(entry)) {
        return PATH_DOS;
    }
    int fits = form_nfs_path(path, has_drive, drive);
    // form_nfs_path writes nothing when it fails, so without this nfs_path would still hold the
    // path of an earlier call.
    if (!fits) {
        nfs_path[0] = '\0';
    }
    // Checked before fits is looked at: without a usable client even an overlong path is left to
    // DOS. nfs_path may be filled by then, so it counts only when the result is PATH_NFS.
    if (!nfs_api_check()) {
        return PATH_DOS;
    }
    return fits ? PATH_NFS : PATH_UNUSABLE;
}

// A PATH_UNUSABLE path gives 0 as well; only classify_path tells it from a DOS path.
uint16_t is_nfs_path(const char* path) {
    return classify_path(path) == PATH_NFS ? 1 : 0;
}
