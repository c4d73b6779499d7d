// NFS drive access: the calls into the resident NFS client, drive classification through
// DOS's current directory structure, and the directory stream over NFS or DOS.
#ifndef GALDO_NFS_NFS_H
#define GALDO_NFS_NFS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/far.h"

// --- records exchanged with the client (little-endian, packed) --------------------------------

struct nfs_fhandle {
    uint8_t data[32];
};
static_assert(sizeof(nfs_fhandle) == 32, "nfs_fhandle is 32 bytes");

struct __attribute__((packed)) nfs_dir_block {
    uint16_t client_ref1;     // 00
    uint16_t client_ref2;     // 02
    uint8_t client_bytes1[6]; // 04 the client's own
    nfs_fhandle fhandle;      // 0A
    uint8_t client_bytes2[4]; // 2A the client's own
    far_ptr long_name_ptr;    // 2E set by the program to long_name_buffer
    uint32_t entry_value;     // 32
    char short_name[16];      // 36 the munged 8.3 name, NUL-terminated
};
static_assert(sizeof(nfs_dir_block) == 70, "nfs_dir_block is 70 bytes");
static_assert(offsetof(nfs_dir_block, fhandle) == 0x0A, "fhandle at 0Ah");
static_assert(offsetof(nfs_dir_block, long_name_ptr) == 0x2E, "long_name_ptr at 2Eh");
static_assert(offsetof(nfs_dir_block, entry_value) == 0x32, "entry_value at 32h");
static_assert(offsetof(nfs_dir_block, short_name) == 0x36, "short_name at 36h");

struct __attribute__((packed)) stat_request {
    uint16_t client_ref1; // 00
    uint16_t client_ref2; // 02
    nfs_fhandle fhandle;  // 04
    far_ptr name_ptr;     // 24
};
static_assert(sizeof(stat_request) == 40, "stat_request is 40 bytes");
static_assert(offsetof(stat_request, name_ptr) == 0x24, "name_ptr at 24h");

struct __attribute__((packed)) nfs_time {
    uint32_t seconds;
    uint32_t useconds;
};

// NFS version 2 fattr order (RFC 1094).
struct __attribute__((packed)) nfs_attr {
    uint16_t type;      // 00
    uint32_t mode;      // 02 type and permission bits
    uint32_t nlink;     // 06
    uint32_t uid;       // 0A
    uint32_t gid;       // 0E
    uint32_t size;      // 12
    uint32_t blocksize; // 16
    uint32_t rdev;      // 1A
    uint32_t blocks;    // 1E
    uint32_t fsid;      // 22
    uint32_t fileid;    // 26
    nfs_time atime;     // 2A
    nfs_time mtime;     // 32
    nfs_time ctime;     // 3A
};
static_assert(sizeof(nfs_attr) == 66, "nfs_attr is 66 bytes");
static_assert(offsetof(nfs_attr, fsid) == 0x22, "fsid at 22h");
static_assert(offsetof(nfs_attr, mtime) == 0x32, "mtime at 32h");

// The status request with the client's attribute reply right behind it (ES:DI+28h).
struct __attribute__((packed)) stat_block {
    stat_request request;
    nfs_attr attr;
};
static_assert(offsetof(stat_block, attr) == 0x28, "the reply follows the request");

// --- the client calls (INT 2Fh, AH = CCh) -------------------------------------------------------

enum { NFS_MULTIPLEX_ID = 0xCC, NFS_INSTALLED = 0x7777, NFS_API_VERSION = 1 };
enum { LONG_NAME_BUFFER_SIZE = 256 };

extern char long_name_buffer[LONG_NAME_BUFFER_SIZE];
extern stat_block nfs_stat_block;
extern uint16_t nfs_api_done;
extern uint16_t nfs_api_ok;

// 00h: nonzero when the client is present; *api_version gets DI.
uint16_t nfs_install_check(uint16_t* api_version);
// 05h to 08h: 0, or the client's nonzero error code (AX with carry set).
uint16_t nfs_open_dir(const char* path, nfs_dir_block* block);
uint16_t nfs_read_dir(nfs_dir_block* block);
uint16_t nfs_stat_handle(stat_block* block, uint16_t client_flag);
uint16_t nfs_stat_path(stat_block* block, uint16_t client_flag);
// Once per run: 1 when the client is present and speaks API version 1.
uint16_t nfs_api_check(void);

// --- drive classification ----------------------------------------------------------------------

enum { NFS_PATH_SIZE = 1024 };

extern int16_t cds_state;       // -1 not looked up yet, 0 unusable, 1 usable
extern far_ptr cds_table;       // the first CDS entry
extern uint16_t cds_entry_size; // 81 below DOS 4, else 88
extern uint8_t last_drive;      // number of CDS entries
extern char nfs_path[NFS_PATH_SIZE];

// The CDS entry of drive (0 = A), or a null far pointer.
far_ptr cds_entry(uint16_t drive);
// How a path is to be read: through DOS, through the client (nfs_path then holds it in the
// client's form), or not at all (on a usable NFS drive, but too long for nfs_path).
enum path_kind { PATH_DOS = 0, PATH_NFS = 1, PATH_UNUSABLE = 2 };
uint16_t classify_path(const char* path);
// 1 when path lies on a usable NFS drive (nfs_path then holds it in the client's form).
uint16_t is_nfs_path(const char* path);

// --- directory stream ------------------------------------------------------------------------

enum {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
    DOS_ATTR_DEVICE = 0x40
};

// What DOS find first and find next write into the disk transfer area.
struct __attribute__((packed)) find_data {
    uint8_t reserved[21]; // 00 DOS's search state; byte 0 is the drive counted from 1
    uint8_t attribute;    // 15
    uint16_t time;        // 16 DOS packed: hours 15-11, minutes 10-5, seconds/2 4-0
    uint16_t date;        // 18 DOS packed: years since 1980 15-9, month 8-5, day 4-0
    uint32_t size;        // 1A
    char name[13];        // 1E the 8.3 name with its dot, NUL-terminated
};
static_assert(sizeof(find_data) == 43, "find_data is 43 bytes");
static_assert(offsetof(find_data, attribute) == 0x15, "attribute at 15h");
static_assert(offsetof(find_data, name) == 0x1E, "name at 1Eh");

struct dir_handle {
    uint16_t is_nfs;      // 1 NFS stream, 0 DOS stream
    char* name;           // the current entry's long name; null before the first read
    uint16_t name_length; // strlen(name)
    uint32_t entry_value; // NFS: the block's entry_value; DOS: 0
    union {
        nfs_dir_block nfs_block;
        find_data find;
    };
};

enum { SEARCH_PATTERN_SIZE = 256 };

dir_handle* dir_open(const char* path, dir_handle* handle);
dir_handle* dir_read(dir_handle* handle);

#endif
