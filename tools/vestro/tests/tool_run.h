#pragma once

// Runs the built tool as a user runs it, for the tests of the tool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool_run {

using Args = std::vector<std::string>;

inline const std::string kSource = VESTRO_SOURCE_DIR;
inline const std::string kDevice = kSource + "/examples/device";
inline const std::string kLegacy = kSource + "/examples/device-legacy";

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
    long peakKiB = 0;  // the peak resident memory of the program
};

// Runs program with args, in the directory cwd when given, and collects what it printed; or with
// its standard output on the descriptor stdoutFd, where one is given.
ToolRun runProgram(const char* program, const Args& args, const char* cwd = nullptr,
                   int stdoutFd = -1);

// The tool's command line: under the emulator that runs a cross build's programs, where there is
// one, as ctest runs the tests.
Args toolCommand(const Args& args);

ToolRun runTool(const Args& args, const char* cwd = nullptr, int stdoutFd = -1);

// The command line, for the message of a failed expectation.
std::string describe(const Args& args);

// Runs on a snapshot need a private mount namespace: skipped, with the tool's own reason, where
// this process may not have one.
class SnapshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    static std::string gUnavailable;
};

}  // namespace vestro::tool_run
