// SPDX-License-Identifier: Apache-2.0
// A suite with one test that passes, one that skips and one, disabled, that fails, run by
// skip_report_test.sh to show that a skip reaches ctest as Skipped, or as a failure with CI set.

#include <gtest/gtest.h>

namespace {

TEST(SkippingSuite, Passes) {}

TEST(SkippingSuite, Skips) {
    GTEST_SKIP() << "skipped on purpose";
}

TEST(SkippingSuite, DISABLED_Fails) {
    FAIL() << "failed on purpose";
}

}  // namespace
