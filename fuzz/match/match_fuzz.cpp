// Fuzzes the name matching: shell-style patterns, the class check, path splitting and the
// 8.3 name forms. The input is cut at its NUL bytes into a pattern, a text and a control
// string that steers the patterns built from the text. Every text is handed over in a heap
// block of exactly its own size, and every output buffer too, so that the sanitizers see any
// access beyond them. A broken rule traps.
#include "match/match.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void require(bool holds) {
    if (!holds)
        __builtin_trap();
}

// A NUL-terminated copy of text in a heap block of exactly its size.
struct Exact {
    explicit Exact(const std::string& text) : size(text.size() + 1), bytes(new char[size]) {
        std::memcpy(bytes.get(), text.c_str(), size);
    }
    char* get() const { return bytes.get(); }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

bool is_wildcard(char c) {
    return c == '*' || c == '?' || c == '[';
}

bool has_wildcard(const std::string& text) {
    for (char c : text)
        if (is_wildcard(c))
            return true;
    return false;
}

int16_t match_code(const std::string& pattern, const std::string& text) {
    Exact p(pattern), t(text);
    int16_t code = sh_match_code(p.get(), t.get());
    require(code >= SHM_FULL && code <= SHM_BAD_CLASS);
    require(sh_matches(p.get(), t.get()) == (code == SHM_FULL ? 1 : 0));
    if (pattern[0] == '*' && !text.empty())
        require(sh_star_search(p.get(), t.get()) == code);
    return code;
}

void check_pattern_check(const std::string& pattern) {
    Exact p(pattern);
    int16_t kind = 99;
    uint16_t result = sh_pattern_check(p.get(), &kind);
    require(kind >= SHP_EMPTY_CLASS && kind <= SHP_OK);
    require(result == (kind == SHP_OK ? 1 : 0));
}

void check_star_search(const std::string& pattern, const std::string& text) {
    if (pattern.empty() || pattern[0] != '*')
        return;
    Exact p(pattern), t(text);
    int16_t code = sh_star_search(p.get(), t.get());
    require(code == SHM_FULL || code == SHM_TEXT_SHORT || code == SHM_BAD_CLASS);
}

// A text without wildcards is a pattern that matches exactly itself; with a star after it
// every text that begins with it, with a star before it every text that ends with it.
void check_literal(const std::string& literal, const std::string& text) {
    if (has_wildcard(literal))
        return;
    require(match_code(literal, literal) == SHM_FULL);
    require((match_code(literal, text) == SHM_FULL) == (literal == text));
    bool begins = text.compare(0, literal.size(), literal) == 0;
    bool ends = text.size() >= literal.size() &&
                text.compare(text.size() - literal.size(), literal.size(), literal) == 0;
    require((match_code(literal + "*", text) == SHM_FULL) == begins);
    require((match_code("*" + literal, text) == SHM_FULL) == ends);
    require(match_code("*", text) == SHM_FULL);
}

// One element that accepts exactly the character c, or more than c, chosen by op.
std::string element_for(char c, uint8_t op, uint8_t spread) {
    std::string escaped = std::string("\\") + c;
    switch (op % 5) {
        case 0:
            if (!is_wildcard(c))
                return std::string(1, c);
            return "[" + escaped + "]";
        case 1:
            return "?";
        case 2: {
            // Elements after the accepting one are skipped; escaped ones hold the class open.
            static const char awkward[] = "]-\\[!^";
            std::string rest;
            for (int n = spread & 3; n > 0; --n)
                rest += std::string("\\") + awkward[(spread >> (2 * n)) % (sizeof awkward - 1)];
            return "[" + escaped + rest + "]";
        }
        case 3: {
            char other = static_cast<char>(c ^ 1) != '\0' ? static_cast<char>(c ^ 1)
                                                          : static_cast<char>(c ^ 2);
            return std::string(op & 0x80 ? "[^\\" : "[!\\") + other + "]";
        }
        default: {
            // A range around c in signed byte order, given in either order.
            int value = static_cast<int8_t>(c);
            int low = value - (spread & 0x0f) < -128 ? -128 : value - (spread & 0x0f);
            int high = value + (spread >> 4) > 127 ? 127 : value + (spread >> 4);
            if (low == 0)
                low = value;
            if (high == 0)
                high = value;
            std::string a = std::string("\\") + static_cast<char>(low);
            std::string b = std::string("\\") + static_cast<char>(high);
            return "[" + (op & 0x80 ? b + "-" + a : a + "-" + b) + "]";
        }
    }
}

// Builds from text a pattern that must match it: characters become themselves, '?' or a
// class that accepts them, and runs of characters (maybe empty ones) become a single '*'.
// Two stars are never placed side by side: "a**" does not match "a".
std::string pattern_for(const std::string& text, const std::string& control) {
    std::string pattern;
    bool after_star = false;
    size_t k = 0;
    auto control_byte = [&]() -> uint8_t {
        return control.empty() ? 0 : static_cast<uint8_t>(control[k++ % control.size()]);
    };
    for (size_t i = 0; i < text.size();) {
        uint8_t op = control_byte();
        if ((op & 0x70) == 0x70 && !after_star) {
            pattern += '*';
            after_star = true;
            i += op & 0x07; // the star takes up to seven characters, or none
            continue;
        }
        pattern += element_for(text[i], op, control_byte());
        after_star = false;
        ++i;
    }
    if (!after_star && (control_byte() & 1))
        pattern += '*';
    return pattern;
}

void check_built_pattern(const std::string& text, const std::string& control) {
    std::string pattern = pattern_for(text, control);
    check_pattern_check(pattern);
    require(match_code(pattern, text) == SHM_FULL);
    int16_t kind;
    Exact p(pattern);
    require(sh_pattern_check(p.get(), &kind) == 1);
}

// A range test on one byte agrees with signed byte order.
void check_range(const std::string& control) {
    if (control.size() < 3 || control[0] == '\0' || control[1] == '\0' || control[2] == '\0')
        return;
    std::string pattern = std::string("[\\") + control[0] + "-\\" + control[1] + "]";
    int low = static_cast<int8_t>(control[0]);
    int high = static_cast<int8_t>(control[1]);
    int value = static_cast<int8_t>(control[2]);
    bool inside = (low <= value && value <= high) || (high <= value && value <= low);
    require(match_code(pattern, std::string(1, control[2])) ==
            (inside ? SHM_FULL : SHM_CLASS_MISS));
}

void check_split(const std::string& argument) {
    Exact copy(argument);
    char* start = copy.get();
    char* path = start;
    char* pattern = nullptr;
    split_dir_pattern(&path, &pattern);

    size_t length = argument.size();
    // std::less: a faulty pattern pointer may point into another object, where the built-in
    // comparison's result is unspecified.
    const std::less<const char*> before;
    require(!before(pattern, start) && !before(start + length, pattern));
    size_t at = static_cast<size_t>(pattern - start);
    require(std::strcmp(pattern, argument.c_str() + at) == 0);
    require(std::strchr(pattern, '/') == nullptr);
    for (const char* b = std::strchr(pattern, '\\'); b != nullptr; b = std::strchr(b + 1, '\\')) {
        int16_t kind;
        require(sh_pattern_check(b + 1, &kind) == 0);
    }

    if (path == start) {
        // The separator before the pattern became the directory's end; nothing else changed.
        require(at >= 2 && (argument[at - 1] == '\\' || argument[at - 1] == '/'));
        require(std::strlen(path) == at - 1);
        require(std::memcmp(start, argument.c_str(), at - 1) == 0);
        return;
    }
    require(std::memcmp(start, argument.c_str(), length + 1) == 0);
    if (path == drive_dir_buffer) {
        require(at == 2 && argument[1] == ':' && std::strlen(drive_dir_buffer) == 2);
        require(std::memcmp(drive_dir_buffer, argument.c_str(), 2) == 0);
    } else if (path == root_dir_buffer) {
        size_t kept = std::strlen(root_dir_buffer);
        require(kept == at && (kept == 1 || (kept == 3 && argument[1] == ':')));
        require(std::memcmp(root_dir_buffer, argument.c_str(), kept) == 0);
        require(argument[kept - 1] == '\\' || argument[kept - 1] == '/');
    } else {
        require(std::strcmp(path, ".") == 0 && at == 0);
    }
}

bool is_valid_short_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    for (char c : name)
        if (c == '*' || c == '?' || c == ' ')
            return false;
    return true;
}

