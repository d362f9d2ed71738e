// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace vestro::testing {

// The exit code that ctest reports as Skipped (the tests' SKIP_RETURN_CODE).
inline constexpr int kSkippedExitCode = 77;

// Runs the tests selected on the command line (InitGoogleTest done) and gives the exit code: 1 when
// a test failed; kSkippedExitCode, with one line saying how many tests were skipped and why, when
// a test was skipped; 0 when every test ran and passed. Where CI is set in the environment a skip
// fails the run instead. whySkipped is what kept the suite's sandbox away, if anything did.
int runTests(const char* program, const std::string& whySkipped);

}  // namespace vestro::testing
