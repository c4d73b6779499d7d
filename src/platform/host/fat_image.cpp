// Reading FAT volumes: where the volume lies in the image, its geometry from the boot sector,
// cluster chains through the FAT, directories slot by slot. Every number taken from the image
// is checked before it is used to address anything.
#include "platform/host/fat_image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

namespace {

// Opens a FAT12, FAT16 or FAT32 volume from a file or memory block and lists one directory by DOS
// path. Opening tries sector 0 as a boot sector, then as a partition table, and fills the geometry
// fields that later address arithmetic relies on. Listing resolves the path one component at a
// time with the same slot walker that then collects the entries; it follows cluster chains through
// a cached window of the FAT. Image reads go through read_image, which holds the bounds check. The
// window and read counter change even under a const volume, so simultaneous listings of one volume
// need an outside lock.
constexpr uint32_t slot_bytes = 32;
// DOS never makes a directory of more slots; a chain that goes on longer has no end.
constexpr uint32_t max_directory_slots = 65536;
// Partition table addresses count in these units, whatever sector size the volume's own boot
// sector gives.
constexpr uint32_t mbr_sector_bytes = 512;
constexpr uint32_t fat_window_bytes = 4096;
constexpr uint32_t root_block_bytes = 4096; // the fixed root region is read in these steps

constexpr uint8_t slot_end = 0x00;
constexpr uint8_t slot_deleted = 0xE5;
constexpr uint8_t slot_e5_escape = 0x05; // a name that really begins with E5h
constexpr uint8_t attr_volume_label = 0x08;
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_long_name = 0x0F; // read-only, hidden, system and volume label at once
constexpr uint8_t attr_long_name_mask = 0x3F;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened before its shift; a byte of 80h or more shifted left by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Returns false so that a failing check can store its reason and leave in one statement. A null
// error is accepted and drops the reason.
bool fail(std::string* error, const std::string& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

bool read_image(const fat_volume& v, uint64_t offset, void* dest, size_t count,
                std::string* error) {
    // The offset is compared first, so the subtraction cannot wrap; testing offset + count instead
    // could overflow and let a huge offset through.
    if (offset > v.image_size || count > v.image_size - offset) {
        return fail(error, "read beyond the end of the image at offset " + std::to_string(offset));
    }
    v.bytes_read += count;
    if (v.memory) {
        memcpy(dest, v.memory + offset, count);
        return true;
    }
    size_t done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked, so the loop continues from done until count is
        // reached. It takes an explicit offset and leaves the descriptor's file position alone.
        ssize_t n = pread(v.fd, static_cast<char*>(dest) + done, count - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(error, std::string("cannot read the image: ") + strerror(errno));
        }
        // The range was checked against the size taken at opening, so end of file here means the
        // file has become shorter since.
        if (n == 0) {
            return fail(error, "the image ended early at offset " + std::to_string(offset + done));
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// ---- Where the volume lies and what its boot sector says

bool is_power_of_two(uint32_t n) {
    // Zero needs its own test because 0 & (0 - 1) is also 0. For 8 the test is 1000b & 0111b = 0,
    // for 6 it is 110b & 101b = 100b.
    return n != 0 && (n & (n - 1)) == 0;
}

bool valid_sector_size(uint32_t n) {
    return n == 512 || n == 1024 || n == 2048 || n == 4096;
}

uint32_t fat_entry_bits(fat_type type) {
    return type == fat_type::fat12 ? 12 : type == fat_type::fat16 ? 16 : 32;
}

// Fills v's geometry from the boot sector at offset; the volume may take at most limit bytes.
bool read_boot_sector(fat_volume* v, uint64_t offset, uint64_t limit, const char* limit_name,
                      std::string* error) {
    uint8_t b[512];
    if (limit < sizeof b) {
        return fail(error, "too small to hold a boot sector");
    }
    if (!read_image(*v, offset, b, sizeof b, error)) {
        return false;
    }
    const uint32_t bytes_per_sector = le16(b + 0x0B);
    const uint32_t sectors_per_cluster = b[0x0D];
    const uint64_t reserved = le16(b + 0x0E);
    const uint64_t fat_copies = b[0x10];
    const uint32_t root_entries = le16(b + 0x11);
    // The 16-bit sector count is used unless it is zero, in which case the 32-bit field holds the
    // count. The FAT size below follows the same pattern.
    const uint64_t total_sectors = le16(b + 0x13) ? le16(b + 0x13) : le32(b + 0x20);
    const uint64_t fat_sectors = le16(b + 0x16) ? le16(b + 0x16) : le32(b + 0x24);

    if (!valid_sector_size(bytes_per_sector)) {
        return fail(error, "bytes per sector " + std::to_string(bytes_per_sector) +
                               " (not 512, 1024, 2048 or 4096)");
    }
    if (!is_power_of_two(sectors_per_cluster)) {
        return fail(error, "sectors per cluster " + std::to_string(sectors_per_cluster) +
                               " is not a power of two");
    }
    if (reserved == 0) {
        return fail(error, "no reserved sectors (the boot sector itself is one)");
    }
    if (fat_copies == 0) {
        return fail(error, "no FATs");
    }
    if (total_sectors == 0 || fat_sectors == 0) {
        return fail(error, total_sectors == 0 ? "no sectors" : "FATs of no sectors");
    }
    // Both factors are below 2^32 and the product is 64 bits wide, so it cannot wrap and slip
    // under the limit.
    const uint64_t volume_bytes = total_sectors * bytes_per_sector;
    if (volume_bytes > limit) {
        return fail(error, "the volume (" + std::to_string(volume_bytes) +
                               " bytes) is larger than " + limit_name + " (" +
                               std::to_string(limit) + " bytes)");
    }
    // Rounded up to whole sectors. A floppy with 224 root entries needs 7168 bytes, 14 sectors of
    // 512; with 1 reserved sector and 2 FATs of 9 sectors its data starts at sector 33. Of 2880
    // sectors 2847 remain, which at one sector per cluster makes 2847 clusters.
    const uint64_t root_sectors =
        (uint64_t{root_entries} * slot_bytes + bytes_per_sector - 1) / bytes_per_sector;
    const uint64_t data_start = reserved + fat_copies * fat_sectors + root_sectors;
    const uint64_t cluster_count =
        data_start < total_sectors ? (total_sectors - data_start) / sectors_per_cluster : 0;
    // Also reached when the reserved sectors, FATs and root fill or exceed the volume: the count
    // above is then set to 0 instead of letting the unsigned subtraction wrap.
    if (cluster_count == 0) {
        return fail(error, "no room for data clusters");
    }

    // The cluster count alone decides the type, and with it the width of FAT entries; type strings
    // in the boot sector are not consulted. 4084 clusters make FAT12, 4085 make FAT16, 65525 make
    // FAT32.
    v->type = cluster_count < 4085    ? fat_type::fat12
              : cluster_count < 65525 ? fat_type::fat16
                                      : fat_type::fat32;
    uint64_t active_fat = 0;
    if (v->type == fat_type::fat32) {
        if (root_entries != 0) {
            return fail(error, "a FAT32 volume with a fixed root directory");
        }
        const uint16_t extended_flags = le16(b + 0x28);
        if (extended_flags & 0x80) { // mirroring off: one FAT is the active one
            active_fat = extended_flags & 0x0F;
        }
        if (active_fat >= fat_copies) {
            return fail(error, "active FAT " + std::to_string(active_fat) + " of " +
                                   std::to_string(fat_copies));
        }
        v->root_cluster = le32(b + 0x2C);
        // Clusters are numbered from 2, so the last valid one is cluster_count + 1.
        if (v->root_cluster < 2 || v->root_cluster > cluster_count + 1) {
            return fail(error, "root directory at cluster " + std::to_string(v->root_cluster) +
                                   ", outside the volume");
        }
    } else if (root_entries == 0) {
        // A zero 16-bit FAT size is the mark of a FAT32 layout, so here it selects the message
        // that explains the conflict with the small cluster count.
        return fail(error, le16(b + 0x16) == 0
                               ? "a FAT32 layout with " + std::to_string(cluster_count) +
                                     " clusters, too few for FAT32"
                               : std::string("no root directory"));
    }
    const uint64_t fat_bytes = fat_sectors * bytes_per_sector;
    // Two extra entries are required because entries 0 and 1 stand for no cluster. The floppy's
    // 4608-byte FAT has room for 4608 * 8 / 12 = 3072 entries and needs 2849.
    if (fat_bytes * 8 / fat_entry_bits(v->type) < cluster_count + 2) {
        return fail(error, "a FAT of " + std::to_string(fat_bytes) + " bytes cannot hold " +
                               std::to_string(cluster_count) + " clusters");
    }

    // The layout fields are stored after all checks have passed. type and root_cluster are set
    // earlier and can survive a failed attempt at offset 0; a later attempt that succeeds sets
    // type again, and root_cluster is used just for FAT32, which sets it too.
    v->volume_offset = offset;
    v->bytes_per_sector = bytes_per_sector;
    // The largest sector and cluster factors give 4096 * 128 = 524288 bytes, well within 32 bits.
    v->cluster_bytes = bytes_per_sector * sectors_per_cluster;
    v->fat_bytes = fat_bytes;
    // Counts from the volume's start past the reserved sectors and any FATs before the active one.
    // With 32 reserved sectors, FATs of 1000 sectors and FAT 1 active, it is sector 1032. The root
    // and data offsets skip all copies whichever is active.
    v->fat_offset = offset + (reserved + active_fat * fat_sectors) * bytes_per_sector;
    v->root_offset = offset + (reserved + fat_copies * fat_sectors) * bytes_per_sector;
    v->root_slots = v->type == fat_type::fat32 ? 0 : root_entries;
    v->data_offset = offset + data_start * bytes_per_sector;
    v->cluster_count = static_cast<uint32_t>(cluster_count);
    return true;
}

bool is_fat_partition_type(uint8_t type) {
    // An extended partition (05h) is not in this list, so logical volumes inside one are not
    // searched.
    switch (type) {
        case 0x01: // FAT12
        case 0x04: // FAT16, below 32 MiB
        case 0x06: // FAT16
        case 0x0B: // FAT32
        case 0x0C: // FAT32, LBA
        case 0x0E: // FAT16, LBA
            return true;
        default:
            return false;
    }
}

// The first FAT partition of the MBR partition table in sector 0; false when there is none.
bool find_fat_partition(const uint8_t* sector, int* number, uint64_t* start, uint64_t* length) {
    if (sector[510] != 0x55 || sector[511] != 0xAA) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const uint8_t* entry = sector + 446 + 16 * i;
        // The status byte is 80h for an active partition and 00h otherwise; an entry with another
        // value is passed over, as are those with a zero start or length.
        const bool status_ok = entry[0] == 0x00 || entry[0] == 0x80;
        if (status_ok && is_fat_partition_type(entry[4]) && le32(entry + 8) != 0 &&
            le32(entry + 12) != 0) {
            *number = i + 1;
            *start = uint64_t{le32(entry + 8)} * mbr_sector_bytes;
            *length = uint64_t{le32(entry + 12)} * mbr_sector_bytes;
            return true;
        }
    }
    return false;
}

// A bare volume when sector 0 holds a sound boot sector; else the first FAT partition.
bool locate_volume(fat_volume* v, std::string* error) {
    uint8_t sector[512];
    if (v->image_size < sizeof sector) {
        return fail(error, "too small to hold a boot sector (" + std::to_string(v->image_size) +
                               " bytes)");
    }
    if (!read_image(*v, 0, sector, sizeof sector, error)) {
        return false;
    }
    std::string boot_error;
    // Tried before the partition table because a bare volume's first sector can also end in 55h
    // AAh. read_boot_sector does not look at that signature, and its reason is kept aside in case
    // the table does not help.
    if (read_boot_sector(v, 0, v->image_size, "the image", &boot_error)) {
        return true;
    }
    int number = 0;
    uint64_t start = 0;
    uint64_t length = 0;
    if (!find_fat_partition(sector, &number, &start, &length)) {
        // EBh and E9h are the x86 jump opcodes a FAT boot sector starts with. With one of them the
        // boot sector's own error tells more than a remark about partitions.
        const bool looks_like_boot_sector = sector[0] == 0xEB || sector[0] == 0xE9;
        return fail(error, looks_like_boot_sector
                               ? "bad boot sector: " + boot_error
                               : "neither a FAT boot sector nor a partition table with a FAT "
                                 "partition");
    }
    const std::string partition = "partition " + std::to_string(number);
    // Start is tested first so the subtraction cannot wrap. The partition's length then becomes
    // the limit for the volume inside it.
    if (start >= v->image_size || length > v->image_size - start) {
        return fail(error, partition + " extends beyond the end of the image");
    }
    if (!read_boot_sector(v, start, length, "its partition", &boot_error)) {
        return fail(error, partition + ": bad boot sector: " + boot_error);
    }
    return true;
}

std::unique_ptr<fat_volume> open_located(std::unique_ptr<fat_volume> v, std::string* error) {
    // On failure v is destroyed on return, and its destructor closes the file.
    if (!locate_volume(v.get(), error)) {
        return nullptr;
    }
    return v;
}

// ---- Cluster chains

uint32_t chain_end_minimum(fat_type type) {
    // These and the bad marks are compared with values from fat_entry, which has cleared the top
    // four bits of a FAT32 entry; hence 0FFFFFF8h and not FFFFFFF8h.
    return type == fat_type::fat12 ? 0xFF8 : type == fat_type::fat16 ? 0xFFF8 : 0x0FFFFFF8;
}

uint32_t bad_cluster_mark(fat_type type) {
    return type == fat_type::fat12 ? 0xFF7 : type == fat_type::fat16 ? 0xFFF7 : 0x0FFFFFF7;
}

bool valid_cluster(const fat_volume& v, uint32_t cluster) {
    // The lower bound comes first because cluster - 2 would wrap for 0 and 1.
    return cluster >= 2 && cluster - 2 < v.cluster_count;
}

bool fat_byte(const fat_volume& v, uint64_t index, uint8_t* byte, std::string* error) {
    if (index >= v.fat_bytes) {
        return fail(error, "FAT entry beyond the FAT");
    }
    // Rounds down to a window boundary: index 5000 falls in the window that starts at 4096, at
    // place 904. The last window may be shorter than the others.
    const uint64_t start = index - index % fat_window_bytes;
    if (start != v.fat_window_start) {
        const uint64_t count =
            v.fat_bytes - start < fat_window_bytes ? v.fat_bytes - start : fat_window_bytes;
        v.fat_window.resize(static_cast<size_t>(count));
        // The old contents are gone once the read begins. UINT64_MAX is not a multiple of the
        // window size and so matches no window; after a failed read the next call reads again
        // instead of using a half-filled buffer.
        v.fat_window_start = UINT64_MAX;
        if (!read_image(v, v.fat_offset + start, v.fat_window.data(), v.fat_window.size(), error)) {
            return false;
        }
        v.fat_window_start = start;
    }
    *byte = v.fat_window[static_cast<size_t>(index - start)];
    return true;
}

bool fat_entry(const fat_volume& v, uint32_t cluster, uint32_t* value, std::string* error) {
    const uint32_t bits = fat_entry_bits(v.type);
    const uint64_t first = uint64_t{cluster} * bits / 8;
    uint8_t bytes[4] = {};
    // Bytes are fetched singly because a FAT12 entry can straddle two windows: cluster 2730 starts
    // at byte 2730 * 12 / 8 = 4095 and ends in byte 4096.
    for (uint32_t i = 0; i < (bits == 12 ? 2u : bits / 8); ++i) {
        if (!fat_byte(v, first + i, &bytes[i], error)) {
            return false;
        }
    }
    const uint32_t raw = le32(bytes);
    // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // bytes 6 and 7; cluster 5 starts at byte 7 and takes the high 12 bits of bytes 7 and 8.
    if (bits == 12) {
        *value = (cluster & 1) ? raw >> 4 : raw & 0x0FFF;
    } else {
        *value = bits == 16 ? raw : raw & 0x0FFFFFFF;
    }
    return true;
}

// The cluster after cluster in its chain, or 0 at the end of the chain.
bool next_cluster(const fat_volume& v, uint32_t cluster, uint32_t* next, std::string* error) {
    uint32_t value = 0;
    if (!fat_entry(v, cluster, &value, error)) {
        return false;
    }
    // End marks lie above the valid cluster numbers, so this test must come before valid_cluster,
    // which would report a normal end as damage.
    if (value >= chain_end_minimum(v.type)) {
        *next = 0;
        return true;
    }
    const std::string this_cluster = "cluster " + std::to_string(cluster) + " of the chain";
    if (value == bad_cluster_mark(v.type)) {
        return fail(error, this_cluster + " is marked bad");
    }
    if (value == 0) {
        return fail(error, this_cluster + " is marked free");
    }
    if (!valid_cluster(v, value)) {
        return fail(error, "the cluster chain goes from cluster " + std::to_string(cluster) +
                               " to cluster " + std::to_string(value) + ", outside the volume");
    }
    *next = value;
    return true;
}

uint64_t cluster_offset(const fat_volume& v, uint32_t cluster) {
    // The cluster must have passed valid_cluster, or the subtraction may wrap. Cluster 2 lies at
    // data_offset itself.
    return v.data_offset + uint64_t{cluster - 2} * v.cluster_bytes;
}

// ---- Directories

enum class visit { more, stop };

// Hands the block's slots to visitor; true when it said stop.
template <typename Visitor>
bool visit_slots(const std::vector<uint8_t>& block, Visitor& visitor) {
    // Blocks are whole multiples of 32 bytes, both clusters and steps of the fixed root, so the
    // visitor is not handed a partial slot.
    for (size_t at = 0; at < block.size(); at += slot_bytes) {
        if (visitor(block.data() + at) == visit::stop) {
            return true;
        }
    }
    return false;
}

// Calls visitor with every 32-byte slot of the directory, in on-disk order, until it says stop
// or the directory's storage ends. first_cluster 0 is the fixed root region of FAT12/16.
template <typename Visitor>
bool walk_directory(const fat_volume& v, uint32_t first_cluster, Visitor visitor,
                    std::string* error) {
    std::vector<uint8_t> block;
    if (first_cluster == 0) {
        const uint64_t region_bytes = uint64_t{v.root_slots} * slot_bytes;
        // The step is the size of the block just read. 224 slots make 7168 bytes, read as 4096 and
        // then 3072; a stop in the first block spares the second read.
        for (uint64_t done = 0; done < region_bytes; done += block.size()) {
            block.resize(
                static_cast<size_t>(std::min<uint64_t>(region_bytes - done, root_block_bytes)));
            if (!read_image(v, v.root_offset + done, block.data(), block.size(), error)) {
                return false;
            }
            if (visit_slots(block, visitor)) {
                return true;
            }
        }
        // Success does not tell whether the visitor stopped or the slots ran out, so visitors keep
        // their result in variables they capture.
        return true;
    }
    if (!valid_cluster(v, first_cluster)) {
        return fail(error, "the directory starts at cluster " + std::to_string(first_cluster) +
                               ", outside the volume");
    }
    block.resize(v.cluster_bytes);
    uint64_t slots_seen = 0;
    std::unordered_set<uint32_t> visited; // the chain so far: at most 65536 slots of clusters
    for (uint32_t cluster = first_cluster; cluster != 0;) {
        // Checked before the cluster is read, so its slots are not visited twice. In a chain 5, 9,
        // 5 the second insert of 5 fails.
        if (!visited.insert(cluster).second) {
            return fail(error, "the directory's cluster chain runs in a loop (back to cluster " +
                                   std::to_string(cluster) + ")");
        }
        // Bounds long chains that do not repeat a cluster. With 4096-byte clusters of 128 slots,
        // 512 clusters are read and a 513th is refused.
        if (slots_seen >= max_directory_slots) {
            return fail(error, "the directory has no end (its cluster chain goes on past " +
                                   std::to_string(max_directory_slots) + " slots)");
        }
        if (!read_image(v, cluster_offset(v, cluster), block.data(), block.size(), error)) {
            return false;
        }
        // Returning before next_cluster means that a broken link after the end mark does not spoil
        // a directory that is complete without it.
        if (visit_slots(block, visitor)) {
            return true;
        }
        slots_seen += block.size() / slot_bytes;
        // The current number is passed by value and then overwritten with its successor; 0, the
        // end of the chain, ends the loop.
        if (!next_cluster(v, cluster, &cluster, error)) {
            return false;
        }
    }
    return true;
}

// The mask ignores the top two attribute bits when recognising long-name slots. An end mark would
// pass as listed, so callers test for slot_end first.
bool is_listed_slot(const uint8_t* slot) {
    return slot[0] != slot_deleted && (slot[11] & attr_long_name_mask) != attr_long_name;
}

fat_dir_entry entry_from_slot(const fat_volume& v, const uint8_t* slot) {
    // Zeroing the entry also terminates the name: at most 8 + 1 + 3 = 12 characters are written
    // into its 13 bytes. "README", two spaces and "TXT" become README.TXT.
    fat_dir_entry e{};
    size_t base_length = 8;
    while (base_length > 0 && slot[base_length - 1] == ' ') {
        --base_length;
    }
    size_t ext_length = 3;
    while (ext_length > 0 && slot[8 + ext_length - 1] == ' ') {
        --ext_length;
    }
    memcpy(e.name, slot, base_length);
    // Done after deleted slots have been filtered out by their raw first byte, so the restored E5h
    // cannot be taken for a deletion mark.
    if (e.name[0] == static_cast<char>(slot_e5_escape)) {
        e.name[0] = static_cast<char>(slot_deleted);
    }
    if (ext_length > 0) {
        e.name[base_length] = '.';
        memcpy(e.name + base_length + 1, slot + 8, ext_length);
    }
    e.attribute = slot[11];
    e.time = le16(slot + 22);
    e.date = le16(slot + 24);
    e.size = le32(slot + 28);
    // Just FAT32 keeps the high half of the cluster number in the slot; for the other types those
    // two bytes are ignored.
    const uint32_t high = v.type == fat_type::fat32 ? le16(slot + 20) : 0;
    e.first_cluster = high << 16 | le16(slot + 26);
    return e;
}

uint64_t data_area_bytes(const fat_volume& v) {
    return uint64_t{v.cluster_count} * v.cluster_bytes;
}

// Reads the listed slots of one directory into entries, up to the end mark.
bool read_directory(const fat_volume& v, uint32_t first_cluster,
                    std::vector<fat_dir_entry>* entries, std::string* error) {
    // A visitor can stop the walk but not fail it, so an oversized file is noted here and turned
    // into an error after the walk.
    std::string damage;
    const auto collect = [&](const uint8_t* slot) {
        if (slot[0] == slot_end) {
            return visit::stop;
        }
        if (!is_listed_slot(slot)) {
            return visit::more;
        }
        const fat_dir_entry e = entry_from_slot(v, slot);
        // No file holds more than the data area; a directory's size field means nothing.
        if (!(e.attribute & (attr_volume_label | attr_directory)) && e.size > data_area_bytes(v)) {
            damage = std::string(e.name) + ": size " + std::to_string(e.size) +
                     " is larger than the volume's data area (" +
                     std::to_string(data_area_bytes(v)) + " bytes)";
            return visit::stop;
        }
        entries->push_back(e);
        return visit::more;
    };
    if (!walk_directory(v, first_cluster, collect, error)) {
        return false;
    }
    return damage.empty() || fail(error, damage);
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both strings must end together, so SUB does not match SUBDIR. Case is folded for ASCII letters;
// other bytes must be equal.
bool same_name(const std::string& wanted, const char* name) {
    size_t i = 0;
    for (; i < wanted.size() && name[i] != '\0'; ++i) {
        if (ascii_upper(wanted[i]) != ascii_upper(name[i])) {
            return false;
        }
    }
    return i == wanted.size() && name[i] == '\0';
}

// The first cluster of the subdirectory name in the directory at first_cluster.
bool find_subdirectory(const fat_volume& v, uint32_t first_cluster, const std::string& name,
                       uint32_t* found, std::string* error) {
    bool seen = false;
    fat_dir_entry match{};
    const auto look = [&](const uint8_t* slot) {
        if (slot[0] == slot_end) {
            return visit::stop;
        }
        // Volume labels are passed over so that a label with the same text cannot hide the
        // directory.
        if (!is_listed_slot(slot) || (slot[11] & attr_volume_label)) {
            return visit::more;
        }
        match = entry_from_slot(v, slot);
        seen = same_name(name, match.name);
        // The first slot of that name settles the search, even if it is a file; the attribute
        // check after the walk then rejects it. match holds the wanted entry just when seen is
        // true.
        return seen ? visit::stop : visit::more;
    };
    if (!walk_directory(v, first_cluster, look, error)) {
        return false;
    }
    if (!seen) {
        return fail(error, name + ": no such directory");
    }
    if (!(match.attribute & attr_directory)) {
        return fail(error, name + ": not a directory");
    }
    // Without this check a cluster number of 0 would make walk_directory read the fixed root
    // region instead of the subdirectory.
    if (!valid_cluster(v, match.first_cluster)) {
        return fail(error, name + ": directory at cluster " + std::to_string(match.first_cluster) +
                               ", outside the volume");
    }
    *found = match.first_cluster;
    return true;
}

std::vector<std::string> path_components(const std::string& dos_dir) {
    std::vector<std::string> parts;
    std::string part;
    // The added separator flushes the last component. \SUB\\DIR gives SUB and DIR, and a lone
    // separator gives an empty list, which stands for the root.
    for (char c : dos_dir + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

} // namespace

fat_volume::~fat_volume() {
    // Volumes over memory keep fd at -1 and have nothing to close; the memory block stays the
    // caller's.
    if (fd >= 0) {
        close(fd);
    }
}

std::unique_ptr<fat_volume> fat_open(const std::string& image_path, std::string* error) {
    auto v = std::make_unique<fat_volume>();
    v->fd = open(image_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (v->fd < 0) {
        fail(error, std::string("cannot open the image: ") + strerror(errno));
        return nullptr;
    }
    struct stat st;
    // The size from fstat becomes the bound for later reads, which needs a regular file. The early
    // returns close the descriptor through v's destructor.
    if (fstat(v->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(error, "not a regular file");
        return nullptr;
    }
    v->image_size = static_cast<uint64_t>(st.st_size);
    return open_located(std::move(v), error);
}

std::unique_ptr<fat_volume> fat_open_memory(const void* bytes, size_t size, std::string* error) {
    auto v = std::make_unique<fat_volume>();
    v->memory = static_cast<const uint8_t*>(bytes);
    v->image_size = size;
    return open_located(std::move(v), error);
}

bool fat_list_directory(const fat_volume& volume, const std::string& dos_dir,
                        std::vector<fat_dir_entry>* entries, std::string* error) {
    // Cleared before the path is resolved, so a path that fails leaves an empty list and not an
    // earlier result.
    entries->clear();
    const uint32_t root = volume.type == fat_type::fat32 ? volume.root_cluster : 0;
    std::vector<uint32_t> trail; // first clusters of the directories below the root
    for (const std::string& part : path_components(dos_dir)) {
        if (part == ".") {
            continue;
        }
        // Going up uses the trail, not the ".." slot on disk. For \A\B\..\C the trail is A, then A
        // B, then A, then A C. B must still exist, as it is looked up before it is dropped.
        if (part == "..") {
            if (!trail.empty()) {
                trail.pop_back();
            }
            continue;
        }
        uint32_t found = 0;
        if (!find_subdirectory(volume, trail.empty() ? root : trail.back(), part, &found, error)) {
            return false;
        }
        trail.push_back(found);
    }
    return read_directory(volume, trail.empty() ? root : trail.back(), entries, error);
}
