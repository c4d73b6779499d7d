/*
 * Runs a program beside an nfs-ganesha server by way of a namespace script, and builds a folder
 * tree for such a server to export. The script gets the folders, the wanted server state and the
 * program as arguments; the program's output comes back through two files in the work folder, not
 * through the script's own streams. Building the tree needs root, as one file is given to another
 * owner.
 */
#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef GALDO_GANESHA_NS_SCRIPT
#error "GALDO_GANESHA_NS_SCRIPT names ganesha-ns.sh"
#endif

namespace fs = std::filesystem;

namespace nfs_test {
namespace {

// A file that cannot be opened reads as an empty string, without an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string why_no_server() {
    static const std::string reason = [] {
        if (geteuid() != 0) {
            return std::string("needs root to run nfs-ganesha in a namespace of its own");
        }
        for (const char* tool : {"unshare", "ganesha.nfsd", "rpcbind", "ip"}) {
            run_options which;
            which.args = {"-c", std::string("PATH=$PATH:/usr/sbin:/sbin; command -v ") + tool};
            if (run_program("/bin/sh", which).status != 0) {
                return std::string(tool) + " is not installed";
            }
        }
        // Installed tools do not prove that the kernel or a container permits new namespaces, so
        // "true" is run in one. With --pid only children enter the new PID namespace, hence
        // --fork.
        run_options unshare;
        unshare.args = {"-c", "unshare --net --mount --pid --fork --mount-proc "
                              "--propagation private true"};
        run_result probe = run_program("/bin/sh", unshare);
        if (probe.status != 0) {
            return "unshare refused a namespace: " + probe.err;
        }
        return std::string();
    }();
    return reason;
}

run_result run_beside_server(const std::string& work, const std::string& export_dir,
                             bool server_stopped, const std::string& program,
                             const run_options& options) {
    std::string out = work + "/command.out";
    std::string err = work + "/command.err";
    // The copy keeps the caller's other options; only the arguments are replaced, with the
    // program's own placed last.
    run_options script = options;
    script.args = {work, export_dir, server_stopped ? "stopped" : "running", out, err, program};
    script.args.insert(script.args.end(), options.args.begin(), options.args.end());
    run_result ran = run_program(GALDO_GANESHA_NS_SCRIPT, script);
    run_result result = ran;
    result.out = read_file(out);
    result.err = read_file(err);
    if (ran.status == 125) {
        result.err += ran.err + read_file(work + "/ganesha.log");
    }
    return result;
}

// extra lands behind existing options, so it must begin with "&", as in "&timeout=300".
std::string server_url(const std::string& export_path, const std::string& extra) {
    return "nfs://127.0.0.1" + export_path + "?nfsport=2049&mountport=20048" + extra;
}

namespace {

void set_times(const std::string& path, time_t seconds, long nanoseconds) {
    // Access and modification time get the same value. Without AT_SYMLINK_NOFOLLOW, stamping the
    // link "out" would change the times of /etc itself.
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
    // Comes after the write, which would otherwise move the modification time to now.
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
    // The literal is split because "b" and "e" are hex digits and would be read as part of \xbc.
    add_file(folder + "/\xc3\x84rger \xc3\xbc"
                      "ber.txt",
             "utf-8", t2024, 0);
    add_file(folder + "/.hidden", "dot", t2024, 0);
    // 251 letters and ".txt" make 255 bytes, the longest name common Linux file systems take.
    add_file(folder + "/" + std::string(251, 'n') + ".txt", "255", t2024, 0);
    add_file(folder + "/owned", "ids", t2024, 0);
    // 70005 does not fit 16 bits: cut to them it would read 4469.
    if (chown((folder + "/owned").c_str(), 70005, 65534) != 0) {
        throw std::runtime_error("chown failed");
    }
    std::string big = folder + "/big.img";
    write_file(big, "");
    // 5 GiB is 5368709120 bytes, but the low 32 bits alone give 1073741824. The LL keeps the shift
    // from overflowing an int.
    if (truncate(big.c_str(), 5LL << 30) != 0) {
        throw std::runtime_error("truncate failed");
    }
    set_times(big, t2024, 0);
    add_link("a.txt", folder + "/lnk", t2001);
    add_link("/etc", folder + "/out", t2001);
    add_link("sub", folder + "/subl", t2001);
    add_file(folder + "/sub/c.C", "c", t1995, 0);
    add_file(folder + "/sub/deeper/x", "x", t1995, 0);
    // Size and time both follow i: entry 7 holds 7 bytes and is dated 7 seconds after t2001.
    for (int i = 0; i < 400; ++i) {
        add_file(folder + "/many/entry-with-a-longish-name-" + std::to_string(i) + ".dat",
                 std::string(static_cast<size_t>(i), 'm'), t2001 + i, 0);
    }
    // Folders are stamped last, since each entry created in one updates its modification time.
    set_times(folder + "/many", t2001, 0);
    set_times(folder + "/sub/deeper", t1995, 0);
    set_times(folder + "/sub", t1995, 0);
    set_times(folder, t2024, 0);
}

} // namespace nfs_test
