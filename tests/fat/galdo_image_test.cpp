// galdo itself on drives mounted from FAT images, with mdir's listing of the same directories
// as the oracle.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fat_test_floppy.h"
#include "fat_test_images.h"
#include "run_program.h"

namespace {

using test_support::run_options;
using test_support::run_program;
using test_support::run_result;

// The time zone is fixed to UTC, the same as for mtools, so that the times in both listings can be
// compared.
run_result galdo(const std::string& machine_file, const std::vector<std::string>& args) {
    run_options options;
    options.args = args;
    options.env["GALDO_MACHINE"] = machine_file;
    options.env["TZ"] = "UTC";
    return run_program(GALDO_PATH, options);
}

// The stream is a temporary, so the file is complete and closed before the path is returned. A
// second call with the same dir overwrites the first file.
std::string write_machine(const std::string& dir, const std::string& text) {
    const std::string path = dir + "/test.machine";
    std::ofstream(path) << text;
    return path;
}

// A final newline does not start another line: "a\n" gives one element and "a\n\n" gives "a" and
// an empty one. The expected vectors therefore end with one empty string for the closing blank
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string lower(std::string s) {
    for (char& c : s) {
        // tolower is defined only for EOF and values of unsigned char, so a negative char has to
        // be converted first.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// The long listing's line for an entry as mdir shows it.
std::string expected_line(const mdir_entry& e) {
    // The name is split at its dot into two padded columns and repeated whole in lower case at the
    // end. "." and ".." are kept whole, since splitting at their first dot would leave the name
    // column empty.
    const std::string name = upper(e.name);
    const size_t dot = name.find('.');
    const bool dot_entry = name == "." || name == "..";
    const std::string base = dot_entry || dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot_entry || dot == std::string::npos ? "" : name.substr(dot + 1);
    // Hours are shown on a 12-hour clock: 0 becomes 12 with 'a', 12 stays 12 with 'p', and 15
    // becomes 3 with 'p'.
    const int hour12 = e.hour % 12 == 0 ? 12 : e.hour % 12;
    char line[160];
    snprintf(line, sizeof line, "%-8s %-3s  ", base.c_str(), ext.c_str());
    std::string text = line;
    if (e.is_directory) {
        snprintf(line, sizeof line, "%-11s", "<DIR>");
    } else {
        snprintf(line, sizeof line, "%11u", e.size);
    }
    text += line;
    // The year keeps two digits, so 2105 prints as 05 and 1980 as 80.
    snprintf(line, sizeof line, " %02d-%02d-%02d  %2d:%02d%c %s", e.month, e.day, e.year % 100,
             hour12, e.minute, e.hour < 12 ? 'a' : 'p', lower(name).c_str());
    return text + line;
}

// Each test gets its own freshly built image, mounted as D by a machine file in the same scratch
// folder. scratch is declared before the other members, so its path is ready when SetUp runs and
// the folder outlives them.
class GaldoOnImage : public testing::TestWithParam<layout> {
  protected:
    void SetUp() override {
        image = make_standard_image(scratch.path, GetParam());
        machine = write_machine(scratch.path, "imgmount D " + image.path + "\ndrive D\n");
    }

    scratch_dir scratch;
    test_image image;
    std::string machine;
};

// Every directory of the standard tree: header, one line per slot in mdir's order with its
// name, size or directory mark, date and time, the trailer, and no volume label anywhere.
TEST_P(GaldoOnImage, LongListingsAgreeWithMdir) {
    // The root is added by hand because standard_directories does not contain it.
    std::vector<std::string> dirs = {"/"};
    dirs.insert(dirs.end(), standard_directories.begin(), standard_directories.end());
    for (const std::string& dir : dirs) {
        std::string dos_dir = "D:" + dir;
        // galdo is given backslashes, as in D:\SUB\DEEP, and must repeat that spelling in its
        // header, while mdir is asked for the same directory with forward slashes.
        for (char& c : dos_dir) {
            c = c == '/' ? '\\' : c;
        }
        SCOPED_TRACE(dos_dir);
        const run_result r = galdo(machine, {dos_dir});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        std::vector<std::string> expected = {" Directory of " + dos_dir, ""};
        uint32_t total = 0;
        const std::vector<mdir_entry> oracle = mdir_listing(image, dir);
        for (const mdir_entry& e : oracle) {
            expected.push_back(expected_line(e));
            // Directories add nothing, as mdir_listing gives them size 0. They still count as
            // files in the trailer, "." and ".." included, because the count is the number of all
            // entries.
            total += e.size;
        }
        char trailer[80];
        snprintf(trailer, sizeof trailer, "%9zu file(s)   %7u bytes", oracle.size(), total);
        expected.push_back(trailer);
        expected.push_back("");
        EXPECT_EQ(lines_of(r.out), expected);
        // TESTVOL is the label make_volume puts on each volume. The line comparison would catch it
        // as an extra entry; this check also covers any other place in the output.
        EXPECT_EQ(r.out.find("TESTVOL"), std::string::npos);
    }
}

TEST_P(GaldoOnImage, SimpleListingsAndPatterns) {
    // The expected names stand in slot order, not sorted: X.C was copied before MIXEDC~1.C.
    // F05.TXT is missing from the pattern's result because populate_standard_tree deletes it, and
    // asking for it by name finds nothing but still exits with 0. Hidden files are listed, and
    // files with a long name appear under their 8.3 name.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-s", "D:\\SUB"}, ".\n..\nDEEP\nX.C\nMIXEDC~1.C\n\n"},
        {{"-s", "d:/sub/*.c"}, "X.C\nMIXEDC~1.C\n\n"},
        {{"-s", "D:\\*.SYS"}, "HIDDEN.SYS\n\n"},
        {{"-s", "D:\\MANY\\F0?.TXT"},
         "F00.TXT\nF01.TXT\nF02.TXT\nF03.TXT\nF04.TXT\nF06.TXT\nF07.TXT\nF08.TXT\nF09.TXT\n\n"},
        {{"-s", "D:\\EMPTY"}, ".\n..\n\n"},
        {{"D:\\MANY\\F05.TXT"},
         " Directory of D:\\MANY\\F05.TXT\n\n  No matching files found.\n\n"},
        {{"D:\\SUB\\DEEP\\Y.H"},
         " Directory of D:\\SUB\\DEEP\\Y.H\n\nY        H             42 03-03-03   3:03a y.h\n"
         "        1 file(s)        42 bytes\n\n"},
    };
    for (const auto& c : cases) {
        const run_result r = galdo(machine, c.args);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.status, 0) << c.args.back();
    }
}

TEST_P(GaldoOnImage, MissingDirectoriesCannotBeOpened) {
    // The message names only the directory part, without the last component. The second and third
    // case use an existing file as a directory, which must fail in the same way as a name that
    // does not exist. The message is expected on standard output, with exit status 4.
    const struct {
        const char* arg;
        const char* out;
    } cases[] = {
        {"D:\\NOPE\\*.*", "Error opening directory D:\\NOPE\n"},
        {"D:\\README.TXT\\X", "Error opening directory D:\\README.TXT\n"},
        {"D:\\SUB\\DEEP\\Y.H\\*", "Error opening directory D:\\SUB\\DEEP\\Y.H\n"},
    };
    for (const auto& c : cases) {
        const run_result r = galdo(machine, {"-s", c.arg});
        EXPECT_EQ(r.status, 4) << c.arg;
        EXPECT_EQ(r.out, c.out) << c.arg;
    }
}

// The generated suffix must be unique and made of letters, digits or underscores to be a valid
// test name, so a new layout needs its own case in layout_name; the "?" fallback would be
// rejected.
INSTANTIATE_TEST_SUITE_P(Layouts, GaldoOnImage,
                         testing::Values(layout::fat12, layout::fat16, layout::fat32,
                                         layout::fat16_in_partition),
                         [](const testing::TestParamInfo<layout>& param_info) {
                             return std::string(layout_name(param_info.param));
                         });

// Damage inside a sound volume: the listing ends where the damage starts, and never hangs.
TEST(GaldoImageDamage, ListingsEndAtTheDamage) {
    // Each patch is a lambda without captures, so it converts to a plain function pointer and gets
    // all it needs from the floppy record. In a directory slot, offset 26 holds the first cluster
    // and offset 28 the file size, which is what the last two patches overwrite.
    const struct {
        const char* name;
        void (*patch)(const floppy&);
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {"chain loops",
         [](const floppy& f) {
             // Without this, a zero slot after ".." would end the directory before the reader had
             // to look up the next cluster.
             erase_end_of_sub(f);
             // The entry now names its own cluster, so following the chain leads back to the same
             // slots. "." and ".." must still be listed only once.
             set_fat12_entry(f, f.sub_cluster, f.sub_cluster);
         },
         {"-s", "A:\\SUB"},
         ".\n..\n\n",
         0},
        {"chain leaves the volume",
         [](const floppy& f) {
             erase_end_of_sub(f);
             // 0xFF0 is 4080, more than the clusters a floppy of 2880 sectors can have, yet below
             // 0xFF8, where the end-of-chain marks begin.
             set_fat12_entry(f, f.sub_cluster, 0xFF0);
         },
         {"-s", "A:\\"},
         "README.TXT\nSUB\n\n",
         0},
        {"directory outside the volume",
         [](const floppy& f) { patch_file(f.path, f.sub_slot + 26, le16(0xFFF)); },
         {"-s", "A:\\SUB\\*.*"},
         "Error opening directory A:\\SUB\n",
         4},
        {"file larger than the volume",
         [](const floppy& f) { patch_file(f.path, f.readme_slot + 28, le32(0xFFFFFFFF)); },
         {"-s", "A:\\"},
         "Error opening directory A:\\\n",
         4},
    };
    for (const auto& c : cases) {
        // The patches change the image on disk, so every case starts from a new folder and a sound
        // floppy.
        scratch_dir scratch;
        const floppy f = make_floppy(scratch.path);
        c.patch(f);
        // The image is named without a folder; floppy.img and the machine file both lie in the
        // scratch folder.
        const std::string machine = write_machine(scratch.path, "imgmount A floppy.img\n");
        const run_result r = galdo(machine, c.args);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(r.timed_out) << c.name;
    }
}

// A machine file naming an image that cannot be used is refused before anything is listed.
TEST(GaldoImageMount, BadImagesRefuseTheMachineFile) {
    scratch_dir scratch;
    const test_image sound = make_volume(scratch.path, "sound.img", test_fat::fat12);
    const std::string truncated = scratch.path + "/truncated.img";
    // The first 100000 bytes keep the boot sector whole, so its fields still describe a volume of
    // 1440 * 1024 = 1474560 bytes, which the shortened file cannot hold.
    must_run("head -c 100000 " + shell_quote(sound.path) + " > " + shell_quote(truncated));
    const std::string text = scratch.path + "/text.img";
    // 2000 bytes are more than one sector, so the file is not refused for being too short to have
    // a boot sector; its contents are what is wrong.
    std::ofstream(text) << std::string(2000, 'x');

    const struct {
        const char* image;
        const char* reason;
    } cases[] = {
        {"truncated.img",
         "image 'truncated.img' cannot be used: bad boot sector: the volume (1474560 bytes) "
         "is larger than the image (100000 bytes)"},
        {"text.img",
         "image 'text.img' cannot be used: neither a FAT boot sector nor a partition table with a "
         "FAT partition"},
        {"missing.img", "no such image file 'missing.img'"},
    };
    for (const auto& c : cases) {
        // The comment and the good mount put imgmount on the third line, which is the 3 in the
        // expected message. This shows that comment lines are counted too.
        const std::string machine = write_machine(
            scratch.path, "# drives\nmount C " + scratch.path + "\nimgmount A " + c.image + "\n");
        // Drive C is mounted correctly and is the one asked for, yet standard output must stay
        // empty: one bad line refuses the whole machine file, with exit status 8.
        const run_result r = galdo(machine, {"C:\\"});
        EXPECT_EQ(r.status, 8) << c.image;
        EXPECT_EQ(r.out, "") << c.image;
        EXPECT_EQ(r.err, "galdo: " + machine + ":3: " + c.reason + "\n");
    }
}

} // namespace
