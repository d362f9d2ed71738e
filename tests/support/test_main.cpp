// SPDX-License-Identifier: Apache-2.0
// The main of a suite that needs no sandbox of its own, and reports its skips as ctest's Skipped.

#include <gtest/gtest.h>

#include "run_tests.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return vestro::testing::runTests(argv[0], "");
}
