// The helpers gcc calls for 64-bit division and population counts: the system's libgcc is
// protected-mode code and cannot be linked into a real-mode program.
#include <stdint.h>

namespace {

// Shift-and-subtract long division; a zero divisor gives an all-ones quotient rather than a
// divide fault, which hangs a real-mode machine.
uint64_t divide_unsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    if (divisor == 0) {
        *remainder = dividend;
        return ~static_cast<uint64_t>(0);
    }
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
        uint32_t a = static_cast<uint32_t>(dividend), b = static_cast<uint32_t>(divisor);
        *remainder = a % b;
        return a / b;
    }
    uint64_t quotient = 0, rest = 0;
    for (int bit = 63; bit >= 0; bit--) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= static_cast<uint64_t>(1) << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

} // namespace

extern "C" {

uint64_t __udivdi3(uint64_t a, uint64_t b) {
    uint64_t r;
    return divide_unsigned(a, b, &r);
}

uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t r;
    divide_unsigned(a, b, &r);
    return r;
}

int64_t __divdi3(int64_t a, int64_t b) {
    uint64_t r;
    uint64_t q = divide_unsigned(magnitude(a), magnitude(b), &r);
    return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t r;
    divide_unsigned(magnitude(a), magnitude(b), &r);
    return static_cast<int64_t>(a < 0 ? 0 - r : r);
}

uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* remainder) {
    uint64_t r;
    uint64_t q = divide_unsigned(a, b, &r);
    if (remainder != 0) {
        *remainder = r;
    }
    return q;
}

int64_t __divmoddi4(int64_t a, int64_t b, int64_t* remainder) {
    int64_t q = __divdi3(a, b);
    if (remainder != 0) {
        *remainder = static_cast<int64_t>(static_cast<uint64_t>(a) -
                                          static_cast<uint64_t>(q) * static_cast<uint64_t>(b));
    }
    return q;
}

int __popcountsi2(uint32_t value) {
    int count = 0;
    for (; value != 0; value &= value - 1) {
        count++;
    }
    return count;
}
}
