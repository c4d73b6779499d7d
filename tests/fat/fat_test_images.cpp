/*
 * Makes FAT volumes by running mkfs.fat and mtools through the shell, and reads them back with
 * mdir so that tests have an independent listing to compare with. make_standard_image makes an
 * empty volume, fills it from the tables of directories and files, and for the partitioned layout
 * copies the result into a disk image. The commands go through run_shell, which sets the tool
 * environment first; when one fails, its caller records a test failure and carries on.
 */
#include "fat_test_images.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// DOS keeps seconds in steps of two, so 05:06:09 packs to the same value as 05:06:08: 5 << 11 | 6
// << 5 | 4 = 10436.
constexpr uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// The year is counted from 1980 in the top seven bits: 2021-03-04 gives 41 << 9 | 3 << 5 | 4 =
// 21092. A year before 1980 has no valid packing.
constexpr uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// mtools and the file times below need no configuration file and one time zone; mkfs.fat is
// in /usr/sbin, which a user's PATH often leaves out.
void set_tool_environment() {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("TZ", "UTC", 1);
    const char* path = getenv("PATH");
    std::string with_sbin = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    // The added colons let the search match a whole entry wherever it stands, first and last
    // included, and keep /usr/sbin2 from counting as /usr/sbin.
    if ((":" + with_sbin + ":").find(":/usr/sbin:") == std::string::npos) {
        with_sbin += ":/usr/sbin:/sbin";
        setenv("PATH", with_sbin.c_str(), 1);
    }
}

// dos_path must contain a slash. "/SUB/X.C" gives "/SUB", and "/README.TXT" gives "/" instead of
// an empty string.
std::string parent_of(const std::string& dos_path) {
    const size_t slash = dos_path.rfind('/');
    return slash == 0 ? "/" : dos_path.substr(0, slash);
}

std::string last_component(const std::string& dos_path) {
    return dos_path.substr(dos_path.rfind('/') + 1);
}

} // namespace

// Inside single quotes the shell treats all characters literally except the quote itself, so each
// quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string run_shell(const std::string& command, int* status) {
    set_tool_environment();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return "";
    }
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose waits for the command, so a command with much
    // to print is not stopped by a full pipe.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    // pclose returns a wait status, not an exit code. A shell ended by a signal has no exit code
    // and is reported as -1, the same as a pipe that could not be opened.
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

