// galdo on nfs:// drives that cannot be served, with no NFS server needed: the drive's
// directories cannot be opened (status 4) and standard error says why, once per run.
#include "run_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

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

// A listener that takes connections and never answers them.
class silent_server {
  public:
    silent_server() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        port_ = std::to_string(ntohs(addr.sin_port));
    }
    ~silent_server() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;
    const std::string& port() const { return port_; }

  private:
    int fd_ = -1;
    std::string port_;
};

// The drive's timeout ends the wait; the run's own limit only guards against a hang.
TEST(GaldoOnUnservableNfsDrive, GivesUpOnAServerThatNeverAnswers) {
    silent_server server;
    std::string url = "nfs://127.0.0.1/x?nfsport=" + server.port() + "&mountport=" + server.port() +
                      "&timeout=300";
    run_result r = list_two_directories(url);
    EXPECT_EQ(r.err, "galdo: nfs://127.0.0.1/x: mount failed: mount_cb: command timed out\n");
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
