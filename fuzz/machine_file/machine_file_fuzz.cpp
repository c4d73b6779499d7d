// load_machine_file on fuzzed file contents. The file lies in a temporary folder made once per
// process that holds folders "dos" (with "sub") and "nfs" and an image "disk.img", so that
// fuzzed mounts and cd can succeed as well as fail. Every result must keep its promise: a
// refusal names the file in one line; an accepted machine has its current drive mounted, no
// drive beyond lastdrive, and a current directory that begins at the root on every drive.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/machine.h"

namespace {

void check(bool condition) {
    if (!condition) {
        abort();
    }
}

std::string fixture_folder;
std::string machine_path;

void remove_fixture() {
    std::string command = "rm -rf '" + fixture_folder + "'";
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "machine file fuzz: could not remove %s\n", fixture_folder.c_str());
    }
}

bool copy_file(const char* from, const std::string& to) {
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(to.c_str(), "wb");
    bool copied = in != nullptr && out != nullptr;
    char buffer[4096];
    size_t n;
    while (copied && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        copied = fwrite(buffer, 1, n, out) == n;
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (out != nullptr) {
        fclose(out);
    }
    return copied;
}

void check_accepted(const host_machine& m) {
    check(m.last_drive >= 1 && m.last_drive <= 26);
    check(m.current_drive < m.last_drive);
    check(m.drives[m.current_drive].kind != drive_kind::none);
    for (uint8_t d = 0; d < 26; ++d) {
        const host_drive& drive = m.drives[d];
        if (drive.kind == drive_kind::none) {
            continue;
        }
        check(d < m.last_drive);
        check(!drive.current_dir.empty() && drive.current_dir[0] == '\\');
    }
}

void check_refused(const std::string& error) {
    check(error.compare(0, machine_path.size(), machine_path) == 0);
    check(error.size() > machine_path.size() && error[machine_path.size()] == ':');
    check(error.find('\n') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                         "/galdo-fuzz-machine-XXXXXX";
    check(mkdtemp(&folder[0]) != nullptr);
    fixture_folder = folder;
    atexit(remove_fixture);
    check(mkdir((fixture_folder + "/dos").c_str(), 0755) == 0);
    check(mkdir((fixture_folder + "/dos/sub").c_str(), 0755) == 0);
    check(mkdir((fixture_folder + "/nfs").c_str(), 0755) == 0);
    check(copy_file(GALDO_FUZZ_IMAGE, fixture_folder + "/disk.img"));
    machine_path = fixture_folder + "/machine";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(machine_path.c_str(), "wb");
    check(f != nullptr);
    check(fwrite(data, 1, size, f) == size);
    fclose(f);
    host_machine m;
    std::string error;
    if (load_machine_file(machine_path.c_str(), &m, &error)) {
        check(error.empty());
        check_accepted(m);
        build_memory_image(m);
    } else {
        check_refused(error);
    }
    return 0;
}
