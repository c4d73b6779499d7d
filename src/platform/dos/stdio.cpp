// Standard output and standard error through DOS handles 1 and 2, LF written as CR LF.
// Standard output is buffered (flushed before a key is read, before standard error is written,
// and at exit); standard error is written at once.
#include <stdio.h>

#include "dos_runtime.h"
#include "portable/format.h"

struct FILE {
    uint16_t handle;
    uint16_t buffered;
    uint16_t length;
    char buffer[512];
};

namespace {

FILE output_stream = {1, 1, 0, {}};
FILE error_stream = {2, 0, 0, {}};

void flush_stream(FILE* stream) {
    if (stream->length > 0) {
        dos_write(stream->handle, stream->buffer, stream->length);
        stream->length = 0;
    }
}

void put_raw(FILE* stream, char c) {
    if (stream->length == sizeof stream->buffer) {
        flush_stream(stream);
    }
    stream->buffer[stream->length++] = c;
}

void put_translated(void* sink, char c) {
    FILE* stream = static_cast<FILE*>(sink);
    if (c == '\n') {
        put_raw(stream, '\r');
    }
    put_raw(stream, c);
}

// Unbuffered streams collect one call's text and write it at the end of the call.
void finish_call(FILE* stream) {
    if (!stream->buffered) {
        flush_stream(stream);
    }
}

void begin_call(FILE* stream) {
    if (!stream->buffered) {
        flush_stream(&output_stream); // what came before stays before
    }
}

} // namespace

extern "C" {

FILE* stdout = &output_stream;
FILE* stderr = &error_stream;

int vfprintf(FILE* stream, const char* format, va_list args) {
    begin_call(stream);
    int count = rt_vformat(put_translated, stream, format, args);
    finish_call(stream);
    return count;
}

int fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = vfprintf(stream, format, args);
    va_end(args);
    return count;
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = vfprintf(stdout, format, args);
    va_end(args);
    return count;
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    return rt_vsnprintf(buffer, size, format, args);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = rt_vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int fputc(int c, FILE* stream) {
    begin_call(stream);
    put_translated(stream, static_cast<char>(c));
    finish_call(stream);
    return static_cast<unsigned char>(c);
}

int putchar(int c) {
    return fputc(c, stdout);
}

int fputs(const char* text, FILE* stream) {
    begin_call(stream);
    while (*text != '\0') {
        put_translated(stream, *text++);
    }
    finish_call(stream);
    return 0;
}

int puts(const char* text) {
    fputs(text, stdout);
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

int fflush(FILE* stream) {
    if (stream == 0) {
        flush_stream(&output_stream);
        flush_stream(&error_stream);
    } else {
        flush_stream(stream);
    }
    return 0;
}
}
