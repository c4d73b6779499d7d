/*
 * Builds the folders that stand for the drives and runs galdo on them. The constructor writes the
 * files and then pins their times, so that sizes and dates in expected listings are constants. A
 * test next asks for a machine file, which mounts these folders and adds the test's own lines, and
 * passes its path to run_galdo. The trees live in the fixture's temporary folder, so the fixture
 * must outlive the runs that use it.
 */
#include "fixture.h"

#include <sys/stat.h>

using namespace test_support;

namespace e2e {

machine_fixture::machine_fixture() {
    const std::string dos = tmp_ / "dos";
    write_file(dos + "/README.TXT", std::string(1234, 'r'));
    set_mtime(dos + "/README.TXT", utc_seconds(1995, 3, 7, 21, 5));
    write_file(dos + "/RO.TXT", "ro");
    chmod((dos + "/RO.TXT").c_str(), 0444);
    set_mtime(dos + "/RO.TXT", utc_seconds(2001, 9, 9, 1, 46, 40));
    write_file(dos + "/RUN.EXE", std::string(512, 'x'));
    set_mtime(dos + "/RUN.EXE", utc_seconds(1999, 12, 31, 23, 59, 58));
    write_file(dos + "/ROOT.C", "int x;\n");
    set_mtime(dos + "/ROOT.C", utc_seconds(2024, 6, 15, 10, 30));
    write_file(dos + "/.hide", "h");
    set_mtime(dos + "/.hide", utc_seconds(2024, 6, 15, 12, 0));
    write_file(dos + "/SRC/MAIN.C", std::string(100, 'm'));
    set_mtime(dos + "/SRC/MAIN.C", utc_seconds(1995, 3, 7, 12, 0));
    write_file(dos + "/SRC/UTIL.C", std::string(20, 'u'));
    set_mtime(dos + "/SRC/UTIL.C", utc_seconds(1995, 3, 7, 9, 5));
    write_file(dos + "/SRC/NOTES", "notes");
    set_mtime(dos + "/SRC/NOTES", utc_seconds(1980, 1, 1));
    // Set after the files inside are written, because creating them changes the folder's time; the
    // parent follows for the same reason.
    set_mtime(dos + "/SRC", utc_seconds(1994, 12, 31));
    set_mtime(dos, utc_seconds(1994, 12, 30, 18));

    make_folder(tmp_ / "empty");

    const std::string nfs = tmp_ / "nfs";
    write_file(nfs + "/Long File Name.text", "long text\n");
    write_file(nfs + "/Makefile", "all:\n");
    write_file(nfs + "/a.txt", "a\n");
    write_file(nfs + "/src/x.c", "int y;\n");
    for (const char* name : {"Long File Name.text", "Makefile", "a.txt", "src/x.c"}) {
        set_mtime(nfs + "/" + name, utc_seconds(2010, 2, 3, 4, 5));
    }
    set_mtime(nfs + "/src", utc_seconds(2010, 2, 3, 16, 5));
    set_mtime(nfs, utc_seconds(2010, 2, 3, 16, 6));
}

std::string machine_fixture::machine_file(const std::string& name, const std::string& extra) const {
    std::string path = tmp_ / (name + ".machine");
    write_file(path, "mount C dos\nmount E empty\nnfsmount N nfs\n" + extra);
    return path;
}

run_result run_galdo(const std::string& machine_file, const std::vector<std::string>& args) {
    run_options options;
    options.args = args;
    options.env = {{"GALDO_MACHINE", machine_file}, {"TZ", "UTC0"}};
    return run_program(GALDO_BINARY, options);
}

} // namespace e2e
