// Runs DOS programs in DOSBox, headless, one emulator run per dosbox_machine: a fixture folder
// is drive C:, a work folder of the run's own is drive D: (GALDO.COM, the batch file that
// records exit statuses, the captured output). Each program's standard output is redirected
// to a file of its own; its exit status is recovered with an ERRORLEVEL ladder, since DOSBox
// itself always exits 0. Runs have a time limit: a fault in real-mode code hangs the emulator.
#ifndef GALDO_TESTS_DOS_DOSBOX_H
#define GALDO_TESTS_DOS_DOSBOX_H

#include <string>
#include <vector>

#include "run_program.h"

namespace dos_test {

struct program_result {
    std::string out; // standard output, CR LF turned into LF
    int status = -1; // the DOS exit status; -1 when the program never finished
};

class dosbox_machine {
  public:
    // c_folder is mounted as C:, which becomes the current drive.
    explicit dosbox_machine(const std::string& c_folder);

    // SET TZ=value before the programs run.
    void set_tz(const std::string& value) { lines_.push_back("SET TZ=" + value); }
    // A line of the autoexec, as it stands (a CD, a resident program to load...).
    void add_line(const std::string& line) { lines_.push_back(line); }
    // Copies a host file into D: under a DOS name.
    void add_program(const std::string& host_path, const std::string& dos_name);
    // Runs D:\program with args, standard output into a file of its own; returns its index.
    int run(const std::string& program, const std::string& args);
    int run_galdo(const std::string& args) { return run("GALDO.COM", args); }
    // The same with standard output redirected to a DOS file of the caller's choice (its
    // result has an empty out).
    int run_into(const std::string& program, const std::string& args, const std::string& output);
    // Runs D:\program with args and standard output left on the console; returns its index
    // (its result has an empty out).
    int run_on_console(const std::string& program, const std::string& args);

    // Starts DOSBox with all lines; false when it did not finish within the time limit.
    bool start(int time_limit_seconds = 90);

    program_result result(int index) const;
    // The host path of a file of D:.
    std::string work_path(const std::string& dos_name) const { return work_ / dos_name; }
    // A file of D:, CR LF turned into LF; empty when it is missing.
    std::string read_work_file(const std::string& dos_name) const;

  private:
    std::string c_folder_;
    test_support::temp_folder work_;
    std::vector<std::string> lines_;
    int runs_ = 0;
};

// Text helpers for reading DOS output.
std::string trim_right(const std::string& text);
std::vector<std::string> split_lines(const std::string& text);
// How often part occurs in text.
size_t count_of(const std::string& text, const std::string& part);

} // namespace dos_test

#endif
