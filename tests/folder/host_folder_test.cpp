/*
 * Checks the presentation of a host folder as a DOS drive through three functions:
 * resolve_in_folder, read_folder and assign_dos_names. The first two run against a temporary tree
 * of real files, directories and links, and their results are compared with host paths or
 * lstat-like status fields. The naming tests work on plain lists of names and touch no files.
 * Expected results sit mostly in tables whose rows run in order within one test. The last test
 * instead generates a large list, checks the form of its names by a separate rule and then repeats
 * the naming on a shuffled copy.
 */
#include "platform/host/host_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "temp_tree.h"

namespace {

// --- resolve_in_folder ----------------------------------------------------------------------

class resolve_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no case runs with an
        // empty root path.
        ASSERT_FALSE(tree.root().empty());
        // Nothing else creates sub, so the entries below it rely on this call making both levels,
        // and on coming before them.
        tree.dir("sub/deep");
        tree.dir("LongDirectoryName");
        tree.file("a.txt");
        tree.file("sub/file.txt");
        tree.link("up", "../..");                // relative, reaches above the drive
        tree.link("sub/back", "../../../../.."); // the same from one level down
        tree.link("abs", "/sub");                // absolute: from the drive's root
        tree.dir("etc");
        tree.file("etc/passwd");              // the drive's own, not the host's
        tree.link("hostetc", "/etc");         // a host folder's name: the drive's etc
        tree.link("dirlink", "sub");          // relative, inside
        tree.link("sub/sibling", "../a.txt"); // relative, to a file
        tree.link("loop1", "loop2");          // a loop
        tree.link("loop2", "loop1");
        // An absolute target counts from the drive's root, so this host path is looked up below
        // the root, where its first directories do not exist. That is why the table expects a path
        // through it to fail although the target is a folder of the drive.
        tree.link("self_abs", tree.path("sub")); // the host path of a folder inside
    }
    // googletest builds a new fixture object for each test, so no test sees the changes another
    // made to its tree.
    temp_tree tree;
};

// One row of the path table. The current directory is in DOS form with a leading backslash and no
// drive letter. follow_last decides what happens to a link in the last place: "up" gives the root
// when true and the link itself when false. A trailing backslash makes the link count as passed
// through, so "dirlink\" gives sub even with false.
struct resolve_case {
    const char* current_dir;
    const char* dos_path;
    bool follow_last;
    const char* expected; // relative to the drive's folder ("" its root); null: must fail
};

