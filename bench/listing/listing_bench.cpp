// The listing benchmark: galdo's long and simple listings of one folder, served as an NFS drive
// and as a DOS drive (and the long listing of it as a subfolder of an NFS drive), side by side with
// `ls -l`, `ls -lU` and the floor program, over folders of growing size that the benchmark makes
// itself. Prints one table per size and the verdict on the listing's targets. The smallest size
// stands for start-up and exit: the "marginal" column is the time per entry above it, the figure
// that compares across sizes.
//
//   galdo_listing_bench --floor PATH [--galdo PATH] [--ls PATH] [--sizes 1,1000,100000]
//                       [--reps N] [--small-reps N] [--time-limit SECONDS] [--tz ZONE]
//                       [--tmp DIR] [--keep]
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

namespace {

// Filled once by parse_options and only read afterwards. An empty galdo leaves its rows and
// targets out; tz_given tells whether the commands get a TZ setting at all.
struct options {
    std::string galdo;
    std::string floor;
    std::string ls = "/usr/bin/ls";
    std::vector<size_t> sizes{1, 1000, 100000};
    int reps = 9;                // for folders of 10,000 entries and more
    int small_reps = 41;         // for smaller folders, where one run takes about a millisecond
    long long time_limit_s = 60; // a run that takes longer is stopped and counts as failed
    bool tz_given = false;
    std::string tz;
    std::string tmp;
    bool keep = false;
};

// One row of a table. runs holds the measured runs but not the warm-up; once failed is set, the
// command is run no more at this size and find_command passes it over.
struct bench_command {
    std::string label;
    command_line line;
    std::vector<run_result> runs;
    bool failed = false;
};

// Everything measured at one folder size. main keeps these in ascending order of entries, so the
// first is the baseline and the last the largest.
struct size_result {
    size_t entries = 0;
    fixture_shape shape;
    std::vector<bench_command> commands;
};

// find_command looks commands up by the text of their label, so commands_for and the lookups share
// these constants. A label must also be the same at every size, or marginal_ns_per_entry finds no
// baseline for it.
const char* const label_galdo_nfs_long = "galdo, NFS drive";
const char* const label_galdo_dos_long = "galdo, DOS drive";
const char* const label_floor = "floor";
const char* const label_ls_l = "ls -l";

// Ends the process with status 2, so callers need no error path of their own after it.
[[noreturn]] void usage(const char* message) {
    fprintf(stderr, "galdo_listing_bench: %s\n", message);
    fprintf(stderr,
            "usage: galdo_listing_bench --floor PATH [--galdo PATH] [--ls PATH] "
            "[--sizes N,N,...] [--reps N] [--small-reps N] [--time-limit SECONDS] [--tz ZONE] "
            "[--tmp DIR] [--keep]\n");
    exit(2);
}

// Returns the sizes sorted, which the rest relies on: the first is the baseline for marginal costs
// and the last the one the targets are judged at. Zero is refused because the tables divide by the
// number of entries.
std::vector<size_t> parse_sizes(const char* text) {
    std::vector<size_t> sizes;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        unsigned long long value = strtoull(p, &end, 10);
        // end == p means that no digit was found. In "1,,5" the second round starts at the second
        // comma, reads nothing and ends in usage.
        if (end == p || value == 0) {
            usage("--sizes takes positive numbers separated by commas");
        }
        sizes.push_back(static_cast<size_t>(value));
        // Steps over one comma, so a trailing comma just ends the loop. In "10x" the number stops
        // at x, which is neither a comma nor the end, and the check below refuses it.
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') {
            usage("--sizes takes positive numbers separated by commas");
        }
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Commands run with the folder's parent as working directory, so a path relative to the caller's
// directory must be resolved before that.
std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

options parse_options(int argc, char** argv) {
    options opts;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. An option at the very end of the line has no value and ends in usage.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage((arg + " needs a value").c_str());
            }
            return argv[++i];
        };
        if (arg == "--galdo") {
            opts.galdo = absolute(value());
        } else if (arg == "--floor") {
            opts.floor = absolute(value());
        } else if (arg == "--ls") {
            opts.ls = value();
        } else if (arg == "--sizes") {
            opts.sizes = parse_sizes(value());
        } else if (arg == "--reps") {
            // atoi gives 0 for text that is no number, and max lifts that to 1: "--reps 0" and
            // "--reps x" both mean one run.
            opts.reps = std::max(1, atoi(value()));
        } else if (arg == "--small-reps") {
            opts.small_reps = std::max(1, atoi(value()));
        } else if (arg == "--time-limit") {
            opts.time_limit_s = std::max(1, atoi(value()));
        } else if (arg == "--tz") {
            opts.tz_given = true;
            opts.tz = value();
        } else if (arg == "--tmp") {
            opts.tmp = value();
        } else if (arg == "--keep") {
            opts.keep = true;
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    if (opts.floor.empty()) {
        usage("--floor is required");
    }
    // --tz wins over the caller's TZ. The value has to be copied into opts here, because the
    // commands get a newly built environment and inherit nothing.
    if (!opts.tz_given && getenv("TZ") != nullptr) {
        opts.tz_given = true;
        opts.tz = getenv("TZ");
    }
    if (opts.tmp.empty()) {
        opts.tmp = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp";
    }
    return opts;
}

