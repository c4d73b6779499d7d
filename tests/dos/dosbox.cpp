/*
 * Queues DOS command lines and plays them all in one emulator run. The run methods append to
 * lines_ and number each run from runs_; start writes the queue into a configuration file's
 * autoexec section and launches DOSBox on it. Data comes back only through files in the work
 * folder, which result looks up by run number. So the order is: queue everything, call start once,
 * then read results.
 */
#include "dosbox.h"

#include <fstream>
#include <sstream>

namespace dos_test {

namespace {

// Drops a CR only when an LF comes right after it; a lone CR stays, so "a\r\r\nb" becomes
// "a\r\nb".
std::string crlf_to_lf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            out += text[i];
        }
    }
    return out;
}

// Binary mode keeps program images and CR LF pairs unchanged. A file that cannot be opened gives
// an empty string, which result relies on to spot a run without a status file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// RC.BAT n: writes the current ERRORLEVEL into RCn.TXT. "IF ERRORLEVEL k" is true for
// k <= ERRORLEVEL, so the first true line from the top is the status.
std::string status_batch() {
    std::string batch = "@ECHO OFF\r\n";
    for (int n = 255; n >= 0; n--) {
        batch += "IF ERRORLEVEL " + std::to_string(n) + " GOTO R" + std::to_string(n) + "\r\n";
    }
    for (int n = 255; n >= 0; n--) {
        // GOTO END keeps the batch from falling into the next label: with status 4 it would go on
        // to echo 3, 2, 1, 0 over the right answer. %1 is the run's index.
        batch += ":R" + std::to_string(n) + "\r\nECHO " + std::to_string(n) +
                 " > D:\\RC%1.TXT\r\n" + "GOTO END\r\n";
    }
    batch += ":END\r\n";
    return batch;
}

const char* const dosbox_config_head = "[sdl]\n"
                                       "output=surface\n"
                                       "[cpu]\n"
                                       "core=auto\n"
                                       "cycles=max\n"
                                       "[mixer]\n"
                                       "nosound=true\n"
                                       "[speaker]\n"
                                       "pcspeaker=false\n"
                                       "tandy=off\n"
                                       "disney=false\n"
                                       "[midi]\n"
                                       "mpu401=none\n"
                                       "mididevice=none\n"
                                       "[sblaster]\n"
                                       "sbtype=none\n"
                                       "[gus]\n"
                                       "gus=false\n"
                                       "[joystick]\n"
                                       "joysticktype=none\n"
                                       "[serial]\n"
                                       "serial1=disabled\n"
                                       "serial2=disabled\n"
                                       "serial3=disabled\n"
                                       "serial4=disabled\n"
                                       "[dos]\n"
                                       "keyboardlayout=none\n";

} // namespace

dosbox_machine::dosbox_machine(const std::string& c_folder) : c_folder_(c_folder) {
    test_support::write_file(work_ / "RC.BAT", status_batch());
    add_program(GALDO_COM_PATH, "GALDO.COM");
}

// Copies at once instead of queueing, so its place among the queued lines does not matter as long
// as it precedes start.
void dosbox_machine::add_program(const std::string& host_path, const std::string& dos_name) {
    test_support::write_file(work_ / dos_name, read_file(host_path));
}

int dosbox_machine::run(const std::string& program, const std::string& args) {
    // Uses runs_ before run_into increments it, so the file number equals the returned index: the
    // third run gets OUT2.TXT, RC2.TXT and index 2.
    return run_into(program, args, "D:\\OUT" + std::to_string(runs_) + ".TXT");
}

int dosbox_machine::run_into(const std::string& program, const std::string& args,
                             const std::string& output) {
    int index = runs_++;
    lines_.push_back("D:\\" + program + (args.empty() ? "" : " " + args) + " > " + output);
    // Must directly follow the program, before another command can change ERRORLEVEL. Without
    // CALL, control would not return to the remaining autoexec lines.
    lines_.push_back("CALL D:\\RC.BAT " + std::to_string(index));
    return index;
}

int dosbox_machine::run_on_console(const std::string& program, const std::string& args) {
    int index = runs_++;
    lines_.push_back("D:\\" + program + (args.empty() ? "" : " " + args));
    lines_.push_back("CALL D:\\RC.BAT " + std::to_string(index));
    return index;
}

bool dosbox_machine::start(int time_limit_seconds) {
    std::string config = dosbox_config_head;
    config += "[autoexec]\n";
    config += "mount c \"" + c_folder_ + "\"\n";
    config += "mount d \"" + work_.path() + "\"\n";
    config += "c:\n";
    for (const std::string& line : lines_) {
        config += line + "\n";
    }
    // Ends the emulator after the last queued line; otherwise it would sit at the prompt until the
    // time limit.
    config += "exit\n";
    test_support::write_file(work_ / "dosbox.conf", config);
    test_support::run_options options;
    options.args = {"-conf", work_ / "dosbox.conf", "-noconsole"};
    options.env = {{"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"HOME", work_.path()},
                   // DOSBox gives DOS the host's local time of a file: pin it to UTC.
                   {"TZ", "UTC0"}};
    options.working_dir = work_.path();
    options.time_limit_seconds = time_limit_seconds;
    test_support::run_result run = test_support::run_program(DOSBOX_PATH, options);
    // Tells only whether the emulator itself ended normally; a failing DOS program shows up in its
    // own result.
    return !run.timed_out && run.status == 0;
}

program_result dosbox_machine::result(int index) const {
    program_result r;
    std::string n = std::to_string(index);
    r.out = read_work_file("OUT" + n + ".TXT");
    std::string status = read_work_file("RC" + n + ".TXT");
    // An empty text means no status was recorded, so the -1 default stays.
    if (!status.empty()) {
        r.status = std::stoi(status);
    }
    return r;
}

std::string dosbox_machine::read_work_file(const std::string& dos_name) const {
    return crlf_to_lf(read_file(work_ / dos_name));
}

// Strips spaces only, not tabs or line ends; text of nothing but spaces becomes empty.
std::string trim_right(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// A final newline adds no extra line: "a\n\n" gives "a" and "", and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Advancing by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

} // namespace dos_test