void must_run(const std::string& command) {
    int status = 0;
    const std::string output = run_shell(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << output;
}

const char* test_fat_name(test_fat type) {
    return type == test_fat::fat12 ? "FAT12" : type == test_fat::fat16 ? "FAT16" : "FAT32";
}

// mtools takes a byte offset into the image after "@@", so the partitioned disk is named
// disk.img@@1048576. The suffix is added before quoting to keep it part of one shell word.
std::string test_image::mtools_image() const {
    return offset == 0 ? shell_quote(path) : shell_quote(path + "@@" + std::to_string(offset));
}

// The sizes are in units of 1024 bytes, so 1440 gives 1474560 bytes. With one sector a cluster
// they also give cluster counts that suit the type: 2880 sectors stay below FAT12's limit of 4084
// clusters, 8192 lie in the FAT16 range, and 68000 are enough for FAT32's minimum of 65525.
test_image make_volume(const std::string& dir, const std::string& name, test_fat type) {
    test_image image;
    image.path = dir + "/" + name;
    // One sector a cluster, so that small directories already span several clusters.
    const char* options = type == test_fat::fat12   ? "-F 12 -s 1 -C %s 1440"
                          : type == test_fat::fat16 ? "-F 16 -s 1 -C %s 4096"
                                                    : "-F 32 -s 1 -C %s 34000";
    char command[512];
    snprintf(command, sizeof command, options, shell_quote(image.path).c_str());
    must_run(std::string("mkfs.fat -n TESTVOL ") + command);
    return image;
}

// A parent must come before its children, because mmd is run on the entries in this order.
const std::vector<std::string> standard_directories = {
    "/SUB", "/SUB/DEEP", "/MANY", "/HIDDEN.DIR", "/EMPTY",
};

// The packed fields must agree with mtime after rounding down to two seconds, as ODD.TXT shows.
// Attribute bits add up: 0x26 is archive (20h), system (04h) and hidden (02h), and 0x21 is archive
// and read-only (01h). Values other than 0x20 need a matching mattrib call in
// populate_standard_tree.
const std::vector<planned_file> standard_files = {
    {"/README.TXT", nullptr, "2021-03-04 05:06:08", 6, 0x20, dos_time(5, 6, 8),
     dos_date(2021, 3, 4)},
    {"/ODD.TXT", nullptr, "2021-03-04 05:06:09", 1000, 0x20, dos_time(5, 6, 8),
     dos_date(2021, 3, 4)},
    {"/ALONGF~1.TEX", "A long file name.text", "1999-12-31 23:59:58", 5000, 0x20,
     dos_time(23, 59, 58), dos_date(1999, 12, 31)},
    {"/HIDDEN.SYS", nullptr, "1994-05-06 07:08:10", 0, 0x26, dos_time(7, 8, 10),
     dos_date(1994, 5, 6)},
    {"/RDONLY.DAT", nullptr, "2000-02-29 12:00:00", 12, 0x21, dos_time(12, 0, 0),
     dos_date(2000, 2, 29)},
    {"/NOARCH.TXT", nullptr, "2010-10-10 10:10:10", 3, 0x00, dos_time(10, 10, 10),
     dos_date(2010, 10, 10)},
    {"/EARLY.TXT", nullptr, "1980-01-01 00:00:00", 1, 0x20, dos_time(0, 0, 0),
     dos_date(1980, 1, 1)},
    {"/LATE.TXT", nullptr, "2105-12-31 23:59:58", 2, 0x20, dos_time(23, 59, 58),
     dos_date(2105, 12, 31)},
    {"/SUB/X.C", nullptr, "2001-01-01 01:01:02", 40, 0x20, dos_time(1, 1, 2), dos_date(2001, 1, 1)},
    {"/SUB/MIXEDC~1.C", "Mixed Case Name.c", "2002-02-02 02:02:02", 41, 0x20, dos_time(2, 2, 2),
     dos_date(2002, 2, 2)},
    {"/SUB/DEEP/Y.H", nullptr, "2003-03-03 03:03:04", 42, 0x20, dos_time(3, 3, 4),
     dos_date(2003, 3, 3)},
};

// Directories are made first, then each file is written to a staging folder on the host, given its
// time there and copied in. The staging folder is flat, so two table entries must not share a host
// name.
void populate_standard_tree(const std::string& dir, const test_image& image) {
    const std::string img = " -i " + image.mtools_image() + " ";
    for (const std::string& d : standard_directories) {
        must_run("mmd" + img + shell_quote("::" + d));
    }
    const std::string stage = dir + "/stage";
    std::filesystem::create_directories(stage);
    for (const planned_file& f : standard_files) {
        const std::string host_name =
            stage + "/" + (f.long_name ? f.long_name : last_component(f.dos_path));
        // The temporary stream is closed at the end of this statement. Were it still open, a later
        // flush would replace the time that touch sets.
        std::ofstream(host_name) << std::string(f.size, 'x');
        must_run("touch -d " + shell_quote(f.mtime) + " " + shell_quote(host_name));
        // -m carries the host file's modification time into the slot; without it the copy would
        // get the current time.
        must_run("mcopy -m" + img + shell_quote(host_name) + " " +
                 shell_quote("::" + parent_of(f.dos_path) + "/"));
    }
    must_run("mattrib" + img + "+h +s ::/HIDDEN.SYS");
    must_run("mattrib" + img + "+r ::/RDONLY.DAT");
    must_run("mattrib" + img + "-a ::/NOARCH.TXT");
    must_run("mattrib" + img + "+h ::/HIDDEN.DIR");

    // Forty files fill several one-sector clusters; deleting two leaves E5h slots inside.
    std::string many;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.TXT", i);
        std::ofstream(stage + "/" + name) << std::string(static_cast<size_t>(i), 'y');
        many += " " + shell_quote(stage + "/" + name);
    }
    must_run("mcopy" + img + many + " ::/MANY/");
    // With "." and ".." in slots 0 and 1, F05 is slot 7 and F20 is slot 22. A 512-byte cluster
    // holds 16 slots, so the gaps fall in the first and the second cluster.
    must_run("mdel" + img + "::/MANY/F05.TXT ::/MANY/F20.TXT");
}