// The same small environment for every command, so that none of them pays for a locale or a
// time zone that the others do not.
std::vector<std::string> base_environment(const options& opts) {
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    // With no TZ entry the commands fall back to the system's own time zone.
    if (opts.tz_given) {
        environment.push_back("TZ=" + opts.tz);
    }
    return environment;
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// The commands for one folder. Machine files sit beside the folder, not in it.
std::vector<bench_command> commands_for(const options& opts, const std::string& dir,
                                        const std::string& folder) {
    std::vector<std::string> environment = base_environment(opts);
    std::vector<bench_command> commands;
    // Appends one command. Each gets its own copy of the shared environment plus its extra
    // settings, so that one command's GALDO_MACHINE does not reach the others.
    auto add = [&](const std::string& label, std::vector<std::string> argv,
                   std::vector<std::string> extra_environment) {
        bench_command command;
        command.label = label;
        command.line.argv = std::move(argv);
        command.line.environment = environment;
        for (std::string& setting : extra_environment) {
            command.line.environment.push_back(std::move(setting));
        }
        command.line.directory = dir;
        commands.push_back(std::move(command));
    };
    if (!opts.galdo.empty()) {
        std::string nfs_machine = dir + "/nfs.machine";
        std::string dos_machine = dir + "/dos.machine";
        std::string parent_machine = dir + "/parent.machine"; // the folder one level down
        // The name "entries" in these texts must match the last part of folder, which main builds
        // as dir + "/entries". The third file mounts the parent instead, and its command names the
        // folder as e:\entries.
        if (!write_text_file(nfs_machine, "nfsmount E entries\ndrive E\n") ||
            !write_text_file(dos_machine, "mount C entries\ndrive C\n") ||
            !write_text_file(parent_machine, "nfsmount E .\ndrive E\n")) {
            fprintf(stderr, "galdo_listing_bench: cannot write the machine files in %s\n",
                    dir.c_str());
            exit(1);
        }
        add(label_galdo_nfs_long, {opts.galdo}, {"GALDO_MACHINE=" + nfs_machine});
        add(label_galdo_dos_long, {opts.galdo}, {"GALDO_MACHINE=" + dos_machine});
        add("galdo -s, NFS drive", {opts.galdo, "-s"}, {"GALDO_MACHINE=" + nfs_machine});
        add("galdo -s, DOS drive", {opts.galdo, "-s"}, {"GALDO_MACHINE=" + dos_machine});
        add("galdo, NFS subfolder", {opts.galdo, "e:\\entries"},
            {"GALDO_MACHINE=" + parent_machine});
    }
    add(label_ls_l, {opts.ls, "-l", folder}, {});
    add("ls -lU", {opts.ls, "-lU", folder}, {});
    // Stays last in the list: print_table takes the run count in its heading from the last
    // command.
    add(label_floor, {opts.floor, folder}, {});
    return commands;
}

// A run that does not end with status 0, or writes fewer lines than the folder has entries,
// did not list the folder: its timing would mean nothing.
bool check_run(const bench_command& command, const run_result& run, size_t entries) {
    // At least, not exactly, as many lines as entries: ls -l also prints a total line, so 1000
    // entries give 1001 lines.
    if (run.started && !run.stopped && run.exit_status == 0 && run.out_lines >= entries) {
        return true;
    }
    // A run that could not be set up or forked also prints as "ended", with the initial status -1
    // and 0 lines; the reason is then in error_text.
    fprintf(stderr, "  %s: %s, exit status %d, %llu lines for %zu entries; not measured\n",
            command.label.c_str(), run.stopped ? "stopped" : "ended", run.exit_status,
            run.out_lines, entries);
    if (!run.error_text.empty()) {
        fprintf(stderr, "    standard error: %.300s\n", run.error_text.c_str());
    }
    return false;
}

// Limits far above what any listing of the folder needs: a few lines per entry, a minute.
void measure(std::vector<bench_command>* commands, size_t entries, int reps, long long time_limit_s,
             const std::string& stderr_path) {
    run_limits limits;
    limits.time_limit_ms = time_limit_s * 1000;
    // For 1000 entries this allows 4100 lines. The fixed 100 leaves room for headings and totals
    // in a folder of one entry, where the factor alone would give 4.
    limits.line_limit = 4 * static_cast<unsigned long long>(entries) + 100;
    for (bench_command& command : *commands) { // one warm-up run each, also the check
        // The warm-up's figures are dropped and only the outcome of the check is kept, so the
        // first touch of a new folder does not enter the medians.
        command.failed =
            !check_run(command, run_command(command.line, stderr_path, limits), entries);
    }
    // Round robin, so that a slow moment of the machine spreads over every command.
    for (int rep = 0; rep < reps; ++rep) {
        for (bench_command& command : *commands) {
            if (command.failed) {
                continue;
            }
            run_result run = run_command(command.line, stderr_path, limits);
            if (!check_run(command, run, entries)) {
                // Runs measured earlier stay in the vector, but the flag alone keeps the command
                // out of the table, the ratios and the targets.
                command.failed = true;
                continue;
            }
            command.runs.push_back(run);
        }
    }
}

// Takes its argument by value, so the sort does not disturb the caller's order. An odd count gives
// the middle value, 20 for 10, 20, 40; an even count the mean of the middle two, 30 for 10, 20,
// 40, 80. An empty list gives 0.
long long median_of(std::vector<long long> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nanoseconds, or 0 without runs, which print_ratio checks before it divides.
long long median_wall(const bench_command& command) {
    std::vector<long long> values;
    for (const run_result& run : command.runs) {
        values.push_back(run.wall_ns);
    }
    return median_of(values);
}

// Taken separately from the wall time, so the two medians of a row may come from different runs.
long long median_cpu(const bench_command& command) {
    std::vector<long long> values;
    for (const run_result& run : command.runs) {
        values.push_back(run.cpu_ns);
    }
    return median_of(values);
}

// The largest value over the runs rather than a median: a single run that needed more memory
// decides the figure.
long peak_rss(const bench_command& command) {
    long peak = 0;
    for (const run_result& run : command.runs) {
        peak = std::max(peak, run.max_rss_kib);
    }
    return peak;
}

// Returns only a command that was measured and did not fail, else nullptr, so callers may use its
// medians without further checks. The pointer leads into result.commands and holds only as long as
// that vector is left alone.
const bench_command* find_command(const size_result& result, const char* label) {
    for (const bench_command& command : result.commands) {
        if (command.label == label && !command.failed && !command.runs.empty()) {
            return &command;
        }
    }
    return nullptr;
}

// Wall time per entry above what the command needs for the smallest folder (start-up and
// exit), so that folders of different sizes compare.
double marginal_ns_per_entry(const bench_command& command, const size_result& result,
                             const size_result& baseline) {
    // The baseline itself has no entries above it. Without this test the division below would be
    // by zero.
    if (result.entries <= baseline.entries) {
        return 0;
    }
    const bench_command* base = find_command(baseline, command.label.c_str());
    long long base_ns = base ? median_wall(*base) : 0;
    // With 2 ms at 1 entry and 5 ms at 1001 entries, 3,000,000 ns over 1000 entries give 3000 ns
    // each. If the command has no baseline figure, base_ns is 0 and start-up is counted in. Noise
    // can make the result negative.
    return static_cast<double>(median_wall(command) - base_ns) /
           static_cast<double>(result.entries - baseline.entries);
}

// Prints how many times the reference's median this command took. The dash fills the same eight
// columns as a number, so the table stays aligned.
void print_ratio(const bench_command& command, const bench_command* reference) {
    if (reference == nullptr || median_wall(*reference) == 0) {
        printf(" %8s", "-");
        return;
    }
    printf(" %8.2f", static_cast<double>(median_wall(command)) /
                         static_cast<double>(median_wall(*reference)));
}

// Prints one row per command, failed ones included. For the first size result and baseline are the
// same object, and the marginal column shows a dash. The widths in the heading and in the row
// formats must be changed together.
void print_table(const size_result& result, const size_result& baseline) {
    const fixture_shape& shape = result.shape;
    printf("\n%zu entries (%zu long names, %zu subdirectories, %llu bytes), median of %zu runs\n",
           result.entries, shape.long_names, shape.directories, shape.bytes,
           result.commands.empty() ? size_t{0} : result.commands.back().runs.size());
    printf("%-22s %10s %9s %9s %8s %8s %9s %9s %8s\n", "command", "wall ms", "ns/entry", "marginal",
           "x floor", "x ls -l", "cpu ms", "RSS KiB", "lines");
    const bench_command* floor = find_command(result, label_floor);
    const bench_command* ls_l = find_command(result, label_ls_l);
    for (const bench_command& command : result.commands) {
        if (command.failed || command.runs.empty()) {
            printf("%-22s  failed, not measured\n", command.label.c_str());
            continue;
        }
        long long wall = median_wall(command);
        printf("%-22s %10.3f %9.0f", command.label.c_str(), wall / 1e6,
               static_cast<double>(wall) / static_cast<double>(result.entries));
        if (result.entries > baseline.entries) {
            printf(" %9.0f", marginal_ns_per_entry(command, result, baseline));
        } else {
            printf(" %9s", "-");
        }
        print_ratio(command, floor);
        print_ratio(command, ls_l);
        // The line count is that of the last run, while processor time and memory cover all the
        // measured runs.
        printf(" %9.3f %9ld %8llu\n", median_cpu(command) / 1e6, peak_rss(command),
               command.runs.back().out_lines);
    }
}

// A forked child starts with the runner's anonymous memory mapped, and Linux keeps that copy's
// peak in the child's ru_maxrss across exec: no command can show less than about this.
long own_anonymous_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 8, "RssAnon:") == 0) {
            // The 8 characters skipped are the field's name. atol passes over the blanks before
            // the number and stops at the unit behind it.
            return atol(line.c_str() + 8);
        }
    }
    return 0;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// The targets of galdo's long listing, judged at the largest folder, flatness against the
