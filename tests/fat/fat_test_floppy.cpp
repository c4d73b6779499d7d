/*
 * Builds a small FAT12 floppy image with mtools and records where its parts lie, so that tests can
 * damage single fields at known byte offsets. make_floppy works the offsets out from the boot
 * sector and the root directory of the sound image; the patch functions then use that record and
 * rewrite the image file on disk, so they must run after it.
 */
#include "fat_test_floppy.h"

#include <gtest/gtest.h>
#include <string.h>

#include "fat_test_images.h"

std::vector<uint8_t> le16(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// FAT12 packs two 12-bit entries into three bytes: the pair for cluster 3 starts at byte 3 + 1 = 4
// of the FAT. An odd cluster owns the high 12 bits of its pair, an even one the low 12, and the
// nibble left over belongs to a neighbour and is kept. value must fit in 12 bits.
void set_fat12_entry(const floppy& f, uint32_t cluster, uint32_t value) {
    const uint64_t at = f.fat + cluster + cluster / 2;
    const std::vector<uint8_t> bytes = read_file(f.path);
    uint32_t pair = bytes[at] | bytes[at + 1] << 8;
    pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    patch_file(f.path, at, le16(pair));
}

void erase_end_of_sub(const floppy& f) {
    std::vector<uint8_t> deleted(f.cluster_bytes - 64, 0);
    for (size_t i = 0; i < deleted.size(); i += 32) {
        deleted[i] = 0xE5;
    }
    patch_file(f.path, f.sub_directory + 64, deleted);
}

boot_layout layout_of_volume(const std::vector<uint8_t>& bytes) {
    boot_layout layout;
    if (bytes.size() < 512) {
        ADD_FAILURE() << "no boot sector";
        return layout;
    }
    const auto word = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    const uint32_t sector_bytes = word(0x0B);
    const uint32_t root_bytes = word(0x11) * 32;
    layout.cluster_bytes = sector_bytes * bytes[0x0D];
    layout.fat = uint64_t{word(0x0E)} * sector_bytes;
    layout.root = layout.fat + uint64_t{bytes[0x10]} * word(0x16) * sector_bytes;
    // The root region is rounded up to whole sectors: 17 slots are 544 bytes and take 1024 when a
    // sector has 512.
    layout.data = layout.root + (root_bytes + sector_bytes - 1) / sector_bytes * sector_bytes;
    return layout;
}

namespace {

// Compares the stored form of the name, 11 bytes padded with spaces and without a dot, at every
// 32-byte step from start.
uint64_t slot_named(const std::vector<uint8_t>& bytes, uint64_t start, const char* name11) {
    for (uint64_t at = start; at + 32 <= bytes.size(); at += 32) {
        if (memcmp(bytes.data() + at, name11, 11) == 0) {
            return at;
        }
    }
    ADD_FAILURE() << "no slot " << name11;
    return 0;
}

} // namespace

floppy make_floppy(const std::string& dir) {
    const test_image image = make_volume(dir, "floppy.img", test_fat::fat12);
    const std::string img = " -i " + image.mtools_image() + " ";
    const std::string file = dir + "/readme.txt";
    must_run("echo hello > " + shell_quote(file));
    must_run("mcopy" + img + shell_quote(file) + " ::/README.TXT");
    must_run("mmd" + img + "::/SUB");
    must_run("mcopy" + img + shell_quote(file) + " ::/SUB/X.C");

    floppy f;
    f.path = image.path;
    const std::vector<uint8_t> bytes = read_file(image.path);
    const boot_layout layout = layout_of_volume(bytes);
    if (layout.cluster_bytes == 0) {
        ADD_FAILURE() << "the floppy's boot sector gives no cluster size";
        return f;
    }
    f.fat = layout.fat;
    f.root = layout.root;
    f.cluster_bytes = layout.cluster_bytes;
    f.readme_slot = slot_named(bytes, f.root, "README  TXT");
    f.sub_slot = slot_named(bytes, f.root, "SUB        ");
    f.sub_cluster = bytes[f.sub_slot + 26] | bytes[f.sub_slot + 27] << 8;
    // Data clusters are numbered from 2, so cluster 2 lies exactly at layout.data.
    f.sub_directory = layout.data + uint64_t{f.sub_cluster - 2} * layout.cluster_bytes;
    return f;
}
