// SPDX-License-Identifier: Apache-2.0
// The main of the library's suites: enters the sandbox while the process is still single-threaded,
// then runs the tests; those at the library's real paths skip where the sandbox cannot be had.

#include <gtest/gtest.h>

#include "fixture.h"
#include "run_tests.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return vestro::testing::runTests(argv[0], vestro::testing::enterSandbox());
}
