// SPDX-License-Identifier: Apache-2.0
#include "commands/user_command.h"

#include <stdio.h>

#include "answers/findings.h"
#include "answers/library_answers.h"
#include "answers/user_details.h"
#include "commands/arguments.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "device/device_state.h"
#include "device/scanned_ids.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

constexpr Parameter kUserIdParameter = {"ID", ArgType::kInt};

}  // namespace

int runUser(const Options& options) {
    ArgValue userId;
    std::string why;
    if (!parseArgument(kUserIdParameter, options.arguments[0], &userId, &why)) {
        return usageError(*options.command, "user: " + why);
    }
    if (!showDevice(options)) return kFailure;
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    DeviceState state;
    if (!readDeviceState(&state, &why)) {
        sayError(why);
        return kFailure;
    }
    const UserDetails user = gatherUserDetails(state, static_cast<int>(userId.number));
    print(userReport(user), options.json, stdout);
    if (state.sources.personas.cut) fputs(scanCutLine("scanZelkPersonas").c_str(), stderr);
    if (state.sources.userinfo && state.personaListCut) {
        fputs(scanCutLine("scanLegacyPersonas").c_str(), stderr);
    }
    if (user.knownFrom.empty()) {
        const bool cut = state.sources.personas.cut || state.personaListCut;
        fprintf(stderr,
                "vestro: user %d has no record file, no userinfo entry and no place in the "
                "persona lists%s\n",
                user.id, cut ? " (as far as the tool takes them)" : "");
    }
    return needsAttention(user.findings) ? kFailure : kSuccess;
}

}  // namespace vestro::tool
