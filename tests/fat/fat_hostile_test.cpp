// Damaged images, each made from a sound floppy by one patch: every one gives a clear outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "fat_test_floppy.h"
#include "fat_test_images.h"
#include "platform/host/fat_image.h"

namespace {

// Makes a sound floppy image, changes it in one place and checks that the reader refuses it with
// an exact reason or lists exact names. A table drives the first test: a row's patch alters the
// image file, fat_open reads it, and fat_list_directory follows only if the volume opened. Two
// further tests build what a bare floppy cannot show: a FAT16 directory with an overlong cluster
// chain, and a partitioned disk with a changed table entry.
enum class outcome { open_fails, listing_fails, lists };

// The patch alters the image file, never the floppy struct, so offsets such as sub_slot and
// readme_slot keep naming the places of the sound image.
struct damage {
    const char* name;
    std::function<void(const floppy&)> patch;
    outcome result;
    const char* dir; // the directory listed
    // open_fails, listing_fails: the reason; lists: the names, blank-separated
    std::string expected;
};

// Keeps the reader's order, so comparing the joined text checks the order of the slots as well as
// their names.
std::string joined_names(const std::vector<fat_dir_entry>& entries) {
    std::string names;
    for (const fat_dir_entry& e : entries) {
        names += (names.empty() ? "" : " ") + std::string(e.name);
    }
    return names;
}

// The figures in the messages follow from 2880 sectors of 512 bytes. One boot sector, two FATs of
// 9 sectors and a root directory of 14 leave 2847 data sectors, or 1457664 bytes. With FATs of 1
// sector, 2863 are left, and their entries of 12 bits do not fit into 512 bytes.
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
    {"Fat32LayoutWithFat12ClusterCount",
     [](const floppy& f) {
         // No root entries and a 16-bit FAT size of zero are the marks of a FAT32 boot sector,
         // whose own FAT size stands at 0x24. Keeping it at 9 leaves 2880 - 1 - 2 * 9 = 2861
         // clusters, while FAT32 begins at 65525.
         patch_file(f.path, 0x11, le16(0));
         patch_file(f.path, 0x16, le16(0));
         patch_file(f.path, 0x24, le32(9));
     },
     outcome::open_fails, "",
     "bad boot sector: a FAT32 layout with 2861 clusters, too few for FAT32"},
    {"MoreSectorsThanTheImage", [](const floppy& f) { patch_file(f.path, 0x13, le16(0xFFFF)); },
     outcome::open_fails, "",
     "bad boot sector: the volume (33553920 bytes) is larger than the image (1474560 bytes)"},
    {"HugeSectorCount32",
     [](const floppy& f) {
         // A zero in the 16-bit sector count hands over to the 32-bit one at 0x20. 4294967295
         // sectors of 512 bytes overflow 32 bits, so the expected size proves that the product is
         // formed in 64 bits.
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
         // A listing stops at an end mark, as EndMarkHidesLaterSlots shows, so SUB must lose its
         // own before the chain entry matters. The entry then names its own cluster.
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, f.sub_cluster);
     },
     outcome::listing_fails, "\\SUB",
     "the directory's cluster chain runs in a loop (back to cluster 3)"},
    {"DirectoryChainLeavesTheVolume",
     [](const floppy& f) {
         // The data clusters are numbered 2 to 2848, so 0xFF0, which is 4080, is a link to nowhere
         // and still below the special values from 0xFF7 on.
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, 0xFF0);
     },
     outcome::listing_fails, "\\SUB",
     "the cluster chain goes from cluster 3 to cluster 4080, outside the volume"},
    {"DirectoryChainRunsIntoAFreeCluster",
     [](const floppy& f) {
         // A FAT entry of 0 means a free cluster, which cannot be part of a chain.
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, 0);
     },
     outcome::listing_fails, "\\SUB", "cluster 3 of the chain is marked free"},
    {"DirectoryChainReachesABadCluster",
     [](const floppy& f) {
         // 0xFF7 is the FAT12 mark of a bad cluster; it must be taken neither for a link nor for
         // the end of the chain.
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
         // The same damage as in DirectoryChainLoops, but here the root is listed: SUB's chain is
         // not followed merely to show its slot.
         erase_end_of_sub(f);
         set_fat12_entry(f, f.sub_cluster, f.sub_cluster);
     },
     outcome::lists, "\\", "TESTVOL README.TXT SUB"},
    {"FullClusterWithoutEndMark",
     [](const floppy& f) {
         std::vector<uint8_t> slots = read_file(f.path);
         slots.assign(slots.begin() + static_cast<long>(f.sub_directory + 64),
                      slots.begin() + static_cast<long>(f.sub_directory + 96));
         // Slots 3 to 15 become copies of the X.C slot, so that all 16 slots of the 512-byte
         // cluster are in use and the listing has to end with the chain.
         for (uint64_t at = 96; at < f.cluster_bytes; at += 32) {
             // Changes the second letter of the name: offset 96 gives 'A' + 3, hence XD.C, and the
             // last offset, 480, gives XP.C.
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

// GoogleTest finds this by the type's namespace and prints the row's name for a failing parameter
// instead of its raw bytes.
void PrintTo(const damage& d, std::ostream* out) {
    *out << d.name;
}

class FatDamageTest : public testing::TestWithParam<damage> {};

TEST_P(FatDamageTest, ClearOutcome) {
    const damage& d = GetParam();
    scratch_dir scratch;
    const floppy f = make_floppy(scratch.path);
    // Has to come before fat_open, which already judges the boot sector.
    d.patch(f);

    std::string error;
    const auto volume = fat_open(f.path, &error);
    if (d.result == outcome::open_fails) {
        EXPECT_EQ(volume, nullptr);
        EXPECT_EQ(error, d.expected);
        // Without a volume there is nothing to list, and the code below would dereference a null
        // pointer.
        return;
    }
    ASSERT_NE(volume, nullptr) << error;
    std::vector<fat_dir_entry> entries;
    const bool listed = fat_list_directory(*volume, d.dir, &entries, &error);
    if (d.result == outcome::lists) {
        ASSERT_TRUE(listed) << error;
        EXPECT_EQ(joined_names(entries), d.expected);
    } else {
        // Only the reason is compared; slots read before the damage was met may be left in
        // entries.
        EXPECT_FALSE(listed);
        EXPECT_EQ(error, d.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Corruptions, FatDamageTest, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<damage>& param_info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, so new rows need such names.
                             return std::string(param_info.param.name);
                         });

} // namespace

namespace {

// A chain of 4100 one-sector clusters of deleted slots: longer than any DOS directory.
TEST(FatDamage, DirectoryLongerThanDosAllowsHasNoEnd) {
    scratch_dir scratch;
    const test_image image = make_volume(scratch.path, "fat16.img", test_fat::fat16);
    must_run("mmd -i " + image.mtools_image() + " ::/SUB");
    std::string error;
    uint32_t first = 0;
    {
        const auto v = fat_open(image.path, &error);
        ASSERT_NE(v, nullptr) << error;
        const boot_layout layout = layout_of_volume(read_file(image.path));
        // The offsets and lengths below use 512 as the cluster size, with 16 slots in a cluster.
        ASSERT_EQ(layout.cluster_bytes, 512u);
        std::vector<fat_dir_entry> root;
        ASSERT_TRUE(fat_list_directory(*v, "\\", &root, &error)) << error;
        ASSERT_EQ(std::string(root.back().name), "SUB");
        // SUB is the last entry of the root because mmd has just made it; its first cluster is
        // where the chain starts.
        first = root.back().first_cluster;

        // 4100 clusters of 16 slots are 65600, just over the limit of 65536, which 4096 clusters
        // would only reach.
        constexpr uint32_t length = 4100;
        std::vector<uint8_t> fat;
        // Each entry holds the number of the following cluster, low byte first. If first were 2,
        // entries 2 to 4100 would hold 3 to 4101, and entry 4101 gets the end mark 0xFFFF.
        for (uint32_t c = first + 1; c < first + length; ++c) {
            fat.push_back(static_cast<uint8_t>(c));
            fat.push_back(static_cast<uint8_t>(c >> 8));
        }
        fat.push_back(0xFF);
        fat.push_back(0xFF);
        patch_file(image.path, layout.fat + 2 * first, fat);
        // The 64 bytes left out are the "." and ".." slots at the start of the first cluster,
        // which stay valid.
        std::vector<uint8_t> deleted(length * 512 - 64, 0);
        for (size_t i = 0; i < deleted.size(); i += 32) {
            // 0xE5 marks a deleted slot, which is passed over; a first byte of 0 would end the
            // directory at once.
            deleted[i] = 0xE5;
        }
        // Cluster numbers start at 2, hence first - 2.
        patch_file(image.path, layout.data + (first - 2) * 512 + 64, deleted);
    }
    const auto v = fat_open(image.path, &error);
    ASSERT_NE(v, nullptr) << error;
    std::vector<fat_dir_entry> entries;
    EXPECT_FALSE(fat_list_directory(*v, "\\SUB", &entries, &error));
    EXPECT_EQ(error, "the directory has no end (its cluster chain goes on past 65536 slots)");
    // The slots found before the failure stay in the caller's vector.
    EXPECT_EQ(joined_names(entries), ". ..");
}

} // namespace

namespace {

// A disk whose partition 2 holds the sound floppy, its table entry then changed.
TEST(FatPartitionTable, FaultsOfTheEntry) {
    // The partition table starts at byte 446 with entries of 16 bytes, so the second is at 462.
    // Within it, byte 0 is the status, 4 the type, 8 the first sector and 12 the sector count.
    constexpr uint64_t entry2 = 446 + 16;
    // Types 01h and 0Ch both open the same FAT12 floppy, so the type byte only admits the
    // partition and does not decide the kind of FAT. A count of 2000 sectors gives the 1024000
    // bytes of the message.
    const struct {
        const char* name;
        uint64_t offset; // in the disk image
        // Empty for the disk that stays unchanged.
        std::vector<uint8_t> bytes;
        const char* reason; // null: the volume opens
    } cases[] = {
        {"sound", 0, {}, nullptr},
        {"FAT12 type 01h", entry2 + 4, {0x01}, nullptr},
        {"FAT32 type 0Ch", entry2 + 4, {0x0C}, nullptr},
        {"no FAT type",
         entry2 + 4,
         {0x07},
         "neither a FAT boot sector nor a partition table with a FAT partition"},
        {"bad status byte",
         entry2,
         {0x12},
         "neither a FAT boot sector nor a partition table with a FAT partition"},
        {"no signature",
         510,
         {0x00},
         "neither a FAT boot sector nor a partition table with a FAT partition"},
        {"beyond the image", entry2 + 12, le32(0x10000000),
         "partition 2 extends beyond the end of the image"},
        {"shorter than its volume", entry2 + 12, le32(2000),
         "partition 2: bad boot sector: the volume (1474560 bytes) is larger than its partition "
         "(1024000 bytes)"},
        {"no boot sector at its start", entry2 + 8, le32(2047),
         "partition 2: bad boot sector: bytes per sector 0 (not 512, 1024, 2048 or 4096)"},
    };
    for (const auto& c : cases) {
        // A new disk for each case, so that no patch carries over to the next.
        scratch_dir scratch;
        const floppy f = make_floppy(scratch.path);
        test_image volume;
        volume.path = f.path;
        const test_image disk = make_partitioned_disk(scratch.path, volume);
        if (!c.bytes.empty()) {
            patch_file(disk.path, c.offset, c.bytes);
        }
        std::string error;
        const auto v = fat_open(disk.path, &error);
        if (c.reason == nullptr) {
            ASSERT_NE(v, nullptr) << c.name << ": " << error;
            // Finding the volume is not enough: its offset must be the partition's start, and the
            // listing of SUB then shows that clusters are counted from there.
            EXPECT_EQ(v->volume_offset, disk.offset) << c.name;
            std::vector<fat_dir_entry> entries;
            EXPECT_TRUE(fat_list_directory(*v, "\\SUB", &entries, &error)) << c.name << error;
            EXPECT_EQ(joined_names(entries), ". .. X.C") << c.name;
        } else {
            EXPECT_EQ(v, nullptr) << c.name;
            EXPECT_EQ(error, c.reason) << c.name;
        }
    }
}

} // namespace
