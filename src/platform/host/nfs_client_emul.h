// The emulated resident NFS client: answers INT 2Fh with AH = CCh for the machine's NFS drives
// (install check, open and read directory, status by handle and by path).
#ifndef GALDO_HOST_NFS_CLIENT_EMUL_H
#define GALDO_HOST_NFS_CLIENT_EMUL_H

#include <stdint.h>

#include <memory>

#include "platform/host/nfs_backend.h"
#include "platform/multiplex.h"

// What the client fails with from AL = 05h on: carry set, AX = the code as a 16-bit word.
enum nfs_client_error : int16_t {
    NFS_CLIENT_END = -1,       // read directory: no entry left
    NFS_CLIENT_NO_ENTRY = -2,  // no such directory, file or entry, or it cannot be read
    NFS_CLIENT_STALE = -9,     // the table reference or file handle names no open directory
    NFS_CLIENT_NOT_NFS = -19,  // the drive is no NFS drive of this machine
    NFS_CLIENT_BAD_CALL = -22, // unknown function, unreadable record or path text
    NFS_CLIENT_TOO_LONG = -36  // the path text has no terminator within the client's limit
};

// The directory table: open directories the client keeps (the program never closes one, so
// the oldest slot is taken again once all are used).
enum { NFS_CLIENT_SLOTS = 16, NFS_CLIENT_PATH_MAX = 1024 };

// Called by the host's dos_multiplex for AH = CCh; fills the registers as the client answers.
// With machine().client_api == -1 no client is installed and regs come back unchanged.
void nfs_client_multiplex(multiplex_regs* regs);

// Forgets the directory table and every drive's backend.
void nfs_client_reset(void);

// Serves drive (0 = A) through backend instead of the one its kind names (for tests); a null
// backend goes back to the drive's own.
void nfs_client_use_backend(int drive, std::unique_ptr<nfs_backend> backend);

#endif
