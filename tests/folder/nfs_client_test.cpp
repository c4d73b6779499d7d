// The emulated resident client at the register level: what a DOS program puts into the
// registers and records, and what comes back, byte for byte.
#include "platform/host/nfs_client_emul.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "nfs/nfs.h"
#include "platform/host/host_memory.h"
#include "platform/host/machine.h"
#include "temp_tree.h"

namespace {

// Indices into machine().drives, counted from A as 0, so C is 2 and E is 4.
enum { DRIVE_C = 2, DRIVE_E = 4, DRIVE_F = 5 };

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to uint32_t before its shift, since shifting a promoted int by 24 could
    // run into the sign bit. Assembling by bytes also makes the result independent of the host's
    // byte order and of alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The buffers a DOS program hands the client, with guard bytes behind the long-name buffer.
struct program_memory {
    char path[NFS_PATH_SIZE];
    nfs_dir_block block;
    struct {
        // Both members are char arrays, so guard starts directly behind text without padding and a
        // write of even one byte too many changes it.
        char text[LONG_NAME_BUFFER_SIZE];
        char guard[16];
    } long_name;
    stat_block status;
};

class client_test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tree.root().empty());
        // The registry, the client and the machine outlive a single test, so they are reset before
        // the drives are set up. Without this, directories opened or drives changed by one test
        // could reach the next.
        host_memory_reset_registry();
        nfs_client_reset();
        machine() = host_machine();
        machine().client_api = 1;
        machine().drives[DRIVE_E].kind = drive_kind::nfs_folder;
        machine().drives[DRIVE_E].source = tree.root();
        machine().drives[DRIVE_E].current_dir = "\\";
        // C: shows the same folder as E: but as a DOS drive. A file that exists on both must still
        // be refused on C:, which proves that the kind of drive decides and not the path.
        machine().drives[DRIVE_C].kind = drive_kind::dos_folder;
        machine().drives[DRIVE_C].source = tree.root();
        machine().drives[DRIVE_C].current_dir = "\\";
        memset(&mem, 0, sizeof mem);
        // This must come after the clearing of mem, which would otherwise wipe the pattern.
        memset(mem.long_name.guard, 0x5A, sizeof mem.long_name.guard);
    }
    // googletest calls this even after a failed ASSERT ended the test body, so a test that stops
    // early leaves no client state behind.
    void TearDown() override { nfs_client_reset(); }

    // Issues one multiplex call: AH is CCh and AL the function, so function 05h gives AX = CC05h.
    // DS:SI carries the path where one is needed and ES:DI the record. The registers come back as
    // the client left them, with carry telling failure from success.
    multiplex_regs call(uint8_t function, far_ptr ds_si, far_ptr es_di, uint16_t dx = 1) {
        multiplex_regs r;
        memset(&r, 0, sizeof r);
        r.ax = uint16_t(0xCC00 | function);
        r.dx = dx;
        r.ds = ds_si.segment;
        r.si = ds_si.offset;
        r.es = es_di.segment;
        r.di = es_di.offset;
        // Carry starts clear, so a set carry in the result is the client's doing.
        r.carry = 0;
        nfs_client_multiplex(&r);
        return r;
    }

    multiplex_regs open_dir(const char* path, nfs_dir_block* block) {
        // snprintf cuts the path to the buffer and terminates it, so an overlong or unterminated
        // path cannot be tested through this helper. The test for those uses call directly.
        snprintf(mem.path, sizeof mem.path, "%s", path);
        // All blocks share the one long-name buffer, so each read replaces the name left by the
        // read before, whichever directory it came from.
        block->long_name_ptr = far_from_near(mem.long_name.text);
        return call(0x05, far_from_near(mem.path), far_from_near(block));
    }
    multiplex_regs read_dir(nfs_dir_block* block) {
        // The pointer is set again before each read, so a test that needs a bad one must go
        // through call(0x06) itself.
        block->long_name_ptr = far_from_near(mem.long_name.text);
        return call(0x06, far_make(0, 0), far_from_near(block));
    }
    multiplex_regs stat_by_handle(const nfs_dir_block& block, uint16_t flag = 1) {
        // Takes over what identifies the entry from its block: both table references, the file
        // handle and the pointer to the long name. That pointer leads to the shared buffer, so the
        // status must be asked for before another read changes the text.
        mem.status.request.client_ref1 = block.client_ref1;
        mem.status.request.client_ref2 = block.client_ref2;
        mem.status.request.fhandle = block.fhandle;
        mem.status.request.name_ptr = block.long_name_ptr;
        return call(0x07, far_make(0, 0), far_from_near(&mem.status), flag);
    }
    multiplex_regs stat_by_path(const char* path, uint16_t flag = 1) {
        snprintf(mem.path, sizeof mem.path, "%s", path);
        // Clearing the record removes references and a handle left by an earlier stat_by_handle,
        // so the path is all the client has to go by. It also clears old attributes.
        memset(&mem.status, 0, sizeof mem.status);
        mem.status.request.name_ptr = far_from_near(mem.path);
        return call(0x08, far_make(0, 0), far_from_near(&mem.status), flag);
    }

    // Every (long name, short name) pair of a directory, in the client's order.
    std::vector<std::pair<std::string, std::string>> listing(const char* path) {
        std::vector<std::pair<std::string, std::string>> out;
        multiplex_regs r = open_dir(path, &mem.block);
        EXPECT_EQ(r.carry, 0) << path;
        // The EXPECT above does not stop the function, so this return does; callers see an empty
        // list.
        if (r.carry != 0) {
            return out;
        }
        // The end of the directory and a failed read both set carry and end the loop, so a failure
        // halfway shows up as a shorter list.
        while (read_dir(&mem.block).carry == 0) {
            // The long name arrives through the far pointer, the short name inside the block
            // itself.
            out.emplace_back(mem.long_name.text, mem.block.short_name);
        }
        return out;
    }

    // Reads the directory until the entry of that long name is current.
    bool read_until(const char* path, const std::string& name) {
        // On success mem.block and the long-name buffer stay at the found entry, ready for
        // stat_by_handle. False means either that the directory did not open or that the name is
        // not in it.
        if (open_dir(path, &mem.block).carry != 0) {
            return false;
        }
        while (read_dir(&mem.block).carry == 0) {
            if (name == mem.long_name.text) {
                return true;
            }
        }
        return false;
    }

    const uint8_t* attr_bytes() const {
        // The offset is written as a number instead of taking the address of the attr member, so a
        // shift in the record's layout makes the comparisons fail.
        return reinterpret_cast<const uint8_t*>(&mem.status) + 0x28;
    }

    temp_tree tree;
    program_memory mem;
};

