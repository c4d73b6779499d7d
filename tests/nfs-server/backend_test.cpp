// The nfs:// backend against nfs-ganesha: what it lists and the attributes it gives must be what
// lstat gives on the exported folder itself (galdo's listing shows only a few of them).
#include "harness.h"

#include <inttypes.h>
#include <stdio.h>
#include <sys/stat.h>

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

// The server stops answering between the listing and the attributes of its 402 entries: the
// first call waits out the timeout, every later one fails at once (else the run would take
// 402 timeouts and be killed by the run's limit).
TEST_F(NfsBackendTest, GivesUpOnAServerThatStopsAnswering) {
    const std::string& w = work_.path();
    run_options options;
    options.args = {"-c", std::string(GALDO_BACKEND_PROBE) + " --gate " + w + " '" +
                              server_url("/x", "&timeout=300") +
                              "' /many &\n"
                              "probe=$!\n"
                              "while [ ! -e " +
                              w +
                              "/listed ]; do sleep 0.02; done\n"
                              "server=$(cat " +
                              w +
                              "/ganesha.pid)\n"
                              "kill -STOP $server\n"
                              // The stop reaches each thread of the server in its own time.
                              "for _ in $(seq 1000); do\n"
                              "  for t in /proc/$server/task/*/stat; do sed 's/.*) //' $t; done |\n"
                              "    cut -c1 | grep -qv T || break\n"
                              "  sleep 0.01\n"
                              "done\n"
                              "touch " +
                              w +
                              "/go\n"
                              "wait $probe; status=$?\n"
                              "kill -CONT $server\n"
                              "exit $status\n"};
    run_result r = run_beside_server(w, export_dir_, false, "/bin/sh", options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string given_up = "galdo: nfs://127.0.0.1/x: server stopped answering: ";
    EXPECT_EQ(r.err.compare(0, given_up.size(), given_up), 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    size_t timed_out = 0, failed = 0;
    for (size_t at = r.out.find("stat error: "); at != std::string::npos;
         at = r.out.find("stat error: ", at + 1)) {
        ++failed;
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        timed_out += line.find("stopped answering") == std::string::npos;
    }
    EXPECT_EQ(failed, 402u) << r.out;
    EXPECT_EQ(timed_out, 1u) << r.out;
}

} // namespace
} // namespace nfs_test
