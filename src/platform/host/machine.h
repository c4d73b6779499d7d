// The emulated DOS PC of the host build: its drives, DOS version, resident client and the
// memory image holding DOS's list of lists and current directory structure.
// Draft of the seam between the host platform's parts; its owner may extend it.
#ifndef GALDO_HOST_MACHINE_H
#define GALDO_HOST_MACHINE_H

#include <stdint.h>

#include <string>

enum class drive_kind {
    none,
    dos_folder, // mount X FOLDER: a host folder seen as DOS sees it
    dos_image,  // imgmount X IMAGE: a FAT12/16/32 image, read-only
    nfs_folder, // nfsmount X FOLDER: a host folder served by the emulated client
    nfs_url     // nfsmount X nfs://...: an export of a real NFS server
};

struct host_drive {
    drive_kind kind = drive_kind::none;
    std::string source;      // absolute host folder or image path, or the nfs:// URL
    std::string current_dir; // the drive's current directory, DOS form: "\" or "\SUB\DIR"
};

struct host_machine {
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    uint8_t last_drive = 26;   // number of CDS entries
    int client_api = 1;        // API version the client reports; -1: no client installed
    uint8_t current_drive = 0; // 0 = A
    host_drive drives[26];
};

// Where the emulated DOS keeps its tables in the memory image.
enum : uint16_t {
    LIST_OF_LISTS_SEGMENT = 0x0080,
    LIST_OF_LISTS_OFFSET = 0x0026,
    CDS_SEGMENT = 0x0100, // the CDS table starts at offset 0
    CDS_PATH_SIZE = 67    // the current path field of a CDS entry, NUL included
};

// Longest line a machine file may hold (without its newline).
enum : unsigned { MACHINE_LINE_MAX = 1024 };

// The machine the program runs on; set up once by the host start-up.
host_machine& machine();

// Reads a machine file into m. On a fault returns false with "FILE:LINE: reason" in *error.
bool load_machine_file(const char* path, host_machine* m, std::string* error);

// The default machine: C: the host root as a DOS drive, N: as an NFS drive, both with the
// process's current folder as current directory, N: current.
void default_machine(host_machine* m);

// Lays out the list of lists and the CDS in the memory image for m's DOS version.
void build_memory_image(const host_machine& m);

#endif
