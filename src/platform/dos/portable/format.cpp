/*
 * Turns a printf format and its arguments into characters handed one at a time to a caller's
 * function. rt_vformat passes plain text through and gives each conversion to format_conversion,
 * which reads flags, width, precision and length in that order, takes the argument and lays it out
 * through emit_number or emit_text. Output runs through emit, which keeps the count that
 * rt_vformat returns. rt_vsnprintf supplies a sink that stores what fits and still counts the
 * rest.
 */
#include "format.h"

#include <stdint.h>

namespace {

struct field_spec {
    int left_align;
    int zero_pad;
    int width;
    int precision; // -1: none
};

// count rises once per character given to put, whatever put does with it: a sink that writes LF as
// CR LF still adds one.
struct counted_sink {
    rt_put_char put;
    void* sink;
    int count;
};

void emit(counted_sink* out, char c) {
    out->put(out->sink, c);
    out->count++;
}

// A zero or negative count writes nothing; the NUL case of %c relies on this when the width is 0.
void emit_padding(counted_sink* out, char c, int count) {
    for (int i = 0; i < count; i++) {
        emit(out, c);
    }
}

// The digits of value, least significant first; 64-bit division only where the value needs it.
int digits_of(uint64_t value, unsigned base, int upper, char* digits) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    while (value > 0xFFFFFFFFu) {
        digits[n++] = symbols[value % base];
        value /= base;
    }
    uint32_t low = static_cast<uint32_t>(value);
    // Runs at least once, so that 0 gives the digit "0". After the 64-bit loop low cannot be 0, so
    // no leading zero appears.
    do {
        digits[n++] = symbols[low % base];
        low /= base;
    } while (low != 0);
    return n;
}

// Lays out blanks, sign, zeros, digits, blanks. "%05d" of -42 has body 3 and pad 2, giving
// "-0042"; "%6.3d" of -5 has two precision zeros, body 4 and pad 2, giving "  -005".
void emit_number(counted_sink* out, const field_spec& field, uint64_t magnitude, int negative,
                 unsigned base, int upper) {
    // The longest 64-bit value takes 20 digits in base 10 and 16 in base 16; a smaller base could
    // need more room.
    char digits[24];
    int n = digits_of(magnitude, base, upper, digits);
    // An explicit precision of 0 prints no digits for the value 0, though the width is still
    // filled.
    if (field.precision == 0 && magnitude == 0) {
        n = 0;
    }
    int precision_zeros = field.precision > n ? field.precision - n : 0;
    int body = n + precision_zeros + (negative ? 1 : 0);
    int pad = field.width > body ? field.width - body : 0;
    // Left alignment or a given precision cancels the '0' flag, and the padding is then blanks.
    int zero_fill = field.zero_pad && !field.left_align && field.precision < 0;
    if (!field.left_align && !zero_fill) {
        emit_padding(out, ' ', pad);
    }
    if (negative) {
        emit(out, '-');
    }
    if (zero_fill) {
        emit_padding(out, '0', pad);
    }
    emit_padding(out, '0', precision_zeros);
    while (n > 0) {
        emit(out, digits[--n]);
    }
    if (field.left_align) {
        emit_padding(out, ' ', pad);
    }
}

void emit_text(counted_sink* out, const field_spec& field, const char* text) {
    if (text == 0) {
        text = "(null)";
    }
    int length = 0;
    while (text[length] != '\0' && (field.precision < 0 || length < field.precision)) {
        length++;
    }
    int pad = field.width > length ? field.width - length : 0;
    if (!field.left_align) {
        emit_padding(out, ' ', pad);
    }
    for (int i = 0; i < length; i++) {
        emit(out, text[i]);
    }
    if (field.left_align) {
        emit_padding(out, ' ', pad);
    }
}

enum length_modifier { LEN_INT, LEN_SHORT, LEN_CHAR, LEN_LONG, LEN_LONG_LONG, LEN_SIZE };

// Without a digit the value is 0 and p stays put, so "%.d" means precision 0 and a missing width
// means 0.
const char* parse_number(const char* p, int* value) {
    *value = 0;
    while (*p >= '0' && *p <= '9') {
        *value = *value * 10 + (*p - '0');
        p++;
    }
    return p;
}

// Takes the list by pointer so that the caller's position moves on. Variadic calls promote short
// and char to int, so these are fetched as int and then narrowed: 200 under %hhd gives -56.
int64_t signed_argument(length_modifier length, va_list* args) {
    switch (length) {
        case LEN_LONG:
            return va_arg(*args, long);
        case LEN_LONG_LONG:
            return va_arg(*args, long long);
        case LEN_SIZE:
            return static_cast<int64_t>(va_arg(*args, size_t));
        case LEN_SHORT:
            return static_cast<short>(va_arg(*args, int));
        case LEN_CHAR:
            return static_cast<signed char>(va_arg(*args, int));
        default:
            return va_arg(*args, int);
    }
}

