// Test images made with dosfstools and mtools, and mtools' own listing of them as the oracle.
#ifndef GALDO_TESTS_FAT_TEST_IMAGES_H
#define GALDO_TESTS_FAT_TEST_IMAGES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "run_program.h"

// A fresh folder under the test's temporary folder, removed with everything in it at the end.
struct scratch_dir {
    test_support::temp_folder folder;
    const std::string path = folder.path();
};

std::string shell_quote(const std::string& text);

// Runs command with sh; its standard output and error together. status: the exit status.
std::string run_shell(const std::string& command, int* status);

// Runs command and records a test failure (with its output) when it does not succeed.
void must_run(const std::string& command);

enum class test_fat { fat12, fat16, fat32 };
const char* test_fat_name(test_fat type);

struct test_image {
    std::string path;
    uint64_t offset = 0; // where the volume starts (an MBR disk's partition)
    // The image as mtools' -i option takes it.
    std::string mtools_image() const;
};

// An empty volume of the type made by mkfs.fat -C, labelled TESTVOL.
test_image make_volume(const std::string& dir, const std::string& name, test_fat type);

// Puts the tree below on the volume, with the dates, times and attributes the table lists.
struct planned_file {
    const char* dos_path;  // where it lands, 8.3 names
    const char* long_name; // host name given to mcopy, or null when the 8.3 name is it
    const char* mtime;     // for touch -d, TZ=UTC
    uint32_t size;
    uint8_t attribute; // what the slot ends with
    uint16_t time;     // DOS packed, what the slot ends with
    uint16_t date;
};
extern const std::vector<planned_file> standard_files;
extern const std::vector<std::string> standard_directories; // besides the root, made first
void populate_standard_tree(const std::string& dir, const test_image& image);

// A disk with an MBR: partition 1 is a Linux partition (type 83h) the reader must pass over,
// partition 2 (type 06h) holds a copy of the volume at 1 MiB.
test_image make_partitioned_disk(const std::string& dir, const test_image& volume);

// The volumes every listing test runs on: the standard tree on each FAT type, and on FAT16
// inside a partitioned disk.
enum class layout { fat12, fat16, fat32, fat16_in_partition };
const char* layout_name(layout l);
test_image make_standard_image(const std::string& dir, layout l);

// One line of mdir's listing.
struct mdir_entry {
    std::string name; // 8.3 with its dot, as mdir splits it
    bool is_directory = false;
    uint32_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
std::vector<mdir_entry> mdir_listing(const test_image& image, const std::string& dos_dir);

// Bytes of a file, and overwriting some of them in place.
std::vector<uint8_t> read_file(const std::string& path);
void patch_file(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

#endif
