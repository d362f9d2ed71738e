// SPDX-License-Identifier: Apache-2.0
#include "run_tests.h"

#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace vestro::testing {

int runTests(const char* program, const std::string& whySkipped) {
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const int skipped = unit.skipped_test_count();
    // A failure outranks skips: the result of RUN_ALL_TESTS goes back unchanged, even when other
    // tests were skipped in the same run.
    if (result != 0 || skipped == 0) return result;

    // An empty CI counts as unset, so a skip still gives 77; any other text, even "false", counts
    // as set and gives 1.
    const char* ci = getenv("CI");
    const bool inCi = ci != nullptr && ci[0] != '\0';
    fprintf(stderr, "%s: %d of %d tests skipped: %s%s\n", program, skipped,
            unit.test_to_run_count(),
            whySkipped.empty() ? "each says why above" : whySkipped.c_str(),
            inCi ? "; with CI set a skipped test fails the run" : "");
    return inCi ? 1 : kSkippedExitCode;
}

}  // namespace vestro::testing
