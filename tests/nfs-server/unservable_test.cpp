// galdo on nfs:// drives that cannot be served, with no NFS server needed: the drive's
// directories cannot be opened (status 4) and standard error says why, once per run.
#include "run_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef GALDO_EXE
#error "GALDO_EXE names the galdo executable"
#endif

namespace {

using test_support::run_options;
using test_support::run_program;
using test_support::run_result;

// Lists two directories of drive F:, served from url; both must fail.
run_result list_two_directories(const std::string& url) {
    test_support::temp_folder work;
    std::string machine = work / "drive.machine";
    test_support::write_file(machine, "nfsmount F " + url + "\n");
    run_options options;
    options.args = {"-s", "f:\\", "f:\\sub\\*"};
    options.env = {{"GALDO_MACHINE", machine}};
    run_result r = run_program(GALDO_EXE, options);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.out, "Error opening directory f:\\\nError opening directory f:\\sub\n");
    return r;
}

#ifdef GALDO_HAVE_LIBNFS

// A listener on 127.0.0.1 that never accepts. With a full queue, the kernel drops every
// further connection request, as a server host that is down does.
class silent_server {
  public:
    explicit silent_server(bool full_queue) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, full_queue ? 0 : 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        port_ = std::to_string(ntohs(addr.sin_port));
        for (int i = 0; full_queue && i < 4; ++i) {
            int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(c);
        }
        if (full_queue) {
            usleep(100000); // loopback handshakes are done long before; this only makes sure
        }
    }
    ~silent_server() {
        for (int c : fillers_) {
            close(c);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;
    std::string url() const {
        return "nfs://127.0.0.1/x?nfsport=" + port_ + "&mountport=" + port_ + "&timeout=300";
    }

  private:
    int fd_ = -1;
    std::string port_;
    std::vector<int> fillers_;
};

// The drive's timeout ends the wait; the run's own limit only guards against a hang.
TEST(GaldoOnUnservableNfsDrive, GivesUpOnAServerThatNeverAnswers) {
    silent_server server(false);
    run_result r = list_two_directories(server.url());
    const std::string prefix = "galdo: nfs://127.0.0.1/x: mount failed: ";
    EXPECT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
    EXPECT_NE(r.err.find("timed out\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(GaldoOnUnservableNfsDrive, GivesUpOnAServerThatNeverTakesTheConnection) {
    silent_server server(true);
    run_result r = list_two_directories(server.url());
    EXPECT_EQ(r.err, "galdo: nfs://127.0.0.1/x: mount failed: no answer within 600 ms\n");
}

TEST(GaldoOnUnservableNfsDrive, NamesAnOptionItCannotUse) {
    const std::string url = "nfs://127.0.0.1/x?nfsport=2049&timeout=soon";
    run_result r = list_two_directories(url);
    EXPECT_EQ(r.err, "galdo: " + url + ": bad timeout= option (milliseconds, 1 to 600000)\n");
}

#else

TEST(GaldoOnUnservableNfsDrive, SaysItWasBuiltWithoutNfsSupport) {
    const std::string url = "nfs://127.0.0.1/x?nfsport=2049&mountport=20048";
    run_result r = list_two_directories(url);
    EXPECT_EQ(r.err, "galdo: " + url + ": this galdo was built without NFS support (libnfs)\n");
}

#endif

} // namespace
