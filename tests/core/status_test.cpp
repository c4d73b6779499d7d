// The status record from DOS find data, from DOS paths and from NFS attributes.
#include <cerrno>
#include <cstring>
#include <string>

#include "fixture.h"
#include "nfs/nfs.h"
#include "status/status.h"

namespace {

// Builds find data as DOS would leave it after a search. The default drive byte 3 means C:, which
// the status record shows as device 2.
find_data make_find(uint8_t attribute, const char* name, uint32_t size = 0,
                    uint8_t drive_byte = 3) {
    find_data find;
    std::memset(&find, 0, sizeof find);
    find.reserved[0] = drive_byte;
    // The other reserved bytes get a pattern that would show up in a result if they were ever
    // used.
    std::memset(&find.reserved[1], 0x5A, sizeof find.reserved - 1);
    find.attribute = attribute;
    find.date = static_cast<uint16_t>((15 << 9) | (3 << 5) | 7); // 1995-03-07
    find.time = static_cast<uint16_t>((21 << 11) | (5 << 5));    // 21:05:00
    find.size = size;
    // The name is copied without a length check, so it has to fit the field for an 8.3 name.
    std::strcpy(find.name, name);
    return find;
}

using DosStatus = CoreTest;

// The type comes from the attribute: 0x40 a device, 0x10 a directory, otherwise a file. The
// read-only bit takes away the three write bits, 0x92, so 0x81B6 becomes 0x8124. Executable names
// add the x bits for files alone.
TEST_F(DosStatus, ModesFromAttributesAndExtensions) {
    const struct {
        uint8_t attribute;
        const char* name;
        uint16_t mode;
    } cases[] = {
        {0x20, "FILE.TXT", 0x81B6},   // rw-rw-rw-
        {0x21, "FILE.TXT", 0x8124},   // r--r--r--
        {0x00, "RUN.EXE", 0x81FF},    // rwxrwxrwx
        {0x01, "X.EXE", 0x816D},      // r-xr-xr-x
        {0x10, "SUB", 0x41FF},        // directory rwx
        {0x10, "X.EXE", 0x41FF},      // a directory's extension changes nothing
        {0x11, "SUB", 0x416D},        // read-only directory r-x
        {0x16, "HIDDEN.BAT", 0x41FF}, // hidden and system bits are not looked at
        {0x40, "CON", 0x21B6},        // character device rw-
        {0x41, "NUL.COM", 0x21B6},    // read-only and extension do not matter for a device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        find_data find = make_find(c.attribute, c.name);
        ext_stat record;
        // The fill makes a field that the call forgets to set stand out.
        std::memset(&record, 0x77, sizeof record);
        EXPECT_EQ(dos_entry_stat(&find, &record), 0);
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.nlink, 1);
        EXPECT_EQ(record.ino, 0u);
        EXPECT_EQ(record.uid, 0);
        EXPECT_EQ(record.gid, 0);
        EXPECT_EQ(record.blksize, 512u);
    }
}

// The number is the drive byte, read as signed, minus one: 3 gives 2, 0 gives -1 and 0x81, which
// is -127, gives -128. A character device gets -1 whatever the drive byte says.
TEST_F(DosStatus, DeviceAndDriveFromTheDriveByte) {
    const struct {
        uint8_t attribute;
        uint8_t drive_byte;
        int16_t dev;
    } cases[] = {
        {0x20, 1, 0},       {0x20, 3, 2},     {0x20, 0, -1},
        {0x20, 0x81, -128}, {0x20, 0xFF, -2}, {0x40, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.drive_byte));
        find_data find = make_find(c.attribute, "A", 0, c.drive_byte);
        ext_stat record;
        stat_from_find_data(find, &record);
        EXPECT_EQ(record.dev, c.dev);
        EXPECT_EQ(record.rdev, c.dev);
    }
}

