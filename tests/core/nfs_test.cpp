// The client calls, drive classification through the CDS, and the directory stream.
#include <cerrno>
#include <cstring>
#include <string>

#include "fixture.h"
#include "nfs/nfs.h"
#include "status/status.h"

namespace {

using NfsDrive = CoreTest;

// One DOS version with the size in bytes of a drive's entry in its CDS table.
struct CdsCase {
    uint8_t major, minor;
    uint16_t entry_size; // 0: the CDS cannot be used
};

// The table's place, its entry size and LASTDRIVE all depend on the DOS version. Each row
// therefore runs on a platform of its own and checks an entry's address, the bounds and the number
// of DOS calls.
TEST_F(NfsDrive, CdsIsFoundAtTheOffsetsOfEachDosVersion) {
    const CdsCase cases[] = {
        {2, 11, 0}, {3, 0, 81}, {3, 10, 81}, {3, 31, 81}, {4, 0, 88}, {6, 22, 88},
    };
    for (const CdsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        fake::Platform fresh;
        fake::current = &fresh;
        // The location found is kept in globals; without the reset a row would get the answer of
        // the row before it.
        fake::reset_core_globals();
        // Bytes at the other versions' offsets must not be taken for the pointer or LASTDRIVE.
        std::memset(fake::resolve(fresh.list_of_lists), 0xEE, 0x30);
        // The table does not start at offset 0, so the base offset has to be added: entry 2 lies
        // at 0x40 + 2 * 81 = 0xE2, or at 0xF0 with 88-byte entries.
        const far_ptr table = far_make(0x0300, 0x0040);
        // Must come after the 0xEE fill, which would otherwise overwrite the pointer and
        // LASTDRIVE.
        fake::layout_cds(c.major, c.minor, table, 5, {"A:\\", "B:\\", "C:\\"});
        fresh.major = c.major;
        fresh.minor = c.minor;

        far_ptr entry = cds_entry(2);
        // For version 2.11 the version number settles it: the state becomes 0 without the list of
        // lists being asked for.
        if (c.entry_size == 0) {
            EXPECT_TRUE(far_is_null(entry));
            EXPECT_EQ(cds_state, 0);
            EXPECT_EQ(fresh.list_of_lists_calls, 0);
            continue;
        }
        EXPECT_EQ(cds_state, 1);
        EXPECT_EQ(last_drive, 5);
        EXPECT_EQ(cds_entry_size, c.entry_size);
        EXPECT_EQ(entry.segment, table.segment);
        EXPECT_EQ(entry.offset, table.offset + 2 * c.entry_size);
        EXPECT_STREQ(reinterpret_cast<const char*>(fake::resolve(entry)), "C:\\");
        // LASTDRIVE is a count, so with 5 the valid indexes are 0 to 4. The next check uses the
        // largest 16-bit index, which must be refused before it is multiplied by the entry size.
        EXPECT_TRUE(far_is_null(cds_entry(5))) << "drive 5 is not below LASTDRIVE 5";
        EXPECT_TRUE(far_is_null(cds_entry(0xFFFF)));
        EXPECT_FALSE(far_is_null(cds_entry(4)));
        EXPECT_EQ(fresh.list_of_lists_calls, 1) << "the CDS is located once";
    }
    // The last row's platform is gone once the loop ends, so the pointer must go back to the
    // fixture's own.
    fake::current = &platform;
}

// The pointer FFFF:FFFF stands for no table. The failed lookup is remembered, so two paths cost
// one call. The client is not even looked for, since no drive can be shown to be an NFS one.
TEST_F(NfsDrive, MissingCdsMakesEveryPathDos) {
    fake::layout_cds(5, 0, far_make(0xFFFF, 0xFFFF), 26, {});
    platform.client_present = true;
    EXPECT_TRUE(far_is_null(cds_entry(0)));
    EXPECT_EQ(cds_state, 0);
    EXPECT_EQ(is_nfs_path("e:\\dir"), 0);
    EXPECT_EQ(is_nfs_path("sub"), 0);
    EXPECT_EQ(platform.list_of_lists_calls, 1);
    EXPECT_EQ(platform.install_checks, 0);
}

// A path without a drive letter gets the current drive in front and nothing more: "sub" becomes
// "E:sub", still relative to the drive's current directory. A path with a letter is copied with
// its case and slashes unchanged.
TEST_F(NfsDrive, NfsPathIsFormedFromTheCurrentDriveOrCopied) {
    nfs_machine('E');
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"sub", "E:sub"}, {"\\dir", "E:\\dir"},   {".", "E:."},
        {"", "E:"},       {"e:\\dir", "e:\\dir"}, {"E:x/y", "E:x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_nfs_path(c.path), 1);
        EXPECT_STREQ(nfs_path, c.expected);
    }
    EXPECT_EQ(platform.install_checks, 1) << "the client is checked once per run";
}

