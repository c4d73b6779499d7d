// FAT12/16/32 disk images read straight from the file, read-only, never trusted.
// Draft of the seam between the host platform's parts; its owner may extend it.
#ifndef GALDO_HOST_FAT_IMAGE_H
#define GALDO_HOST_FAT_IMAGE_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct fat_dir_entry {
    char name[13];     // the 8.3 name with its dot, as DOS find data carries it
    uint8_t attribute; // the real attribute byte
    uint16_t time;     // DOS packed
    uint16_t date;     // DOS packed
    uint32_t size;
};

struct fat_volume; // opaque

// Opens a bare FAT volume or the first FAT partition of an MBR disk image.
std::unique_ptr<fat_volume> fat_open(const std::string& image_path, std::string* error);

// The directory's slots in on-disk order, deleted and long-name slots skipped; "." and ".."
// as they stand on disk; volume labels included (the caller applies the attribute mask).
// dos_dir is absolute on the volume: "\" or "\SUB\DIR", either separator, any letter case.
bool fat_list_directory(const fat_volume& volume, const std::string& dos_dir,
                        std::vector<fat_dir_entry>* entries, std::string* error);

#endif
