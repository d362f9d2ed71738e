// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>

#include "checks.h"
#include "commands.h"
#include "log_capture.h"

namespace vestro::tool {
namespace {

constexpr int kConsistent = 0;
// A finding that is a warning or an error; also a device whose state cannot be read.
constexpr int kNeedsAttention = 1;

}  // namespace

int runCheck(bool json, bool showLog) {
    // The library is asked about every user: its lines go out as they come.
    if (showLog) passLogLines(stderr);
    DeviceState state;
    std::string why;
    if (!readDeviceState(&state, &why)) {
        fprintf(stderr, "vestro: %s\n", why.c_str());
        return kNeedsAttention;
    }
    const std::vector<Finding> findings = runChecks(state);
    print(findingsReport(findings), json, stdout);
    if (state.known.empty()) fputs(kNoUserFound, stderr);
    return needsAttention(findings) ? kNeedsAttention : kConsistent;
}

}  // namespace vestro::tool
