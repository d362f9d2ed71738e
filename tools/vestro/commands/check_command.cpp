// SPDX-License-Identifier: Apache-2.0
#include "commands/check_command.h"

#include <stdio.h>

#include "answers/checks.h"
#include "answers/findings.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "device/device_state.h"
#include "device/user_sources.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

int runCheck(const Options& options) {
    if (!showDevice(options)) return kFailure;
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    DeviceState state;
    std::string why;
    if (!readDeviceState(&state, &why)) {
        sayError(why);
        return kFailure;
    }
    const std::vector<Finding> findings = runChecks(state);
    print(findingsReport(findings), options.json, stdout);
    if (state.known.empty()) fputs(kNoUserFound, stderr);
    return needsAttention(findings) ? kFailure : kSuccess;
}

}  // namespace vestro::tool
