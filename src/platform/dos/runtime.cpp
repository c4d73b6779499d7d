// Start-up (command line, environment, DOS version), exit, and the runtime services beyond
// the standard subset: full path, DOS error to errno, getenv.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dos_runtime.h"
#include "front/front.h"
#include "platform/dos_calls.h"
#include "platform/far.h"
#include "platform/runtime.h"
#include "portable/dos_path.h"

extern "C" {
int errno;
}

namespace {

const uint16_t psp_environment = 0x2C;
const uint16_t psp_command_tail = 0x80;
// The program's name and the most arguments 127 bytes of tail hold: 64 of one character each.
const int max_arguments = 1 + 64;

char command_line[128];
char* argument_vector[max_arguments + 1];
char program_name[80] = "GALDO.COM";
char environment_value[256];
char full_path_buffer[260];

// The command tail at PSP:80h: a length byte, the text, a CR (absent when the text takes all
// 127 bytes). DOS has already taken out the redirections.
int split_command_tail(void) {
    far_ptr tail = far_from_near(0);
    tail.offset = psp_command_tail;
    uint8_t length = far_read_byte(tail);
    if (length > sizeof command_line - 1) {
        length = sizeof command_line - 1;
    }
    far_read(command_line, far_advance(tail, 1), length);
    command_line[length] = '\0';
    argument_vector[0] = program_name;
    return rt_split_arguments(command_line, argument_vector, 1, max_arguments + 1);
}

far_ptr environment_block(void) {
    return far_make(dos_psp_word(psp_environment), 0);
}

// Offset of the byte after the environment's closing empty string; 0 when there is none
// within the 32 KB DOS allows.
uint16_t environment_end(far_ptr env) {
    for (uint16_t i = 0; i < 0x7FFF; i++) {
        if (far_read_byte(far_advance(env, i)) == 0 &&
            far_read_byte(far_advance(env, static_cast<uint16_t>(i + 1))) == 0) {
            return static_cast<uint16_t>(i + 2);
        }
    }
    return 0;
}

// From DOS 3.0 on, a word count and the program's full path follow the environment.
void read_program_name(void) {
    far_ptr env = environment_block();
    if (env.segment == 0 || dos_major_version() < 3) {
        return;
    }
    uint16_t end = environment_end(env);
    if (end == 0 || far_read_word(far_advance(env, end)) == 0) {
        return;
    }
    far_ptr name = far_advance(env, static_cast<uint16_t>(end + 2));
    uint16_t i = 0;
    for (; i + 1u < sizeof program_name; i++) {
        program_name[i] = static_cast<char>(far_read_byte(far_advance(name, i)));
        if (program_name[i] == '\0') {
            break;
        }
    }
    program_name[i] = '\0';
}

// Whether the environment string at env matches "name=" (names compared without case, as
// COMMAND.COM upper-cases them); the offset of the value, or 0.
uint16_t value_offset(far_ptr env, uint16_t start, const char* name) {
    uint16_t i = start;
    for (; *name != '\0'; name++, i++) {
        if (toupper(far_read_byte(far_advance(env, i))) != toupper(*name)) {
            return 0;
        }
    }
    return far_read_byte(far_advance(env, i)) == '=' ? static_cast<uint16_t>(i + 1) : 0;
}

} // namespace

extern "C" void dos_runtime_start(void) {
    dos_stdio_init();
    dos_read_version();
    int argc = split_command_tail();
    read_program_name();
    dos_time_init();
    galdo_main(argc, argument_vector);
}

extern "C" {

void exit(int status) {
    fflush(0);
    dos_terminate(static_cast<uint8_t>(status));
}

char* getenv(const char* name) {
    far_ptr env = environment_block();
    if (env.segment == 0 || *name == '\0' || strchr(name, '=') != 0) {
        return 0;
    }
    for (uint16_t start = 0; start < 0x7FFF && far_read_byte(far_advance(env, start)) != 0;) {
        uint16_t value = value_offset(env, start, name);
        uint16_t end = start;
        while (end < 0x7FFF && far_read_byte(far_advance(env, end)) != 0) {
            end++;
        }
        if (value != 0) {
            uint16_t length = static_cast<uint16_t>(end - value);
            if (length > sizeof environment_value - 1) {
                length = sizeof environment_value - 1;
            }
            far_read(environment_value, far_advance(env, value), length);
            environment_value[length] = '\0';
            return environment_value;
        }
        start = static_cast<uint16_t>(end + 1);
    }
    return 0;
}

int abs(int value) {
    return value < 0 ? -value : value;
}

long atol(const char* text) {
    while (isspace(static_cast<unsigned char>(*text))) {
        text++;
    }
    int negative = *text == '-';
    if (*text == '-' || *text == '+') {
        text++;
    }
    long value = 0;
    while (isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + (*text++ - '0');
    }
    return negative ? -value : value;
}

int atoi(const char* text) {
    return static_cast<int>(atol(text));
}
}

char* runtime_full_path(const char* path) {
    char drive;
    if (path[0] != '\0' && path[1] == ':') {
        drive = static_cast<char>(toupper(static_cast<unsigned char>(path[0])));
        if (drive < 'A' || drive > 'Z') {
            return 0;
        }
        path += 2;
    } else {
        drive = static_cast<char>('A' + dos_current_drive());
    }
    char current[64];
    if (dos_current_directory(static_cast<uint8_t>(drive - 'A' + 1), current) != 0) {
        return 0;
    }
    current[sizeof current - 1] = '\0';
    if (rt_full_path(drive, current, path, full_path_buffer, sizeof full_path_buffer) != 0) {
        return 0;
    }
    return full_path_buffer;
}

void runtime_free_full_path(char* full_path) {
    (void)full_path; // the one static buffer
}

int runtime_map_dos_error(uint16_t dos_error) {
    errno = rt_errno_of_dos_error(dos_error);
    return -1;
}