// --- install check --------------------------------------------------------------------------

TEST_F(client_test, install_check_reports_the_configured_api_version) {
    // Version 0 still counts as a client that is present; the next test removes it with -1. 0x1234
    // shows that both bytes of the version reach DI.
    for (int api : {1, 2, 0, 0x1234}) {
        machine().client_api = api;
        multiplex_regs r = call(0x00, far_make(0, 0), far_make(0, 0));
        SCOPED_TRACE(api);
        EXPECT_EQ(r.carry, 0);
        EXPECT_EQ(r.ax, 0x7777);
        EXPECT_NE(r.cx, 0);
        EXPECT_EQ(r.di, uint16_t(api));
    }
}

TEST_F(client_test, without_a_client_every_call_comes_back_unchanged) {
    machine().client_api = -1;
    for (uint8_t function : {0x00, 0x05, 0x06, 0x07, 0x08}) {
        // Each register after AX holds a different value, so a register that is changed or swapped
        // shows in the comparison. Carry must stay clear as well: an absent client does not report
        // an error.
        multiplex_regs before = {
            uint16_t(0xCC00 | function), 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0};
        multiplex_regs after = before;
        nfs_client_multiplex(&after);
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << int(function);
    }
}

// --- open and read directory ----------------------------------------------------------------

TEST_F(client_test, directory_comes_sorted_with_long_and_munged_names) {
    // The files are created out of order, so the expected order has to come from the client.
    tree.file("b.txt");
    tree.file("README.TXT");
    tree.file("readme.txt");
    tree.file("Long Name.html");
    tree.dir("sub");
    std::vector<std::pair<std::string, std::string>> expected = {{".", "."},
                                                                 {"..", ".."},
                                                                 {"Long Name.html", "LONG_N~1.HTM"},
                                                                 {"README.TXT", "README.TXT"},
                                                                 {"b.txt", "B.TXT"},
                                                                 {"readme.txt", "README~1.TXT"},
                                                                 {"sub", "SUB"}};
    EXPECT_EQ(listing("E:\\"), expected);
    // A drive without a path means its current directory, which SetUp made the root.
    EXPECT_EQ(listing("e:"), expected);
    EXPECT_EQ(listing("E:\\sub\\.."), expected);
}

