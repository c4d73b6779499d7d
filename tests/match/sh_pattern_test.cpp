// Shell-style patterns: the wildcard test, the class check, and the matcher's result codes.
#include "match/match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The characters that count are '*', '?' and '['. A backslash in front does not hide a wildcard,
// so the two characters \* still give 1, and a lone ']' or a path with separators gives 0.
TEST(ShPattern, HasWildcard) {
    const struct {
        const char* text;
        uint16_t result;
    } cases[] = {
        {"abc", 0},    {"a*", 1},  {"a?b", 1}, {"[x", 1},
        {"x]", 0},     {"\\*", 1}, {"", 0},    {"c:\\tmp\\dir/sub", 0},
        {"!^-\\]", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sh_has_wildcard(c.text), c.result) << c.text;
}

// A backslash escapes inside a class but not outside it, so \[ still opens a class. A '-' after a
// member needs an end other than a bare ']', while the second '-' in "[a-b-c]" follows a finished
// range and is an ordinary member. "[!]" passes here although the matcher reports SHM_BAD_CLASS
// for "[!]x", so a valid check result does not rule out that code.
TEST(ShPattern, CheckReportsTheFirstFault) {
    const struct {
        const char* pattern;
        uint16_t result;
        int16_t kind;
    } cases[] = {
        {"*.c", 1, SHP_OK},
        {"[a-z]*", 1, SHP_OK},
        {"", 1, SHP_OK},
        {"[]", 0, SHP_EMPTY_CLASS},
        {"[]a]", 0, SHP_EMPTY_CLASS},
        {"[", 0, SHP_UNCLOSED},
        {"[a", 0, SHP_UNCLOSED},
        {"[a-b", 0, SHP_UNCLOSED},
        {"\\[", 0, SHP_UNCLOSED},
        {"[a-", 0, SHP_OPEN_RANGE},
        {"[a-]", 0, SHP_OPEN_RANGE},
        {"[ab-]", 0, SHP_OPEN_RANGE},
        {"[\\", 0, SHP_LONE_ESCAPE},
        {"[a-\\", 0, SHP_LONE_ESCAPE},
        {"[\\]]", 1, SHP_OK},
        {"[!]", 1, SHP_OK},
        {"[[]", 1, SHP_OK},
        {"]]*", 1, SHP_OK},
        {"[a-b-c]", 1, SHP_OK},
        {"[a-\\]]", 1, SHP_OK},
        {"[\\-]x[a]", 1, SHP_OK},
        // The scan goes on after a closed class and stops at the first fault.
        {"[ab]x[", 0, SHP_UNCLOSED},
        {"[a]*[]x[", 0, SHP_EMPTY_CLASS},
        {"[a-]x[", 0, SHP_OPEN_RANGE},
    };
    for (const auto& c : cases) {
        // Set anew for each case and compared for valid patterns too, so the check has to store
        // SHP_OK on success as well as a fault kind on failure.
        int16_t kind = 99;
        EXPECT_EQ(sh_pattern_check(c.pattern, &kind), c.result) << c.pattern;
        EXPECT_EQ(kind, c.kind) << c.pattern;
    }
}

struct MatchCase {
    const char* pattern;
    const char* text;
    int16_t code;
};

// Runs both entry points on every case, which ties them together: sh_matches must give 1 exactly
// where sh_match_code gives SHM_FULL. The count is passed separately because the table arrives as
// a plain pointer.
void expect_match_codes(const MatchCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const MatchCase& c = cases[i];
        int16_t code = sh_match_code(c.pattern, c.text);
        EXPECT_EQ(code, c.code) << "pattern '" << c.pattern << "' text '" << c.text << "'";
        EXPECT_EQ(sh_matches(c.pattern, c.text), c.code == SHM_FULL ? 1 : 0)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

// Without a star the code names the first failure: "abc" against "abd" is SHM_CHAR_MISS. Behind a
// star, failed tries move on along the text until it runs out, so "*.c" against "foo.h" ends as
// SHM_TEXT_SHORT. A star at the end of the pattern matches even empty text, but one with more
// pattern behind it needs text to try, which is why "**" fails on "" and matches "a".
TEST(ShPattern, MatchCodes) {
    const MatchCase cases[] = {
        {"*.c", "foo.c", SHM_FULL},
        {"*.c", "foo.h", SHM_TEXT_SHORT},
        {"*.C", "foo.c", SHM_TEXT_SHORT},
        {"*.*", "readme", SHM_TEXT_SHORT},
        {"abc", "abc", SHM_FULL},
        {"abc", "abcd", SHM_TEXT_LEFT},
        {"abcd", "abc", SHM_TEXT_SHORT},
        {"abc", "abd", SHM_CHAR_MISS},
        {"abc", "Abc", SHM_CHAR_MISS},
        {"a?c", "abc", SHM_FULL},
        {"?", "", SHM_TEXT_SHORT},
        {"*", "", SHM_FULL},
        {"**", "", SHM_TEXT_SHORT},
        {"**", "a", SHM_FULL},
        {"a*", "a", SHM_FULL},
        {"a**", "a", SHM_TEXT_SHORT},
        {"*?", "", SHM_TEXT_SHORT},
        {"*??", "a", SHM_TEXT_SHORT},
        {"*?*", "a", SHM_FULL},
        {"*a", "ab", SHM_TEXT_SHORT},
        {"*ab", "aab", SHM_FULL},
        {"*x", "xyx", SHM_FULL},
        {"*a*b", "axxa", SHM_TEXT_SHORT},
        {"*a*b", "axxb", SHM_FULL},
        {"*a*b", "xxaxxbb", SHM_FULL},
        {"a*c*e", "abcde", SHM_FULL},
        {"a[bc]d", "acd", SHM_FULL},
        {"a[bc]d", "aed", SHM_CLASS_MISS},
        {"[a-c]x", "bx", SHM_FULL},
        {"[c-a]x", "bx", SHM_FULL},
        {"[a-c]x", "dx", SHM_CLASS_MISS},
        {"[!a-c]x", "bx", SHM_CLASS_MISS},
        {"[^a-c]x", "dx", SHM_FULL},
        {"[!a]", "b", SHM_FULL},
        {"[!a]", "a", SHM_CLASS_MISS},
        {"[-a]", "-", SHM_FULL},
        {"[a-b-c]", "-", SHM_FULL},
        {"[a-b-c]", "c", SHM_FULL},
        {"[a\\-z]", "-", SHM_FULL},
        {"[a\\-z]", "m", SHM_CLASS_MISS},
        {"[\\]]", "]", SHM_FULL},
        {"[\\\\]", "\\", SHM_FULL},
        {"[a-\\]]", "]", SHM_FULL},
        {"[a-\\]]", "b", SHM_CLASS_MISS},
        {"[a\\]]x", "ax", SHM_FULL},
        {"[a\\\\]x", "ax", SHM_FULL},
        {"[]]", "]", SHM_BAD_CLASS},
        {"[!]x", "x", SHM_BAD_CLASS},
        {"[a-]", "a", SHM_BAD_CLASS},
        {"[abc", "a", SHM_BAD_CLASS},
        {"[abc", "x", SHM_BAD_CLASS},
        {"[ab-]", "a", SHM_FULL},
        {"[ab-]", "b", SHM_BAD_CLASS},
        {"[a\\", "a", SHM_BAD_CLASS},
        {"x[a", "x", SHM_TEXT_SHORT},
        {"*[", "x", SHM_BAD_CLASS},
        {"*[ab]c", "xxbc", SHM_FULL},
        {"*[ab]c", "xxbd", SHM_TEXT_SHORT},
        {"a\\b", "a\\b", SHM_FULL},
        {"\\*", "\\abc", SHM_FULL},
        {"", "a", SHM_TEXT_LEFT},
        {"", "", SHM_FULL},
    };
    // Class faults surface as far as the class is read. In "[ab-]" the text "a" matches before the
    // open range is reached and gives SHM_FULL, while "b" runs into it and gives SHM_BAD_CLASS.
    // "x[a" against "x" runs out of text before the class is looked at. Range ends may come in
    // either order: "[a-\]]" spans 5Dh to 61h, so ']' matches and 'b' (62h) does not.
    expect_match_codes(cases, sizeof cases / sizeof cases[0]);
}

// Range ends compare as signed bytes: 80h to FFh lie below 00h to 7Fh.
TEST(ShPattern, BytesAbove7FhCompareSigned) {
    // As signed values '~' is 126 and 80h is -128, so "[~-\x80]" covers -128 to 126 and leaves out
    // just 7Fh. E9h is -23, which is below 'a' and so outside "[a-z]".
    const MatchCase cases[] = {
        {"[a-z]", "\xe9", SHM_CLASS_MISS},
        {"[~-\x80]", "\x80", SHM_FULL},
        {"[~-\x80]", "\xff", SHM_FULL},
        {"[~-\x80]", "\x01", SHM_FULL},
        {"[~-\x80]", "~", SHM_FULL},
        {"[~-\x80]", "\x7f", SHM_CLASS_MISS},
        {"[\x80-~]", "\x7f", SHM_CLASS_MISS},
        {"[\xe0-\xef]", "\xe9", SHM_FULL},
        {"[\xe0-\xef]", "\xf0", SHM_CLASS_MISS},
        {"caf\xe9", "caf\xe9", SHM_FULL},
        {"*\xe9", "\xe9t\xe9", SHM_FULL},
    };
    expect_match_codes(cases, sizeof cases / sizeof cases[0]);
}

// Called directly with the pattern still starting at its star. Misses and leftover text from
// single tries are folded into SHM_TEXT_SHORT, while a faulty class ends the search with its own
// code.
TEST(ShPattern, StarSearchGivesOnlyItsThreeCodes) {
    const MatchCase cases[] = {
        {"*", "abc", SHM_FULL},
        {"*?b", "ab", SHM_FULL},
        {"*x", "abc", SHM_TEXT_SHORT},
        {"*?", "", SHM_TEXT_SHORT},
        {"*c", "cd", SHM_TEXT_SHORT}, // the only try leaves text over
        {"*[a", "xa", SHM_BAD_CLASS},
        {"*[!a]", "aa", SHM_TEXT_SHORT}, // every try misses the class
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(sh_star_search(c.pattern, c.text), c.code)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
}

// A long text with a pattern that never matches ends in one pass: the failed try at the
// last candidate position runs out of text and ends every level of the search.
TEST(ShPattern, StarSearchOnLongText) {
    // Trying every placement of the three 'a's would take about 100000³ / 6 tries, so this test
    // would not finish in practice if a failed inner search let the outer stars go on.
    std::string text(100000, 'a');
    EXPECT_EQ(sh_match_code("*a*a*a*b", text.c_str()), SHM_TEXT_SHORT);
    // The length stays the same, but the match now exists at the very last byte, which shows that
    // the early end does not give up too soon.
    text.back() = 'b';
    EXPECT_EQ(sh_match_code("*a*a*a*b", text.c_str()), SHM_FULL);
}

} // namespace
