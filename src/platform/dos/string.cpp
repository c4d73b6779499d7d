// The string, memory and character functions of the DOS runtime (ASCII only).
#include <ctype.h>
#include <string.h>

// These loops are the library: gcc must not turn them back into calls of themselves.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

extern "C" {

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        n++;
    }
    return n;
}

// The largest size_t as limit leaves the NUL or the first difference to end the comparison.
int strcmp(const char* a, const char* b) {
    return strncmp(a, b, static_cast<size_t>(-1));
}

// Bytes compare as unsigned, so 0x80 and above sort after ASCII. Equal strings stop at their NUL,
// and n of 0 gives 0.
int strncmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb || ca == '\0') {
            return ca - cb;
        }
    }
    return 0;
}

// Letters compare in lower case, which also decides the order: '_' sorts before 'A' here, but
// after it in strcmp.
int stricmp(const char* a, const char* b) {
    for (;; a++, b++) {
        int ca = tolower(static_cast<unsigned char>(*a));
        int cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == '\0') {
            return ca - cb;
        }
    }
}

char* strcpy(char* dest, const char* src) {
    char* d = dest;
    while ((*d++ = *src++) != '\0') {
    }
    return dest;
}

// Fills exactly n bytes. With n of 5, "ab" is followed by three NULs; with n of 2 it gets no
// terminator, and the caller must add one.
char* strncpy(char* dest, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i] != '\0'; i++) {
        dest[i] = src[i];
    }
    for (; i < n; i++) {
        dest[i] = '\0';
    }
    return dest;
}

char* strcat(char* dest, const char* src) {
    strcpy(dest + strlen(dest), src);
    return dest;
}

char* strchr(const char* s, int c) {
    for (;; s++) {
        // The match is tested before the end, so searching for '\0' finds the terminator; strrchr
        // keeps the same order.
        if (*s == static_cast<char>(c)) {
            return const_cast<char*>(s);
        }
        if (*s == '\0') {
            return 0;
        }
    }
}

char* strrchr(const char* s, int c) {
    const char* found = 0;
    for (;; s++) {
        if (*s == static_cast<char>(c)) {
            found = s;
        }
        if (*s == '\0') {
            return const_cast<char*>(found);
        }
    }
}

// The loop ends before strchr could be given the NUL of s, which would match the terminator of
// accept.
char* strpbrk(const char* s, const char* accept) {
    for (; *s != '\0'; s++) {
        if (strchr(accept, *s) != 0) {
            return const_cast<char*>(s);
        }
    }
    return 0;
}

void* memcpy(void* dest, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < n; i++) {
        d[i] = s[i];
    }
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // Relies on memcpy above copying upwards one byte at a time; any other order there would break
    // overlapping moves to a lower address.
    if (d < s) {
        return memcpy(dest, src, n);
    }
    // Copies from the end when dest lies above src. Moving "abc" up one byte from the front would
    // overwrite 'b' before it was read and give "aaa".
    while (n > 0) {
        n--;
        d[n] = s[n];
    }
    return dest;
}

void* memset(void* dest, int c, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dest);
    for (size_t i = 0; i < n; i++) {
        d[i] = static_cast<unsigned char>(c);
    }
    return dest;
}

// Unlike strncmp, does not stop at a NUL; all n bytes count until the first difference.
int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* pa = static_cast<const unsigned char*>(a);
    const unsigned char* pb = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; i++) {
        if (pa[i] != pb[i]) {
            return pa[i] - pb[i];
        }
    }
    return 0;
}

void* memchr(const void* s, int c, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n; i++) {
        if (p[i] == static_cast<unsigned char>(c)) {
            return const_cast<unsigned char*>(p + i);
        }
    }
    return 0;
}

// Plain range tests, here and below, accept any int, EOF included, and leave bytes above 127
// unchanged.
int tolower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int toupper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int isdigit(int c) {
    return c >= '0' && c <= '9';
}

int isalpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The range from '\t' to '\r' is 9 to 13, which also takes in LF, VT and FF.
int isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}