// folder nearest to 1,000 entries.
void print_targets(const std::vector<size_result>& results, const char* label) {
    // The sizes were measured in ascending order, so the last result is the largest folder.
    const size_result& largest = results.back();
    const bench_command* galdo = find_command(largest, label);
    const bench_command* floor = find_command(largest, label_floor);
    const bench_command* ls_l = find_command(largest, label_ls_l);
    printf("\nTargets of \"%s\" at %zu entries:\n", label, largest.entries);
    if (galdo == nullptr || floor == nullptr || ls_l == nullptr) {
        printf("  not judged: a command is missing or failed\n");
        return;
    }
    // With galdo at 12 ms and the floor at 10 ms this is 1.20, within the limit of 1.3. The limit
    // itself still counts as met here, whereas exactly 0.5 of ls -l does not.
    double to_floor = static_cast<double>(median_wall(*galdo)) / median_wall(*floor);
    double to_ls = static_cast<double>(median_wall(*galdo)) / median_wall(*ls_l);
    printf("  wall time within 1.3x the floor     %6.2fx          %s\n", to_floor,
           verdict(to_floor <= 1.3));
    printf("  wall time below 0.5x ls -l          %6.2fx          %s\n", to_ls,
           verdict(to_ls < 0.5));
    printf("  peak memory at most ls -l's         %6ld vs %6ld KiB  %s\n", peak_rss(*galdo),
           peak_rss(*ls_l), verdict(peak_rss(*galdo) <= peak_rss(*ls_l)));
    const size_result* small = nullptr;
    // Finds the size nearest to 1000 strictly between the smallest and the largest. The casts to
    // long keep sizes below 1000 from wrapping in the subtraction. On a tie the earlier one stays:
    // of 500 and 1500, both 500 away, 500 is taken.
    for (const size_result& result : results) {
        if (result.entries > results.front().entries && result.entries < largest.entries &&
            (small == nullptr || labs(static_cast<long>(result.entries) - 1000) <
                                     labs(static_cast<long>(small->entries) - 1000))) {
            small = &result;
        }
    }
    const bench_command* galdo_small = small ? find_command(*small, label) : nullptr;
    const bench_command* floor_small = small ? find_command(*small, label_floor) : nullptr;
    // Also reached with three sizes when one of the two commands failed at the middle one.
    if (galdo_small == nullptr || floor_small == nullptr) {
        printf("  cost per entry flat                 not judged: needs three sizes\n");
        return;
    }
    // Both rates are taken above the same smallest folder, so start-up is out of each. A rise from
    // 400 to 480 ns is a growth of 1.20 and met; 400 to 600 ns is 1.50 and not.
    double galdo_before = marginal_ns_per_entry(*galdo_small, *small, results.front());
    double galdo_after = marginal_ns_per_entry(*galdo, largest, results.front());
    // Printed beside galdo's growth to show how far the bare system work grows as well; the
    // verdict does not use it.
    double floor_growth = marginal_ns_per_entry(*floor, largest, results.front()) /
                          marginal_ns_per_entry(*floor_small, *small, results.front());
    double growth = galdo_after / galdo_before;
    printf("  cost per entry flat %zu -> %zu  %.0f -> %.0f ns, x%.2f (floor x%.2f), limit x1.25"
           "  %s\n",
           small->entries, largest.entries, galdo_before, galdo_after, growth, floor_growth,
           verdict(growth <= 1.25));
}

