/*
 * Covers the description of a simulated DOS machine and what programs then see of it. The
 * MachineFile tests write a text file into a temporary folder and have it parsed into a
 * host_machine, or into an error text with file and line. The memory and multiplex tests fill a
 * host_machine by hand and store it in the global machine() before they call the DOS side. For the
 * memory image, build_memory_image() has to run before the drive table is looked up through the
 * list of lists.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dos_calls.h"
#include "platform/far.h"
#include "platform/host/host_memory.h"
#include "platform/host/machine.h"
#include "platform/multiplex.h"
#include "run_program.h"

using namespace test_support;
using namespace std::string_literals;

namespace {

// A machine file in its own folder, beside a folder "dir" (with "dir/sub"), a FAT image and a
// blank one.
class MachineFile : public ::testing::Test {
  protected:
    // The blank image is all zeros, so it exists as a file but has neither a boot sector nor a
    // partition table. The other is made by mkfs.fat, where -C creates the file and 360 is its
    // size in blocks of 1024 bytes; without that program the tests of this fixture fail in SetUp.
    void SetUp() override {
        make_folder(tmp / "dir/sub");
        write_file(tmp / "blank.img", std::string(2048, '\0'));
        run_options mkfs;
        mkfs.args = {"-C", tmp / "disk.img", "360"};
        ASSERT_EQ(run_program("/sbin/mkfs.fat", mkfs).status, 0);
    }
    // Writes the same file anew on each call, so a table of cases can share one fixture. Relative
    // paths in the content are looked up from the folder of this file, which is why SetUp puts the
    // folder and the images beside it.
    bool load(const std::string& content, host_machine* m, std::string* error) {
        write_file(file(), content);
        return load_machine_file(file().c_str(), m, error);
    }
    std::string file() const { return tmp / "test.machine"; }
    temp_folder tmp;
};

TEST_F(MachineFile, RefusesFaultyFilesNamingLineAndReason) {
    struct refusal {
        std::string content;
        std::string error; // after "FILE:"
    };
    // The number is the line at fault. A mount beyond lastdrive is reported at the mount even if
    // lastdrive comes after it, so that check cannot depend on the order of the two. The last case
    // has no number, because no single line is to blame for a machine without drives. The literal
    // with \0 needs the s suffix: converted from a plain literal, the string would end at the zero
    // and the case would test another line.
    const refusal cases[] = {
        {"mount C dir\nfloppy A x\n", "2: unknown directive 'floppy'"},
        {"mount C\n", "1: mount takes 2 arguments, not 1"},
        {"mount C dir extra\n", "1: mount takes 2 arguments, not 3"},
        {"dos\n", "1: dos takes 1 argument, not 0"},
        {"mount 1 dir\n", "1: bad drive letter '1'"},
        {"mount CC dir\n", "1: bad drive letter 'CC'"},
        {"mount C dir\nmount c: dir\n", "2: drive C: is mounted twice"},
        {"mount C nowhere\n", "1: no such folder 'nowhere'"},
        {"mount C disk.img\n", "1: no such folder 'disk.img'"},
        {"imgmount A missing.img\n", "1: no such image file 'missing.img'"},
        {"imgmount A dir\n", "1: no such image file 'dir'"},
        {"imgmount A blank.img\n",
         "1: image 'blank.img' cannot be used: neither a FAT boot sector nor a partition "
         "table with a FAT partition"},
        {"nfsmount E nfs://\n", "1: bad NFS URL 'nfs://' (nfs://SERVER/EXPORT[?options])"},
        {"lastdrive D\n# comment\nmount E dir\n", "3: drive E: lies beyond lastdrive D"},
        {"mount E dir\nlastdrive D\n", "1: drive E: lies beyond lastdrive D"},
        {"cd C:\\dir\n", "1: cd on drive C: which is not mounted"},
        {"mount C dir\ncd C:\\nothere\n", "2: no such directory 'C:\\nothere'"},
        {"nfsmount E dir\ncd E:\\sub\\x\n", "2: no such directory 'E:\\sub\\x'"},
        {"mount C dir\ncd \\sub\n", "2: cd needs a drive letter and a colon: '\\sub'"},
        {"mount C dir\ndrive D\n", "2: drive D: is not mounted"},
        {"dos 1.0\n", "1: bad DOS version '1.0' (MAJOR.MINOR, from 2.0)"},
        {"dos five\n", "1: bad DOS version 'five' (MAJOR.MINOR, from 2.0)"},
        {"nfsclient one\n", "1: bad client API version 'one' (a number, or none)"},
        {"mount C \"dir\n", "1: unclosed quote"},
        {"mount C dir\n\x01\x02\x7f\n", "2: not a text line (control characters)"},
        {"mount C dir\nmount D d\0ir\n"s, "2: not a text line (control characters)"},
        {"# nothing\n", " no drive is mounted"},
    };
    for (const refusal& c : cases) {
        // A fresh machine for each case, so that a drive mounted by one cannot make the next fail
        // as mounted twice.
        host_machine m;
        std::string error;
        EXPECT_FALSE(load(c.content, &m, &error)) << c.content;
        EXPECT_EQ(error, file() + ":" + c.error) << c.content;
    }
}

TEST_F(MachineFile, RefusesOverlongLines) {
    host_machine m;
    std::string error;
    // With the "# " in front, the line is two characters over the limit. It is a comment on
    // purpose: the length counts even where the content would be ignored.
    std::string line = "# " + std::string(MACHINE_LINE_MAX, 'x');
    EXPECT_FALSE(load("mount C dir\n" + line + "\n", &m, &error));
    EXPECT_EQ(error,
              file() + ":2: line longer than " + std::to_string(MACHINE_LINE_MAX) + " characters");
}

// A line without end (a pipe, a device such as /dev/zero) is refused once it is too long,
// not read into memory whole: the writer of the pipe is left with most of its bytes.
TEST_F(MachineFile, StopsReadingAnEndlessLine) {
    std::string fifo = tmp / "endless.machine";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 64 MiB is far more than a pipe buffers, so the writer can only finish if the reader takes
    // nearly all of it.
    const size_t total = size_t(64) << 20;
    size_t written = 0;
    // Opening a pipe for writing blocks until a reader opens it, and the reader is the call under
    // test, so the writer needs its own thread.
    std::thread writer([&] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        // Once the reader closes the pipe, a write raises SIGPIPE, which would end the whole test
        // program. With the signal blocked in this thread, write returns -1 instead and the loop
        // stops.
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        int fd = open(fifo.c_str(), O_WRONLY);
        std::string chunk(1 << 16, 'x');
        while (fd >= 0 && written < total) {
            ssize_t n = write(fd, chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            written += size_t(n);
        }
        if (fd >= 0) {
            close(fd);
        }
    });
    host_machine m;
    std::string error;
    EXPECT_FALSE(load_machine_file(fifo.c_str(), &m, &error));
    // The join has to come before written is read: it makes the thread's last update visible here,
    // so a plain size_t is enough.
    writer.join();
    EXPECT_EQ(error,
              fifo + ":1: line longer than " + std::to_string(MACHINE_LINE_MAX) + " characters");
    EXPECT_LT(written, total);
}

TEST_F(MachineFile, ReadsDirectivesWithPathsFromItsOwnFolder) {
    host_machine m;
    std::string error;
    ASSERT_TRUE(load("# a machine\n"
                     "dos 3.30   # DOS version\n"
                     "lastdrive    P\n"
                     "nfsclient none\n"
                     "mount c: dir\n"
                     "imgmount A disk.img\n"
                     "nfsmount E \"dir\"\r\n"
                     "nfsmount F nfs://127.0.0.1/export?nfsport=2049\n"
                     "cd c:sub\n"
                     "cd E:\\sub\\..\\sub\\.\n"
                     "drive E\n",
                     &m, &error))
        << error;
    EXPECT_EQ(m.dos_major, 3);
    EXPECT_EQ(m.dos_minor, 30);
    // lastdrive is kept as a count, so P gives 16, while the current drive is an index from 0, so
    // E gives 4.
    EXPECT_EQ(m.last_drive, 16);
    // "nfsclient none" is stored as -1.
    EXPECT_EQ(m.client_api, -1);
    EXPECT_EQ(m.current_drive, 4);
    char real[4096];
    // The sources are stored as resolved absolute paths, so the temporary folder is resolved too
    // before it is compared; it may itself lie behind a link.
    ASSERT_NE(realpath(tmp.path().c_str(), real), nullptr);
    std::string base = real;
    EXPECT_EQ(m.drives[2].kind, drive_kind::dos_folder);
    EXPECT_EQ(m.drives[2].source, base + "/dir");
    // A DOS drive keeps its current directory in DOS names, here SUB for sub. The NFS drive below
    // keeps the host's spelling, with the . and .. of the cd line worked out.
    EXPECT_EQ(m.drives[2].current_dir, "\\SUB");
    EXPECT_EQ(m.drives[0].kind, drive_kind::dos_image);
    EXPECT_EQ(m.drives[0].source, base + "/disk.img");
    EXPECT_EQ(m.drives[0].current_dir, "\\");
    EXPECT_EQ(m.drives[4].kind, drive_kind::nfs_folder);
    EXPECT_EQ(m.drives[4].current_dir, "\\sub");
    EXPECT_EQ(m.drives[5].kind, drive_kind::nfs_url);
    EXPECT_EQ(m.drives[5].source, "nfs://127.0.0.1/export?nfsport=2049");
    EXPECT_EQ(m.drives[3].kind, drive_kind::none);
}

TEST_F(MachineFile, DefaultsToVersion5LastdriveZClientOneAndTheFirstDrive) {
    host_machine m;
    std::string error;
    ASSERT_TRUE(load("nfsmount F dir\nmount C dir\n", &m, &error)) << error;
    EXPECT_EQ(m.dos_major, 5);
    EXPECT_EQ(m.dos_minor, 0);
    EXPECT_EQ(m.last_drive, 26);
    EXPECT_EQ(m.client_api, 1);
    // The first drive is the first one in the file, F: with index 5, not the lowest letter, C:.
    EXPECT_EQ(m.current_drive, 5);
}

TEST(DefaultMachine, ServesTheHostRootAsCAndNWithTheCurrentFolder) {
    temp_folder tmp;
    make_folder(tmp / "here");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    char real[4096];
    ASSERT_NE(realpath((tmp / "here").c_str(), real), nullptr);
    ASSERT_EQ(chdir(real), 0);
    host_machine m;
    default_machine(&m);
    // The current folder belongs to the process, so it is restored as soon as default_machine()
    // has read it, before an expectation can fail.
    ASSERT_EQ(chdir(saved), 0);
    // The NFS drive shows host names unchanged, so only the separators differ: /a/here becomes
    // \a\here.
    std::string nfs_dir = real;
    for (char& c : nfs_dir) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(m.current_drive, 'N' - 'A');
    EXPECT_EQ(m.drives[2].kind, drive_kind::dos_folder);
    EXPECT_EQ(m.drives[2].source, "/");
    EXPECT_EQ(m.drives[13].kind, drive_kind::nfs_folder);
    EXPECT_EQ(m.drives[13].current_dir, nfs_dir);
    // The DOS drive names the same folder by its DOS names, one for each host name.
    const std::string& dos_dir = m.drives[2].current_dir;
    EXPECT_EQ(std::count(dos_dir.begin(), dos_dir.end(), '\\'),
              std::count(nfs_dir.begin(), nfs_dir.end(), '\\'));
    // Folders above may have been given shortened names that cannot be told in advance, so only
    // the last one is compared. It fits 8.3 and is merely put in upper case.
    EXPECT_EQ(dos_dir.substr(dos_dir.rfind('\\')), "\\HERE");
}

// The memory image read back the way the core locates the CDS.
std::string cds_path(far_ptr table, uint16_t entry_size, int drive) {
    // Reads 67 bytes into a zeroed buffer of 68, so the text ends in a zero even if the field is
    // full. Entries follow each other without gaps: with 88 bytes each, drive 4 starts at offset
    // 352.
    char path[68] = {};
    far_read(path, far_advance(table, uint16_t(drive * entry_size)), 67);
    return path;
}

TEST(MemoryImage, LaysOutListOfListsAndCdsPerDosVersion) {
    struct layout {
        uint8_t major, minor;
        uint16_t pointer_at, lastdrive_at, entry_size;
    };
    // Version 3.0 keeps the table pointer and the LASTDRIVE byte at other offsets than 3.10 and
    // later. The entries grow from 81 to 88 bytes with version 4.0, so a wrong size would misplace
    // every drive after A:.
    const layout layouts[] = {
        {3, 0, 0x17, 0x1B, 81}, {3, 10, 0x16, 0x21, 81}, {3, 30, 0x16, 0x21, 81},
        {4, 0, 0x16, 0x21, 88}, {5, 0, 0x16, 0x21, 88},  {6, 22, 0x16, 0x21, 88},
    };
    for (const layout& l : layouts) {
        host_machine m;
        m.dos_major = l.major;
        m.dos_minor = l.minor;
        m.last_drive = 7;
        m.drives[2] = {drive_kind::dos_folder, "/", "\\SRC\\SUB"};
        m.drives[4] = {drive_kind::nfs_folder, "/", "\\long name"};
        m.drives[5] = {drive_kind::nfs_url, "nfs://h/x", "\\"};
        m.drives[6] = {drive_kind::dos_image, "/x.img", "\\"};
        machine() = m;
        build_memory_image(m);
        far_ptr lol = dos_list_of_lists();
        // A far pointer lies in memory with its offset first and its segment two bytes later,
        // while far_make takes the segment first.
        far_ptr table = far_make(far_read_word(far_advance(lol, uint16_t(l.pointer_at + 2))),
                                 far_read_word(far_advance(lol, l.pointer_at)));
        SCOPED_TRACE(std::to_string(l.major) + "." + std::to_string(l.minor));
        EXPECT_EQ(far_read_byte(far_advance(lol, l.lastdrive_at)), 7);
        // A: has nothing mounted but still gets an entry with its root. Of the mounted drives,
        // both NFS kinds carry the \\NFS. prefix before the letter, and the folder and image kinds
        // do not.
        EXPECT_EQ(cds_path(table, l.entry_size, 0), "A:\\");
        EXPECT_EQ(cds_path(table, l.entry_size, 2), "C:\\SRC\\SUB");
        EXPECT_EQ(cds_path(table, l.entry_size, 4), "\\\\NFS.E:\\long name");
        EXPECT_EQ(cds_path(table, l.entry_size, 5), "\\\\NFS.F:\\");
        EXPECT_EQ(cds_path(table, l.entry_size, 6), "G:\\");
        // Nothing is laid out beyond LASTDRIVE.
        EXPECT_EQ(cds_path(table, l.entry_size, 7), "");
    }
}

TEST(MemoryImage, CutsACurrentPathToTheCdsField) {
    host_machine m;
    m.drives[4] = {drive_kind::nfs_folder, "/", "\\" + std::string(100, 'x')};
    machine() = m;
    build_memory_image(m);
    // The table starts at CDS_SEGMENT:0, 88 is the entry size from version 4.0 on, and 4 is drive
    // E:.
    std::string path = cds_path(far_make(CDS_SEGMENT, 0), 88, 4);
    EXPECT_EQ(path, "\\\\NFS.E:\\" + std::string(CDS_PATH_SIZE - 1 - 9, 'x'));
}

TEST(Multiplex, SendsOnlyTheClientsNumberToTheClient) {
    host_machine m;
    m.client_api = 3;
    machine() = m;
    multiplex_regs regs{};
    // The high byte of AX names the program that is called. CB is not the client's, so both
    // registers come back unchanged; CC is, and is answered with 0x7777 in AX and the configured
    // API version in DI.
    regs.ax = 0xCB00;
    regs.bx = 0x1234;
    dos_multiplex(&regs);
    EXPECT_EQ(regs.ax, 0xCB00);
    EXPECT_EQ(regs.bx, 0x1234);
    regs = multiplex_regs{};
    regs.ax = 0xCC00;
    dos_multiplex(&regs);
    EXPECT_EQ(regs.ax, 0x7777);
    EXPECT_EQ(regs.di, 3);
}

} // namespace
