// The host program: the emulated DOS machine is set up, then the core runs as on DOS.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "front/front.h"
#include "platform/host/machine.h"
#include "platform/host/output_guard.h"

namespace {

enum { EXIT_BAD_MACHINE = 8 };

void set_up_machine() {
    host_machine& m = machine();
    const char* file = getenv("GALDO_MACHINE");
    if (file == nullptr || *file == '\0') {
        default_machine(&m);
    } else {
        std::string error;
        if (!load_machine_file(file, &m, &error)) {
            fprintf(stderr, "galdo: %s\n", error.c_str());
            exit(EXIT_BAD_MACHINE);
        }
    }
    build_memory_image(m);
}

} // namespace

int main(int argc, char** argv) {
    guard_standard_output();
    // The C library reads the zone from /etc/localtime when TZ is unset, and then checks that
    // file again at every mktime (one for each entry of a DOS listing); named, it is read once.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
    set_up_machine();
    galdo_main(argc, argv);
}