uint64_t unsigned_argument(length_modifier length, va_list* args) {
    switch (length) {
        case LEN_LONG:
            return va_arg(*args, unsigned long);
        case LEN_LONG_LONG:
            return va_arg(*args, unsigned long long);
        case LEN_SIZE:
            return va_arg(*args, size_t);
        case LEN_SHORT:
            return static_cast<unsigned short>(va_arg(*args, unsigned));
        case LEN_CHAR:
            return static_cast<unsigned char>(va_arg(*args, unsigned));
        default:
            return va_arg(*args, unsigned);
    }
}

// One conversion starting after the '%'; returns the character after it.
const char* format_conversion(counted_sink* out, const char* p, va_list* args) {
    field_spec field = {0, 0, 0, -1};
    // A leading '0' is taken here as a flag, before the width is read: "%05d" gives zero_pad and
    // width 5.
    for (;; p++) {
        if (*p == '-') {
            field.left_align = 1;
        } else if (*p == '0') {
            field.zero_pad = 1;
        } else {
            break;
        }
    }
    if (*p == '*') {
        field.width = va_arg(*args, int);
        if (field.width < 0) {
            field.left_align = 1;
            field.width = -field.width;
        }
        p++;
    } else {
        p = parse_number(p, &field.width);
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            // A negative precision argument counts as none, since the emitters test only for
            // values below 0.
            field.precision = va_arg(*args, int);
            p++;
        } else {
            p = parse_number(p, &field.precision);
        }
    }
    length_modifier length = LEN_INT;
    if (*p == 'h') {
        length = p[1] == 'h' ? LEN_CHAR : LEN_SHORT;
        p += length == LEN_CHAR ? 2 : 1;
    } else if (*p == 'l') {
        length = p[1] == 'l' ? LEN_LONG_LONG : LEN_LONG;
        p += length == LEN_LONG_LONG ? 2 : 1;
    } else if (*p == 'z') {
        length = LEN_SIZE;
        p++;
    }
    switch (*p) {
        case 'd':
        case 'i': {
            int64_t value = signed_argument(length, args);
            // Negating in unsigned arithmetic gives the lowest int64_t its magnitude, 2^63, which
            // the signed type cannot hold.
            uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
            emit_number(out, field, magnitude, value < 0, 10, 0);
            break;
        }
        case 'u':
            emit_number(out, field, unsigned_argument(length, args), 0, 10, 0);
            break;
        case 'x':
        case 'X':
            emit_number(out, field, unsigned_argument(length, args), 0, 16, *p == 'X');
            break;
        case 'c': {
            char c[2] = {static_cast<char>(va_arg(*args, int)), '\0'};
            // Precision has no effect on a character; left in place, "%.0c" would print nothing.
            field.precision = -1;
            if (c[0] == '\0') {
                // A NUL character still occupies its field.
                emit_padding(out, ' ', field.left_align ? 0 : field.width - 1);
                emit(out, '\0');
                emit_padding(out, ' ', field.left_align ? field.width - 1 : 0);
            } else {
                emit_text(out, field, c);
            }
            break;
        }
        case 's':
            emit_text(out, field, va_arg(*args, const char*));
            break;
        case '%':
            emit(out, '%');
            break;
        case '\0':
            // The format ended inside a conversion. Returning p itself leaves rt_vformat on the
            // NUL, where its loop stops; p + 1 would step past it.
            return p;
        default:
            // Unknown conversions are written as they stand.
            emit(out, '%');
            emit(out, *p);
            break;
    }
    return p + 1;
}

struct buffer_sink {
    char* buffer;
    size_t size;
    size_t length;
};

void put_into_buffer(void* sink, char c) {
    buffer_sink* b = static_cast<buffer_sink*>(sink);
    // Written as length + 1 < size because size - 1 would wrap for size 0. One place stays free
    // for the NUL, and length goes on counting when the buffer is full.
    if (b->length + 1 < b->size) {
        b->buffer[b->length] = c;
    }
    b->length++;
}

} // namespace

int rt_vformat(rt_put_char put, void* sink, const char* format, va_list args) {
    counted_sink out = {put, sink, 0};
    va_list copy;
    // Where va_list is an array type, a parameter of that type is really a pointer and &args has
    // the wrong type; the local copy can be passed by address.
    va_copy(copy, args);
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            emit(&out, *p++);
        } else {
            p = format_conversion(&out, p + 1, &copy);
        }
    }
    va_end(copy);
    return out.count;
}

int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    buffer_sink sink = {buffer, size, 0};
    int length = rt_vformat(put_into_buffer, &sink, format, args);
    if (size > 0) {
        // With size 4 and "hello", the sink stores "hel" and counts 5, so the NUL goes to index 3
        // and 5 is returned.
        buffer[sink.length < size ? sink.length : size - 1] = '\0';
    }
    return length;
}

int rt_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = rt_vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}
