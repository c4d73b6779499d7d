// Stands in for the FAT image part (image_drive.cpp) in builds that lack it: no image can be
// read, so every directory of an imgmount drive is missing. The build picks this file only
// when fat_image.cpp is absent.
#include "platform/host/dos_drive.h"

uint16_t image_list_directory(const std::string&, const std::string&, std::vector<dos_dir_entry>*) {
    return DOS_PATH_NOT_FOUND;
}
