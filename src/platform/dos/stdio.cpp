// Standard output and standard error through DOS handles 1 and 2, LF written as CR LF.
// Standard output is buffered (flushed before a key is read, before standard error is written,
// and at exit); standard error is written at once. A write to standard output that fails or
// falls short (a full disk) ends the program with one message on standard error and status 2,
// rather than a listing that looks complete.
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

// In .bss, so that the buffers take no room in the program file; set up by dos_stdio_init.
FILE output_stream;
FILE error_stream;

const uint8_t exit_write_error = 2;

const char* write_error_reason(uint16_t dos_error) {
    switch (dos_error) {
        case 0:
            return "No space left on device";
        case 5:
            return "Permission denied";
        case 6:
            return "Bad file descriptor";
        default:
            return "Input/output error";
    }
}

__attribute__((noreturn)) void fail_output(uint16_t dos_error) {
    const char* parts[] = {"galdo: write error: ", write_error_reason(dos_error), "\r\n"};
    for (const char* part : parts) {
        uint16_t length = 0;
        while (part[length] != '\0') {
            length++;
        }
        dos_write_result ignored = dos_write(2, part, length);
        (void)ignored;
    }
    dos_terminate(exit_write_error);
}

void flush_stream(FILE* stream) {
    if (stream->length == 0) {
        return;
    }
    uint16_t length = stream->length;
    stream->length = 0;
    dos_write_result written = dos_write(stream->handle, stream->buffer, length);
    if (stream == &output_stream && (written.error != 0 || written.count != length)) {
        fail_output(written.error);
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

void dos_stdio_init(void) {
    output_stream.handle = 1;
    output_stream.buffered = 1;
    error_stream.handle = 2;
}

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
