// A small sound FAT12 floppy (README.TXT, SUB\X.C) and the patches that damage it.
#ifndef GALDO_TESTS_FAT_TEST_FLOPPY_H
#define GALDO_TESTS_FAT_TEST_FLOPPY_H

#include <stdint.h>

#include <string>
#include <vector>

// Where the parts of the sound floppy lie before the patch, from its boot sector's fields.
struct floppy {
    std::string path;
    uint64_t fat = 0;           // the first FAT
    uint64_t root = 0;          // the root directory region
    uint64_t sub_directory = 0; // the one cluster of \SUB
    uint32_t sub_cluster = 0;
    uint64_t readme_slot = 0; // README.TXT's slot in the root
    uint64_t sub_slot = 0;    // SUB's slot in the root
    uint32_t cluster_bytes = 0;
};

floppy make_floppy(const std::string& dir);

// The regions of a FAT12 or FAT16 volume (not FAT32) at the start of bytes, worked out from
// the boot sector's fields here, not by the reader under test.
struct boot_layout {
    uint64_t fat = 0;  // the first FAT
    uint64_t root = 0; // the root directory region
    uint64_t data = 0; // cluster 2
    uint32_t cluster_bytes = 0;
};
boot_layout layout_of_volume(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> le16(uint32_t v);
std::vector<uint8_t> le32(uint32_t v);

void set_fat12_entry(const floppy& f, uint32_t cluster, uint32_t value);

// The rest of \SUB's cluster after "." and ".." filled with deleted slots: no end mark in it.
void erase_end_of_sub(const floppy& f);

#endif