TEST_F(client_test, read_fills_the_block_byte_for_byte) {
    // One file makes exactly three entries with "." and "..", so the loop reads all of them and
    // the fourth read meets the end.
    tree.file("only.txt");
    ASSERT_EQ(open_dir("E:\\", &mem.block).carry, 0);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&mem.block);
    // The open call fills in these references; the reads below must leave them as they are, since
    // the client finds the open directory by them.
    uint16_t ref1 = le16(raw + 0x00), ref2 = le16(raw + 0x02);
    EXPECT_NE(ref1, 0);

    std::vector<uint32_t> values;
    std::vector<std::string> handles;
    for (int i = 0; i < 3; ++i) {
        // With the buffer full of x, a name stored without its terminator would run on into them
        // and fail the string comparison.
        memset(mem.long_name.text, 'x', sizeof mem.long_name.text);
        multiplex_regs r = read_dir(&mem.block);
        ASSERT_EQ(r.carry, 0);
        EXPECT_EQ(r.ax, 0);
        EXPECT_EQ(le16(raw + 0x00), ref1);
        EXPECT_EQ(le16(raw + 0x02), ref2);
        values.push_back(le32(raw + 0x32));
        handles.emplace_back(reinterpret_cast<const char*>(raw + 0x0A), 32);
    }
    // The last entry read was only.txt: its names, NUL-terminated, nothing beyond them.
    EXPECT_STREQ(mem.long_name.text, "only.txt");
    // The initializer fills the rest of the array with zeros, so the comparison covers the eight
    // characters of the name and eight zero bytes behind it.
    const char short_field[16] = "ONLY.TXT";
    EXPECT_EQ(memcmp(raw + 0x36, short_field, sizeof short_field), 0);
    // The position value and the handle must change from entry to entry; what they hold is left
    // open.
    EXPECT_NE(values[0], values[1]);
    EXPECT_NE(values[1], values[2]);
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);

    multiplex_regs end = read_dir(&mem.block);
    EXPECT_EQ(end.carry, 1);
    // AX holds a signed 16-bit code, so a value from 8000h up is negative.
    EXPECT_GE(end.ax, 0x8000) << "a negative code";
}

TEST_F(client_test, relative_paths_start_at_the_drive_current_directory) {
    tree.dir("sub/deep");
    tree.file("sub/deep/x.c");
    tree.file("sub/y.c");
    // Changed after SetUp, so the paths below without a leading backslash start in \sub: E:deep is
    // \sub\deep.
    machine().drives[DRIVE_E].current_dir = "\\sub";
    using names = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(listing("E:deep"), (names{{".", "."}, {"..", ".."}, {"x.c", "X.C"}}));
    EXPECT_EQ(listing("E:."), (names{{".", "."}, {"..", ".."}, {"deep", "DEEP"}, {"y.c", "Y.C"}}));
    EXPECT_EQ(listing("E:"), listing("E:\\sub"));
}

TEST_F(client_test, paths_stay_inside_the_drive) {
    tree.dir("sub");
    tree.file("top.txt");
    tree.link("up", "../../..");
    tree.link("sub/out", "/");
    std::vector<std::pair<std::string, std::string>> root = listing("E:\\");
    // listing returns an empty list when it fails, so without this check two failures would
    // compare equal below.
    ASSERT_FALSE(root.empty());
    for (const char* path :
         {"E:\\..\\..\\..", "E:..\\..", "E:\\up", "E:\\sub\\out", "E:\\up\\up"}) {
        EXPECT_EQ(listing(path), root) << path;
    }
    // The tree has no etc, while a Unix host normally has this file. Success here would mean that
    // the path had left the drive.
    EXPECT_EQ(stat_by_path("E:\\..\\..\\etc\\passwd").carry, 1);
    EXPECT_EQ(stat_by_path("E:\\up\\etc\\passwd").carry, 1);
}

struct failing_open {
    const char* path;
    uint16_t expected_ax;
};

