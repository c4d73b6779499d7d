// A scripted stand-in for every platform service the core calls: far memory over a small
// image laid out per test, DOS find first/next over tables of entries, a resident NFS client
// over tables of directories, the console, the runtime, and capture of stdout and stderr.
#ifndef GALDO_TESTS_CORE_FAKE_PLATFORM_H
#define GALDO_TESTS_CORE_FAKE_PLATFORM_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nfs/nfs.h"
#include "platform/far.h"
#include "platform/multiplex.h"

namespace fake {

struct DosEntry {
    std::string name; // as DOS delivers it, e.g. "README.TXT"
    uint8_t attribute = 0x20;
    uint16_t date = 0x0021;
    uint16_t time = 0;
    uint32_t size = 0;
    uint8_t drive_byte = 3; // C: counted from 1
};

struct NfsEntry {
    std::string long_name;
    std::string short_name;
    nfs_attr attr{};
    uint16_t stat_error = 0;         // nonzero: the status call fails with it
    bool carry_without_code = false; // the status call fails with AX = 0
};

struct NfsCall {
    uint16_t ax, dx;
    std::string path; // DS:SI for open, the text behind name_ptr for the status calls
};

struct Platform {
    // far memory: a conventional-memory image and the program buffers handed out
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000);
    std::vector<const void*> buffers;

    // DOS
    uint8_t major = 5, minor = 0;
    uint16_t current_drive = 2;
    far_ptr dta = far_make(0x1234, 0x0080);
    far_ptr list_of_lists = far_make(0x0080, 0x0026);
    int list_of_lists_calls = 0;
    std::map<std::string, std::vector<DosEntry>> dos_searches; // by the pattern DOS gets
    uint16_t find_error = 3;                                   // for a pattern not scripted
    uint32_t find_next_fault_at = 0xFFFFFFFF;                  // index at which find next fails
    std::vector<std::string> find_patterns;
    std::vector<uint16_t> find_masks;
    std::vector<far_ptr> dta_at_find; // the DTA at each find first and find next

    // resident client
    bool client_present = false;
    uint16_t client_api = 1;
    uint16_t install_ax = 0x7777;
    uint16_t install_cx = 1;
    bool install_carry = false;
    int install_checks = 0;
    std::map<std::string, std::vector<NfsEntry>> nfs_dirs; // by the path the client gets
    std::map<std::string, NfsEntry> nfs_paths;             // status by path
    std::vector<NfsCall> nfs_calls;
    std::vector<std::vector<NfsEntry>*> open_dirs;
    std::vector<size_t> cursors;

    // console
    bool terminal = false;
    uint8_t rows = 25;
    int keys_read = 0;

    // runtime
    std::map<std::string, std::string> full_paths;
    int full_path_calls = 0;
    int full_path_frees = 0;
};

extern Platform* current;

// The program buffer or image byte behind a far pointer.
uint8_t* resolve(far_ptr p);

// Lays out the list of lists and a CDS for the given DOS version: the CDS pointer and
// LASTDRIVE at the version's offsets, then one current path per entry (entry_size apart).
void layout_cds(uint8_t major, uint8_t minor, far_ptr table, uint8_t lastdrive,
                const std::vector<std::string>& paths);
// An NFS drive's current path for drive letter d: "\\NFS.d:\".
std::string nfs_cds_path(char letter);

// Puts standard output and standard error into temporary files until stop().
class Capture {
  public:
    Capture();
    ~Capture();
    void stop();
    std::string out;
    std::string err;

  private:
    int saved_out_, saved_err_;
    int file_out_, file_err_;
    bool stopped_ = false;
};

// Resets every global of the core to its state at program start.
void reset_core_globals();

} // namespace fake

#endif
