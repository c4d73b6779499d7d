// NFSTSR.COM: a resident stand-in for the NFS client, for tests of GALDO.COM under DOSBox.
// It hooks INT 2Fh AH = CCh and serves a fixed directory tree with long names as drive E:
// (install check, open and read directory, status by handle and by path), and installs a
// current directory structure of its own (A: to D: as DOS drives, E: as "\\NFS.E:\") into the
// list of lists, since DOSBox's own is one fixed entry. Usage: NFSTSR [api-version], default 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "front/front.h"
#include "nfs/nfs.h"
#include "platform/dos_calls.h"
#include "platform/far.h"

// What tsr_entry.S saves of the caller and gives back (offsets fixed there).
struct tsr_frame {
    // The size check below catches an added or removed field but not two that have changed places,
    // so the order must be kept in step with the assembly by hand.
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, fs;
    uint16_t carry;
    uint16_t ss, sp;
};
// Thirteen 16-bit words: ten registers, the carry, then ss and sp, so 13 * 2 = 26 bytes with no
// padding.
static_assert(sizeof(tsr_frame) == 26, "the frame of tsr_entry.S");

extern "C" {
// The variable hides the type of the same name, which is why the functions below have to write
// "struct tsr_frame" for their parameter.
tsr_frame tsr_frame;
// Filled by hook_multiplex with the vector that was in place before.
far_ptr tsr_previous_int2f;
// The handler's stack is static, so it lies below __bss_end and is part of the memory that
// stay_resident keeps.
uint8_t tsr_stack[2048] __attribute__((aligned(4)));
extern uint8_t tsr_stack_top[];
void tsr_int2f(void);
void tsr_handle(struct tsr_frame* frame);
extern char __bss_end[];
}
// The symbol is the address just past the array, because an x86 stack grows down from there: the
// first push lands in the last bytes of tsr_stack.
asm(".globl tsr_stack_top\n.set tsr_stack_top, tsr_stack + 2048");

