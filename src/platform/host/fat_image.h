// FAT12/16/32 disk images read straight from the file, read-only, never trusted: a bare volume
// (floppy or superfloppy) or the first FAT partition of an MBR-partitioned disk.
#ifndef GALDO_HOST_FAT_IMAGE_H
#define GALDO_HOST_FAT_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct fat_dir_entry {
    char name[13];          // the 8.3 name with its dot, as DOS find data carries it
    uint8_t attribute;      // the real attribute byte
    uint16_t time;          // DOS packed: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
    uint16_t date;          // DOS packed: bits 15-9 years since 1980, 8-5 month, 4-0 day
    uint32_t size;          // as the slot says; a file's never more than the data area
    uint32_t first_cluster; // 0 for an empty file (and for ".." of a directory in the root)
};

enum class fat_type { fat12, fat16, fat32 };

// An open volume. Its fields are filled by fat_open after every check has passed; treat them as
// read-only. Where the bytes come from: a file read with pread, or a caller's memory block.
struct fat_volume {
    int fd = -1;                     // the image file, or -1
    const uint8_t* memory = nullptr; // the image in memory, or null
    uint64_t image_size = 0;         // bytes in the file or memory block
    uint64_t volume_offset = 0;      // where the volume starts in the image
    fat_type type = fat_type::fat12; // by cluster count
    uint32_t bytes_per_sector = 0;   // 512, 1024, 2048 or 4096
    uint32_t cluster_bytes = 0;      // bytes per sector times sectors per cluster
    uint64_t fat_offset = 0;         // the FAT in use, counted from the start of the image
    uint64_t fat_bytes = 0;          // size of one FAT
    uint64_t root_offset = 0;        // FAT12/16: the fixed root directory region
    uint32_t root_slots = 0;         // FAT12/16: its number of 32-byte slots
    uint32_t root_cluster = 0;       // FAT32: first cluster of the root directory
    uint64_t data_offset = 0;        // cluster 2, counted from the start of the image
    uint32_t cluster_count = 0;      // data clusters: valid numbers are 2 .. cluster_count + 1

    // One window of the FAT, read on demand: a listing touches only the FAT sectors its
    // directory's chain runs through.
    mutable std::vector<uint8_t> fat_window;
    mutable uint64_t fat_window_start = UINT64_MAX;
    mutable uint64_t bytes_read = 0; // everything read from the image so far

    fat_volume() = default;
    fat_volume(const fat_volume&) = delete;
    fat_volume& operator=(const fat_volume&) = delete;
    ~fat_volume();
};

// Opens a bare FAT volume or the first FAT partition (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh) of an
// MBR disk image. Null with the reason in *error when the image cannot be read, holds no FAT
// volume, or its boot sector describes a volume that is malformed or larger than the image.
std::unique_ptr<fat_volume> fat_open(const std::string& image_path, std::string* error);

// The same over an image in memory; the bytes must outlive the volume.
std::unique_ptr<fat_volume> fat_open_memory(const void* bytes, size_t size, std::string* error);

// The directory's slots in on-disk order, deleted and long-name slots skipped; "." and ".."
// as they stand on disk; volume labels included (the caller applies the attribute mask).
// dos_dir is absolute on the volume: "\" or "\SUB\DIR", either separator, any letter case,
// "." and ".." taken by name (".." at the root stays at the root).
// False with the reason in *error when the path names no directory or the directory is
// damaged (a cluster chain that is broken or has no end, a file larger than the volume);
// *entries then holds the slots read before the damage.
bool fat_list_directory(const fat_volume& volume, const std::string& dos_dir,
                        std::vector<fat_dir_entry>* entries, std::string* error);

#endif