// A drive is NFS when its current path in the CDS starts with "\\NFS." in either case and has ':'
// at index 7. The entries each break one part of that rule, and LASTDRIVE 6 makes F: the last
// drive that can be looked up.
TEST_F(NfsDrive, DrivesAreTellApartByTheirCurrentPath) {
    fake::layout_cds(
        5, 0, far_make(0x0200, 0x0010), 6,
        {"A:\\", "\\\\nfs.b:\\", "\\\\NFS.C\\x", "\\\\NFS.", "\\\\NFSxE:\\", "\\\\NFS.?:"});
    platform.client_present = true;
    // Drive 2 is C:, so the bare name "sub" is judged by the entry for C:.
    platform.current_drive = 2;
    const struct {
        const char* path;
        uint16_t expected;
    } cases[] = {
        {"a:\\", 0},         // a DOS drive
        {"b:\\x", 1},        // the prefix in lower case, ':' at index 7
        {"c:\\x", 0},        // the prefix without ':' at index 7
        {"sub", 0},          // the current drive C:
        {"d:", 0},           // only the prefix
        {"e:", 0},           // no full stop
        {"f:", 1},           // index 6 may be anything
        {"g:\\", 0},         // at LASTDRIVE
        {"z:\\", 0},         // beyond it
        {"1:\\", 0},         // not a letter
        {"\\\\NFS.B:\\", 0}, // two backslashes: left to DOS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_nfs_path(c.path), c.expected);
    }
}

// Such paths are settled from their text alone. The state -1 means that the CDS has not been
// looked for yet; the first real lookup changes it to 0 or 1.
TEST_F(NfsDrive, NonLetterDriveNeedsNoCdsLookup) {
    nfs_machine();
    EXPECT_EQ(is_nfs_path("1:\\x"), 0);
    EXPECT_EQ(is_nfs_path("\\\\server\\x"), 0);
    EXPECT_EQ(cds_state, -1);
    EXPECT_EQ(platform.list_of_lists_calls, 0);
}

// The outcome of the first check is stored, so the second path is refused without another call or
// message. The warning goes to the error output and leaves the listing itself untouched.
TEST_F(NfsDrive, WrongApiVersionWarnsOnceAndFallsBackToDos) {
    nfs_machine();
    platform.client_api = 2;
    fake::Capture capture;
    EXPECT_EQ(is_nfs_path("e:\\a"), 0);
    EXPECT_EQ(is_nfs_path("e:\\b"), 0);
    capture.stop();
    EXPECT_EQ(capture.err, "upozorneni: neodpovida verze NFS API; disk povazuji za DOSovsky\n");
    EXPECT_EQ(capture.out, "");
    EXPECT_EQ(platform.install_checks, 1);
}

