// Shell-style patterns: '*', '?' and bracket classes, matched case sensitively.
#include "match/match.h"

uint16_t sh_has_wildcard(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '*' || *p == '?' || *p == '[')
            return 1;
    }
    return 0;
}

static uint16_t check_fails(int16_t* kind, int16_t fault) {
    *kind = fault;
    return 0;
}

// Inside a class a '\' makes the character after it an ordinary one.
static const char* past_escape(const char* c) {
    return *c == '\\' ? c + 1 : c;
}

// Reads the elements of one class, *p just after its '[', up to and past the closing ']'.
// Returns SHP_OK, or the fault of the first malformed element.
static int16_t check_class(const char** p) {
    const char* c = *p;
    if (*c == ']')
        return SHP_EMPTY_CLASS;
    if (*c == '\0')
        return SHP_UNCLOSED;
    for (;;) {
        c = past_escape(c);
        if (*c == '\0')
            return SHP_LONE_ESCAPE;
        ++c;
        if (*c == '\0')
            return SHP_UNCLOSED;
        if (*c == '-') {
            ++c;
            if (*c == '\0' || *c == ']')
                return SHP_OPEN_RANGE;
            c = past_escape(c);
            if (*c == '\0')
                return SHP_LONE_ESCAPE;
            ++c;
            if (*c == '\0')
                return SHP_UNCLOSED;
        }
        if (*c == ']') {
            *p = c + 1;
            return SHP_OK;
        }
    }
}

uint16_t sh_pattern_check(const char* pattern, int16_t* kind) {
    *kind = SHP_OK;
    const char* p = pattern;
    while (*p != '\0') {
        if (*p++ != '[')
            continue;
        int16_t fault = check_class(&p);
        if (fault != SHP_OK)
            return check_fails(kind, fault);
    }
    return 1;
}

// Range ends and the text character compare as signed 8-bit values.
static bool range_accepts(char t, char low, char high) {
    int8_t value = static_cast<int8_t>(t);
    int8_t a = static_cast<int8_t>(low);
    int8_t b = static_cast<int8_t>(high);
    return a <= b ? (a <= value && value <= b) : (b <= value && value <= a);
}

// Steps past the rest of an accepting class, *p inside it, to just after its ']'.
static int16_t skip_class_rest(const char** p) {
    const char* c = *p;
    while (*c != ']') {
        c = past_escape(c);
        if (*c == '\0')
            return SHM_BAD_CLASS;
        ++c;
    }
    *p = c + 1;
    return 0;
}

// Tests the text character t against the class at *p (on its '['). When the class takes t,
// *p moves past the class and the result is 0; otherwise the result is a SHM_ code.
static int16_t match_class(const char** p, char t) {
    const char* c = *p + 1;
    bool negated = false;
    if (*c == '!' || *c == '^') {
        negated = true;
        ++c;
    }
    if (*c == ']')
        return SHM_BAD_CLASS;
    bool accepted = false;
    while (*c != ']') {
        c = past_escape(c);
        char low = *c;
        if (low == '\0')
            return SHM_BAD_CLASS;
        ++c;
        char high = low;
        if (*c == '-') {
            ++c;
            if (*c == '\0' || *c == ']')
                return SHM_BAD_CLASS;
            c = past_escape(c);
            if (*c == '\0')
                return SHM_BAD_CLASS;
            high = *c++;
        }
        if (range_accepts(t, low, high)) {
            accepted = true;
            break;
        }
    }
    if (accepted == negated)
        return SHM_CLASS_MISS;
    if (accepted) {
        int16_t skipped = skip_class_rest(&c);
        if (skipped != 0)
            return skipped;
    } else {
        ++c; // past the ']' of a negated class that did not take t
    }
    *p = c;
    return 0;
}

int16_t sh_match_code(const char* pattern, const char* text) {
    const char* p = pattern;
    const char* t = text;
    while (*p != '\0') {
        if (*t == '\0')
            return (p[0] == '*' && p[1] == '\0') ? SHM_FULL : SHM_TEXT_SHORT;
        if (*p == '*')
            return sh_star_search(p, t);
        if (*p == '[') {
            int16_t missed = match_class(&p, *t);
            if (missed != 0)
                return missed;
        } else if (*p == '?' || *p == *t) {
            ++p;
        } else {
            return SHM_CHAR_MISS;
        }
        ++t;
    }
    return *t == '\0' ? SHM_FULL : SHM_TEXT_LEFT;
}

// A star run takes text up to a place where the rest of the pattern matches. Only places
// whose character can begin that rest are tried, and a try that runs out of text ends the
// search, since every later place has less text left.
int16_t sh_star_search(const char* pattern, const char* text) {
    const char* p = pattern;
    const char* t = text;
    for (; *p == '*' || *p == '?'; ++p) {
        if (*p == '?') {
            if (*t == '\0')
                return SHM_TEXT_SHORT;
            ++t;
        }
    }
    if (*p == '\0')
        return SHM_FULL;
    const char next = *p;
    for (;; ++t) {
        if (*t == '\0')
            return SHM_TEXT_SHORT;
        if (*t != next && next != '[')
            continue;
        int16_t tried = sh_match_code(p, t);
        if (tried == SHM_FULL || tried == SHM_TEXT_SHORT || tried == SHM_BAD_CLASS)
            return tried;
    }
}

uint16_t sh_matches(const char* pattern, const char* text) {
    return sh_match_code(pattern, text) == SHM_FULL ? 1 : 0;
}