TEST_F(client_test, open_fails_with_a_negative_code) {
    tree.file("plain.txt");
    machine().drives[DRIVE_F].kind = drive_kind::nfs_url;
    machine().drives[DRIVE_F].source = "nfs://127.0.0.1/nowhere?nfsport=1&mountport=1";
    // The codes are written as numbers, so the test fixes the values a DOS program sees: as signed
    // 16-bit numbers FFFEh is -2, FFEDh is -19 and FFEAh is -22. A path to a plain file gets the
    // same code as a missing one.
    const failing_open cases[] = {
        {"E:\\plain.txt", 0xFFFE},
        {"E:\\nosuch", 0xFFFE},
        {"C:\\", 0xFFED},  // a DOS drive
        {"D:\\", 0xFFED},  // no drive at all
        {"1:\\", 0xFFED},  // no drive letter
        {"\\dir", 0xFFEA}, // no drive letter and colon
        {"", 0xFFEA},
    };
    for (const failing_open& c : cases) {
        // A cleared block keeps anything from the case before out of this call.
        memset(&mem.block, 0, sizeof mem.block);
        multiplex_regs r = open_dir(c.path, &mem.block);
        EXPECT_EQ(r.carry, 1) << c.path;
        EXPECT_EQ(r.ax, c.expected_ax) << c.path;
    }
    // Kept out of the table because only the failure is fixed here, not the code in AX.
    EXPECT_EQ(open_dir("F:\\", &mem.block).carry, 1);
}

TEST_F(client_test, program_memory_is_read_and_written_only_within_bounds) {
    // A path without terminator in a buffer far longer than the client's limit.
    std::vector<char> unterminated(4 * NFS_PATH_SIZE, 'a');
    // The path starts with a valid drive, so the refusal can come only from its length and not
    // from the drive check.
    unterminated[0] = 'E';
    unterminated[1] = ':';
    mem.block.long_name_ptr = far_from_near(mem.long_name.text);
    multiplex_regs r = call(0x05, far_from_near(unterminated.data()), far_from_near(&mem.block));
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, uint16_t(NFS_CLIENT_TOO_LONG));

    // Far pointers that name no memory at all.
    far_ptr nowhere = far_make(0xFFF0, 0);
    // The calls try the bad pointer in one place at a time, with the other argument valid where
    // the function takes one: first the path, then the block, then the records of read and status.
    EXPECT_EQ(call(0x05, nowhere, far_from_near(&mem.block)).ax, uint16_t(NFS_CLIENT_BAD_CALL));
    snprintf(mem.path, sizeof mem.path, "E:\\");
    EXPECT_EQ(call(0x05, far_from_near(mem.path), nowhere).ax, uint16_t(NFS_CLIENT_BAD_CALL));
    EXPECT_EQ(call(0x06, far_make(0, 0), nowhere).ax, uint16_t(NFS_CLIENT_BAD_CALL));
    EXPECT_EQ(call(0x07, far_make(0, 0), nowhere).ax, uint16_t(NFS_CLIENT_BAD_CALL));
    // A proper open leaves the long-name pointer as the only thing wrong with the next read.
    ASSERT_EQ(open_dir("E:\\", &mem.block).carry, 0);
    mem.block.long_name_ptr = nowhere;
    EXPECT_EQ(call(0x06, far_make(0, 0), far_from_near(&mem.block)).ax,
              uint16_t(NFS_CLIENT_BAD_CALL));
    // Functions the client does not have.
    for (uint8_t function : {0x01, 0x04, 0x09, 0xFF}) {
        EXPECT_EQ(call(function, far_make(0, 0), far_make(0, 0)).carry, 1) << int(function);
    }
}

TEST_F(client_test, stale_table_references_fail_cleanly) {
    tree.file("a.txt");
    // A block of its own, so that its references outlast the opens that follow.
    nfs_dir_block first;
    memset(&first, 0, sizeof first);
    ASSERT_EQ(open_dir("E:\\", &first).carry, 0);
    ASSERT_EQ(read_dir(&first).carry, 0);
    nfs_dir_block zeroed;
    memset(&zeroed, 0, sizeof zeroed);
    // An opened block has a nonzero client_ref1, as the byte-for-byte test checks, so a zeroed one
    // refers to no open directory.
    EXPECT_EQ(read_dir(&zeroed).ax, uint16_t(NFS_CLIENT_STALE));
    nfs_dir_block forged = first;
    // client_ref1 stays correct, so the client has to compare the second reference too. The cast
    // wraps FFFFh to 0, which still differs from the original.
    forged.client_ref2 = uint16_t(forged.client_ref2 + 1);
    EXPECT_EQ(read_dir(&forged).ax, uint16_t(NFS_CLIENT_STALE));
    EXPECT_EQ(stat_by_handle(forged).ax, uint16_t(NFS_CLIENT_STALE));

    // Opening as many more directories as the table holds takes the first one's slot again.
    for (int i = 0; i < NFS_CLIENT_SLOTS; ++i) {
        nfs_dir_block other;
        memset(&other, 0, sizeof other);
        ASSERT_EQ(open_dir("E:\\", &other).carry, 0);
    }
    // The old block must be refused, not answered from the directory that took over its slot.
    EXPECT_EQ(read_dir(&first).ax, uint16_t(NFS_CLIENT_STALE));
    EXPECT_EQ(stat_by_handle(first).ax, uint16_t(NFS_CLIENT_STALE));
}