test_image make_partitioned_disk(const std::string& dir, const test_image& volume) {
    constexpr uint64_t start_sector = 2048;
    const std::vector<uint8_t> bytes = read_file(volume.path);
    const uint32_t volume_sectors = static_cast<uint32_t>(bytes.size() / 512);
    std::vector<uint8_t> mbr(start_sector * 512, 0);
    // The partition table starts at byte 446 with 16 bytes an entry: the type at 4, the first
    // sector at 8 and the sector count at 12, both little-endian. The other bytes of an entry stay
    // zero.
    const auto put_entry = [&](int index, uint8_t type, uint32_t first, uint32_t count) {
        uint8_t* e = mbr.data() + 446 + 16 * index;
        e[4] = type;
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = static_cast<uint8_t>(first >> (8 * i));
            e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
        }
    };
    put_entry(0, 0x83, 63, 1000); // a Linux partition in front of the FAT one
    // Type 06h means FAT16, so the volume passed in has to be one. The first partition covers
    // sectors 63 to 1062 and ends well before this one at 2048.
    put_entry(1, 0x06, start_sector, volume_sectors);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;

    test_image disk;
    disk.path = dir + "/disk.img";
    disk.offset = start_sector * 512;
    std::ofstream out(disk.path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mbr.data()), static_cast<std::streamsize>(mbr.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return disk;
}

const char* layout_name(layout l) {
    switch (l) {
        case layout::fat12:
            return "FAT12";
        case layout::fat16:
            return "FAT16";
        case layout::fat32:
            return "FAT32";
        case layout::fat16_in_partition:
            return "FAT16InPartition";
    }
    return "?";
}

test_image make_standard_image(const std::string& dir, layout l) {
    const test_fat type = l == layout::fat12   ? test_fat::fat12
                          : l == layout::fat32 ? test_fat::fat32
                                               : test_fat::fat16;
    test_image image = make_volume(dir, "volume.img", type);
    populate_standard_tree(dir, image);
    if (l == layout::fat16_in_partition) {
        // From here on image names the disk and its offset, so mdir_listing reads the copy inside
        // the partition and not volume.img.
        image = make_partitioned_disk(dir, image);
    }
    return image;
}

std::vector<mdir_entry> mdir_listing(const test_image& image, const std::string& dos_dir) {
    int status = 0;
    const std::string output = run_shell(
        "mdir -a -i " + image.mtools_image() + " " + shell_quote("::" + dos_dir), &status);
    EXPECT_EQ(status, 0) << output;
    // Matches what follows the 12 columns of name, space and extension: a size or <DIR>, the date
    // and the time, then an optional long name. Headings, totals and blank lines do not fit and
    // are skipped.
    static const std::regex entry_rest(
        R"(^\s+(<DIR>|\d+)\s+(\d{4})-(\d\d)-(\d\d)\s+(\d+):(\d\d)(\s.*)?$)");
    std::vector<mdir_entry> entries;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.size() < 12 || !std::regex_match(line.cbegin() + 12, line.cend(), m, entry_rest)) {
            continue;
        }
        // For a field of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole string is erased.
        const auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        mdir_entry e;
        e.name = trimmed(line.substr(0, 8));
        const std::string ext = trimmed(line.substr(9, 3));
        if (!ext.empty()) {
            e.name += "." + ext;
        }
        e.is_directory = m[1] == "<DIR>";
        e.size = e.is_directory ? 0 : static_cast<uint32_t>(std::stoul(m[1]));
        e.year = std::stoi(m[2]);
        e.month = std::stoi(m[3]);
        e.day = std::stoi(m[4]);
        e.hour = std::stoi(m[5]);
        e.minute = std::stoi(m[6]);
        entries.push_back(e);
    }
    return entries;
}

// A file that cannot be opened gives an empty vector, with no failure recorded here.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening for both reading and writing keeps the existing contents, where writing alone would
// truncate the file. The file must already exist.
void patch_file(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << "cannot patch " << path;
}