TEST_F(resolve_test, resolves_inside_the_drive) {
    const resolve_case cases[] = {
        {"\\", "sub\\deep", false, "sub/deep"},
        {"\\", "sub/deep", false, "sub/deep"},
        {"\\", "", false, ""},
        {"\\", "C:\\sub", false, "sub"},
        {"\\sub", "", false, "sub"},
        {"\\sub", "deep", false, "sub/deep"},
        {"\\sub", "\\", false, ""},
        {"\\sub", "C:deep", false, "sub/deep"},
        {"\\sub", ".\\deep\\.", false, "sub/deep"},
        {"\\sub\\deep", "..\\..\\a.txt", false, "a.txt"},
        // ".." at the root stays at the root.
        {"\\", "..", false, ""},
        {"\\sub", "..\\..\\..\\..\\a.txt", false, "a.txt"},
        {"\\", "..\\..\\etc\\passwd", false, "etc/passwd"},
        {"\\", "..\\..\\usr\\bin", false, nullptr},
        // Links: relative targets resolved component by component, never above the root.
        {"\\", "up", true, ""},
        {"\\", "up", false, "up"},
        {"\\", "up\\a.txt", false, "a.txt"},
        {"\\", "up\\up\\sub", false, "sub"},
        {"\\sub", "back\\sub\\file.txt", false, "sub/file.txt"},
        {"\\", "sub\\sibling", true, "a.txt"},
        {"\\", "sub\\sibling", false, "sub/sibling"},
        {"\\", "dirlink\\file.txt", false, "sub/file.txt"},
        {"\\", "dirlink\\", false, "sub"},
        {"\\", "dirlink", false, "dirlink"},
        // Absolute targets count from the drive's root.
        {"\\", "abs\\file.txt", false, "sub/file.txt"},
        {"\\", "abs", true, "sub"},
        {"\\", "hostetc\\passwd", false, "etc/passwd"},
        {"\\", "hostetc\\..\\..\\a.txt", false, "a.txt"},
        {"\\", "self_abs\\file.txt", false, nullptr},
        // Loops end in failure.
        {"\\", "loop1", true, nullptr},
        {"\\", "loop1\\x", false, nullptr},
        {"\\", "loop1", false, "loop1"},
        // A file is no directory; a missing last component is left for the caller to find.
        {"\\", "a.txt\\x", false, nullptr},
        {"\\", "nosuch\\x", false, nullptr},
        {"\\", "nosuch", false, "nosuch"},
        // Entries are also found by their DOS names, in any letter case.
        {"\\", "LONGDI~1", false, "LongDirectoryName"},
        {"\\", "longdi~1\\..\\sub", false, "sub"},
        {"\\", "A.TXT", false, "a.txt"},
    };
    for (const resolve_case& c : cases) {
        SCOPED_TRACE(std::string("cd ") + c.current_dir + ", path " + c.dos_path);
        // A row that succeeds although it must fail prints this string, so the preset shows
        // whether a path was stored at all.
        std::string host = "unchanged";
        bool ok = resolve_in_folder(tree.root(), c.current_dir, c.dos_path, c.follow_last, &host);
        // Null and "" differ: null means the call must fail, "" means it must succeed with the
        // root. The continue keeps a null from being dereferenced further down.
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << host;
            continue;
        }
        // Fatal, because host holds no result to compare after a failed call; the remaining rows
        // are then not run.
        ASSERT_TRUE(ok);
        // The root is compared as tree.root() itself, so a result with an added slash would not
        // match.
        std::string want = *c.expected ? tree.path(c.expected) : tree.root();
        EXPECT_EQ(host, want);
    }
}

TEST_F(resolve_test, current_directory_through_a_link_outside_stays_inside) {
    std::string host;
    // The link sub/back climbs five levels but stops at the drive's root, so a.txt is looked for
    // there and not in sub.
    ASSERT_TRUE(resolve_in_folder(tree.root(), "\\sub\\back", "a.txt", false, &host));
    EXPECT_EQ(host, tree.path("a.txt"));
    // a.txt exists at the root, yet a current directory that does not exist makes the whole call
    // fail; there is no falling back to the root.
    EXPECT_FALSE(resolve_in_folder(tree.root(), "\\nosuch", "a.txt", false, &host));
}

TEST_F(resolve_test, root_given_with_trailing_slash) {
    std::string host;
    // The comparison is of strings, so a doubled slash in the result would fail even though the
    // host treats such a path as the same.
    ASSERT_TRUE(resolve_in_folder(tree.root() + "/", "\\", "sub", false, &host));
    EXPECT_EQ(host, tree.path("sub"));
}

// --- read_folder ----------------------------------------------------------------------------

TEST(read_folder, sorted_entries_with_own_status_and_dos_names) {
    temp_tree tree;
    // Five bytes of content, for the size check at the end.
    tree.file("b.txt", "12345");
    tree.file("README.TXT");
    tree.file("readme.txt");
    tree.file("a long name.text");
    tree.dir("Zdir");
    tree.link("link", "b.txt");
    tree.link("dangling", "nowhere");

    std::vector<folder_entry> entries;
    ASSERT_TRUE(read_folder(tree.root(), &entries));
    std::vector<std::string> names, dos;
    for (const folder_entry& e : entries) {
        names.push_back(e.long_name);
        dos.push_back(e.dos_name);
        // This holds for "dangling" too, which is possible only when the status is the link's own:
        // following it would find no target.
        EXPECT_TRUE(e.status_ok) << e.long_name;
    }
    // Plain byte order puts upper case before lower case, so Zdir comes before "a long name.text".
    // The entries "." and ".." are not part of the result.
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "Zdir", "a long name.text", "b.txt",
                                               "dangling", "link", "readme.txt"}));
    // README.TXT is already its own DOS name and keeps it, so readme.txt has to take a number. In
    // "a long name.text" the spaces become underscores, the base is cut to six characters to make
    // room for ~1, and the extension is cut to three.
    EXPECT_EQ(dos, (std::vector<std::string>{"README.TXT", "ZDIR", "A_LONG~1.TEX", "B.TXT",
                                             "DANGLING", "LINK", "README~1.TXT"}));
    auto find = [&](const std::string& name) {
        return *std::find_if(entries.begin(), entries.end(),
                             [&](const folder_entry& e) { return e.long_name == name; });
    };
    EXPECT_TRUE(S_ISLNK(find("link").status.st_mode));
    EXPECT_TRUE(S_ISLNK(find("dangling").status.st_mode));
    EXPECT_TRUE(S_ISDIR(find("Zdir").status.st_mode));
    EXPECT_EQ(find("b.txt").status.st_size, 5);
}

