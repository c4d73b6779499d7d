// Splitting a path argument into the directory to open and the pattern to match.
#include "match/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Tells apart results whose text alone could be equal: "." may be the start of the argument, as
// for ".\*.c", or the constant used when there is no directory part.
enum class Home { argument, drive_buffer, root_buffer, current_dir };

struct SplitCase {
    const char* argument;
    const char* directory;
    const char* pattern;
    Home home; // where the directory text lives after the split
};

// Names are compared instead of enumerators so that a failed check prints readable text.
const char* home_name(Home home) {
    switch (home) {
        case Home::argument:
            return "argument";
        case Home::drive_buffer:
            return "drive_dir_buffer";
        case Home::root_buffer:
            return "root_dir_buffer";
        case Home::current_dir:
            return "constant";
    }
    return "?";
}

// std::less orders any two pointers; the built-in < leaves the order of pointers into
// unrelated objects (a buffer and the argument) unspecified.
Home home_of(const char* directory, const std::vector<char>& argument) {
    const std::less<const char*> before;
    // The vector's size includes the terminating NUL, so a pointer to that NUL still counts as
    // inside the argument.
    if (!before(directory, argument.data()) && before(directory, argument.data() + argument.size()))
        return Home::argument;
    if (directory == drive_dir_buffer)
        return Home::drive_buffer;
    if (directory == root_dir_buffer)
        return Home::root_buffer;
    // Reached by elimination: a pointer to anything else counts as the constant, and the test
    // checks its text separately.
    return Home::current_dir;
}

// The expected splits fit a search from the right for the first separator whose tail is a valid
// pattern. In "dir\[\[]" the tail "[]" has an empty class, so the split moves left to "[\[]".
// "x\y\[a-" has no valid tail, so the whole text becomes the pattern and the directory is ".".
TEST(SplitPath, DirectoryAndPattern) {
    const SplitCase cases[] = {
        {"c:\\tmp\\*.c", "c:\\tmp", "*.c", Home::argument},
        {"c:/tmp/*.c", "c:/tmp", "*.c", Home::argument},
        {"*.c", ".", "*.c", Home::current_dir},
        {"a:*.txt", "a:", "*.txt", Home::drive_buffer},
        {"d:foo", "d:", "foo", Home::drive_buffer},
        {"d:", "d:", "", Home::drive_buffer},
        {"c:dir\\*.c", "c:dir", "*.c", Home::argument},
        {"c:\\tmp\\", "c:\\tmp", "", Home::argument},
        {".\\*.c", ".", "*.c", Home::argument},
        {"a\\b/c*", "a\\b", "c*", Home::argument},
        {"a/b\\c*", "a/b", "c*", Home::argument},
        {"\\\\x", "\\", "x", Home::argument},
        {"dir\\[\\[]", "dir", "[\\[]", Home::argument},
        {"x\\y\\[a-", ".", "x\\y\\[a-", Home::current_dir},
        {"dir/sub/[a\\]]*", "dir/sub/[a", "]]*", Home::argument},
        {"", ".", "", Home::current_dir},
        // A separator at the root is kept, so that the root is listed.
        {"\\*.c", "\\", "*.c", Home::root_buffer},
        {"/x*", "/", "x*", Home::root_buffer},
        {"\\", "\\", "", Home::root_buffer},
        {"c:\\*.c", "c:\\", "*.c", Home::root_buffer},
        {"C:/x*", "C:/", "x*", Home::root_buffer},
        {"c:\\", "c:\\", "", Home::root_buffer},
        {"\\[\\[]", "\\", "[\\[]", Home::root_buffer},
        {"ab\\*.c", "ab", "*.c", Home::argument},
    };
    for (const SplitCase& c : cases) {
        size_t length = std::strlen(c.argument);
        // A writable copy is needed because the split ends the directory inside the argument:
        // "c:\tmp\*.c" reads as "c:\tmp" from the same start afterwards.
        std::vector<char> argument(c.argument, c.argument + length + 1);
        char* path = argument.data();
        char* pattern = nullptr;
        split_dir_pattern(&path, &pattern);

        EXPECT_STREQ(path, c.directory) << c.argument;
        EXPECT_STREQ(home_name(home_of(path, argument)), home_name(c.home)) << c.argument;
        // home_of accepts a pointer anywhere in the argument; this pins the directory to its first
        // character.
        if (c.home == Home::argument) {
            EXPECT_EQ(path, argument.data()) << c.argument;
        }
        // The pattern is always the tail of the argument text itself.
        EXPECT_EQ(pattern, argument.data() + length - std::strlen(c.pattern)) << c.argument;
        EXPECT_STREQ(pattern, c.pattern) << c.argument;
        if (c.home != Home::argument) {
            // Comparing length + 1 bytes covers the terminator as well.
            EXPECT_EQ(std::memcmp(argument.data(), c.argument, length + 1), 0)
                << c.argument << ": the argument must stay unchanged";
        }
    }
}

// Drive and root results live in separate static buffers, so "a:" survives both later splits. The
// third split reuses the root buffer, and second_path, which held "c:\", now reads "/". A caller
// must use or copy a directory before splitting another argument of the same kind.
TEST(SplitPath, BuffersHoldTheLatestSplit) {
    char first[] = "a:*.txt";
    char second[] = "c:\\*.c";
    char* first_path = first;
    char* second_path = second;
    char* pattern = nullptr;
    split_dir_pattern(&first_path, &pattern);
    split_dir_pattern(&second_path, &pattern);
    char third[] = "/x";
    char* third_path = third;
    split_dir_pattern(&third_path, &pattern);
    EXPECT_STREQ(first_path, "a:");
    EXPECT_STREQ(third_path, "/");
    EXPECT_EQ(second_path, third_path);
}

} // namespace
