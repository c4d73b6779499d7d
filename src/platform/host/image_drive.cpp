// The FAT image hook of the emulated DOS: directories of imgmount drives, read through
// fat_image. Each image is opened once, on first use, and stays open for the run.
#include <string.h>

#include <map>
#include <memory>

#include "platform/host/dos_drive.h"
#include "platform/host/fat_image.h"

namespace {

// The open volume of an image, or null when it cannot be read as a FAT volume.
const fat_volume* volume_of(const std::string& image_path) {
    static std::map<std::string, std::unique_ptr<fat_volume>> volumes;
    auto found = volumes.find(image_path);
    if (found == volumes.end()) {
        std::string ignored;
        found = volumes.emplace(image_path, fat_open(image_path, &ignored)).first;
    }
    return found->second.get();
}

} // namespace

uint16_t image_list_directory(const std::string& image_path, const std::string& dos_dir,
                              std::vector<dos_dir_entry>* entries) {
    const fat_volume* volume = volume_of(image_path);
    std::vector<fat_dir_entry> slots;
    std::string ignored;
    if (volume == nullptr || !fat_list_directory(*volume, dos_dir, &slots, &ignored)) {
        // A damaged directory ends where the damage starts, as a DOS search would stop there.
        if (volume == nullptr || slots.empty()) {
            return DOS_PATH_NOT_FOUND;
        }
    }
    entries->clear();
    for (const fat_dir_entry& slot : slots) {
        dos_dir_entry e;
        e.name.assign(slot.name, strnlen(slot.name, sizeof slot.name));
        e.attribute = slot.attribute;
        e.time = slot.time;
        e.date = slot.date;
        e.size = slot.size;
        entries->push_back(e);
    }
    return DOS_OK;
}