namespace {

// These go back to the caller in AX with carry set. 2, 3 and 12h are the DOS codes for file not
// found, path not found and no more files.
enum { ERROR_NOT_FOUND = 2, ERROR_NOT_DIRECTORY = 3, ERROR_NO_MORE = 0x12, ERROR_BAD_CALL = 1 };
enum { NFS_TYPE_FILE = 1, NFS_TYPE_DIRECTORY = 2 };
// read_dir puts this in the first byte of a handle, and stat_handle refuses a handle that does not
// begin with it.
enum { FHANDLE_MAGIC = 0x5A };

// Both names are kept so that a lookup can go by either. The number in directory is an index into
// tree, and any value below zero means there is nothing to descend into.
struct tree_entry {
    const char* long_name;
    const char* short_name;
    int16_t directory; // the directory it names, -1 for a file
    uint32_t mode;     // permission bits; the type comes from `directory`
    uint32_t size;
    uint32_t mtime;
};

// One directory of the served tree. Its entry 0 has to be ".", because resolve starts from entry 0
// of directory 0 and takes that as the root itself.
struct tree_directory {
    const tree_entry* entries;
    uint16_t count;
    int16_t parent;
};

// Times are seconds since 1970 UTC.
const tree_entry root_entries[] = {
    {".", ".", 0, 0755, 1024, 794631600},
    {"..", "..", 0, 0755, 1024, 794631600},
    {"Makefile", "MAKEFILE", -1, 0644, 512, 794628300},
    {"Mixed Case Dir", "MIXEDC~1", 2, 0700, 1024, 946684740},
    {"README.md", "README.MD", -1, 0444, 1234, 1000000000},
    {"a_long_file_name.text", "A_LONG~1.TEX", -1, 0600, 70000, 962442300},
    {"src", "SRC", 1, 0755, 2048, 820454400},
    {"x.c", "X.C", -1, 0755, 1, 315550800},
};
// The ".." entry names directory 0, so a path climbs through the table like any other step and
// needs no special case in resolve.
const tree_entry src_entries[] = {
    {".", ".", 1, 0755, 2048, 820454400},
    {"..", "..", 0, 0755, 1024, 794631600},
    {"main.c", "MAIN.C", -1, 0644, 4321, 994249810},
    {"util.c", "UTIL.C", -1, 0644, 99, 994249811},
    {"util.h", "UTIL.H", -1, 0644, 12, 994249812},
    {"very_long_module_name.cpp", "VERY_L~1.CPP", -1, 0644, 100000, 2000000000},
};
const tree_entry mixed_entries[] = {
    {".", ".", 2, 0700, 1024, 946684740},
    {"..", "..", 0, 0755, 1024, 794631600},
};
// The order is fixed by the numbers in the entries: "src" says 1 and "Mixed Case Dir" says 2, so a
// new directory goes at the end or those numbers must change too.
const tree_directory tree[] = {
    {root_entries, sizeof root_entries / sizeof root_entries[0], 0},
    {src_entries, sizeof src_entries / sizeof src_entries[0], 0},
    {mixed_entries, sizeof mixed_entries / sizeof mixed_entries[0], 0},
};
// Limit for directory numbers that come back from the caller in a block or a handle.
const uint16_t directory_count = sizeof tree / sizeof tree[0];

// What the install check reports in DI. galdo_main sets it before the program goes resident.
uint16_t api_version = 1;

// FS is loaded with the target segment and stays changed afterwards. The offset is widened to 32
// bits because it is used as a 32-bit base register, whose upper half must be zero.
void far_write_byte(far_ptr p, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %1, %%fs:(%2)"
                 :
                 : "r"(p.segment), "q"(value), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
}

// Each byte gets a far address of its own, counted from dest. A count of 0 writes nothing.
void far_write(far_ptr dest, const void* src, uint16_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    for (uint16_t i = 0; i < count; i++) {
        far_write_byte(far_advance(dest, i), in[i]);
    }
}

// A NUL-terminated text from far memory, cut to fit.
void far_read_text(char* out, far_ptr src, uint16_t size) {
    uint16_t i = 0;
    // One byte is kept back for the NUL: with a size of 128 at most 127 characters are copied. The
    // size must be at least 1, since the NUL is written even when the loop does not run.
    for (; i + 1u < size; i++) {
        out[i] = static_cast<char>(far_read_byte(far_advance(src, i)));
        if (out[i] == '\0') {
            return;
        }
    }
    out[i] = '\0';
}

// The position of an entry rather than of a directory, so that files and directories can be named
// the same way. The directory an entry leads to is read from the entry itself.
struct located {
    int16_t directory; // where the entry stands
    int16_t entry;     // its index there
};

int is_separator(char c) {
    return c == '\\' || c == '/';
}

// Returns the index in the directory, or -1. The exact long name is tried over the whole directory
// before any short name, so a long name wins over another entry's 8.3 name. "src" is found in the
// first pass, "SRC" in the second.
int16_t find_entry(int16_t directory, const char* name, uint16_t length) {
    const tree_directory& d = tree[directory];
    for (uint16_t i = 0; i < d.count; i++) {
        const tree_entry& e = d.entries[i];
        if (strlen(e.long_name) == length && strncmp(e.long_name, name, length) == 0) {
            return static_cast<int16_t>(i);
        }
    }
    for (uint16_t i = 0; i < d.count; i++) { // DOS programs may name it by its 8.3 name
        const tree_entry& e = d.entries[i];
        char candidate[16];
        // The limit leaves room for the NUL in candidate. An 8.3 name has at most 12 characters,
        // so nothing that could match is lost.
        if (length < sizeof candidate && strlen(e.short_name) == length) {
            // The name is a piece of a longer path and has no NUL at its end, while stricmp needs
            // one.
            memcpy(candidate, name, length);
            candidate[length] = '\0';
            if (stricmp(candidate, e.short_name) == 0) {
                return static_cast<int16_t>(i);
            }
        }
    }
    return -1;
}

// "E:\src\main.c", "E:src", "E:" ...: the entry the path names (a directory by its "." entry).
int resolve(const char* path, located* out) {
    // The drive letter is skipped without being compared, so any letter leads to the same tree.
    // The first test keeps path[1] from being read past an empty string.
    if (path[0] != '\0' && path[1] == ':') {
        path += 2;
    }
    // Starts at the root's "." entry, also for "E:src", as no current directory is kept. For
    // "E:\src\main.c" the position goes from {0, 0} to {0, 6} for src, then, through its directory
    // number 1, to {1, 2} for main.c.
    located at = {0, 0};
    while (*path != '\0') {
        while (is_separator(*path)) {
            path++;
        }
        const char* start = path;
        while (*path != '\0' && !is_separator(*path)) {
            path++;
        }
        uint16_t length = static_cast<uint16_t>(path - start);
        // Happens when the path ends in separators, as in "E:\src\": the loop then finds the end
        // of the string and stops.
        if (length == 0) {
            continue;
        }
        // Another name follows, so the entry reached so far must be a directory. "E:\x.c\y" fails
        // here with 3, not with 2.
        if (tree[at.directory].entries[at.entry].directory < 0) {
            return ERROR_NOT_DIRECTORY;
        }
        int16_t directory = tree[at.directory].entries[at.entry].directory;
        int16_t entry = find_entry(directory, start, length);
        if (entry < 0) {
            return ERROR_NOT_FOUND;
        }
        at.directory = directory;
        at.entry = entry;
    }
    // The result is written on success alone; after an error the caller's variable is still unset.
    out->directory = at.directory;
    out->entry = at.entry;
    return 0;
}

// Builds the attributes from the table entry. The times are all the entry's mtime, and the owner,
// group and file system numbers are constants, so that a test can expect fixed values.
void fill_attr(nfs_attr* attr, const tree_entry& e, uint16_t directory, uint16_t index) {
    memset(attr, 0, sizeof *attr);
    int is_dir = e.directory >= 0;
    attr->type = is_dir ? NFS_TYPE_DIRECTORY : NFS_TYPE_FILE;
    // The octal constants are the Unix file type bits for a directory and a regular file, put in
    // front of the permission bits.
    attr->mode = (is_dir ? 0040000u : 0100000u) | e.mode;
    attr->nlink = is_dir ? 2 : 1;
    attr->uid = 1000;
    attr->gid = 100;
    attr->size = e.size;
    attr->blocksize = 4096;
    // Rounded up to 512-byte blocks: 1234 bytes give (1234 + 511) / 512 = 3.
    attr->blocks = (e.size + 511) / 512;
    attr->fsid = 7;
    // The same formula as entry_value in read_dir; the two must stay equal for one entry.
    // src\main.c gets 1000 + 100 + 2 = 1102. Numbers stay distinct while a directory has at most
    // 100 entries.
    attr->fileid = 1000u + directory * 100u + index;
    attr->atime.seconds = e.mtime;
    attr->mtime.seconds = e.mtime;
    attr->ctime.seconds = e.mtime;
}

// Only the frame is changed, so the handler that calls this must return by itself.
void fail(struct tsr_frame* frame, uint16_t code) {
    frame->ax = code;
    frame->carry = 1;
}

void install_check(struct tsr_frame* frame) {
    frame->ax = NFS_INSTALLED;
    frame->cx = 1;
    frame->di = api_version;
    frame->bx = 0;
    frame->dx = 0;
}

// Takes the path from DS:SI and the caller's block from ES:DI. On success the block's first two
// words hold the directory reference and the index of the next entry, which is all that read_dir
// needs to go on.
void open_dir(struct tsr_frame* frame) {
    char path[128];
    far_read_text(path, far_make(frame->ds, frame->si), sizeof path);
    located at;
    int error = resolve(path, &at);
    // resolve also succeeds for a file, which cannot be opened as a directory.
    if (error == 0 && tree[at.directory].entries[at.entry].directory < 0) {
        error = ERROR_NOT_DIRECTORY;
    }
    if (error != 0) {
        fail(frame, static_cast<uint16_t>(error));
        return;
    }
    far_ptr block = far_make(frame->es, frame->di);
    // The directory number is stored plus one: src, number 1, is written as 2 followed by index 0.
    // A zeroed block therefore does not refer to the root.
    uint16_t refs[2] = {static_cast<uint16_t>(tree[at.directory].entries[at.entry].directory + 1),
                        0};
    far_write(block, refs, sizeof refs);
}

// Delivers one entry for each call. The position lives in the caller's block and not in this
// program, so several directories can be read in turn.
void read_dir(struct tsr_frame* frame) {
    far_ptr block = far_make(frame->es, frame->di);
    // A reference of 0 wraps to 65535 here and is refused by the range check below.
    uint16_t directory = static_cast<uint16_t>(far_read_word(block) - 1);
    uint16_t next = far_read_word(far_advance(block, 2));
    if (directory >= directory_count) {
        fail(frame, ERROR_BAD_CALL);
        return;
    }
    if (next >= tree[directory].count) {
        fail(frame, ERROR_NO_MORE);
        return;
    }
    const tree_entry& e = tree[directory].entries[next];
    nfs_fhandle handle;
    memset(&handle, 0, sizeof handle);
    // Directory and index each take one byte of the handle, so neither may pass 255. stat_handle
    // reads them back from the same places.
    handle.data[0] = FHANDLE_MAGIC;
    handle.data[1] = static_cast<uint8_t>(directory);
    handle.data[2] = static_cast<uint8_t>(next);
    far_write(far_advance(block, offsetof(nfs_dir_block, fhandle)), &handle, sizeof handle);
    far_ptr long_name;
    // The block holds a pointer to the caller's buffer for the long name, which must be set before
    // the call. The length is not passed: the longest name here, very_long_module_name.cpp, needs
    // 26 bytes with its NUL.
    far_read(&long_name, far_advance(block, offsetof(nfs_dir_block, long_name_ptr)),
             sizeof long_name);
    far_write(long_name, e.long_name, static_cast<uint16_t>(strlen(e.long_name) + 1));
    far_write(far_advance(block, offsetof(nfs_dir_block, short_name)), e.short_name,
              static_cast<uint16_t>(strlen(e.short_name) + 1));
    uint32_t entry_value = 1000u + directory * 100u + next;
    far_write(far_advance(block, offsetof(nfs_dir_block, entry_value)), &entry_value,
              sizeof entry_value);
    // The index moves on only after the entry has been written, so the next call gets the
    // following one.
    uint16_t following = static_cast<uint16_t>(next + 1);
    far_write(far_advance(block, 2), &following, sizeof following);
}

// The attributes go directly behind the request in the caller's memory, so the caller must leave
// room for an nfs_attr there.
void reply_attr(struct tsr_frame* frame, uint16_t directory, uint16_t index) {
    nfs_attr attr;
    fill_attr(&attr, tree[directory].entries[index], directory, index);
    far_write(far_make(frame->es, static_cast<uint16_t>(frame->di + sizeof(stat_request))), &attr,
              sizeof attr);
}

void stat_handle(struct tsr_frame* frame) {
    nfs_fhandle handle;
    far_read(&handle, far_make(frame->es, static_cast<uint16_t>(frame->di + 4)), sizeof handle);
    uint16_t directory = handle.data[1], index = handle.data[2];
    // The order matters: the directory number must be in range before its count may be looked up.
    if (handle.data[0] != FHANDLE_MAGIC || directory >= directory_count ||
        index >= tree[directory].count) {
        fail(frame, ERROR_NOT_FOUND);
        return;
    }
    reply_attr(frame, directory, index);
}

// Unlike open_dir this accepts files too. The request holds a far pointer to the path at offset
// 24h, and the root "E:\" answers with its "." entry.
void stat_path(struct tsr_frame* frame) {
    far_ptr name;
    far_read(&name, far_make(frame->es, static_cast<uint16_t>(frame->di + 0x24)), sizeof name);
    char path[128];
    far_read_text(path, name, sizeof path);
    located at;
    int error = resolve(path, &at);
    if (error != 0) {
        fail(frame, static_cast<uint16_t>(error));
        return;
    }
    reply_attr(frame, static_cast<uint16_t>(at.directory), static_cast<uint16_t>(at.entry));
}

// --- installation ---------------------------------------------------------------------------

enum { CDS_ENTRIES = 5, CDS_MAX_ENTRY_SIZE = 88 };
// Sized for the larger entry, 5 * 88 = 440 bytes; with 81-byte entries the last 35 stay unused.
// DOS keeps a pointer to this table, so it must be in the memory that remains resident.
uint8_t cds_table[CDS_ENTRIES * CDS_MAX_ENTRY_SIZE];

void hook_multiplex(void) {
    uint16_t ax = 0x352F, bx, es;
    // INT 21h function 35h returns the old vector in ES:BX. ES is saved around the call because
    // the compiled code expects its own value there.
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %2\n\tpopw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es)
                 :
                 : "cc");
    // Stored before the new vector is set, so that the hook is at no moment active without it.
    tsr_previous_int2f = far_make(es, bx);
    // Function 25h takes the new address in DS:DX; DS is already the program's own segment, so
    // only the offset is passed.
    ax = 0x252F;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&tsr_int2f)))
                 : "cc", "memory");
}

