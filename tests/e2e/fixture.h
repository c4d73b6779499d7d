// The machine that the end-to-end tests run galdo on: fixture trees with pinned times, and a
// machine file that mounts them.
//
//   C:  dos/    README.TXT (1234 bytes), RO.TXT (read-only), RUN.EXE, ROOT.C, .hide (hidden),
//               SRC\ with MAIN.C, UTIL.C and NOTES (no extension)
//   E:  empty/  nothing at all
//   N:  nfs/    served by the emulated client: Long File Name.text, Makefile, a.txt, src/x.c
//
// Every time is UTC; the tests run galdo with TZ=UTC0.
#ifndef GALDO_TESTS_E2E_FIXTURE_H
#define GALDO_TESTS_E2E_FIXTURE_H

#include <string>

#include "run_program.h"

#ifndef GALDO_BINARY
#error "GALDO_BINARY names the galdo executable"
#endif

namespace e2e {

class machine_fixture {
  public:
    machine_fixture();
    // A machine file mounting the trees, with extra lines (cd, drive...) after the mounts.
    std::string machine_file(const std::string& name, const std::string& extra) const;
    // The folder that holds the trees and the machine files.
    std::string root() const { return tmp_.path(); }

  private:
    test_support::temp_folder tmp_;
};

// galdo with args on the machine file, TZ pinned, output through pipes.
test_support::run_result run_galdo(const std::string& machine_file,
                                   const std::vector<std::string>& args);

} // namespace e2e

#endif
