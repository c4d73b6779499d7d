#include "platform/host/machine.h"

host_machine& machine() {
    static host_machine m;
    return m;
}
