// galdo whose standard output fails: a full device, a handle that is not open, a pipe whose
// reader has gone. Each ends promptly with one message and a status that is not 0.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "spawn.h"

namespace {

using robust::output_to;
using robust::spawn_galdo;
using robust::spawn_options;
using robust::spawn_result;
using test_support::temp_folder;
using test_support::write_file;

const char NO_SPACE[] = "galdo: write error: No space left on device\n";
const char BAD_HANDLE[] = "galdo: write error: Bad file descriptor\n";
const char BROKEN_PIPE[] = "galdo: write error: Broken pipe\n";

// An NFS drive whose root holds enough long names for several blocks of output (about 500 KB),
// so that a write fails while entries are still to come.
class failing_output : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4000; ++i) {
            char name[96];
            snprintf(name, sizeof name, "a-rather-long-file-name-to-fill-the-output-%05d.txt", i);
            write_file(tmp / ("nfs/" + std::string(name)), "");
        }
        write_file(tmp / "nfs/small.txt", "12345");
        write_file(tmp / "machine", "nfsmount E nfs\n");
    }

    spawn_options options(output_to out, std::vector<std::string> args = {"e:\\"}) const {
        spawn_options o;
        o.args = std::move(args);
        o.env = {{"GALDO_MACHINE", tmp / "machine"}, {"TZ", "UTC0"}};
        o.out = out;
        return o;
    }

    temp_folder tmp;
};

TEST_F(failing_output, full_device_or_closed_handle_gives_one_message_and_status_2) {
    struct fault_case {
        const char* name;
        output_to out;
        std::vector<std::string> args;
        const char* message;
    };
    const fault_case cases[] = {
        {"big listing into /dev/full", output_to::file, {"e:\\"}, NO_SPACE},
        {"one short line into /dev/full", output_to::file, {"-s", "e:\\nothing*"}, NO_SPACE},
        {"big listing, stdout closed", output_to::closed, {"e:\\"}, BAD_HANDLE},
        {"usage text, stdout closed", output_to::closed, {"-?"}, BAD_HANDLE},
        {"open error, stdout closed", output_to::closed, {"e:\\missing\\"}, BAD_HANDLE},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        spawn_options o = options(c.out, c.args);
        o.out_file = "/dev/full";
        spawn_result r = spawn_galdo(o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(failing_output, reader_gone_ends_by_sigpipe_or_with_one_message) {
    spawn_options o = options(output_to::pipe);
    o.close_after_bytes = 1;
    spawn_result killed = spawn_galdo(o);
    EXPECT_FALSE(killed.timed_out);
    EXPECT_EQ(killed.status, 128 + SIGPIPE);
    EXPECT_EQ(killed.err, "");

    o.sigpipe_ignored = true;
    spawn_result reported = spawn_galdo(o);
    EXPECT_FALSE(reported.timed_out);
    EXPECT_EQ(reported.status, 2);
    EXPECT_EQ(reported.err, BROKEN_PIPE);
}

TEST_F(failing_output, output_that_succeeds_is_complete_and_keeps_its_status) {
    spawn_result r = spawn_galdo(options(output_to::pipe, {"-s", "e:\\small.*", "e:\\no\\"}));
    EXPECT_EQ(r.out, "SMALL.TXT     small.txt\n\nError opening directory e:\\no\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 4);
}

} // namespace