// --- status ---------------------------------------------------------------------------------

// The NFS version 2 attribute reply an lstat gives, laid out independently of nfs_attr.
std::vector<uint8_t> expected_attr(const struct stat& st, uint16_t type) {
    // The layout is a 16-bit type, ten 32-bit fields and three times of two 32-bit fields each: 2
    // + 40 + 24 = 66 bytes, the length compared by the callers. Size is the fifth of the ten, so
    // it starts at 2 + 4 * 4 = 18, or 12h.
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Keeps the low 32 bits only, which suits device and inode numbers. The sizes in the tests
    // that use it are far below that limit.
    auto put32 = [&](uint64_t v) {
        put16(uint32_t(v & 0xFFFF));
        put16(uint32_t((v >> 16) & 0xFFFF));
    };
    put16(type);
    for (uint64_t v :
         {uint64_t(st.st_mode), uint64_t(st.st_nlink), uint64_t(st.st_uid), uint64_t(st.st_gid),
          uint64_t(st.st_size), uint64_t(st.st_blksize), uint64_t(st.st_rdev),
          uint64_t(st.st_blocks), uint64_t(st.st_dev), uint64_t(st.st_ino)}) {
        put32(v);
    }
    for (const struct timespec& t : {st.st_atim, st.st_mtim, st.st_ctim}) {
        put32(uint64_t(t.tv_sec));
        // lstat gives nanoseconds, the reply holds microseconds.
        put32(uint64_t(t.tv_nsec / 1000));
    }
    return out;
}

// Both names lead to the same entry, so one expected reply serves both calls. The types are the
// protocol's: 1 a regular file, 2 a directory, 5 a symbolic link.
struct status_case {
    const char* long_name; // entry of the root, status by handle
    const char* path;      // the same entry, status by path
    uint16_t nfs_type;
};

TEST_F(client_test, status_by_handle_and_by_path_is_the_entry_lstat) {
    tree.file("data.bin", std::string(1000, 'd'));
    tree.dir("sub");
    tree.link("link", "data.bin");
    tree.link("dangling", "nowhere");
    // Makes the relative rows work: "E:." is then sub itself and "E:..\link" the link in the root.
    machine().drives[DRIVE_E].current_dir = "\\sub";
    const status_case cases[] = {
        {"data.bin", "E:\\data.bin", 1}, {"sub", "E:.", 2},          {"link", "E:..\\link", 5},
        {"dangling", "e:\\dangling", 5}, {".", "E:\\sub\\..\\.", 2}, {"..", "E:\\..", 2},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.long_name);
        // Reading a directory may change its access time: take the lstat after the read.
        ASSERT_TRUE(read_until("E:\\", c.long_name));
        struct stat st;
        // The drive's root is its own parent, so ".." must show the root's status. tree.path("..")
        // would name the host directory above the drive.
        std::string host = std::string(c.long_name) == ".." ? tree.root() : tree.path(c.long_name);
        ASSERT_EQ(lstat(host.c_str(), &st), 0);
        std::vector<uint8_t> want = expected_attr(st, c.nfs_type);

        // Both values of the flag in DX must give the same attributes.
        for (uint16_t flag : {1, 0}) {
            // Without this fill the second pass could succeed on bytes left by the first.
            memset(&mem.status.attr, 0xEE, sizeof mem.status.attr);
            multiplex_regs r = stat_by_handle(mem.block, flag);
            ASSERT_EQ(r.carry, 0);
            EXPECT_EQ(std::vector<uint8_t>(attr_bytes(), attr_bytes() + 66), want);
        }
        multiplex_regs r = stat_by_path(c.path);
        ASSERT_EQ(r.carry, 0) << c.path;
        EXPECT_EQ(std::vector<uint8_t>(attr_bytes(), attr_bytes() + 66), want) << c.path;
    }
    EXPECT_EQ(stat_by_path("E:\\nosuch").ax, uint16_t(NFS_CLIENT_NO_ENTRY));
    // The file exists in the folder behind C: as well, so the refusal comes from the kind of
    // drive.
    EXPECT_EQ(stat_by_path("C:\\data.bin").ax, uint16_t(NFS_CLIENT_NOT_NFS));
}

