// Stands in for the emulated client (nfs_client_emul.cpp) in these tests while that part is
// not in the tree: it marks the registers so a test sees that AH = CCh reached it.
#include "platform/host/nfs_client_emul.h"

void nfs_client_multiplex(multiplex_regs* regs) {
    regs->bx = 0xC11E;
}
