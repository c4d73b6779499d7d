// galdo_run on a fuzzed command line. The input is the arguments after the program's name,
// separated by NUL bytes. The emulated machine is made once per process in a temporary folder:
//   A: the FAT image of the FAT fuzz corpus      C: a DOS drive of a host folder
//   E: an NFS drive of a host folder (current)   F: a second NFS drive, current directory \SUB
// The folders hold long names, names with control characters and bytes above 7Fh, nested
// folders and a symbolic link loop. Standard output goes to /dev/null: it is no terminal, so
// the pager never waits.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "front/front.h"
#include "platform/host/machine.h"

namespace {

const size_t MAX_ARGUMENTS = 64;

void check(bool condition) {
    if (!condition) {
        abort();
    }
}

void write_file(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    check(f != nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

void make_folder(const std::string& path) {
    check(mkdir(path.c_str(), 0755) == 0);
}

void make_tree(const std::string& root) {
    make_folder(root);
    write_file(root + "/readme.txt", "hello");
    write_file(root + "/Long File Name.html", "x");
    write_file(root + "/archive.tar.gz", "xyz");
    write_file(root + "/ctl\x01name", "");
    write_file(root + "/caf\xc3\xa9.txt", "");
    write_file(root + "/.hidden", "");
    make_folder(root + "/sub");
    write_file(root + "/sub/x.c", "int x;");
    make_folder(root + "/sub/deeper");
    write_file(root + "/sub/deeper/y.h", "");
    symlink("loop", (root + "/loop").c_str());
    symlink("../sub", (root + "/sub/up").c_str());
}

std::string fixture_folder;

void remove_fixture() {
    std::string command = "rm -rf '" + fixture_folder + "'";
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "cmdline fuzz: could not remove %s\n", fixture_folder.c_str());
    }
}

void set_up_machine() {
    const char* base = getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                         "/galdo-fuzz-cmdline-XXXXXX";
    check(mkdtemp(&folder[0]) != nullptr);
    fixture_folder = folder;
    atexit(remove_fixture);
    make_tree(fixture_folder + "/dos");
    make_tree(fixture_folder + "/nfs");
    std::string machine_file = fixture_folder + "/machine";
    write_file(machine_file, "lastdrive Z\n"
                             "imgmount A " GALDO_FUZZ_IMAGE "\n"
                             "mount C dos\n"
                             "nfsmount E nfs\n"
                             "nfsmount F nfs\n"
                             "cd F:\\sub\n"
                             "drive E\n");
    std::string error;
    check(load_machine_file(machine_file.c_str(), &machine(), &error));
    build_memory_image(machine());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int null_fd = open("/dev/null", O_WRONLY);
    check(null_fd >= 0 && dup2(null_fd, 1) == 1);
    close(null_fd);
    // The program's messages go nowhere; handle 2 stays for the fuzzer's and sanitizers' own.
    FILE* quiet = fopen("/dev/null", "w");
    check(quiet != nullptr);
    stderr = quiet;
    set_up_machine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each argument in its own writable buffer: the listing may write a NUL into it.
    std::vector<std::vector<char>> texts;
    texts.push_back({'g', 'a', 'l', 'd', 'o', '\0'});
    size_t start = 0;
    for (size_t i = 0; i <= size && texts.size() <= MAX_ARGUMENTS; ++i) {
        if (i == size || data[i] == 0) {
            texts.emplace_back(data + start, data + i);
            texts.back().push_back('\0');
            start = i + 1;
        }
    }
    std::vector<char*> argv;
    for (std::vector<char>& t : texts) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    int status = galdo_run(int(argv.size() - 1), argv.data());
    check(status == 0 || status == 1 || status == 2 || status == 3 || status == 4);
    fflush(stdout);
    return 0;
}
