// The status record from the NFS client's attributes, the status operations of the layer, and
// owner and group numbers as text.
#include <stdio.h>
#include <string.h>

#include "nfs/nfs.h"
#include "platform/runtime.h"
#include "status/status.h"

// A signed 16-bit number in decimal and its terminator.
static char name_buffer[7];

enum { CLIENT_FLAG_DEFAULT = 1, CLIENT_FLAG_ZERO = 0 };

// What DOS answers for a path it cannot follow; given for a path too long for nfs_path.
enum { DOS_PATH_NOT_FOUND = 3 };

// Identifiers and mode keep only their low 16 bits: an fsid of 0x00012345 becomes 0x2345, and a
// uid of 65534 reads as -2. Size, file id, block counts and times stay 32 bits wide, and of the
// times only the seconds are taken.
void stat_from_nfs_attr(ext_stat* record, const nfs_attr* attr) {
    record->dev = static_cast<int16_t>(attr->fsid & 0xFFFF);
    record->ino = attr->fileid;
    record->mode = static_cast<uint16_t>(attr->mode & 0xFFFF);
    record->nlink = static_cast<uint16_t>(attr->nlink & 0xFFFF);
    record->uid = static_cast<int16_t>(attr->uid & 0xFFFF);
    record->gid = static_cast<int16_t>(attr->gid & 0xFFFF);
    record->rdev = static_cast<int16_t>(attr->rdev & 0xFFFF);
    record->size = attr->size;
    record->atime = attr->atime.seconds;
    record->mtime = attr->mtime.seconds;
    record->ctime = attr->ctime.seconds;
    record->blksize = attr->blocksize;
    record->blocks = attr->blocks;
}

// Repeats to the client the references, handle and name pointer held in the directory block. The
// name itself is not copied, so the long name buffer must still hold this entry's name. On failure
// the client's code is returned and record is left untouched.
int16_t nfs_entry_stat(nfs_dir_block* block, ext_stat* record, uint16_t client_flag) {
    stat_request* request = &nfs_stat_block.request;
    request->client_ref1 = block->client_ref1;
    request->client_ref2 = block->client_ref2;
    request->fhandle = block->fhandle;
    request->name_ptr = block->long_name_ptr;
    uint16_t result = nfs_stat_handle(&nfs_stat_block, client_flag);
    if (result != 0) {
        return static_cast<int16_t>(result);
    }
    stat_from_nfs_attr(record, &nfs_stat_block.attr);
    return 0;
}

static int16_t any_entry_stat(dir_handle* handle, ext_stat* record, uint16_t client_flag) {
    if (handle->is_nfs) {
        // The flag matters to the client alone; the DOS branch takes its data from the find data
        // already held.
        return nfs_entry_stat(&handle->nfs_block, record, client_flag);
    }
    return static_cast<int16_t>(dos_entry_stat(&handle->find, record));
}

int16_t entry_stat(dir_handle* handle, ext_stat* record) {
    return any_entry_stat(handle, record, CLIENT_FLAG_DEFAULT);
}

int16_t entry_stat0(dir_handle* handle, ext_stat* record) {
    return any_entry_stat(handle, record, CLIENT_FLAG_ZERO);
}

// Failures come back in two forms: the client's own code for an NFS path, and -1 from the error
// mapping for a DOS path or an unusable one.
int16_t path_stat_flag(const char* path, ext_stat* record, uint16_t client_flag) {
    uint16_t kind = classify_path(path);
    if (kind == PATH_UNUSABLE) {
        return static_cast<int16_t>(runtime_map_dos_error(DOS_PATH_NOT_FOUND));
    }
    if (kind == PATH_NFS) {
        // The client is sent nfs_path, not the caller's path, so classify_path has to come before
        // this.
        nfs_stat_block.request.name_ptr = far_from_near(nfs_path);
        uint16_t result = nfs_stat_path(&nfs_stat_block, client_flag);
        if (result != 0) {
            return static_cast<int16_t>(result);
        }
        stat_from_nfs_attr(record, &nfs_stat_block.attr);
        return 0;
    }
    if (dos_path_stat(path, record) != 0) {
        return -1;
    }
    // dos_path_stat leaves the block fields, the execute bit from the name and the group and other
    // permissions to this call.
    dos_stat_finish(record, path);
    return 0;
}

int16_t path_stat(const char* path, ext_stat* record) {
    return path_stat_flag(path, record, CLIENT_FLAG_DEFAULT);
}

int16_t path_stat0(const char* path, ext_stat* record) {
    return path_stat_flag(path, record, CLIENT_FLAG_ZERO);
}

// Owner and group numbers share one buffer, so the text of one must be used or copied before the
// other is asked for.
static const char* number_text(int16_t number) {
    snprintf(name_buffer, sizeof name_buffer, "%d", static_cast<int>(number));
    return name_buffer;
}

const char* owner_name(int16_t owner) {
    return owner == 0 ? "root" : number_text(owner);
}

const char* group_name(int16_t group) {
    return group == 0 ? "wheel" : number_text(group);
}
