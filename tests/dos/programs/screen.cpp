// SCREEN.COM: writes the text screen (colour text memory at B800h, its size from the BIOS data
// area) to standard output, one line per row with trailing blanks removed. Tests read what a
// program wrote to the console, standard error included, through it.
#include <stdio.h>
#include <stdlib.h>

#include "front/front.h"
#include "platform/console.h"
#include "platform/far.h"

void galdo_main(int, char**) {
    uint16_t columns = far_read_word(far_make(0x0040, 0x004A));
    uint8_t rows = console_rows();
    if (columns == 0 || columns > 132) {
        columns = 80;
    }
    for (uint16_t row = 0; row < rows; row++) {
        char line[133];
        uint16_t length = 0;
        for (uint16_t column = 0; column < columns; column++) {
            uint16_t cell = static_cast<uint16_t>((row * columns + column) * 2);
            line[column] = static_cast<char>(far_read_byte(far_make(0xB800, cell)));
            if (line[column] != ' ' && line[column] != '\0') {
                length = static_cast<uint16_t>(column + 1);
            }
        }
        line[length] = '\0';
        printf("%s\n", line);
    }
    exit(0);
}