// The client counts as present when carry is clear, AX is 0x7777 and CX is not zero. Only then is
// the API version compared, so a warning appears for a wrong version and not for an absent client.
// The row with 0x0101 shows that the whole word has to equal 1.
TEST_F(NfsDrive, InstallCheckAnswers) {
    const struct {
        uint16_t ax, cx, api;
        bool carry;
        uint16_t usable;
        bool warning;
    } cases[] = {
        {0x7777, 1, 1, false, 1, false},     {0x7777, 0xFFFF, 1, false, 1, false},
        {0x7777, 0, 1, false, 0, false}, // CX = 0: absent
        {0x7777, 1, 1, true, 0, false},  // carry set
        {0x7776, 1, 1, false, 0, false},     {0x7777, 1, 0, false, 0, true},
        {0x7777, 1, 0x0101, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ax) + " " + std::to_string(c.cx) + " " +
                     std::to_string(c.api) + (c.carry ? " carry" : ""));
        // The answer is stored after the first check, so it must be cleared for every row.
        fake::reset_core_globals();
        nfs_machine();
        platform.install_ax = c.ax;
        platform.install_cx = c.cx;
        platform.client_api = c.api;
        platform.install_carry = c.carry;
        fake::Capture capture;
        EXPECT_EQ(nfs_api_check(), c.usable);
        // The repeated call has to give the stored answer, whether usable or not.
        EXPECT_EQ(nfs_api_check(), c.usable);
        capture.stop();
        EXPECT_EQ(capture.err.empty(), !c.warning);
        EXPECT_EQ(platform.nfs_calls.back().ax, 0xCC00);
    }
}

// The client sets carry but supplies no error code. Passing on a code of zero would look like
// success, so the result has to be made nonzero.
TEST_F(NfsDrive, FailureWithoutAnErrorCodeIsStillAFailure) {
    nfs_machine();
    fake::NfsEntry entry;
    entry.carry_without_code = true;
    platform.nfs_paths["E:\\x"] = entry;
    ext_stat record;
    EXPECT_NE(path_stat("\\x", &record), 0);
}

// A missing client is a normal state: the check is marked as done and not usable, and nothing is
// printed.
TEST_F(NfsDrive, AbsentClientIsSilent) {
    nfs_machine();
    platform.client_present = false;
    fake::Capture capture;
    EXPECT_EQ(is_nfs_path("e:\\a"), 0);
    capture.stop();
    EXPECT_EQ(capture.err, "");
    EXPECT_EQ(nfs_api_done, 1);
    EXPECT_EQ(nfs_api_ok, 0);
}

// The limit applies to the path with its drive prefix and terminator. NFS_PATH_SIZE - 2 characters
// plus "E:" fill the buffer and leave no room for the terminator, while NFS_PATH_SIZE - 3 just
// fit.
TEST_F(NfsDrive, PathTooLongForTheClientCannotBeOpenedOrStatted) {
    nfs_machine();
    for (const std::string& path :
         {"e:\\" + std::string(NFS_PATH_SIZE, 'a'), std::string(NFS_PATH_SIZE - 2, 'b')}) {
        // The directory exists for the client, so a failed open can only come from the length
        // check.
        platform.nfs_dirs[path] = {};
        dir_handle handle;
        EXPECT_EQ(dir_open(path.c_str(), &handle), nullptr);
        ext_stat record;
        // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(path_stat(path.c_str(), &record), -1);
        EXPECT_EQ(errno, ENOENT) << "a -1 comes with the error number set";
        EXPECT_EQ(is_nfs_path(path.c_str()), 0);
    }
    for (const fake::NfsCall& call : platform.nfs_calls) {
        EXPECT_EQ(call.ax, 0xCC00) << "only the install check reached the client";
    }
    EXPECT_TRUE(platform.find_patterns.empty()) << "nor DOS";
    // The longest path that fits still goes to the client.
    std::string longest(NFS_PATH_SIZE - 3, 'c');
    EXPECT_EQ(is_nfs_path(longest.c_str()), 1);
    EXPECT_EQ(std::string(nfs_path), "E:" + longest);
}

// --- the directory stream over DOS ------------------------------------------------------------

using DosStream = CoreTest;