struct dot_status_case {
    const char* directory; // opened through links
    const char* entry;     // "." or ".."
    const char* host;      // the directory it stands for, relative to the drive's folder
};

TEST_F(client_test, dot_entries_describe_the_directories_behind_links) {
    tree.dir("sub/deep");
    tree.link("subl", "sub");
    tree.link("sub/deepl", "deep");
    // The ".." entry belongs to the directory behind the link, not to the place of the link: for
    // subl\deepl it is sub, and for subl it is the drive's root, written "." here.
    const dot_status_case cases[] = {
        {"E:\\subl", ".", "sub"},
        {"E:\\subl", "..", "."},
        {"E:\\subl\\deepl", ".", "sub/deep"},
        {"E:\\subl\\deepl", "..", "sub"},
        {"E:\\sub\\deepl\\", ".", "sub/deep"},
    };
    for (const dot_status_case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " " + c.entry);
        ASSERT_TRUE(read_until(c.directory, c.entry));
        struct stat st;
        // stat and not lstat: the entry has to describe a directory, and the host paths in the
        // table name the real ones.
        ASSERT_EQ(stat(tree.path(c.host).c_str(), &st), 0);
        ASSERT_EQ(stat_by_handle(mem.block).carry, 0);
        EXPECT_EQ(std::vector<uint8_t>(attr_bytes(), attr_bytes() + 66), expected_attr(st, 2));
    }
}

