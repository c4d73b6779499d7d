// What the tests against a real NFS server share: a temporary folder of their own, a process
// runner with a limit against hangs, the check whether the server's namespace can run here,
// and the fixture folder that gets exported.
#ifndef GALDO_TESTS_NFS_SERVER_HARNESS_H
#define GALDO_TESTS_NFS_SERVER_HARNESS_H

#include <string>

#include "run_program.h"

namespace nfs_test {

using test_support::run_options;
using test_support::run_program;
using test_support::run_result;
using test_support::temp_folder;
using test_support::write_file;

// Empty when ganesha and rpcbind can run in a namespace of their own here; else why not.
std::string why_no_server();

// Runs program inside a new namespace beside ganesha exporting export_dir as /x (see
// ganesha-ns.sh), with work as the server's folder. With server_stopped, the server is
// started and stopped before the program runs.
run_result run_beside_server(const std::string& work, const std::string& export_dir,
                             bool server_stopped, const std::string& program,
                             const run_options& options = {});

// Fills folder with the files the tests export: long, spaced, UTF-8 and 255-byte names, names
// that munge alike, a sparse file over 4 GiB, symbolic links inside and out of the folder,
// owners beyond 16 bits, subfolders and one with many entries; every time pinned.
void make_fixture(const std::string& folder);

// The URL of the server that run_beside_server starts, with our own options appended.
std::string server_url(const std::string& export_path = "/x", const std::string& extra = "");

} // namespace nfs_test

#endif
