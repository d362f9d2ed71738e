// SPDX-License-Identifier: Apache-2.0
#include "commands/users_command.h"

#include <stdio.h>

#include "answers/library_answers.h"
#include "answers/users_report.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "device/scanned_ids.h"
#include "device/user_sources.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

int runUsers(const Options& options) {
    if (!showDevice(options)) return kFailure;
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    std::vector<UserReport> users;
    const UserSources sources = readUserSources();
    for (int userId : allUserIds(sources)) users.push_back(askAboutUser(userId));
    print(usersReport(users), options.json, stdout);
    if (sources.personas.cut) fputs(scanCutLine("scanZelkPersonas").c_str(), stderr);
    if (users.empty()) fputs(kNoUserFound, stderr);
    return kSuccess;
}

}  // namespace vestro::tool