std::string make_work_dir(const std::string& tmp) {
    std::string pattern = tmp + "/galdo-listing-bench-XXXXXX";
    // mkdtemp writes the name it chose over the six X characters, so it needs a writable copy that
    // ends in a zero byte. The folder exists when this returns.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) {
        fprintf(stderr, "galdo_listing_bench: %s: %s\n", pattern.c_str(), strerror(errno));
        exit(1);
    }
    return text.data();
}

} // namespace

// Takes the sizes from smallest to largest and finishes each one, from making the folder to
// printing its table, before the next begins. The targets need all the results and come last.
int main(int argc, char** argv) {
    options opts = parse_options(argc, argv);
    std::string work = make_work_dir(opts.tmp);
    printf("Listing benchmark in %s; LC_ALL=C, TZ %s%s; output to a pipe\n", work.c_str(),
           opts.tz_given ? "=" : "unset", opts.tz_given ? opts.tz.c_str() : "");
    // Shows the text before the long measurement starts, even when standard output is a file or a
    // pipe and therefore fully buffered.
    fflush(stdout);
    std::vector<size_result> results;
    int status = 0;
    for (size_t entries : opts.sizes) {
        size_result result;
        result.entries = entries;
        std::string dir = work + "/n" + std::to_string(entries);
        std::string folder = dir + "/entries";
        std::string error;
        // The order matters: make_fixture creates only the last level of the path, so dir must
        // exist first.
        if (mkdir(dir.c_str(), 0755) != 0 ||
            !make_fixture(folder, entries, &result.shape, &error)) {
            fprintf(stderr, "galdo_listing_bench: cannot make the folder: %s\n", error.c_str());
            return 1;
        }
        result.commands = commands_for(opts, dir, folder);
        measure(&result.commands, entries, entries >= 10000 ? opts.reps : opts.small_reps,
                opts.time_limit_s, dir + "/stderr.txt");
        // One failed command at any size makes the exit status 1, but the other commands and sizes
        // are still measured. A target that is not met leaves the status as it is.
        for (const bench_command& command : result.commands) {
            status |= command.failed ? 1 : 0;
        }
        // result is moved from here, so the table is printed from the stored copy.
        results.push_back(std::move(result));
        print_table(results.back(), results.front());
        fflush(stdout);
    }
    printf(
        "\nRSS: the child's peak resident memory (wait4), which cannot show less than the runner's"
        "\nown anonymous memory, %ld KiB.\n",
        own_anonymous_rss_kib());
    if (!opts.galdo.empty()) {
        print_targets(results, label_galdo_nfs_long);
        print_targets(results, label_galdo_dos_long);
    }
    if (!opts.keep) {
        // The overload with an error code does not throw on a file system error, so a failed
        // removal does not change the outcome of the benchmark.
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
    return status;
}