// A backslash is put before "*.*" unless the path is empty, ends in a separator or is just a
// drive. "E:" must stay without one, or the search would move from the drive's current directory
// to its root. "abc:" is longer than a drive and does get one.
TEST_F(DosStream, OpenAppendsTheSearchOfAllEntries) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    const struct {
        const char* path;
        const char* pattern;
    } cases[] = {
        {"", "*.*"},
        {"E:", "E:*.*"},
        {"E:\\", "E:\\*.*"},
        {"sub", "sub\\*.*"},
        {"sub/", "sub/*.*"},
        {"abc:", "abc:\\*.*"},
        {"c:\\x", "c:\\x\\*.*"},
        {"\\\\srv\\share", "\\\\srv\\share\\*.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // These records grow with each search, so they are emptied to let index 0 belong to this
        // row.
        platform.find_patterns.clear();
        platform.dta_at_find.clear();
        // One entry is needed because opening already runs the first search and fails when it
        // finds nothing.
        platform.dos_searches[c.pattern] = {{"A.TXT"}};
        dir_handle handle;
        ASSERT_EQ(dir_open(c.path, &handle), &handle);
        EXPECT_EQ(handle.is_nfs, 0);
        // There is no name yet, although the first entry has been found; the first read supplies
        // it.
        EXPECT_EQ(handle.name, nullptr);
        ASSERT_EQ(platform.find_patterns.size(), 1u);
        EXPECT_EQ(platform.find_patterns[0], c.pattern);
        // The mask has every bit set except 0x08, the DOS attribute of a volume label.
        EXPECT_EQ(platform.find_masks.back(), 0xFFF7);
        far_ptr find_area = far_from_near(&handle.find);
        // DOS writes its result to the current DTA, so this must point at the handle's own find
        // data during the search.
        EXPECT_EQ(platform.dta_at_find[0].segment, find_area.segment);
        EXPECT_EQ(platform.dta_at_find[0].offset, find_area.offset);
        EXPECT_EQ(platform.dta.segment, 0x1234) << "the caller's DTA is put back";
        EXPECT_EQ(platform.dta.offset, 0x0080);
    }
}

// The pattern needs four more characters and a terminator: SEARCH_PATTERN_SIZE - 5 fills the
// buffer exactly and one character more is refused. The count at the end shows that the refused
// paths caused no search.
TEST_F(DosStream, PathTooLongForTheSearchPatternIsNotOpened) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    dir_handle handle;
    const std::string fits(SEARCH_PATTERN_SIZE - 5, 'a'); // and "\*.*" and its terminator
    const std::string too_long(SEARCH_PATTERN_SIZE - 4, 'a');
    platform.dos_searches[fits + "\\*.*"] = {{"A"}};
    EXPECT_EQ(dir_open(fits.c_str(), &handle), &handle);
    EXPECT_EQ(dir_open(too_long.c_str(), &handle), nullptr);
    EXPECT_EQ(dir_open(std::string(4000, 'b').c_str(), &handle), nullptr);
    EXPECT_EQ(platform.find_patterns.size(), 1u);
}

// Opening has already found ".", so the first read just hands it out and later reads search for
// the next entry. Names are turned to lower case.
TEST_F(DosStream, ReadsDeliverTheFoundEntryFirstThenFindNext) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    platform.dos_searches["d\\*.*"] = {{"."}, {"README.TXT"}, {"Mixed1"}};
    dir_handle handle;
    ASSERT_NE(dir_open("d", &handle), nullptr);
    ASSERT_EQ(dir_read(&handle), &handle);
    EXPECT_EQ(platform.dta_at_find.size(), 1u) << "the first read makes no DOS call";
    EXPECT_STREQ(handle.name, ".");
    ASSERT_EQ(dir_read(&handle), &handle);
    EXPECT_STREQ(handle.name, "readme.txt");
    // The name points into the handle's own find data, so the next read on this handle replaces
    // it.
    EXPECT_EQ(handle.name, handle.find.name);
    EXPECT_EQ(handle.name_length, 10);
    EXPECT_EQ(handle.entry_value, 0u);
    ASSERT_EQ(dir_read(&handle), &handle);
    EXPECT_STREQ(handle.name, "mixed1");
    EXPECT_EQ(dir_read(&handle), nullptr);
    far_ptr find_area = far_from_near(&handle.find);
    // Every search, the later ones included, has to run with the DTA on this handle, because DOS
    // also keeps its place in the search there.
    for (far_ptr dta : platform.dta_at_find) {
        EXPECT_EQ(dta.segment, find_area.segment);
    }
    EXPECT_EQ(platform.dta.segment, 0x1234);
    EXPECT_EQ(platform.dta.offset, 0x0080);
}

