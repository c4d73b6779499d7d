// galdo on an NFS drive served by nfs-ganesha: every listing must match, line for line, the
// listing of the same folder served as a host-folder NFS drive; a server that is down, an
// export that does not exist and a wrong port must each end in "Error opening directory",
// status 4 and one line on standard error with the reason.
#include "harness.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef GALDO_EXE
#error "GALDO_EXE names the galdo executable"
#endif

namespace nfs_test {
namespace {

class GaldoOnNfsServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why = why_no_server();
        if (!why.empty()) {
            GTEST_SKIP() << "no NFS server here: " << why;
        }
        export_dir_ = work_.path() + "/export";
        make_fixture(export_dir_);
    }

    // galdo with args on a machine whose drive F: is the given nfsmount source, times in UTC.
    run_options on_drive_f(const std::string& name, const std::string& source,
                           const std::vector<std::string>& args, const std::string& extra = "") {
        std::string machine = work_.path() + "/" + name + ".machine";
        write_file(machine, extra + "nfsmount F " + source + "\ndrive F\n");
        run_options options;
        options.args = args;
        options.env = {{"GALDO_MACHINE", machine}, {"TZ", "UTC"}};
        return options;
    }

    run_result galdo_on_server(const std::string& url, const std::vector<std::string>& args,
                               bool server_stopped = false) {
        return run_beside_server(work_.path(), export_dir_, server_stopped, GALDO_EXE,
                                 on_drive_f("server", url, args));
    }

    run_result galdo_on_folder(const std::vector<std::string>& args) {
        return run_program(GALDO_EXE, on_drive_f("folder", export_dir_, args));
    }

    temp_folder work_;
    std::string export_dir_;
};

// Switches carry over to the arguments after them, so one run walks through the forms.
const std::vector<std::string> listing_arguments = {
    "f:\\",       "f:\\sub",  "f:\\sub\\deeper", "f:\\many", "f:\\*.txt", "f:\\L*",
    "f:\\a.txt",  "f:\\subl", "f:\\out",         "f:\\lnk",  "f:\\nope",  "-s",
    "f:\\",       "-d",       "f:\\*.TXT",       "f:\\*",    "-u",        "-l",
    "f:\\[Ll]on*"};

TEST_F(GaldoOnNfsServerTest, ListsAsTheSameFolderServedFromTheHost) {
    run_result folder = galdo_on_folder(listing_arguments);
    ASSERT_NE(folder.out.find(" Directory of f:\\"), std::string::npos) << folder.out << folder.err;
    ASSERT_NE(folder.out.find("Long File Name.text"), std::string::npos) << folder.out;

    run_result server = galdo_on_server(server_url(), listing_arguments);
    EXPECT_EQ(server.err, folder.err);
    EXPECT_EQ(server.status, folder.status);
    EXPECT_EQ(server.out, folder.out);
}

// Without a client the drive is read through DOS: the same names, and the same directories
// open, whether the export or the folder is behind it (links followed inside the drive).
TEST_F(GaldoOnNfsServerTest, ListsThroughDosAsTheSameFolderWithoutAClient) {
    const std::vector<std::string> args = {
        "-l", "f:\\", "f:\\SUB", "f:\\SUBL", "f:\\SUBL\\DEEPER", "f:\\LNK"};
    run_result folder =
        run_program(GALDO_EXE, on_drive_f("folder", export_dir_, args, "nfsclient none\n"));
    ASSERT_EQ(folder.status, 0) << folder.out << folder.err;

    run_result server =
        run_beside_server(work_.path(), export_dir_, false, GALDO_EXE,
                          on_drive_f("server", server_url(), args, "nfsclient none\n"));
    EXPECT_EQ(server.err, folder.err);
    EXPECT_EQ(server.status, folder.status);
    EXPECT_EQ(server.out, folder.out);
}

struct unusable_server {
    const char* name;
    bool server_stopped;
    const char* url; // empty: the server's own
};

void PrintTo(const unusable_server& c, std::ostream* os) {
    *os << c.name;
}

class GaldoOnUnusableServerTest : public GaldoOnNfsServerTest,
                                  public ::testing::WithParamInterface<unusable_server> {};

// Two directories of the drive, both unreadable; the reason is written once per run.
TEST_P(GaldoOnUnusableServerTest, CannotOpenTheDrivesDirectories) {
    const unusable_server& c = GetParam();
    std::string url = *c.url != '\0' ? c.url : server_url();
    run_result r = galdo_on_server(url, {"-s", "f:\\", "f:\\sub\\*"}, c.server_stopped);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.out, "Error opening directory f:\\\nError opening directory f:\\sub\n");
    std::string prefix = "galdo: " + url.substr(0, url.find('?')) + ": mount failed: ";
    EXPECT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
    EXPECT_GT(r.err.size(), prefix.size() + 1) << "no reason given: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Server, GaldoOnUnusableServerTest,
    ::testing::Values(
        unusable_server{"Stopped", true, ""},
        unusable_server{"WrongExport", false, "nfs://127.0.0.1/nope?nfsport=2049&mountport=20048"},
        unusable_server{"WrongPort", false, "nfs://127.0.0.1/x?nfsport=2050&mountport=20050"}),
    [](const ::testing::TestParamInfo<unusable_server>& param) { return param.param.name; });

} // namespace
} // namespace nfs_test