TEST(read_folder, missing_folder_fails) {
    temp_tree tree;
    std::vector<folder_entry> entries;
    EXPECT_FALSE(read_folder(tree.path("nosuch"), &entries));
    // A path that exists but names a file must fail just like a missing one.
    tree.file("plain");
    EXPECT_FALSE(read_folder(tree.path("plain"), &entries));
}

// --- assign_dos_names -----------------------------------------------------------------------

std::map<std::string, std::string> dos_names_of(const std::vector<std::string>& names) {
    std::vector<std::string> dos;
    assign_dos_names(names, &dos);
    std::map<std::string, std::string> by_name;
    for (size_t i = 0; i < names.size(); ++i) {
        // Results belong to names by index. at() throws if fewer names come back than went in, and
        // the map makes the comparison independent of order.
        by_name[names[i]] = dos.at(i);
    }
    return by_name;
}

// A DOS name depends on its neighbours, so a row gives the whole directory and the result for
// every name in it.
struct munge_case {
    std::vector<std::string> names;
    std::map<std::string, std::string> expected;
};

TEST(assign_dos_names, names_of_typical_directories) {
    // The last dot splits off the extension: "a.b.c" has base "a.b", whose dot becomes an
    // underscore, giving A_B~1.C. Replacement goes byte by byte, so the two-byte letter in
    // "caf\xc3\xa9.txt" gives two underscores. Any change beyond letter case brings a number, even
    // where the result would fit in 8.3.
    const munge_case cases[] = {
        {{"readme.txt"}, {{"readme.txt", "README.TXT"}}},
        {{"readme.txt", "README.TXT"},
         {{"README.TXT", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
        {{"Makefile", "makefile"}, {{"Makefile", "MAKEFILE"}, {"makefile", "MAKEFI~1"}}},
        {{"LongFileName.html"}, {{"LongFileName.html", "LONGFI~1.HTM"}}},
        {{"archive.tar.gz"}, {{"archive.tar.gz", "ARCHIV~1.GZ"}}},
        {{"a.b.c"}, {{"a.b.c", "A_B~1.C"}}},
        {{".profile", ".a.b"}, {{".profile", "PROFIL~1"}, {".a.b", "A~1.B"}}},
        {{"...", "x."}, {{"...", "_~1"}, {"x.", "X~1"}}},
        {{"my file.txt"}, {{"my file.txt", "MY_FIL~1.TXT"}}},
        {{"a+b=c.t[x]"}, {{"a+b=c.t[x]", "A_B_C~1.T_X"}}},
        {{"caf\xc3\xa9.txt"}, {{"caf\xc3\xa9.txt", "CAF__~1.TXT"}}},
        {{"{x}$!.@#~"}, {{"{x}$!.@#~", "{X}$!.@#~"}}},
        {{"name.longext"}, {{"name.longext", "NAME~1.LON"}}},
        {{"abcdefghi"}, {{"abcdefghi", "ABCDEF~1"}}},
        {{".", "..", "x"}, {{".", "."}, {"..", ".."}, {"x", "X"}}},
        // A name that already has the munged form keeps it, and munging goes round it.
        {{"abcdefghij", "abcdef~1"}, {{"abcdef~1", "ABCDEF~1"}, {"abcdefghij", "ABCDEF~2"}}},
        // From ten on the number takes room from the base.
        {{"aaaaaaaa01", "aaaaaaaa02", "aaaaaaaa03", "aaaaaaaa04", "aaaaaaaa05", "aaaaaaaa06",
          "aaaaaaaa07", "aaaaaaaa08", "aaaaaaaa09", "aaaaaaaa10"},
         {{"aaaaaaaa01", "AAAAAA~1"},
          {"aaaaaaaa02", "AAAAAA~2"},
          {"aaaaaaaa03", "AAAAAA~3"},
          {"aaaaaaaa04", "AAAAAA~4"},
          {"aaaaaaaa05", "AAAAAA~5"},
          {"aaaaaaaa06", "AAAAAA~6"},
          {"aaaaaaaa07", "AAAAAA~7"},
          {"aaaaaaaa08", "AAAAAA~8"},
          {"aaaaaaaa09", "AAAAAA~9"},
          {"aaaaaaaa10", "AAAAA~10"}}},
    };
    for (const munge_case& c : cases) {
        SCOPED_TRACE(c.names.front());
        EXPECT_EQ(dos_names_of(c.names), c.expected);
    }
}

// An independent check of the form: 1 to 8 characters, optionally a dot and 1 to 3 more, all
// upper case letters, digits or the punctuation DOS allows.
bool looks_like_dos_name(const std::string& name) {
    // A dot is not in the list, so a second one ends up in the extension and fails the check, as
    // do spaces and lower-case letters.
    static const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The last condition refuses a name that ends in its dot, such as "X.".
    bool ok = !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
              (dot == std::string::npos || !ext.empty());
    for (char c : base + ext) {
        ok = ok && allowed.find(c) != std::string::npos;
    }
    return ok;
}

std::vector<std::string> generated_names(size_t count) {
    // The seed is fixed and the standard defines mt19937's output, so each run tests the same
    // names.
    std::mt19937 random(12345);
    const std::string pieces[] = {"a", "B",      "report",   "Report", "x y",
                                  ".", "~1",     "\xc3\xa9", "data",   "2024",
                                  "-", "README", "txt",      "TXT",    "+"};
    std::set<std::string> names;
    // Many names with one shared long prefix, the worst case for the numbered tails.
    for (size_t i = 0; names.size() < count / 2; ++i) {
        // With 50000 such names the numbers can reach five digits; a tail like ~12345 takes six of
        // the eight characters and leaves two for the base.
        names.insert("common_prefix_" + std::to_string(i) + ".dat");
    }
    // Duplicates vanish in the set, so the loop counts distinct names, not attempts. Five pieces
    // out of 15 alone give 759375 sequences.
    while (names.size() < count) {
        std::string name;
        size_t parts = 1 + random() % 5;
        for (size_t p = 0; p < parts; ++p) {
            name += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        // These two keep their own names, as the table above expects, and would fail
        // looks_like_dos_name with an empty base.
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(assign_dos_names, large_directory_gets_valid_unique_names_in_any_input_order) {
    std::vector<std::string> names = generated_names(100000);
    std::vector<std::string> dos;
    assign_dos_names(names, &dos);
    // Fatal, because the loops below index dos with positions of names.
    ASSERT_EQ(dos.size(), names.size());

    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(looks_like_dos_name(dos[i])) << names[i] << " -> " << dos[i];
        ASSERT_TRUE(seen.insert(dos[i]).second) << "taken twice: " << dos[i];
    }

    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // shuffled[k] is names[order[k]], so the permutation leads each result back to the first run.
    std::shuffle(order.begin(), order.end(), std::mt19937(99));
    std::vector<std::string> shuffled, shuffled_dos;
    for (size_t i : order) {
        shuffled.push_back(names[i]);
    }
    assign_dos_names(shuffled, &shuffled_dos);
    for (size_t k = 0; k < order.size(); ++k) {
        // A name must get the same DOS name wherever it stands in the input. Numbers handed out in
        // input order would fail here.
        ASSERT_EQ(shuffled_dos[k], dos[order[k]]) << shuffled[k];
    }
}

} // namespace
