// The FAT image hook of the emulated DOS: directories of imgmount drives, read through
// fat_image. Each image is opened once, on first use, and stays open for the run.
#include <string.h>

#include <map>
#include <memory>

#include "platform/host/dos_drive.h"
#include "platform/host/fat_image.h"

namespace {

struct opened_image {
    std::unique_ptr<fat_volume> volume; // null when the image cannot be read
    std::string reason;                 // why not
};

const opened_image& open_image(const std::string& image_path) {
    static std::map<std::string, opened_image> images;
    auto found = images.find(image_path);
    if (found == images.end()) {
        opened_image image;
        image.volume = fat_open(image_path, &image.reason);
        found = images.emplace(image_path, std::move(image)).first;
    }
    return found->second;
}

const fat_volume* volume_of(const std::string& image_path) {
    return open_image(image_path).volume.get();
}

} // namespace

bool image_check(const std::string& image_path, std::string* reason) {
    const opened_image& image = open_image(image_path);
    if (image.volume == nullptr) {
        *reason = image.reason;
    }
    return image.volume != nullptr;
}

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
