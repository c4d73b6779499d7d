// The calls into the resident NFS client: INT 2Fh with AH = CCh and the function in AL.
#include <stdio.h>
#include <string.h>

#include "nfs/nfs.h"
#include "platform/far.h"
#include "platform/multiplex.h"

// Carries requests to the resident client through one register block: clear it, set the function
// and the buffer addresses, raise the interrupt, then turn the carry flag and AX into 0 or an
// error code. The install check reads the registers itself, since its answer lies in CX and DI.
// nfs_api_check keeps its verdict in two globals, so later calls skip the interrupt.
char long_name_buffer[LONG_NAME_BUFFER_SIZE];
stat_block nfs_stat_block;
// While this is 0, nfs_api_ok holds no verdict yet.
uint16_t nfs_api_done;
uint16_t nfs_api_ok;

enum {
    NFS_FN_INSTALL_CHECK = 0x00,
    NFS_FN_OPEN_DIR = 0x05,
    NFS_FN_READ_DIR = 0x06,
    NFS_FN_STAT_HANDLE = 0x07,
    NFS_FN_STAT_PATH = 0x08
};

// A failure whose AX came back 0 must still read as a failure.
enum { NFS_ERROR_UNSPECIFIED = 0xFFFF };

static void clear_regs(multiplex_regs* regs, uint16_t function) {
    // Must run before the other registers are set, as it wipes them all; those left unset go in as
    // 0.
    memset(regs, 0, sizeof *regs);
    regs->ax = static_cast<uint16_t>((NFS_MULTIPLEX_ID << 8) | function);
}

static void point_es_di(multiplex_regs* regs, const void* buffer) {
    far_ptr p = far_from_near(buffer);
    regs->es = p.segment;
    regs->di = p.offset;
}

static void point_ds_si(multiplex_regs* regs, const void* buffer) {
    far_ptr p = far_from_near(buffer);
    regs->ds = p.segment;
    regs->si = p.offset;
}

// Carry alone decides; AX counts only when it is set.
static uint16_t call_result(multiplex_regs* regs) {
    dos_multiplex(regs);
    if (!regs->carry) {
        return 0;
    }
    return regs->ax != 0 ? regs->ax : static_cast<uint16_t>(NFS_ERROR_UNSPECIFIED);
}

// Returns the client's CX, or 0 when it is not installed; api_version is then left unwritten, so
// the caller should give it a value first.
uint16_t nfs_install_check(uint16_t* api_version) {
    multiplex_regs regs;
    clear_regs(&regs, NFS_FN_INSTALL_CHECK);
    dos_multiplex(&regs);
    if (regs.carry || regs.ax != NFS_INSTALLED) {
        return 0;
    }
    *api_version = regs.di;
    return regs.cx;
}

// The block's long_name_ptr must be set before this call, as open_nfs_dir does.
uint16_t nfs_open_dir(const char* path, nfs_dir_block* block) {
    multiplex_regs regs;
    clear_regs(&regs, NFS_FN_OPEN_DIR);
    point_ds_si(&regs, path);
    point_es_di(&regs, block);
    return call_result(&regs);
}

// Takes no path: the block filled by nfs_open_dir is all that identifies the directory.
uint16_t nfs_read_dir(nfs_dir_block* block) {
    multiplex_regs regs;
    clear_regs(&regs, NFS_FN_READ_DIR);
    point_es_di(&regs, block);
    return call_result(&regs);
}

// Both status calls: ES:DI the request with room for the reply, DX the caller's flag word.
static uint16_t stat_call(uint16_t function, stat_block* block, uint16_t client_flag) {
    multiplex_regs regs;
    clear_regs(&regs, function);
    regs.dx = client_flag;
    point_es_di(&regs, block);
    return call_result(&regs);
}

uint16_t nfs_stat_handle(stat_block* block, uint16_t client_flag) {
    return stat_call(NFS_FN_STAT_HANDLE, block, client_flag);
}

uint16_t nfs_stat_path(stat_block* block, uint16_t client_flag) {
    return stat_call(NFS_FN_STAT_PATH, block, client_flag);
}

uint16_t nfs_api_check(void) {
    if (nfs_api_done) {
        return nfs_api_ok;
    }
    uint16_t api_version = 0;
    if (nfs_install_check(&api_version) != 0) {
        if (api_version == NFS_API_VERSION) {
            nfs_api_ok = 1;
        } else {
            fprintf(stderr, "upozorneni: neodpovida verze NFS API; disk povazuji za DOSovsky\n");
        }
    }
    // Set after a failed check as well, so the version warning is not repeated.
    nfs_api_done = 1;
    return nfs_api_ok;
}
