// SPDX-License-Identifier: Apache-2.0
#include "commands/users_command.h"

#include <stdio.h>

#include <string>

#include "answers/library_answers.h"
#include "answers/users_report.h"
#include "commands/exit_status.h"
#include "device/scanned_ids.h"
#include "device/user_sources.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

int askUsers(const Options& options, DeviceAnswers* answers) {
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    std::vector<UserReport> users;
    const UserSources sources = readUserSources();
    for (int userId : allUserIds(sources)) users.push_back(askAboutUser(userId));
    answers->write(usersReport(users));
    if (sources.personas.cut) fputs(scanCutLine("scanZelkPersonas").c_str(), stderr);
    if (users.empty()) {
        fprintf(stderr, "vestro: %s\n", options.devices.empty() ? kNoUserOnAHost : kNoUserFound);
    }
    return kSuccess;
}

CommandColumns usersColumns() {
    const std::vector<UserReport> none;
    return {usersReport(none).headings, {}};
}

int runUsers(const Options& options) {
    // The widest row of the users that devices hold: an ID of five digits (those with an
    // application UID are 0 to 42949) and a persona of one other kind, the longest. A wider cell
    // pushes the rest of its line along.
    UserReport longest;
    longest.id = 99999;
    std::string otherKind;
    for (const std::string& kind : allUserKinds()) {
        if (kind != "persona" && kind.size() > otherKind.size()) otherKind = kind;
    }
    longest.kinds = {"persona", otherKind};
    const std::vector<UserReport> widest = {longest};
    const Report report = usersReport(widest);
    return runOnEachDevice(options, fleetColumns(report.headings, report), askUsers);
}

}  // namespace vestro::tool
