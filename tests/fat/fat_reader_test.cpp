// The reader against volumes made by mkfs.fat and filled by mtools, with mdir as the oracle.
#include <gtest/gtest.h>

#include <algorithm>

#include "fat_test_images.h"
#include "platform/host/fat_image.h"

namespace {

// Builds volumes in several FAT layouts and checks that the reader returns the slots that were put
// there, with mdir's listing and the table of planned files as independent references. The fixture
// makes and opens a fresh image for each test and layout, and the tests read directories through
// one listing helper that reports a failure without ending the test. Further tests cover the
// spelling of paths, the amount of data read, and an image held in memory instead of a file.
std::vector<fat_dir_entry> list(const fat_volume& volume, const std::string& dir) {
    std::vector<fat_dir_entry> entries;
    std::string error;
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
    // form.
    EXPECT_TRUE(fat_list_directory(volume, dir, &entries, &error)) << dir << ": " << error;
    return entries;
}

std::vector<std::string> names_of(const std::vector<fat_dir_entry>& entries) {
    std::vector<std::string> names;
    for (const fat_dir_entry& e : entries) {
        names.push_back(e.name);
    }
    return names;
}

// The result points into the caller's vector and is valid only as long as that lives; null means
// no such name. The comparison is case-sensitive.
const fat_dir_entry* find_entry(const std::vector<fat_dir_entry>& entries,
                                const std::string& name) {
    for (const fat_dir_entry& e : entries) {
        if (name == e.name) {
            return &e;
        }
    }
    return nullptr;
}

std::string upper(std::string s) {
    for (char& c : s) {
        // The cast to unsigned char matters for bytes above 0x7F, as toupper is undefined for
        // other negative values than EOF.
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

class FatVolumeTest : public testing::TestWithParam<layout> {
  protected:
    // A fatal failure here keeps the test body from running, so the tests use volume without
    // checking it for null.
    void SetUp() override {
        image = make_standard_image(scratch.path, GetParam());
        std::string error;
        volume = fat_open(image.path, &error);
        ASSERT_NE(volume, nullptr) << error;
        const layout l = GetParam();
        // The partitioned layout falls through to here too, as it holds a FAT16 volume.
        expected_type = l == layout::fat12   ? fat_type::fat12
                        : l == layout::fat32 ? fat_type::fat32
                                             : fat_type::fat16;
    }

    // Members are destroyed in reverse order, so the volume is released before the scratch folder
    // it was opened from.
    scratch_dir scratch;
    test_image image;
    std::unique_ptr<fat_volume> volume;
    fat_type expected_type = fat_type::fat12;
};

TEST_P(FatVolumeTest, TypeAndPlaceOfTheVolume) {
    EXPECT_EQ(volume->type, expected_type);
    EXPECT_EQ(volume->volume_offset, image.offset);
}

// Every directory, found by walking the tree: the same slots in the same order as mdir shows,
// with the same 8.3 names, sizes, dates and times (mdir shows no volume label among them).
TEST_P(FatVolumeTest, EveryDirectoryAgreesWithMdir) {
    // Directories still to be visited, used as a stack. Subdirectories come from the reader's own
    // listings, after comparison with mdir.
    std::vector<std::string> pending = {"/"};
    size_t directories_compared = 0;
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        std::vector<fat_dir_entry> mine = list(*volume, dir);
        mine.erase(std::remove_if(mine.begin(), mine.end(),
                                  [](const fat_dir_entry& e) { return e.attribute & 0x08; }),
                   mine.end());
        const std::vector<mdir_entry> oracle = mdir_listing(image, dir);
        // Must be fatal: the loop uses one index for both vectors.
        ASSERT_EQ(mine.size(), oracle.size()) << dir;
        for (size_t i = 0; i < mine.size(); ++i) {
            const fat_dir_entry& e = mine[i];
            const mdir_entry& o = oracle[i];
            SCOPED_TRACE(dir + " " + e.name);
            // mdir shows names with the lower-case flags of later systems applied; DOS does not.
            EXPECT_EQ(e.name, upper(o.name));
            EXPECT_EQ((e.attribute & 0x10) != 0, o.is_directory);
            if (!o.is_directory) {
                EXPECT_EQ(e.size, o.size);
            }
            // The year since 1980 takes the top 7 bits, the month 4 and the day 5: 0x1B99 splits
            // into 13, 12 and 25.
            EXPECT_EQ(1980 + (e.date >> 9), o.year);
            EXPECT_EQ((e.date >> 5) & 15, o.month);
            EXPECT_EQ(e.date & 31, o.day);
            // The hour takes 5 bits and the minute 6: 0x6BCF gives 13 and 30. The low 5 bits,
            // seconds halved, are not compared here but in
            // SlotsKeepTheirAttributesSecondsAndSizes.
            EXPECT_EQ(e.time >> 11, o.hour);
            EXPECT_EQ((e.time >> 5) & 63, o.minute);
            const std::string name = e.name;
            // The dot entries lead back to the directory itself and its parent; following them
            // would keep the walk from ending.
            if ((e.attribute & 0x10) && name != "." && name != "..") {
                pending.push_back((dir == "/" ? "" : dir) + "/" + name);
            }
        }
        ++directories_compared;
    }
    // The one added is the root. The count catches a walk that ends early although each listing it
    // made agreed.
    EXPECT_EQ(directories_compared, 1 + standard_directories.size());
}

TEST_P(FatVolumeTest, SlotsKeepTheirAttributesSecondsAndSizes) {
    for (const planned_file& f : standard_files) {
        const std::string path = f.dos_path;
        const size_t slash = path.rfind('/');
        // For "/SUB/X.C" the last slash is at 4, giving "/SUB" and "X.C"; a slash at 0 means the
        // file lies in the root.
        const std::vector<fat_dir_entry> entries =
            list(*volume, slash == 0 ? "/" : path.substr(0, slash));
        const fat_dir_entry* e = find_entry(entries, path.substr(slash + 1));
        ASSERT_NE(e, nullptr) << path;
        EXPECT_EQ(e->attribute, f.attribute) << path;
        EXPECT_EQ(e->time, f.time) << path;
        EXPECT_EQ(e->date, f.date) << path;
        EXPECT_EQ(e->size, f.size) << path;
    }
    const std::vector<fat_dir_entry> root = list(*volume, "/");
    // 0x12 is the directory bit 0x10 together with the hidden bit 0x02.
    EXPECT_EQ(find_entry(root, "HIDDEN.DIR")->attribute, 0x12);
    EXPECT_EQ(find_entry(root, "SUB")->attribute, 0x10);
    EXPECT_EQ(find_entry(root, "SUB")->size, 0u);
}

// The label is a slot of the root with attribute 0x08, and the reader returns it like an entry. A
// FAT root has no slots for itself or a parent.
TEST_P(FatVolumeTest, RootHasTheLabelAndNoDotEntries) {
    const std::vector<fat_dir_entry> root = list(*volume, "\\");
    const fat_dir_entry* label = find_entry(root, "TESTVOL");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->attribute, 0x08);
    EXPECT_EQ(find_entry(root, "."), nullptr);
    EXPECT_EQ(find_entry(root, ".."), nullptr);
}

// Long-name slots and the slots of deleted files are passed over; the rest keep disk order.
TEST_P(FatVolumeTest, SubdirectoriesInSlotOrder) {
    EXPECT_EQ(names_of(list(*volume, "\\SUB")),
              (std::vector<std::string>{".", "..", "DEEP", "X.C", "MIXEDC~1.C"}));
    EXPECT_EQ(names_of(list(*volume, "\\EMPTY")), (std::vector<std::string>{".", ".."}));

    std::vector<std::string> many = {".", ".."};
    for (int i = 0; i < 40; ++i) {
        // F05 and F20 are missing without a gap: F06.TXT follows F04.TXT directly.
        if (i != 5 && i != 20) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.TXT", i);
            many.push_back(name);
        }
    }
    EXPECT_EQ(names_of(list(*volume, "\\MANY")), many);
}

