// 8.3 name forms and DOS wildcard matching. In the expected texts '_' stands for a blank.
#include "match/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Takes its text by value, so a literal from a case table can be passed in and the copy changed.
// "README__TXT" comes back as "README  TXT", still 11 characters. A real underscore in a name
// cannot be expressed this way.
std::string blanks(std::string text) {
    for (char& c : text)
        if (c == '_')
            c = ' ';
    return text;
}

// The string is built with an explicit length of 11, so trailing blanks take part in the
// comparison and the array needs no terminator.
std::string fcb_of(const char* name) {
    fcb_name out;
    dos_name_to_fcb(out, name);
    return std::string(out, FCB_NAME_LENGTH);
}

// Fills the buffer with 'X' before the call, so a position the conversion leaves unwritten shows
// up as a mismatch and the NUL in the last byte must come from the call itself. The returned
// string leaves that NUL out and holds the 12 visible characters.
std::string display_of(const char* name) {
    char out[FCB_DISPLAY_SIZE];
    std::memset(out, 'X', sizeof out);
    dos_name_to_display(out, name);
    EXPECT_EQ(out[FCB_DISPLAY_SIZE - 1], '\0') << name;
    return std::string(out, FCB_DISPLAY_SIZE - 1);
}

// Counterpart of fcb_of for patterns: wildcards arrive expanded to '?', and again all 11 positions
// are compared.
std::string pattern_fcb_of(const char* pattern) {
    fcb_name out;
    dos_pattern_to_fcb(out, pattern);
    return std::string(out, FCB_NAME_LENGTH);
}

// The two expected texts differ by one blank, which the display form puts between the 8 name
// positions and the 3 extension positions: "README__TXT" against "README___TXT".
struct NameCase {
    const char* name;
    const char* fcb;
    const char* display;
};

