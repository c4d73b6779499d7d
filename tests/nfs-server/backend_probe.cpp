// Lists directories of an nfs:// drive through the backend the emulated client uses, for the
// tests beside it: one line per entry, sorted by name, with the attributes lstat gives.
//
//   nfs_backend_probe [--gate DIR] URL PATH...
//
// A path that cannot be listed gives the line "PATH: error: REASON". Status 0 when every path
// was listed, 1 when one was not, 2 when the URL is refused. With --gate, the probe makes the
// file DIR/listed once the first directory is read and waits for DIR/go before it asks for the
// attributes of its entries (so that a test can stop the server in between).
#include "platform/host/nfs_backend.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void print_entry(const std::string& dir, const nfs_backend_entry& entry, nfs_backend* backend) {
    std::string path = dir == "/" ? "/" : dir + "/";
    if (entry.name != "." && entry.name != "..") {
        path += entry.name;
    } else if (entry.name == ".") {
        path = dir;
    } else {
        size_t slash = dir.rfind('/');
        path = slash == 0 ? "/" : dir.substr(0, slash);
    }
    nfs_entry_attr a;
    std::string error;
    if (!backend->entry_attributes(path, &a, &error)) {
        printf("%s: stat error: %s\n", entry.name.c_str(), error.c_str());
        return;
    }
    printf("%s mode=%o nlink=%" PRIu32 " uid=%" PRIu32 " gid=%" PRIu32 " size=%" PRIu64
           " ino=%" PRIu64 " mtime=%" PRId64 ".%06" PRIu32 " ctime=%" PRId64 ".%06" PRIu32 "\n",
           entry.name.c_str(), a.mode, a.nlink, a.uid, a.gid, a.size, a.fileid, a.mtime,
           a.mtime_usec, a.ctime, a.ctime_usec);
}

void pass_gate(const std::string& gate) {
    FILE* listed = fopen((gate + "/listed").c_str(), "w");
    if (listed != nullptr) {
        fclose(listed);
    }
    for (int waited = 0; waited < 6000 && access((gate + "/go").c_str(), F_OK) != 0; ++waited) {
        usleep(10000);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string gate;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--gate") == 0) {
        gate = argv[2];
        first = 3;
    }
    if (argc < first + 2) {
        fprintf(stderr, "usage: nfs_backend_probe [--gate DIR] URL PATH...\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<nfs_backend> backend = make_nfs_url_backend(argv[first], &error);
    if (!backend) {
        printf("refused: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    for (int i = first + 1; i < argc; ++i) {
        std::vector<nfs_backend_entry> entries;
        if (!backend->list_directory(argv[i], &entries, &error)) {
            printf("%s: error: %s\n", argv[i], error.c_str());
            status = 1;
            continue;
        }
        std::sort(
            entries.begin(), entries.end(),
            [](const nfs_backend_entry& a, const nfs_backend_entry& b) { return a.name < b.name; });
        printf("%s:\n", argv[i]);
        if (!gate.empty()) {
            pass_gate(gate);
            gate.clear();
        }
        for (const nfs_backend_entry& entry : entries) {
            print_entry(argv[i], entry, backend.get());
        }
    }
    return status;
}