void install_cds(void) {
    uint8_t major = dos_major_version();
    int dos30 = major == 3 && dos_minor_version() == 0;
    // A current directory structure takes 81 bytes in DOS 3 and 88 from DOS 4 on. With the wrong
    // size each drive after A: would be read from the wrong place.
    uint16_t entry_size = major < 4 ? 81 : 88;
    for (int drive = 0; drive < CDS_ENTRIES; drive++) {
        char* path = reinterpret_cast<char*>(cds_table + drive * entry_size);
        if (drive == CDS_ENTRIES - 1) {
            strcpy(path, "\\\\NFS.E:\\");
        } else {
            strcpy(path, "A:\\");
            path[0] = static_cast<char>('A' + drive);
        }
    }
    far_ptr lists = dos_list_of_lists();
    far_ptr table = far_from_near(cds_table);
    // DOS 3.0 has the table pointer and the drive count at other offsets than the later versions,
    // hence the two choices.
    far_write(far_advance(lists, dos30 ? 0x17 : 0x16), &table, sizeof table);
    far_write_byte(far_advance(lists, dos30 ? 0x1B : 0x21), CDS_ENTRIES);
}

__attribute__((noreturn)) void stay_resident(void) {
    // Rounded up to whole 16-byte paragraphs: an end at 2345h gives 235h. Offsets in a .COM
    // program count from its PSP, so the PSP is included. Memory past __bss_end is given up, so
    // the handler may use static data alone.
    uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) >> 4);
    uint16_t ax = 0x3100;
    asm volatile("int $0x21" : : "a"(ax), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

} // namespace

// Picks the function by AL. Carry is cleared first, so a handler reports success by simply
// returning and failure through fail.
void tsr_handle(struct tsr_frame* frame) {
    frame->carry = 0;
    switch (frame->ax & 0xFF) {
        case 0x00:
            install_check(frame);
            break;
        case 0x05:
            open_dir(frame);
            break;
        case 0x06:
            read_dir(frame);
            break;
        case 0x07:
            stat_handle(frame);
            break;
        case 0x08:
            stat_path(frame);
            break;
        default:
            fail(frame, ERROR_BAD_CALL);
            break;
    }
}

void galdo_main(int argc, char** argv) {
    if (argc > 1) {
        // atoi gives 0 for text that is not a number, and 0 is then reported as the version.
        api_version = static_cast<uint16_t>(atoi(argv[1]));
    }
    install_cds();
    hook_multiplex();
    printf("NFS stand-in resident: drive E:, API version %u\n", api_version);
    // The next call ends the program through INT 21h directly, without the C library's exit, so
    // text still in the buffer would be lost.
    fflush(stdout);
    stay_resident();
}