// DOS find data holds a single date and time, which serves for all three times.
TEST_F(DosStatus, TimesAreTheEntrysDateOrZeroForDevices) {
    ext_stat record;
    stat_from_find_data(make_find(0x20, "A"), &record);
    const uint32_t expected = 794610300; // 1995-03-07 21:05:00 in the fake's zone (UTC)
    EXPECT_EQ(record.mtime, expected);
    EXPECT_EQ(record.atime, expected);
    EXPECT_EQ(record.ctime, expected);
    stat_from_find_data(make_find(0x40, "CON"), &record);
    EXPECT_EQ(record.mtime, 0u);
    EXPECT_EQ(record.atime, 0u);
    EXPECT_EQ(record.ctime, 0u);
}

// Sizes are counted in blocks of 512 bytes, rounded up. Adding 511 to 0xFFFFFFFF in 32 bits would
// wrap to 510 and give 0 blocks instead of 2^23.
TEST_F(DosStatus, BlocksRoundUpWithoutOverflow) {
    const struct {
        uint32_t size, blocks;
    } cases[] = {{0, 0}, {1, 1}, {512, 1}, {513, 2}, {0xFFFFFFFFu, 1u << 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        find_data find = make_find(0x20, "A", c.size);
        ext_stat record;
        dos_entry_stat(&find, &record);
        EXPECT_EQ(record.size, c.size);
        EXPECT_EQ(record.blocks, c.blocks);
    }
}

// The name and the read-only bit both influence the mode, yet the whole record has to come back
// byte for byte the same.
TEST_F(DosStatus, TheCallersFindDataIsNotChanged) {
    find_data find = make_find(0x21, "RUN.EXE", 700);
    find_data before = find;
    ext_stat record;
    dos_entry_stat(&find, &record);
    EXPECT_EQ(std::memcmp(&find, &before, sizeof find), 0);
}

// The last extension decides, in either case, and a path in front does no harm. A name that is
// nothing but an extension, such as ".EXE", does not count.
TEST_F(DosStatus, ExecutableNames) {
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"A.EXE", 1}, {"x.com", 1},  {"Setup.Bat", 1},   {"C:\\DOS\\EDIT.COM", 1},
        {".EXE", 0},  {"FOO.EX", 0}, {"FOO.EXE.BAK", 0}, {"FOOEXE", 0},
        {"", 0},      {"A.CMD", 0},  {"A.E{E", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_executable_name(c.name), c.expected) << c.name;
    }
}

// When the first search finds the path, the full path is never asked for. Both entry points,
// path_stat and path_stat0, give the same record for a DOS path.
TEST_F(DosStatus, PathFoundByFindFirst) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    platform.dos_searches["C:\\DOS\\EDIT.COM"] = {{"EDIT.COM", 0x21, 0x0021, 0, 1000, 3}};
    ext_stat first, second;
    // Both records start as zeros so that comparing them byte by byte cannot fail on padding.
    std::memset(&first, 0, sizeof first);
    std::memset(&second, 0, sizeof second);
    ASSERT_EQ(path_stat("C:\\DOS\\EDIT.COM", &first), 0);
    EXPECT_EQ(first.mode, 0x816D);
    EXPECT_EQ(first.size, 1000u);
    // 1000 bytes take up two blocks of 512.
    EXPECT_EQ(first.blocks, 2u);
    EXPECT_EQ(first.dev, 2);
    // The mask lets hidden files, system files and directories be found as well as plain files.
    EXPECT_EQ(platform.find_masks.back(), 0x16);
    EXPECT_EQ(platform.dta.segment, 0x1234) << "the caller's DTA is put back";
    EXPECT_EQ(platform.dta.offset, 0x0080);
    ASSERT_EQ(path_stat0("C:\\DOS\\EDIT.COM", &second), 0);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(platform.full_path_calls, 0);
}

