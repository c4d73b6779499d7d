// Every input is tried twice: as the whole image, and as the start of a larger image whose rest
// reads as zeros, so that small seeds can describe FAT16 and FAT32 volumes of full size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "platform/host/fat_image.h"

namespace {

constexpr size_t padded_image_bytes = size_t{64} << 20;
constexpr int max_depth = 4;
constexpr int max_directories = 64;

void check(bool condition) {
    if (!condition) {
        abort();
    }
}

void check_entries(const std::vector<fat_dir_entry>& entries) {
    for (const fat_dir_entry& e : entries) {
        check(memchr(e.name, '\0', sizeof e.name) != nullptr);
    }
}

// Lists dir and, below it, every subdirectory but "." and "..", depth first.
void list_tree(const fat_volume& volume, const std::string& dir, int depth, int* budget) {
    if (depth > max_depth || *budget <= 0) {
        return;
    }
    --*budget;
    std::vector<fat_dir_entry> entries;
    std::string error;
    const bool listed = fat_list_directory(volume, dir, &entries, &error);
    check(listed || !error.empty());
    check_entries(entries);

    std::vector<fat_dir_entry> again;
    check(fat_list_directory(volume, dir, &again, &error) == listed);
    check(again.size() == entries.size());
    if (!listed) {
        return;
    }
    for (const fat_dir_entry& e : entries) {
        const std::string name = e.name;
        if ((e.attribute & 0x10) && !(e.attribute & 0x08) && name != "." && name != "..") {
            list_tree(volume, dir + "\\" + name, depth + 1, budget);
        }
    }
}

void try_image(const uint8_t* bytes, size_t size) {
    std::string error;
    const auto volume = fat_open_memory(bytes, size, &error);
    if (volume == nullptr) {
        check(!error.empty());
        return;
    }
    int budget = max_directories;
    list_tree(*volume, "\\", 0, &budget);
    std::vector<fat_dir_entry> entries;
    fat_list_directory(*volume, "\\..\\.\\", &entries, &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_image(data, size);
    if (size >= 512 && size < padded_image_bytes) {
        void* padded = mmap(nullptr, padded_image_bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        check(padded != MAP_FAILED);
        memcpy(padded, data, size);
        try_image(static_cast<const uint8_t*>(padded), padded_image_bytes);
        munmap(padded, padded_image_bytes);
    }
    return 0;
}
