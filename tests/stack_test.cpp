// SPDX-License-Identifier: Apache-2.0
// Each exported function, on each path that reads, within the stack its budget allows, its log
// lines formatted as the device formats them: measured on a painted stack, then run on a stack of
// exactly the budget and the context's own needs, below which nothing is mapped. Stack use is fixed
// by the code, so a build either fits or does not; the sanitizers' frames are their own, and their
// builds leave this test out.

#include <gtest/gtest.h>

#include <string>

#include "run_tests.h"
#include "sandbox.h"
#include "stack_cases.h"

namespace vestro::stack {
namespace {

std::string gUnavailable;
std::string gLayoutFailure;

// As on the device: no first call of the library's, or of the platform's from it, binds a symbol
// on the call's stack.
TEST(StackTest, EverySymbolIsBoundAtLoad) {
    EXPECT_EQ("", boundLazily());
}

TEST(StackTest, EachCallStaysWithinItsBudget) {
    if (!gUnavailable.empty()) GTEST_SKIP() << gUnavailable;
    ASSERT_EQ("", gLayoutFailure);
    const size_t overhead = contextOverhead();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Once on the caller's own stack first: what a first call alone does is done by then.
        c.setUp();
        EXPECT_EQ(c.expected, c.call());
        c.setUp();
        const size_t touched = stackTouched(c.call, 64 * 1024);
        EXPECT_LE(touched - overhead, c.budget) << "took " << touched - overhead << " bytes";
        c.setUp();
        stackTouched(c.call, stackFor(c, overhead));
    }
}

}  // namespace
}  // namespace vestro::stack

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!vestro::sandbox::enterFreshRoot(&why)) {
        vestro::stack::gUnavailable = "no private mount namespace (" + why + ")";
    } else {
        vestro::stack::gLayoutFailure = vestro::stack::layOutFiles();
    }
    return vestro::testing::runTests(argv[0], vestro::stack::gUnavailable);
}
