// Damaged images, each made from a sound floppy by one patch: every one gives a clear outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "fat_test_images.h"
#include "platform/host/fat_image.h"

namespace {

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

std::vector<uint8_t> le16(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

void set_fat12_entry(const floppy& f, uint32_t cluster, uint32_t value) {
    const uint64_t at = f.fat + cluster + cluster / 2;
    const std::vector<uint8_t> bytes = read_file(f.path);
    uint32_t pair = bytes[at] | bytes[at + 1] << 8;
    pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    patch_file(f.path, at, le16(pair));
}

// The rest of \SUB's cluster after "." and ".." filled with deleted slots: no end mark in it.
void erase_end_of_sub(const floppy& f) {
    std::vector<uint8_t> deleted(f.cluster_bytes - 64, 0);
    for (size_t i = 0; i < deleted.size(); i += 32) {
        deleted[i] = 0xE5;
    }
    patch_file(f.path, f.sub_directory + 64, deleted);
}

uint64_t slot_named(const std::vector<uint8_t>& bytes, uint64_t start, const char* name11) {
    for (uint64_t at = start; at + 32 <= bytes.size(); at += 32) {
        if (memcmp(bytes.data() + at, name11, 11) == 0) {
            return at;
        }
    }
    ADD_FAILURE() << "no slot " << name11;
    return 0;
}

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
    std::string error;
    const auto v = fat_open(image.path, &error);
    EXPECT_NE(v, nullptr) << error;
    if (v == nullptr) {
        return f;
    }
    f.fat = v->fat_offset;
    f.root = v->root_offset;
    f.cluster_bytes = v->cluster_bytes;
    const std::vector<uint8_t> bytes = read_file(image.path);
    f.readme_slot = slot_named(bytes, f.root, "README  TXT");
    f.sub_slot = slot_named(bytes, f.root, "SUB        ");
    f.sub_cluster = bytes[f.sub_slot + 26] | bytes[f.sub_slot + 27] << 8;
    f.sub_directory = v->data_offset + uint64_t{f.sub_cluster - 2} * v->cluster_bytes;
    return f;
}

enum class outcome { open_fails, listing_fails, lists };

struct damage {
    const char* name;
    std::function<void(const floppy&)> patch;
    outcome result;
    const char* dir; // the directory listed
    std::string
        expected; // open_fails, listing_fails: the reason; lists: the names, blank-separated
};

std::string joined_names(const std::vector<fat_dir_entry>& entries) {
    std::string names;
    for (const fat_dir_entry& e : entries) {
        names += (names.empty() ? "" : " ") + std::string(e.name);
    }
    return names;
}

const damage damages[] = {
    {"SectorSize700", [](const floppy& f) { patch_file(f.path, 0x0B, le16(700)); },
     outcome::open_fails, "",
     "bad boot sector: bytes per sector 700 (not 512, 1024, 2048 or 4096)"},
    {"SectorSizeZero", [](const floppy& f) { patch_file(f.path, 0x0B, le16(0)); },
     outcome::open_fails, "", "bad boot sector: bytes per sector 0 (not 512, 1024, 2048 or 4096)"},
    {"ThreeSectorsPerCluster", [](const floppy& f) { patch_file(f.path, 0x0D, {3}); },
     outcome::open_fails, "", "bad boot sector: sectors per cluster 3 is not a power of two"},
    {"NoFats", [](const floppy& f) { patch_file(f.path, 0x10, {0}); }, outcome::open_fails, "",
     "bad boot sector: no FATs"},
    {"NoRootDirectory", [](const floppy& f) { patch_file(f.path, 0x11, le16(0)); },
     outcome::open_fails, "", "bad boot sector: no root directory"},
    {"MoreSectorsThanTheImage", [](const floppy& f) { patch_file(f.path, 0x13, le16(0xFFFF)); },
     outcome::open_fails, "",
     "bad boot sector: the volume (33553920 bytes) is larger than the image (1474560 bytes)"},
    {"HugeSectorCount32",
     [](const floppy& f) {
         patch_file(f.path, 0x13, le16(0));
         patch_file(f.path, 0x20, le32(0xFFFFFFFF));
     },
     outcome::open_fails, "",
     "bad boot sector: the volume (2199023255040 bytes) is larger than the image (1474560 "
     "bytes)"},
    {"TruncatedImage", [](const floppy& f) { ASSERT_EQ(truncate(f.path.c_str(), 102400), 0); },
     outcome::open_fails, "",
     "bad boot sector: the volume (1474560 bytes) is larger than the image (102400 bytes)"},
    {"FatTooSmallForTheClusters", [](const floppy& f) { patch_file(f.path, 0x16, le16(1)); },
     outcome::open_fails, "", "bad boot sector: a FAT of 512 bytes cannot hold 2863 clusters"},
    {"ShorterThanABootSector", [](const floppy& f) { ASSERT_EQ(truncate(f.path.c_str(), 100), 0); },
     outcome::open_fails, "", "too small to hold a boot sector (100 bytes)"},
    {"NoBootSectorNoPartitionTable",
     [](const floppy& f) { patch_file(f.path, 0, std::vector<uint8_t>(512, 'x')); },
     outcome::open_fails, "",
     "neither a FAT boot sector nor a partition table with a FAT partition"},

    {"DirectoryChainLoops",
     [](const floppy& f) {
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, f.sub_cluster);
     },
     outcome::listing_fails, "\\SUB",
     "the directory has no end (its cluster chain goes on past 65536 slots)"},
    {"DirectoryChainLeavesTheVolume",
     [](const floppy& f) {
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, 0xFF0);
     },
     outcome::listing_fails, "\\SUB",
     "the cluster chain goes from cluster 3 to cluster 4080, outside the volume"},
    {"DirectoryChainRunsIntoAFreeCluster",
     [](const floppy& f) {
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, 0);
     },
     outcome::listing_fails, "\\SUB", "cluster 3 of the chain is marked free"},
    {"DirectoryChainReachesABadCluster",
     [](const floppy& f) {
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, 0xFF7);
     },
     outcome::listing_fails, "\\SUB", "cluster 3 of the chain is marked bad"},
    {"DirectoryStartsOutsideTheVolume",
     [](const floppy& f) { patch_file(f.path, f.sub_slot + 26, le16(0xFFF)); },
     outcome::listing_fails, "\\SUB", "SUB: directory at cluster 4095, outside the volume"},
    {"SizeLargerThanTheVolume",
     [](const floppy& f) { patch_file(f.path, f.readme_slot + 28, le32(0xFFFFFFFF)); },
     outcome::listing_fails, "\\",
     "README.TXT: size 4294967295 is larger than the volume's data area (1457664 bytes)"},

    // Sound outcomes of unusual slots.
    {"DirectorySizeFieldMeansNothing",
     [](const floppy& f) { patch_file(f.path, f.sub_slot + 28, le32(0xFFFFFFFF)); }, outcome::lists,
     "\\", "TESTVOL README.TXT SUB"},
    {"DamagedSubdirectoryLeavesTheRootReadable",
     [](const floppy& f) {
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, f.sub_cluster);
     },
     outcome::lists, "\\", "TESTVOL README.TXT SUB"},
    {"FullClusterWithoutEndMark",
     [](const floppy& f) {
         std::vector<uint8_t> slots = read_file(f.path);
         slots.assign(slots.begin() + static_cast<long>(f.sub_directory + 64),
                      slots.begin() + static_cast<long>(f.sub_directory + 96));
         for (uint64_t at = 96; at < f.cluster_bytes; at += 32) {
             slots[1] = static_cast<uint8_t>('A' + at / 32);
             patch_file(f.path, f.sub_directory + at, slots);
         }
     },
     outcome::lists, "\\SUB",
     ". .. X.C XD.C XE.C XF.C XG.C XH.C XI.C XJ.C XK.C XL.C XM.C XN.C XO.C XP.C"},
    {"NameBeginningWithE5h", [](const floppy& f) { patch_file(f.path, f.readme_slot, {0x05}); },
     outcome::lists, "\\",
     "TESTVOL \xE5"
     "EADME.TXT SUB"},
    {"EndMarkHidesLaterSlots", [](const floppy& f) { patch_file(f.path, f.readme_slot, {0x00}); },
     outcome::lists, "\\", "TESTVOL"},
};

void PrintTo(const damage& d, std::ostream* out) {
    *out << d.name;
}

class FatDamageTest : public testing::TestWithParam<damage> {};

TEST_P(FatDamageTest, ClearOutcome) {
    const damage& d = GetParam();
    scratch_dir scratch;
    const floppy f = make_floppy(scratch.path);
    d.patch(f);

    std::string error;
    const auto volume = fat_open(f.path, &error);
    if (d.result == outcome::open_fails) {
        EXPECT_EQ(volume, nullptr);
        EXPECT_EQ(error, d.expected);
        return;
    }
    ASSERT_NE(volume, nullptr) << error;
    std::vector<fat_dir_entry> entries;
    const bool listed = fat_list_directory(*volume, d.dir, &entries, &error);
    if (d.result == outcome::lists) {
        ASSERT_TRUE(listed) << error;
        EXPECT_EQ(joined_names(entries), d.expected);
    } else {
        EXPECT_FALSE(listed);
        EXPECT_EQ(error, d.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Corruptions, FatDamageTest, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<damage>& param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