TEST_P(FatVolumeTest, PathsInEverySpelling) {
    const std::vector<std::string> deep = names_of(list(*volume, "\\SUB\\DEEP"));
    ASSERT_EQ(deep, (std::vector<std::string>{".", "..", "Y.H"}));
    // Case, the kind of slash, doubled or trailing slashes and a missing leading one make no
    // difference, and ".." in the root stays in the root.
    for (const char* spelling :
         {"/SUB/DEEP", "sub\\deep", "\\Sub/Deep\\", "\\\\SUB\\\\DEEP", "\\SUB\\.\\DEEP",
          "\\SUB\\DEEP\\..\\DEEP", "\\..\\..\\SUB\\DEEP", "SUB\\DEEP"}) {
        EXPECT_EQ(names_of(list(*volume, spelling)), deep) << spelling;
    }
    for (const char* root : {"", "/", "\\SUB\\..", "\\.."}) {
        // The listing is a temporary that ends with this statement, so the pointer is only
        // compared with null.
        EXPECT_NE(find_entry(list(*volume, root), "README.TXT"), nullptr) << root;
    }

    // The reason names the part of the path that failed, not the whole path. The label TESTVOL
    // does not count as a directory, and "*" is looked up as a plain name, not as a pattern.
    const struct {
        const char* path;
        const char* reason;
    } refused[] = {
        {"\\NOPE", "NOPE: no such directory"},
        {"\\SUB\\X.C", "X.C: not a directory"},
        {"\\README.TXT\\SUB", "README.TXT: not a directory"},
        {"\\TESTVOL", "TESTVOL: no such directory"},
        {"\\SUB\\*", "*: no such directory"},
    };
    for (const auto& r : refused) {
        std::vector<fat_dir_entry> entries;
        std::string error;
        EXPECT_FALSE(fat_list_directory(*volume, r.path, &entries, &error)) << r.path;
        EXPECT_EQ(error, r.reason) << r.path;
    }
}

