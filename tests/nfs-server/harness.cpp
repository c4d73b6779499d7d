#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef GALDO_GANESHA_NS_SCRIPT
#error "GALDO_GANESHA_NS_SCRIPT names ganesha-ns.sh"
#endif

namespace fs = std::filesystem;

namespace nfs_test {

temp_folder::temp_folder() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/galdo-nfs-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buf.data();
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int limit_seconds) {
    temp_folder io;
    std::string out_path = io.path() + "/out";
    std::string err_path = io.path() + "/err";
    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& entry : env) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    run_result result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    int wstatus = 0;
    while (waitpid(child, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &wstatus, 0);
            result.err = "killed after " + std::to_string(limit_seconds) + " s\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    }
    result.out = read_file(out_path);
    result.err += read_file(err_path);
    return result;
}

std::string why_no_server() {
    static const std::string reason = [] {
        if (geteuid() != 0) {
            return std::string("needs root to run nfs-ganesha in a namespace of its own");
        }
        for (const char* tool : {"unshare", "ganesha.nfsd", "rpcbind", "ip"}) {
            if (run({"sh", "-c", std::string("command -v ") + tool}).status != 0) {
                return std::string(tool) + " is not installed";
            }
        }
        run_result probe = run({"unshare", "--net", "--mount", "--pid", "--fork", "--mount-proc",
                                "--propagation", "private", "true"});
        if (probe.status != 0) {
            return "unshare refused a namespace: " + probe.err;
        }
        return std::string();
    }();
    return reason;
}

run_result run_beside_server(const std::string& work, const std::string& export_dir,
                             bool server_stopped, const std::vector<std::string>& argv,
                             const std::vector<std::string>& env) {
    std::string out = work + "/command.out";
    std::string err = work + "/command.err";
    std::vector<std::string> full = {GALDO_GANESHA_NS_SCRIPT,
                                     work,
                                     export_dir,
                                     server_stopped ? "stopped" : "running",
                                     out,
                                     err};
    full.insert(full.end(), argv.begin(), argv.end());
    run_result script = run(full, env);
    run_result result;
    result.status = script.status;
    result.out = read_file(out);
    result.err = read_file(err);
    if (script.status == 125) {
        result.err += script.err + read_file(work + "/ganesha.log");
    }
    return result;
}

std::string server_url(const std::string& export_path, const std::string& extra) {
    return "nfs://127.0.0.1" + export_path + "?nfsport=2049&mountport=20048" + extra;
}

namespace {

void set_times(const std::string& path, time_t seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

void add_file(const std::string& path, const std::string& text, time_t mtime, long nsec,
              mode_t mode = 0644) {
    write_file(path, text);
    if (chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("chmod failed on " + path);
    }
    set_times(path, mtime, nsec);
}

void add_link(const std::string& target, const std::string& path, time_t mtime) {
    fs::create_symlink(target, path);
    set_times(path, mtime, 0);
}

} // namespace

void make_fixture(const std::string& folder) {
    const time_t t1995 = 794606700;  // 1995-03-07 21:05 UTC
    const time_t t2001 = 978307200;  // 2001-01-01 00:00 UTC
    const time_t t2024 = 1718447400; // 2024-06-15 10:30 UTC
    fs::create_directories(folder + "/sub/deeper");
    fs::create_directories(folder + "/many");
    add_file(folder + "/a.txt", "hi\n", t1995, 999999999);
    add_file(folder + "/README", std::string(1234, 'r'), t2001, 0);
    add_file(folder + "/empty", "", t2024, 500000000, 0600);
    add_file(folder + "/run.sh", "#!/bin/sh\n", t2024, 1000, 0755);
    add_file(folder + "/Long File Name.text", "spaces", t2001, 1);
    add_file(folder + "/LongFileName1.txt", "one", t2001, 0);
    add_file(folder + "/LongFileName2.txt", "two", t2001, 0);
    add_file(folder + "/longfilename3.TXT", "three", t2001, 0);
    add_file(folder + "/\xc3\x84rger \xc3\xbc"
                      "ber.txt",
             "utf-8", t2024, 0);
    add_file(folder + "/.hidden", "dot", t2024, 0);
    add_file(folder + "/" + std::string(251, 'n') + ".txt", "255", t2024, 0);
    add_file(folder + "/owned", "ids", t2024, 0);
    if (chown((folder + "/owned").c_str(), 70005, 65534) != 0) {
        throw std::runtime_error("chown failed");
    }
    std::string big = folder + "/big.img";
    write_file(big, "");
    if (truncate(big.c_str(), 5LL << 30) != 0) {
        throw std::runtime_error("truncate failed");
    }
    set_times(big, t2024, 0);
    add_link("a.txt", folder + "/lnk", t2001);
    add_link("/etc", folder + "/out", t2001);
    add_link("sub", folder + "/subl", t2001);
    add_file(folder + "/sub/c.C", "c", t1995, 0);
    add_file(folder + "/sub/deeper/x", "x", t1995, 0);
    for (int i = 0; i < 400; ++i) {
        add_file(folder + "/many/entry-with-a-longish-name-" + std::to_string(i) + ".dat",
                 std::string(static_cast<size_t>(i), 'm'), t2001 + i, 0);
    }
    set_times(folder + "/many", t2001, 0);
    set_times(folder + "/sub/deeper", t1995, 0);
    set_times(folder + "/sub", t1995, 0);
    set_times(folder, t2024, 0);
}

} // namespace nfs_test
