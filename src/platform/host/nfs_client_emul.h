// The emulated resident NFS client: answers INT 2Fh with AH = CCh for the machine's NFS drives
// (install check, open and read directory, status by handle and by path).
// Draft of the seam between the host platform's parts; its owner may extend it.
#ifndef GALDO_HOST_NFS_CLIENT_EMUL_H
#define GALDO_HOST_NFS_CLIENT_EMUL_H

#include "platform/multiplex.h"

// Called by the host's dos_multiplex for AH = CCh; fills the registers as the client answers.
void nfs_client_multiplex(multiplex_regs* regs);

#endif
