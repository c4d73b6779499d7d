// The nfs:// backend against nfs-ganesha: what it lists and the attributes it gives must be what
// lstat gives on the exported folder itself, and an unreachable or refusing server must fail
// with one message, within the timeout.
#include "harness.h"

#include <arpa/inet.h>
#include <inttypes.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef GALDO_BACKEND_PROBE
#error "GALDO_BACKEND_PROBE names the nfs_backend_probe executable"
#endif

namespace nfs_test {
namespace {

// The probe's line for one entry, made from lstat of the exported folder.
std::string host_line(const std::string& name, const std::string& host_path) {
    struct stat st;
    if (lstat(host_path.c_str(), &st) != 0) {
        return name + ": lstat failed";
    }
    char line[512];
    snprintf(
        line, sizeof line,
        " mode=%o nlink=%" PRIu32 " uid=%" PRIu32 " gid=%" PRIu32 " size=%" PRIu64 " ino=%" PRIu64
        " mtime=%" PRId64 ".%06" PRIu32 " ctime=%" PRId64 ".%06" PRIu32 "\n",
        static_cast<unsigned>(st.st_mode), static_cast<uint32_t>(st.st_nlink),
        static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid),
        static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_ino),
        static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec / 1000),
        static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<uint32_t>(st.st_ctim.tv_nsec / 1000));
    return name + line;
}

// What the probe should print for the directory at dir (absolute inside the export): every
// entry by name, "." the directory, ".." its parent, the export's root its own parent.
std::string host_listing(const std::string& root, const std::string& dir) {
    std::string host_dir = dir == "/" ? root : root + dir;
    std::string parent = dir == "/" ? root : root + dir.substr(0, dir.rfind('/'));
    std::vector<std::string> names;
    DIR* d = opendir(host_dir.c_str());
    if (d == nullptr) {
        return "cannot open " + host_dir;
    }
    while (struct dirent* e = readdir(d)) {
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    std::string text = dir + ":\n";
    for (const std::string& name : names) {
        std::string path = name == "." ? host_dir : name == ".." ? parent : host_dir + "/" + name;
        text += host_line(name, path);
    }
    return text;
}

class NfsBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why = why_no_server();
        if (!why.empty()) {
            GTEST_SKIP() << "no NFS server here: " << why;
        }
        export_dir_ = work_.path() + "/export";
        make_fixture(export_dir_);
    }

    run_result probe(const std::vector<std::string>& args, bool server_stopped = false) {
        run_options options;
        options.args = args;
        return run_beside_server(work_.path(), export_dir_, server_stopped, GALDO_BACKEND_PROBE,
                                 options);
    }

    temp_folder work_;
    std::string export_dir_;
};

TEST_F(NfsBackendTest, ListsWhatLstatSeesOnTheExportedFolder) {
    const std::vector<std::string> dirs = {"/", "/sub", "/sub/deeper", "/many"};
    std::vector<std::string> args = {server_url()};
    args.insert(args.end(), dirs.begin(), dirs.end());
    run_result r = probe(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (const std::string& dir : dirs) {
        expected += host_listing(export_dir_, dir);
    }
    EXPECT_EQ(r.out, expected);
}

TEST_F(NfsBackendTest, RefusesWhatIsNoDirectoryInsideTheExport) {
    struct refusal {
        const char* path;
        const char* reason;
    };
    const refusal cases[] = {
        {"/out", "Symbolic link points outside export"}, // a link to /etc
        {"/nope", "NOENT"},
        {"/a.txt", "NOTDIR"},
    };
    std::vector<std::string> args = {server_url()};
    for (const refusal& c : cases) {
        args.push_back(c.path);
    }
    run_result r = probe(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "") << "a refused path is no connection failure";
    for (const refusal& c : cases) {
        std::string head = std::string(c.path) + ": error: ";
        size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << c.path << "\n" << r.out;
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
}

struct failed_mount {
    const char* name;
    bool server_stopped;
    const char* url; // empty: the server's own
    const char* reason;
};

void PrintTo(const failed_mount& c, std::ostream* os) {
    *os << c.name;
}

class NfsBackendMountTest : public NfsBackendTest,
                            public ::testing::WithParamInterface<failed_mount> {};

// Two directories of the drive: both fail, but the reason is written to stderr only once.
TEST_P(NfsBackendMountTest, FailsWithOneMessage) {
    const failed_mount& c = GetParam();
    std::string url = *c.url != '\0' ? c.url : server_url();
    run_result r = probe({url, "/", "/sub"}, c.server_stopped);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::string prefix = "galdo: " + url.substr(0, url.find('?')) + ": mount failed: ";
    EXPECT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.out.find("/: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/sub: error: "), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Server, NfsBackendMountTest,
    ::testing::Values(failed_mount{"Stopped", true, "", ""},
                      failed_mount{"WrongExport", false,
                                   "nfs://127.0.0.1/nope?nfsport=2049&mountport=20048", "MNT3ERR"},
                      failed_mount{"WrongPort", false,
                                   "nfs://127.0.0.1/x?nfsport=2050&mountport=20050", ""}),
    [](const ::testing::TestParamInfo<failed_mount>& param) { return param.param.name; });

// A server that takes the connection and never answers: the call gives up after the URL's
// timeout instead of waiting for ever (the run's limit only guards against a hang).
TEST(NfsBackendTimeout, GivesUpOnAServerThatNeverAnswers) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::string port = std::to_string(ntohs(addr.sin_port));
    std::string url = "nfs://127.0.0.1/x?nfsport=" + port + "&mountport=" + port + "&timeout=300";
    run_options options;
    options.args = {url, "/"};
    run_result r = run_program(GALDO_BACKEND_PROBE, options);
    close(listener);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("galdo: nfs://127.0.0.1/x: mount failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
}

} // namespace
} // namespace nfs_test
