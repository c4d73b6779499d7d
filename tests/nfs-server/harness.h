// What the tests against a real NFS server share: a temporary folder of their own, a process
// runner with a limit against hangs, the check whether the server's namespace can run here,
// and the fixture folder that gets exported.
#ifndef GALDO_TESTS_NFS_SERVER_HARNESS_H
#define GALDO_TESTS_NFS_SERVER_HARNESS_H

#include <string>
#include <vector>

namespace nfs_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class temp_folder {
  public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct run_result {
    int status = -1; // exit status; -1 when it was killed or did not exit normally
    std::string out;
    std::string err;
};

// Runs argv with standard input from /dev/null, extra "NAME=VALUE" entries added to the
// environment, and kills it after limit_seconds (a guard against hangs, not a measurement).
run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               int limit_seconds = 120);

// Empty when ganesha and rpcbind can run in a namespace of their own here; else why not.
std::string why_no_server();

// Runs argv inside a new namespace beside ganesha exporting export_dir as /x (see
// ganesha-ns.sh). With server_stopped, the server is started and stopped before argv runs.
run_result run_beside_server(const std::string& work, const std::string& export_dir,
                             bool server_stopped, const std::vector<std::string>& argv,
                             const std::vector<std::string>& env = {});

// Fills folder with the files the tests export: long, spaced, UTF-8 and 255-byte names, names
// that munge alike, a sparse file over 4 GiB, symbolic links inside and out of the folder,
// owners beyond 16 bits, subfolders and one with many entries; every time pinned.
void make_fixture(const std::string& folder);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// The URL of the server that run_beside_server starts, with our own options appended.
std::string server_url(const std::string& export_path = "/x", const std::string& extra = "");

} // namespace nfs_test

#endif
