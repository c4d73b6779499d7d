// The emulated DOS's view of its drives: DOS paths made absolute on a drive, directories listed
// as DOS find first and find next deliver them (DOS names, attribute bytes, packed times).
// A directory is a plain list of entries, whatever backs the drive (host folder or FAT image).
#ifndef GALDO_HOST_DOS_DRIVE_H
#define GALDO_HOST_DOS_DRIVE_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/host/machine.h"

// DOS error codes the emulation returns (AX with carry set).
enum : uint16_t {
    DOS_OK = 0x0000,
    DOS_FILE_NOT_FOUND = 0x0002,
    DOS_PATH_NOT_FOUND = 0x0003,
    DOS_NO_MORE_FILES = 0x0012
};

// One directory entry as find first and find next report it.
struct dos_dir_entry {
    std::string name;      // 8.3 with its dot, upper case ("README.TXT", "SRC", ".", "..")
    uint8_t attribute = 0; // DOS attribute byte
    uint16_t time = 0;     // DOS packed
    uint16_t date = 0;     // DOS packed
    uint32_t size = 0;
};

// A DOS path on one drive: the drive (0 = A) and the components from the drive's root.
struct dos_location {
    uint8_t drive = 0;
    std::vector<std::string> components;
};

enum class dotdot_at_root { stays, fails };

// Makes path ("[X:][\]A\B", either separator) absolute against the drive's current directory,
// with "." and ".." resolved. False when the drive letter is no letter, or when ".." climbs
// above the root and at_root is fails.
bool dos_absolute_path(const host_machine& m, const std::string& path, dotdot_at_root at_root,
                       dos_location* location);

// The current directory of a drive as components.
std::vector<std::string> dos_split_directory(const std::string& dos_dir);
// Components back to "\A\B" ("\" for none).
std::string dos_join_directory(const std::vector<std::string>& components);

// The 11-character FCB form of a name or wildcard ("*" fills its part with '?'), upper case.
std::string dos_fcb_form(const std::string& name);
// The FCB way: '?' in the pattern matches any character, the blank fill included.
bool dos_fcb_matches(const std::string& fcb_pattern, const std::string& fcb_name);

// The directory at location as DOS lists it: "." and ".." first except at the drive's root,
// then the entries (by DOS name on a host folder, in slot order on an image). Volume labels
// are included; find first applies the attribute mask. DOS_OK, or DOS_PATH_NOT_FOUND when
// the location is no directory of a mounted drive.
uint16_t dos_list_directory(const host_machine& m, const dos_location& location,
                            std::vector<dos_dir_entry>* entries);

// The host folder behind location on a folder drive (dos_folder or nfs_folder), each DOS
// component matched against the DOS names of its folder. With long_name_fallback a component
// that matches no DOS name may also be a host name. False when it is no directory.
bool dos_host_folder(const host_machine& m, const dos_location& location, bool long_name_fallback,
                     std::string* host_path, std::vector<std::string>* dos_names);

class nfs_backend;

// The directory at components of an NFS export read through DOS (no usable client): the same
// entries and DOS names the client would give, in DOS's order. Each component is matched
// against the DOS names of its directory, or else against the host names.
uint16_t backend_list_directory(nfs_backend& backend, const std::vector<std::string>& components,
                                std::vector<dos_dir_entry>* entries);

// The FAT image hook: one directory of an imgmount drive's image, dos_dir absolute on the
// volume ("\" or "\SUB\DIR"), entries in slot order with "." and ".." as they stand on
// disk and volume labels included. DOS_OK or a DOS error code (image_drive.cpp).
uint16_t image_list_directory(const std::string& image_path, const std::string& dos_dir,
                              std::vector<dos_dir_entry>* entries);

// Opens the image of an imgmount drive (kept open for the run); false with the reason when
// it holds no readable FAT volume.
bool image_check(const std::string& image_path, std::string* reason);

// Host seconds to the DOS packed date and time in local time, clamped to the years DOS can
// hold: before 1980 gives 1980-01-01 00:00:00, after 2107 gives 2107-12-31 23:59:58.
void dos_pack_time(time_t seconds, uint16_t* date, uint16_t* time);

#endif