// A root has no directory entry that a search could find. It is recognised once the path has been
// resolved to "c:\", and its record is made up: size 0, the earliest DOS date and the device from
// the drive letter.
TEST_F(DosStatus, DriveRootThroughTheFullPath) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    platform.full_paths["c:\\sub\\.."] = "c:\\";
    ext_stat record;
    ASSERT_EQ(dos_path_stat("c:\\sub\\..", &record), 0);
    EXPECT_EQ(record.mode, 0x4140);
    EXPECT_EQ(record.size, 0u);
    EXPECT_EQ(record.dev, 2);
    EXPECT_EQ(record.rdev, 2);
    EXPECT_EQ(record.mtime, 315532800u); // 1980-01-01 00:00 in the fake's zone (UTC)
    // Each full path obtained is released again.
    EXPECT_EQ(platform.full_path_frees, platform.full_path_calls);
    ASSERT_EQ(path_stat("c:\\sub\\..", &record), 0);
    // path_stat gives group and others the owner's r-x bits as well, which turns 0x4140 into
    // 0x416D.
    EXPECT_EQ(record.mode, 0x416D);
}

// When the search fails, a path with a separator or a dot is resolved to its full path and
// searched once more. If that fails too, the result is -1 with ENOENT and the caller's record is
// left as it was.
TEST_F(DosStatus, PathFoundThroughTheFullPathOrNotAtAll) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    platform.find_error = 2;
    platform.full_paths["sub\\..\\x.txt"] = "C:\\X.TXT";
    platform.full_paths["sub\\nothing"] = "C:\\SUB\\NOTHING";
    platform.dos_searches["C:\\X.TXT"] = {{"X.TXT", 0x20, 0x0021, 0, 5, 3}};
    ext_stat record;
    ASSERT_EQ(dos_path_stat("sub\\..\\x.txt", &record), 0);
    EXPECT_EQ(record.size, 5u);

    const struct {
        const char* path;
        int full_path_calls, full_path_frees;
    } failing[] = {
        {"nosuch", 0, 0},        // no separator or dot: no fallback
        {"c:", 0, 0},            // a bare drive neither
        {"sub\\nothing", 1, 1},  // the full path is not found either
        {"..\\..\\above", 1, 0}, // the full path cannot be made
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.path);
        // The counters add up over the whole test, so each row starts them again.
        platform.full_path_calls = platform.full_path_frees = 0;
        std::memset(&record, 0x77, sizeof record);
        // A copy of the filled record shows afterwards that a failing call wrote nothing into it.
        ext_stat before = record;
        errno = 0;
        EXPECT_EQ(path_stat(c.path, &record), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(platform.full_path_calls, c.full_path_calls);
        EXPECT_EQ(platform.full_path_frees, c.full_path_frees);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

// --- NFS attributes -----------------------------------------------------------------------

nfs_attr sample_attr() {
    nfs_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = 5;
    attr.mode = 0x1A1ED; // type bits of a symbolic link plus bit 16
    // The link count and the ids go past 16 bits on purpose: 0x10003 has to come out as 3 and
    // 0x10005 as 5, while the gid 0xFFFE becomes -2 as a signed value.
    attr.nlink = 0x10003;
    attr.uid = 0x10005;
    attr.gid = 0xFFFE;
    attr.size = 0xFFFFFFFF;
    attr.blocksize = 8192;
    attr.rdev = 0x20007;
    attr.blocks = 99;
    // The device number is the low half of this value, 0x5678.
    attr.fsid = 0x12345678;
    attr.fileid = 0x87654321;
    // With 999999 microseconds any rounding would show as 1001 instead of 1000.
    attr.atime = {1000, 999999};
    attr.mtime = {2000, 999999};
    attr.ctime = {3000, 1};
    return attr;
}

// The counterpart of sample_attr, used for status by entry and by path. Size, inode, times and
// block size keep all 32 bits, and the 99 blocks are taken from the client and not worked out from
// the size.
void expect_sample(const ext_stat& record) {
    EXPECT_EQ(record.dev, 0x5678);
    EXPECT_EQ(record.ino, 0x87654321u);
    EXPECT_EQ(record.mode, 0xA1ED);
    EXPECT_EQ(record.nlink, 3);
    EXPECT_EQ(record.uid, 5);
    EXPECT_EQ(record.gid, -2);
    EXPECT_EQ(record.rdev, 7);
    EXPECT_EQ(record.size, 0xFFFFFFFFu);
    EXPECT_EQ(record.atime, 1000u);
    EXPECT_EQ(record.mtime, 2000u);
    EXPECT_EQ(record.ctime, 3000u);
    EXPECT_EQ(record.blksize, 8192u);
    EXPECT_EQ(record.blocks, 99u);
}

using NfsStatus = CoreTest;

TEST_F(NfsStatus, AttributesAreCutTo16BitsAndMicrosecondsDropped) {
    nfs_attr attr = sample_attr();
    ext_stat record;
    stat_from_nfs_attr(&record, &attr);
    expect_sample(record);
}

// The handle carries what the client needs to find the entry, so a read must come before the
// status call. entry_stat sends 1 in DX and entry_stat0 sends 0; on success the record is filled
// from the attributes returned.
TEST_F(NfsStatus, EntryStatusByHandleWithTheFlagOfEachOperation) {
    nfs_machine();
    platform.nfs_dirs["E:\\d"] = {{"first one", "FIRSTO~1", sample_attr()},
                                  {"broken", "BROKEN", sample_attr(), 0x8005}};
    dir_handle handle;
    ASSERT_NE(dir_open("\\d", &handle), nullptr);
    ASSERT_NE(dir_read(&handle), nullptr);
    ext_stat record;
    ASSERT_EQ(entry_stat(&handle, &record), 0) << "request filled from the entry's block";
    expect_sample(record);
    EXPECT_EQ(platform.nfs_calls.back().ax, 0xCC07);
    EXPECT_EQ(platform.nfs_calls.back().dx, 1);
    EXPECT_EQ(platform.nfs_calls.back().path, "first one");
    ASSERT_EQ(entry_stat0(&handle, &record), 0);
    EXPECT_EQ(platform.nfs_calls.back().dx, 0);

    ASSERT_NE(dir_read(&handle), nullptr);
    std::memset(&record, 0x77, sizeof record);
    ext_stat before = record;
    // The client's code is passed on as a signed 16-bit value, so 0x8005 arrives as a negative
    // number. The record keeps its old contents.
    EXPECT_EQ(entry_stat(&handle, &record), static_cast<int16_t>(0x8005));
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// The path is completed with the current drive before it goes to the client. DX tells the two
// entry points apart, 1 for path_stat and 0 for path_stat0.
TEST_F(NfsStatus, PathStatusGoesToTheClientWithNfsPath) {
    nfs_machine();
    platform.nfs_paths["E:\\x"] = {"", "", sample_attr()};
    platform.nfs_paths["E:\\bad"] = {"", "", sample_attr(), 7};
    ext_stat record;
    ASSERT_EQ(path_stat("\\x", &record), 0);
    expect_sample(record);
    EXPECT_EQ(platform.nfs_calls.back().ax, 0xCC08);
    EXPECT_EQ(platform.nfs_calls.back().dx, 1);
    EXPECT_EQ(platform.nfs_calls.back().path, "E:\\x");
    ASSERT_EQ(path_stat0("\\x", &record), 0);
    EXPECT_EQ(platform.nfs_calls.back().dx, 0);

    std::memset(&record, 0x77, sizeof record);
    ext_stat before = record;
    // A client error is returned as it is, here 7 and not -1, and the record stays unchanged.
    EXPECT_EQ(path_stat("\\bad", &record), 7);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_TRUE(platform.find_patterns.empty()) << "no fallback to DOS";
}

// Id 0 has a fixed name, "root" for owners and "wheel" for groups. Other ids become signed decimal
// text, so 65534 shows as -2.
TEST_F(NfsStatus, OwnerAndGroupNames) {
    EXPECT_STREQ(owner_name(0), "root");
    EXPECT_STREQ(group_name(0), "wheel");
    EXPECT_STREQ(owner_name(100), "100");
    EXPECT_STREQ(owner_name(static_cast<int16_t>(65534)), "-2");
    EXPECT_STREQ(group_name(-32768), "-32768");
    const char* owner = owner_name(100);
    const char* group = group_name(20);
    // Both functions write numbers into the same buffer, so the second call replaces "100" with
    // "20". A caller who needs both names has to print or copy the first before asking for the
    // second.
    EXPECT_EQ(owner, group);
    EXPECT_STREQ(owner, "20");
}

} // namespace