// A null from dir_read ends the stream either way: here B and C are still waiting when the search
// fails, and the caller sees the same result as at the normal end.
TEST_F(DosStream, NothingFoundOrFailureInTheMiddle) {
    fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26, {"A:\\", "B:\\", "C:\\"});
    platform.dos_searches["c:\\*.*"] = {};
    platform.dos_searches["x\\*.*"] = {{"A"}, {"B"}, {"C"}};
    platform.find_next_fault_at = 1;
    dir_handle handle;
    EXPECT_EQ(dir_open("c:\\", &handle), nullptr) << "an empty root cannot be opened";
    EXPECT_EQ(dir_open("missing", &handle), nullptr);
    ASSERT_NE(dir_open("x", &handle), nullptr);
    EXPECT_NE(dir_read(&handle), nullptr);
    EXPECT_EQ(dir_read(&handle), nullptr);
}

// --- the directory stream over NFS ------------------------------------------------------------

using NfsStream = CoreTest;

// One trailing separator is taken off for the open call and put back afterwards, so nfs_path again
// holds the path as formed. Just one goes: "e:\\" with two separators becomes the root "e:\".
TEST_F(NfsStream, TrailingSeparatorIsRemovedForTheClientOnly) {
    nfs_machine();
    const struct {
        const char* path;
        const char* client_gets;
    } cases[] = {
        {"e:\\dir\\", "e:\\dir"},
        {"e:/d/", "e:/d"},
        {"e:", "e:"},
        // The root's separator stays: "E:" alone is the drive's current directory.
        {"e:\\", "e:\\"},
        {"\\", "E:\\"},
        {"e:/", "e:/"},
        {"e:\\\\", "e:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform.nfs_dirs[c.client_gets] = {};
        // Without this the last call could be one left over from the row before.
        platform.nfs_calls.clear();
        dir_handle handle;
        ASSERT_EQ(dir_open(c.path, &handle), &handle);
        EXPECT_EQ(handle.is_nfs, 1);
        ASSERT_FALSE(platform.nfs_calls.empty());
        EXPECT_EQ(platform.nfs_calls.back().ax, 0xCC05);
        EXPECT_EQ(platform.nfs_calls.back().path, c.client_gets);
        // The expected text has "E:" in front when the path has no drive of its own. Index 1 can
        // be read even for "\", where it is the terminator.
        std::string restored = std::string(c.path[1] == ':' ? "" : "E:") + c.path;
        EXPECT_EQ(std::string(nfs_path), restored);
    }
}

// Each read fills in the long name, its length, the short name and the client's value for the
// entry, and returns null after the last one.
TEST_F(NfsStream, ReadsBringLongAndShortNames) {
    nfs_machine();
    platform.nfs_dirs["E:\\src"] = {{"A Long Name.txt", "ALONGN~1.TXT"}, {"b", "B"}};
    dir_handle handle;
    ASSERT_EQ(dir_open("\\src", &handle), &handle);
    EXPECT_EQ(handle.name, nullptr);
    ASSERT_EQ(dir_read(&handle), &handle);
    // The long name lies in a global buffer and not in the handle, so a caller who needs it beyond
    // the next read has to copy it.
    EXPECT_EQ(handle.name, long_name_buffer);
    EXPECT_STREQ(handle.name, "A Long Name.txt");
    EXPECT_EQ(handle.name_length, 15);
    EXPECT_STREQ(handle.nfs_block.short_name, "ALONGN~1.TXT");
    EXPECT_EQ(handle.entry_value, 0x10000u);
    ASSERT_EQ(dir_read(&handle), &handle);
    EXPECT_STREQ(handle.name, "b");
    EXPECT_EQ(handle.entry_value, 0x10001u);
    EXPECT_EQ(dir_read(&handle), nullptr);
    EXPECT_EQ(dir_open("\\missing", &handle), nullptr);
}

} // namespace
