// File status: a Unix-like record, filled from NFS attributes or from DOS directory data.
#ifndef GALDO_STATUS_STATUS_H
#define GALDO_STATUS_STATUS_H

#include <stdint.h>

#include "nfs/nfs.h"

enum {
    MODE_TYPE_MASK = 0xF000,
    MODE_DIRECTORY = 0x4000,
    MODE_REGULAR = 0x8000,
    MODE_CHAR_DEVICE = 0x2000,
    MODE_OWNER_READ = 0x0100,
    MODE_OWNER_WRITE = 0x0080,
    MODE_OWNER_EXEC = 0x0040
};

struct ext_stat {
    int16_t dev;    // drive from 0 (DOS), -1 for a DOS device; NFS: fsid, low 16 bits
    uint32_t ino;   // NFS file id; 0 for DOS
    uint16_t mode;  // Unix type and permission bits
    uint16_t nlink; // links; 1 for DOS
    int16_t uid;    // owner; 0 for DOS
    int16_t gid;    // group; 0 for DOS
    int16_t rdev;   // device number; DOS: as dev
    uint32_t size;  // bytes
    uint32_t atime; // seconds since 1970-01-01 UTC
    uint32_t mtime;
    uint32_t ctime;
    uint32_t blksize; // 512 for DOS
    uint32_t blocks;  // DOS: size / 512 rounded up
};

// --- status record and NFS attributes -------------------------------------------------------

int16_t entry_stat(dir_handle* handle, ext_stat* record);
int16_t entry_stat0(dir_handle* handle, ext_stat* record);
int16_t nfs_entry_stat(nfs_dir_block* block, ext_stat* record, uint16_t client_flag);
void stat_from_nfs_attr(ext_stat* record, const nfs_attr* attr);
int16_t path_stat_flag(const char* path, ext_stat* record, uint16_t client_flag);
int16_t path_stat(const char* path, ext_stat* record);
int16_t path_stat0(const char* path, ext_stat* record);
const char* owner_name(int16_t owner);
const char* group_name(int16_t group);

// --- status from DOS directory data ---------------------------------------------------------

int is_executable_name(const char* name);
int stat_from_find_data(find_data find, ext_stat* record);
int dos_entry_stat(const find_data* find, ext_stat* record);
int dos_path_stat(const char* path, ext_stat* record);
void dos_stat_finish(ext_stat* record, const char* name);

#endif
