// A small sound FAT12 floppy (README.TXT, SUB\X.C) and the patches that damage it.
#ifndef GALDO_TESTS_FAT_TEST_FLOPPY_H
#define GALDO_TESTS_FAT_TEST_FLOPPY_H

#include <stdint.h>

#include <string>
#include <vector>

// Where the parts of the sound floppy lie, as the reader found them before the patch.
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

std::vector<uint8_t> le16(uint32_t v);
std::vector<uint8_t> le32(uint32_t v);

void set_fat12_entry(const floppy& f, uint32_t cluster, uint32_t value);

// The rest of \SUB's cluster after "." and ".." filled with deleted slots: no end mark in it.
void erase_end_of_sub(const floppy& f);

#endif
