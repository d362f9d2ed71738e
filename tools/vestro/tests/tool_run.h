// SPDX-License-Identifier: Apache-2.0
#pragma once

// Starts the built tool as a user starts it, for the tool's tests and its benchmark: the one way
// to start it, as root or as nobody, with a limit of descriptors, killed when it hangs, its output
// collected and its time and peak memory measured.

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vestro::tool_run {

using Args = std::vector<std::string>;

inline const std::string kSource = VESTRO_SOURCE_DIR;
inline const std::string kDevice = kSource + "/examples/device";
inline const std::string kLegacy = kSource + "/examples/device-legacy";
inline const std::string kInconsistent = kSource + "/examples/device-inconsistent";

// A tool that has not ended by then hangs: it is killed.
inline constexpr auto kHang = std::chrono::seconds(30);

// Binds that the tool's parent makes in a private mount namespace of its own before starting it:
// from, over.
using Binds = std::vector<std::pair<std::string, std::string>>;

// How the tool is started.
struct Start {
    Args args;
    // As nobody, from a copy of the tool and of the project's libraries that anyone may read.
    bool unprivileged = false;
    // RLIMIT_NOFILE, where not 0: so many beyond the descriptors the sandbox holds.
    rlim_t maxFiles = 0;
    Binds binds = {};
    int cwd = -1;       // a descriptor of the working directory, where not this process's
    int stdoutFd = -1;  // standard output there, where given, instead of collected
    // Written to standard input, which then ends, where given.
    std::string input = "";
    // Made in the child before the program starts, where given (a fresh root of its own, say); it
    // ends the child with a status of its own where it fails.
    void (*prepare)() = nullptr;
    // Another program than the tool, where given: args are then its whole command line, and
    // toolCommand() gives the tool's part of it.
    const char* program = nullptr;
    // The program's own peak too, its children's aside, where fresh_peak starts it (it traces the
    // program, so not under a sanitizer whose leak check traces it itself).
    bool ownPeak = false;
};

// What the tool did.
struct ToolRun {
    int status = -1;  // the exit status, or 128 and the signal that ended it
    std::string out;
    std::string err;
    bool hung = false;         // still running after kHang, and killed
    bool processLeft = false;  // a process that it started outlived it (and was killed)
    double seconds = 0;
    // The peak resident memory in KiB: the program's own, as fresh_peak measures it; under an
    // emulator, the emulator's, and no less than this process's at the start.
    long peakKiB = 0;
    // With Start::ownPeak, the program's own peak in KiB, beside peakKiB, the largest of it and
    // the processes it waited for; 0 where it could not be read.
    long ownPeakKiB = 0;
};

// The one place where a program is started. Its standard input is a pipe that holds Start::input
// and ends; without input it stays open and empty, so that a tool reading it waits until it is
// killed as hung.
ToolRun runTool(const Start& start);

// The tool with args, as root.
ToolRun runTool(const Args& args, const char* cwd = nullptr, int stdoutFd = -1);

// The tool's command line: under the emulator that runs a cross build's programs, where there is
// one, as ctest runs the tests.
Args toolCommand(const Args& args);

// The command line, for the message of a failed expectation.
std::string describe(const Args& args);

}  // namespace vestro::tool_run