// A listing reads the directories on its path and the FAT sectors of their chains, not the
// whole FAT (260 KiB on the FAT32 volume) and not the whole root region.
TEST_P(FatVolumeTest, ListingReadsOnlyWhatItsDirectoriesNeed) {
    for (const char* dir : {"\\SUB\\DEEP", "\\MANY", "\\"}) {
        // The counter runs on over the volume's life, so only the difference belongs to this
        // listing.
        const uint64_t before = volume->bytes_read;
        list(*volume, dir);
        EXPECT_GT(volume->bytes_read, before) << dir;
        // 24 KiB are 48 sectors of 512 bytes, less than a tenth of the FAT32 volume's FAT, so
        // reading that FAT whole would fail here.
        EXPECT_LE(volume->bytes_read - before, 24u * 1024) << dir;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatVolumeTest,
                         testing::Values(layout::fat12, layout::fat16, layout::fat32,
                                         layout::fat16_in_partition),
                         [](const testing::TestParamInfo<layout>& param_info) {
                             return std::string(layout_name(param_info.param));
                         });

TEST(FatMemoryImage, ListsLikeTheFile) {
    scratch_dir scratch;
    const test_image image = make_volume(scratch.path, "floppy.img", test_fat::fat12);
    populate_standard_tree(scratch.path, image);
    // Declared before from_memory and therefore destroyed after it, so the buffer outlives the
    // volume opened on it.
    const std::vector<uint8_t> bytes = read_file(image.path);
    std::string error;
    const auto from_memory = fat_open_memory(bytes.data(), bytes.size(), &error);
    ASSERT_NE(from_memory, nullptr) << error;
    const auto from_file = fat_open(image.path, &error);
    ASSERT_NE(from_file, nullptr) << error;
    for (const char* dir : {"\\", "\\SUB", "\\MANY"}) {
        EXPECT_EQ(names_of(list(*from_memory, dir)), names_of(list(*from_file, dir))) << dir;
    }
}

} // namespace
