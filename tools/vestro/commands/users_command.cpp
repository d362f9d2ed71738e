// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
#include <vestro/vestro.h>

#include <algorithm>

#include "answers/library_answers.h"
#include "commands/commands.h"
#include "commands/exit_status.h"
#include "device/user_ids.h"
#include "device/user_sources.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

constexpr char kPersona[] = "persona";

// The kinds of user, each as the library's predicate answers it.
constexpr struct {
    const char* name;
    int (*is)(int userId);
} kKinds[] = {
        {kPersona, isManagedProfile},
        {"dual-app", isDualAppUserId},
        {"sheltra", isSheltra},
        {"cl-container", isCLContainer},
        {"premium-container", isPremiumContainer},
        {"morwick", isMorwickUser},
        {"device-owner", isDeviceOwner},
};

}  // namespace

UserReport askAboutUser(int userId) {
    UserReport user;
    user.id = userId;
    user.flags = getUserFlags(userId);
    user.attributes = getUserAttributes(userId);
    user.kinds = userKinds(userId);
    user.persona = std::find(user.kinds.begin(), user.kinds.end(), kPersona) != user.kinds.end();
    if (user.persona) {
        user.superLocked = isPersonaSuperLocked(userId) == 0;
        if (std::optional<uid_t> uid = firstApplicationUid(userId)) {
            user.extSdcard = canUseExtSdcard(*uid) != 0;
        }
    }
    return user;
}

std::vector<std::string> userKinds(int userId) {
    std::vector<std::string> kinds;
    for (const auto& kind : kKinds) {
        if (kind.is(userId) != 0) kinds.push_back(kind.name);
    }
    return kinds;
}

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