std::string with_case_flips(std::string name, const std::string& control) {
    for (size_t i = 0; i < name.size(); ++i) {
        bool flip = !control.empty() && (control[i % control.size()] >> (i % 8)) & 1;
        char c = name[i];
        if (flip && c >= 'a' && c <= 'z')
            name[i] = static_cast<char>(c - 'a' + 'A');
        else if (flip && c >= 'A' && c <= 'Z')
            name[i] = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

void check_dos_forms(const std::string& pattern, const std::string& name,
                     const std::string& control) {
    Exact n(name), p(pattern);
    std::unique_ptr<char[]> fcb(new char[FCB_NAME_LENGTH]);
    std::unique_ptr<char[]> pattern_fcb(new char[FCB_NAME_LENGTH]);
    std::unique_ptr<char[]> display(new char[FCB_DISPLAY_SIZE]);
    dos_name_to_fcb(fcb.get(), n.get());
    dos_name_to_display(display.get(), n.get());
    dos_pattern_to_fcb(pattern_fcb.get(), p.get());

    require(std::memcmp(display.get(), fcb.get(), 8) == 0 && display[8] == ' ');
    require(std::memcmp(display.get() + 9, fcb.get() + 8, 3) == 0 && display[12] == '\0');
    // A name matches its own fcb_name, whose '?' positions match anything anyway.
    require(fcb_pattern_matches(fcb.get(), n.get()) == 1);

    std::string flipped = with_case_flips(name, control);
    Exact f(flipped);
    if (name[0] != '.')
        require(fcb_pattern_matches(pattern_fcb.get(), n.get()) ==
                fcb_pattern_matches(pattern_fcb.get(), f.get()));

    if (is_valid_short_name(name) && name[0] != '.') {
        std::unique_ptr<char[]> own(new char[FCB_NAME_LENGTH]);
        dos_pattern_to_fcb(own.get(), n.get());
        require(std::memcmp(own.get(), fcb.get(), FCB_NAME_LENGTH) == 0);
        require(fcb_pattern_matches(own.get(), f.get()) == 1);
    }
}

std::vector<std::string> pieces_of(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    while (pieces.size() < 3)
        pieces.emplace_back();
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = pieces_of(data, size);
    const std::string& pattern = pieces[0];
    const std::string& text = pieces[1];
    const std::string& control = pieces[2];

    match_code(pattern, text);
    check_pattern_check(pattern);
    check_star_search(pattern, text);
    check_literal(pattern, text);
    check_built_pattern(text, control);
    check_range(control);
    check_split(pattern);
    check_split(text);
    check_dos_forms(pattern, text, control);
    check_dos_forms(text, pattern, control);
    return 0;
}