// The dots of "." and ".." are kept as name characters instead of starting an extension, while the
// dot of "abc." disappears and leaves the extension blank.
TEST(DosName, ToFcbAndDisplayForm) {
    const NameCase cases[] = {
        {"readme.txt", "README__TXT", "README___TXT"},
        {"README.TXT", "README__TXT", "README___TXT"},
        {".", ".__________", ".___________"},
        {"..", ".._________", "..__________"},
        {"noext", "NOEXT______", "NOEXT_______"},
        {"abcdefgh.ijk", "ABCDEFGHIJK", "ABCDEFGH_IJK"},
        {"abc.", "ABC________", "ABC_________"},
        {"mixed.Cs", "MIXED___CS_", "MIXED____CS_"},
        {"a.b", "A_______B__", "A________B__"},
        // Only ASCII letters change case; bytes above 7Fh stay as they are.
        {"caf\xe9.\xe9x", "CAF\xe9____\xe9X_", "CAF\xe9_____\xe9X_"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(fcb_of(c.name), blanks(c.fcb)) << c.name;
        EXPECT_EQ(display_of(c.name), blanks(c.display)) << c.name;
    }
}

TEST(DosName, PatternToFcb) {
    const struct {
        const char* pattern;
        const char* fcb;
    } cases[] = {
        {"readme.txt", "README__TXT"},
        {"*.c", "????????C__"},
        {"*.*", "???????????"},
        {"*", "????????___"},
        {"*.", "????????___"},
        {".", "????????___"},
        {"..", "????????.__"},
        {".txt", "????????TXT"},
        {"a*b.?x", "A????????X_"},
        {"ab*cd.e*", "AB??????E??"},
        {"abc.*", "ABC_____???"},
        {"?.?", "?_______?__"},
        {"toolongname.text", "TOOLONGNTEX"},
        {"x.abcd", "X_______ABC"},
        {"noext", "NOEXT______"},
        {"", "___________"},
        {"a.b.c", "A_______B.C"},
        {"\xe9*.Tx?", "\xe9???????TX?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pattern_fcb_of(c.pattern), blanks(c.fcb)) << c.pattern;
}

// A '?' also accepts a blank, so "*.*" matches "noext" and "?.?" would match shorter fields, but a
// blank in the pattern needs a blank in the name. That is why "*" rejects "readme.txt": its
// extension is blank. The pattern ".." does not match the name "..", because its second dot lands
// in the extension, where the name has a blank.
TEST(DosName, PatternMatching) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "readme.txt", true},
        {"*.*", "noext", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "readme", true},
        {"*", "readme.txt", false},
        {"*.", "readme", true},
        {"*.", "readme.txt", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"a*", "a", true},
        {"a*", "abc", true},
        {"a*", "ba", false},
        {"*.c", "foo.c", true},
        {"*.c", "FOO.C", true},
        {"*.c", "foo.h", false},
        {"*.c", "foo.cc", false},
        {"readme", "readme", true},
        {"readme", "ReadMe", true},
        {"readme", "readme.txt", false},
        {"readme", "readmex", false},
        {".", ".", true},
        {".", "..", true},
        {".", "noext", true},
        {".", "a.b", false},
        {"..", "..", false},
        {"", "a", false},
        {"", ".", false},
        {"?.?", "a.b", true},
        {"?.?", "ab.c", false},
        {"caf\xe9.*", "CAF\xe9.TXT", true},
        {"caf\xe9.*", "caf\xc9.txt", false},
    };
    for (const auto& c : cases) {
        fcb_name pattern;
        dos_pattern_to_fcb(pattern, c.pattern);
        EXPECT_EQ(fcb_pattern_matches(pattern, c.name), c.matches ? 1 : 0)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

// The matcher raises the name to upper case but takes the pattern as it stands, so 'r' in the
// pattern fails against 'R' from the name. A pattern must therefore be in upper case already, as
// dos_pattern_to_fcb leaves it.
TEST(DosName, PatternIsComparedWithoutCaseChange) {
    fcb_name pattern;
    std::memcpy(pattern, "readme  txt", FCB_NAME_LENGTH);
    EXPECT_EQ(fcb_pattern_matches(pattern, "readme.txt"), 0);
    std::memcpy(pattern, "README  TXT", FCB_NAME_LENGTH);
    EXPECT_EQ(fcb_pattern_matches(pattern, "readme.txt"), 1);
}

// Inputs longer than an 8.3 name: nothing is written past the 11 positions (13 bytes of the
// display form), and nothing is read past the input's NUL (caught by the sanitizer build,
// since each input is a heap block of exactly its own size).
TEST(DosName, OverlongInputStaysInsideItsRoom) {
    const char* inputs[] = {
        "toolongname.text", "abcdefghijklmnopqrstuvwxyz", ".hidden-file-name", "..........",
        "a.bcdefghijkl",    "abcdefgh.ijklmnop",          "*********.*****",   "abcdefghi*.x*y",
    };
    for (const char* input : inputs) {
        size_t size = std::strlen(input) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::memcpy(text.get(), input, size);

        // The room beyond each result acts as a guard area: '#' occurs in none of the inputs, so a
        // changed byte there means a write past the end.
        char out[FCB_DISPLAY_SIZE + 8];
        const auto untouched_after = [&](size_t room) {
            for (size_t i = room; i < sizeof out; ++i)
                if (out[i] != '#')
                    return false;
            return true;
        };
        std::memset(out, '#', sizeof out);
        dos_name_to_fcb(out, text.get());
        EXPECT_TRUE(untouched_after(FCB_NAME_LENGTH)) << input;
        // The buffer is filled again before each conversion, so bytes left by the call before
        // cannot affect the next check.
        std::memset(out, '#', sizeof out);
        dos_pattern_to_fcb(out, text.get());
        EXPECT_TRUE(untouched_after(FCB_NAME_LENGTH)) << input;
        std::memset(out, '#', sizeof out);
        dos_name_to_display(out, text.get());
        EXPECT_TRUE(untouched_after(FCB_DISPLAY_SIZE)) << input;
        EXPECT_EQ(out[FCB_DISPLAY_SIZE - 1], '\0') << input;
        // Index 8 is the blank between name and extension, which must survive even when the name
        // part is too long.
        EXPECT_EQ(out[FCB_DISPLAY_SIZE - 5], ' ') << input;

        fcb_name pattern;
        // "*.*" expands to eleven '?', so every input matches, and the call makes the matcher read
        // the exactly sized block.
        dos_pattern_to_fcb(pattern, "*.*");
        EXPECT_EQ(fcb_pattern_matches(pattern, text.get()), 1) << input;
    }
}

} // namespace