// The entry is removed between its read and its status; a remaining entry with the same DOS
// name must not be taken for it.
TEST_F(client_test, entry_removed_after_the_read_has_no_status) {
    // With Gone.txt left behind, a lookup in any letter case, as paths from a DOS program get,
    // would still find a file. The handle was read for gone.txt, so the status must fail instead
    // of describing the other one.
    const struct {
        const char* name;
        std::vector<std::string> others;
    } cases[] = {
        {"alone", {}},
        {"beside one with the same DOS name", {"Gone.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& other : c.others) {
            tree.file(other, "1234567");
        }
        // The case before removed this file, so it is created again for each one.
        tree.file("gone.txt");
        ASSERT_TRUE(read_until("E:\\", "gone.txt"));
        ASSERT_EQ(unlink(tree.path("gone.txt").c_str()), 0);
        multiplex_regs r = stat_by_handle(mem.block);
        EXPECT_EQ(r.carry, 1);
        EXPECT_EQ(r.ax, uint16_t(NFS_CLIENT_NO_ENTRY));
    }
}

// Every x in the tree has a different length, so the size alone tells which of them the status
// came from.
struct subfolder_status_case {
    const char* directory; // opened, perhaps through a link
    uint32_t size;         // of its entry "x"
};

TEST_F(client_test, status_by_handle_follows_the_directory_the_entry_was_read_from) {
    tree.dir("one");
    tree.dir("two/deep");
    tree.file("one/x", "1");
    tree.file("two/x", "22");
    tree.file("two/deep/x", "333");
    tree.file("x", "4444");
    tree.link("via", "two");
    tree.link("two/deepl", "/two/deep"); // absolute: from the drive's root
    // Alternating directories whose entries share a name: each status is of its own entry.
    const subfolder_status_case cases[] = {
        {"E:\\one", 1},        {"E:\\via", 2}, {"E:\\", 4},          {"E:\\one", 1},
        {"E:\\via\\deepl", 3}, {"E:\\two", 2}, {"E:\\two\\deep", 3}, {"E:\\", 4},
    };
    for (const subfolder_status_case& c : cases) {
        SCOPED_TRACE(c.directory);
        ASSERT_TRUE(read_until(c.directory, "x"));
        ASSERT_EQ(stat_by_handle(mem.block).carry, 0);
        // 12h is the size field, behind the 16-bit type and four 32-bit fields.
        EXPECT_EQ(le32(attr_bytes() + 0x12), c.size);
    }
    // Files named x remain in the root, in one and in two/deep, so the client must not settle for
    // an entry of the same name elsewhere.
    ASSERT_TRUE(read_until("E:\\via", "x"));
    ASSERT_EQ(unlink(tree.path("two/x").c_str()), 0);
    EXPECT_EQ(stat_by_handle(mem.block).ax, uint16_t(NFS_CLIENT_NO_ENTRY));
}

TEST_F(client_test, paths_may_name_entries_by_their_munged_names) {
    // "Long Directory" becomes LONG_D~1 and "Inner Folder" INNER_~1: the space turns into an
    // underscore and the base is cut to six characters before the number.
    tree.dir("Long Directory/Inner Folder");
    tree.file("Long Directory/file name.txt", "123");
    tree.file("Long Directory/Inner Folder/x");
    using names = std::vector<std::pair<std::string, std::string>>;
    names inner = {{".", "."}, {"..", ".."}, {"x", "X"}};
    EXPECT_EQ(listing("E:\\LONG_D~1\\INNER_~1"), inner);
    EXPECT_EQ(listing("e:\\long_d~1\\Inner Folder"), inner);
    // The current directory may itself hold a munged name, and relative paths still have to
    // resolve through it.
    machine().drives[DRIVE_E].current_dir = "\\LONG_D~1";
    EXPECT_EQ(listing("E:inner_~1"), inner);
    // The status of an entry of a directory opened by its munged name is that entry's.
    ASSERT_TRUE(read_until("E:\\LONG_D~1", "file name.txt"));
    ASSERT_EQ(stat_by_handle(mem.block).carry, 0);
    EXPECT_EQ(le32(attr_bytes() + 0x12), 3u);
    ASSERT_EQ(stat_by_path("E:FILE_N~1.TXT").carry, 0);
    EXPECT_EQ(le32(attr_bytes() + 0x12), 3u);
    // Only one directory has the base LONG_D, so number 2 belongs to nothing and must not match by
    // its beginning.
    EXPECT_EQ(stat_by_path("E:\\LONG_D~2").ax, uint16_t(NFS_CLIENT_NO_ENTRY));
    EXPECT_EQ(open_dir("E:\\LONG_D~1\\NOSUCH~1", &mem.block).ax, uint16_t(NFS_CLIENT_NO_ENTRY));
}

TEST_F(client_test, host_name_with_a_backslash_is_one_entry) {
    tree.dir("sub");
    // On the host the backslash is an ordinary character of the name. A client that joined the
    // directory and this name into a DOS path would look for b in a directory a.
    tree.file("sub/a\\b", "12345");
    ASSERT_TRUE(read_until("E:\\sub", "a\\b"));
    EXPECT_STREQ(mem.block.short_name, "A_B~1");
    ASSERT_EQ(stat_by_handle(mem.block).carry, 0);
    EXPECT_EQ(le32(attr_bytes() + 0x12), 5u);
}

// A backend with values a host folder cannot produce: 64-bit sizes and ids, long names, and
// the server's own order.
class made_up_backend : public nfs_backend {
  public:
    bool list_directory(const std::string& path, std::vector<nfs_backend_entry>* entries,
                        std::string*) override {
        // Keeps the path the client asked for, already in the server's form, so tests can check
        // the translation. Listing succeeds for every path and gives the names in the order set by
        // the test, which leaves any sorting to the client.
        listed_path = path;
        entries->clear();
        for (const std::string& name : names) {
            nfs_backend_entry e;
            e.name = name;
            entries->push_back(e);
        }
        return true;
    }
    // Gives the same attributes for every path and records the path, which is then the only sign
    // of which entry was meant.
    bool entry_attributes(const std::string& path, nfs_entry_attr* out, std::string*) override {
        stat_path = path;
        *out = attr;
        return true;
    }
    bool target_attributes(const std::string& path, nfs_entry_attr* out,
                           std::string* error) override {
        // Goes through entry_attributes so that stat_path is recorded whichever of the two the
        // client calls.
        return entry_attributes(path, out, error);
    }
    std::vector<std::string> names;
    nfs_entry_attr attr;
    std::string listed_path, stat_path;
};

TEST_F(client_test, server_values_are_cut_to_version_2_fields) {
    auto backend = std::make_unique<made_up_backend>();
    // Taken before the move, which hands over ownership but leaves the object where it is. The
    // test uses this pointer to change attributes and read the recorded paths while the client
    // holds the backend.
    made_up_backend* fake = backend.get();
    fake->names = {"zeta", std::string(300, 'L'), "Alpha", "..", "."};
    fake->attr.mode = 0100644;
    fake->attr.size = 5ull << 30;
    fake->attr.fileid = 0x123456789ull;
    fake->attr.fsid = 0xAB00000001ull;
    fake->attr.mtime = 1700000000;
    fake->attr.mtime_usec = 999999;
    nfs_client_use_backend(DRIVE_E, std::move(backend));

    ASSERT_EQ(open_dir("E:\\dir\\", &mem.block).carry, 0);
    // The drive letter and the trailing backslash are gone and the separators are slashes.
    EXPECT_EQ(fake->listed_path, "/dir");
    std::vector<std::string> names;
    while (read_dir(&mem.block).carry == 0) {
        names.push_back(mem.long_name.text);
        // The 300-character name must be cut to 255 without touching the bytes behind the buffer.
        EXPECT_EQ(std::string(mem.long_name.guard, 16), std::string(16, 0x5A));
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Alpha", std::string(255, 'L'), "zeta"}));

    // The loop ended with a failed read, which must leave the block at the last entry, zeta, as
    // the next check shows.
    ASSERT_EQ(stat_by_handle(mem.block).carry, 0);
    EXPECT_EQ(fake->stat_path, "/dir/zeta");
    const uint8_t* a = attr_bytes();
    EXPECT_EQ(le16(a + 0x00), 1);
    // Fields too wide for 32 bits are cut in two ways. The size, 5 * 2^30, becomes the largest
    // value, since its low half alone would pass for a small file of 1 GiB. The ids keep their low
    // 32 bits, so 123456789h becomes 23456789h.
    EXPECT_EQ(le32(a + 0x12), 0xFFFFFFFFu);
    EXPECT_EQ(le32(a + 0x22), 0x00000001u);
    EXPECT_EQ(le32(a + 0x26), 0x23456789u);
    EXPECT_EQ(le32(a + 0x32), 1700000000u);
    EXPECT_EQ(le32(a + 0x36), 999999u);

    // The two sizes at the limit: FFFFFFFFh fits exactly and looks the same as a cut one, while
    // FFFFFFFEh must come through unchanged.
    fake->attr.size = 0xFFFFFFFFull;
    ASSERT_EQ(stat_by_path("E:\\dir\\..\\x").carry, 0);
    EXPECT_EQ(fake->stat_path, "/x");
    EXPECT_EQ(le32(a + 0x12), 0xFFFFFFFFu);
    fake->attr.size = 0xFFFFFFFEull;
    ASSERT_EQ(stat_by_path("E:x").carry, 0);
    EXPECT_EQ(le32(a + 0x12), 0xFFFFFFFEu);
}

TEST_F(client_test, names_come_in_byte_order_whatever_the_server_order) {
    // Names alike in their first eight bytes, names that begin other names, bytes above 7Fh
    // and names that sort before "..".
    const std::vector<std::string> sorted = {
        ".",
        "..",
        ".!x",
        "IMG_2019",
        "IMG_20190",
        "IMG_20190704_1.jpeg",
        "IMG_20190704_2.jpeg",
        "IMG_2019a",
        "a",
        "abcdefgh",
        "abcdefgh\x01",
        "abcdefghi",
        "abcdefgi",
        "b",
        "\x7f"
        "end",
        "\xc3\xa9t\xc3\xa9",
        "\xff",
    };
    // The sorted list compares bytes as unsigned, so C3h and FFh come after 7Fh; as signed
    // characters they would come first. "." and ".." lead in any case, although ".!x" is lower
    // than ".." by its second byte.
    std::vector<std::string> server_order(sorted.rbegin(), sorted.rend());
    // Swapping two names means that simply reversing the server's list does not give the right
    // order.
    std::swap(server_order[0], server_order[7]);
    auto backend = std::make_unique<made_up_backend>();
    backend->names = server_order;
    nfs_client_use_backend(DRIVE_E, std::move(backend));
    std::vector<std::string> names;
    for (const auto& entry : listing("E:\\")) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, sorted);
}

} // namespace
