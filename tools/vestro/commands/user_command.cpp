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

// The ID, read as runUser has checked it.
int userIdOf(const Options& options) {
    ArgValue userId;
    std::string why;
    parseArgument(kUserIdParameter, options.arguments[0], &userId, &why);
    return static_cast<int>(userId.number);
}

}  // namespace

int askUser(const Options& options, DeviceAnswers* answers) {
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    DeviceState state;
    std::string why;
    if (!readDeviceState(&state, &why)) return answers->refuse(why);
    const UserDetails user = gatherUserDetails(state, userIdOf(options));
    answers->write(userReport(user));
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
        return kFound;
    }
    return needsAttention(user.findings) ? kFound : kSuccess;
}

int runUser(const Options& options) {
    ArgValue userId;
    std::string why;
    if (!parseArgument(kUserIdParameter, options.arguments[0], &userId, &why)) {
        return usageError(*options.command, "user: " + why);
    }
    // The labels are the same for every user.
    return runOnEachDevice(options, fleetColumns({"FACT", "VALUE"}, userReport(UserDetails{})),
                           askUser);
}

}  // namespace vestro::tool
