// The per-test set-up: a fresh fake platform and the core's globals as at program start.
#ifndef GALDO_TESTS_CORE_FIXTURE_H
#define GALDO_TESTS_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include "fake_platform.h"

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::current = &platform;
        fake::reset_core_globals();
    }
    void TearDown() override { fake::current = nullptr; }

    // A machine with C: a DOS drive and E: an NFS drive whose client speaks API 1.
    void nfs_machine(char current_letter = 'E') {
        fake::layout_cds(5, 0, far_make(0x0200, 0x0010), 26,
                         {"A:\\", "B:\\", "C:\\", "D:\\", fake::nfs_cds_path('E')});
        platform.client_present = true;
        platform.current_drive = static_cast<uint16_t>(current_letter - 'A');
    }

    fake::Platform platform;
};

#endif
