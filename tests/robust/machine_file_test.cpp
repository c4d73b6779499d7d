// galdo with a machine file that is wrong in every way we could think of: each fault is refused
// before anything is listed, with one line on standard error that names the file and the line,
// and exit status 8.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "run_program.h"

namespace {

using test_support::make_folder;
using test_support::run_options;
using test_support::run_program;
using test_support::run_result;
using test_support::temp_folder;
using test_support::write_file;

// One faulty machine file and the start of the message it must cause. The reason may stop short of
// the full text, as for the image that is no FAT volume, where the detail after the colon is left
// open.
struct machine_case {
    const char* name;
    std::string content;
    std::string where;  // after the file name: ":LINE: " or ": " for faults of the whole file
    std::string reason; // the message goes on with this
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Position 10 is
// overwritten with a NUL to guarantee one near the start; size must therefore be above 10.
std::string binary_bytes(size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes += char(random() & 0xFF);
    }
    bytes[10] = '\0';
    return bytes;
}

TEST(machine_file, every_fault_is_one_line_naming_file_and_line_and_status_8) {
    temp_folder tmp;
    make_folder(tmp / "dos");
    write_file(tmp / "notes.txt", std::string(4096, 'n'));
    const std::string ok = "mount C dos\n";
    const machine_case cases[] = {
        {"unknown directive", ok + "frobnicate C\n", ":2: ", "unknown directive 'frobnicate'"},
        {"missing argument", "mount C\n", ":1: ", "mount takes 2 arguments, not 1"},
        {"argument too many", ok + "dos 5.0 6.0\n", ":2: ", "dos takes 1 argument, not 2"},
        {"duplicate drive", ok + "\n# again\nnfsmount c: dos\n",
         ":4: ", "drive C: is mounted twice"},
        {"drive beyond lastdrive", "lastdrive D\n" + ok + "mount E dos\n",
         ":3: ", "drive E: lies beyond lastdrive D"},
        {"lastdrive after the drive", "mount Q dos\nlastdrive C\n",
         ":1: ", "drive Q: lies beyond lastdrive C"},
        {"drive letter 1", "mount 1 dos\n", ":1: ", "bad drive letter '1'"},
        {"drive letter [", "mount [: dos\n", ":1: ", "bad drive letter '[:'"},
        {"missing folder", ok + "nfsmount E nowhere\n", ":2: ", "no such folder 'nowhere'"},
        {"missing image", "imgmount A none.img\n", ":1: ", "no such image file 'none.img'"},
        {"image that is no FAT volume", ok + "imgmount A notes.txt\n",
         ":2: ", "image 'notes.txt' cannot be used: "},
        {"folder given as image", "imgmount A dos\n", ":1: ", "no such image file 'dos'"},
        {"cd to nowhere", ok + "cd C:\\none\n", ":2: ", "no such directory 'C:\\none'"},
        {"current drive not mounted", ok + "drive D\n", ":2: ", "drive D: is not mounted"},
        {"unclosed quote", "mount C \"dos\n", ":1: ", "unclosed quote"},
        {"bad DOS version", ok + "dos 1.0\n", ":2: ", "bad DOS version '1.0'"},
        {"bad client version", ok + "nfsclient 99999\n", ":2: ", "bad client API version"},
        {"line of 1 MB", ok + "#" + std::string(1 << 20, 'x') + "\n" + ok,
         ":2: ", "line longer than 1024 characters"},
        {"binary file", binary_bytes(4096), ":1: ", "not a text line"},
        {"nothing mounted", "# empty\ndos 6.22\n", ": ", "no drive is mounted"},
    };
    // Each case overwrites the same file, so the folder "dos" and notes.txt stay beside it for the
    // cases that name them.
    for (const machine_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = tmp / "machine";
        write_file(file, c.content);
        run_options o;
        o.args = {"c:"};
        o.env = {{"GALDO_MACHINE", file}};
        run_result r = run_program(GALDO_BINARY, o);
        // For the first case this is "galdo: ", the file's path, ":2: " and "unknown directive
        // 'frobnicate'". Only this much of the error text is compared.
        std::string head = "galdo: " + file + c.where + c.reason;
        EXPECT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
        // The first newline must also be the last character. Empty text would pass here, as both
        // sides become npos, but it fails the comparison above.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // one line
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 8);
    }
}

TEST(machine_file, one_that_cannot_be_read_is_named_with_the_reason) {
    temp_folder tmp;
    // Each pair is the path given in GALDO_MACHINE and the rest of the message, newline included.
    // "absent" is never created; the second path is the temporary folder itself.
    const std::string cases[][2] = {
        {tmp / "absent", "cannot be read: No such file or directory\n"},
        {tmp.path(), "cannot be read: Is a directory\n"},
    };
    for (const auto& c : cases) {
        run_options o;
        o.env = {{"GALDO_MACHINE", c[0]}};
        run_result r = run_program(GALDO_BINARY, o);
        // The whole text is compared here, and no line number is expected between the path and the
        // reason.
        EXPECT_EQ(r.err, "galdo: " + c[0] + ": " + c[1]);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 8);
    }
}

} // namespace
