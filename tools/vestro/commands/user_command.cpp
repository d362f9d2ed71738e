// SPDX-License-Identifier: Apache-2.0
#include <android-base/unique_fd.h>
#include <stdio.h>
#include <vestro/vestro.h>

#include "answers/checks.h"
#include "answers/library_answers.h"
#include "answers/user_details.h"
#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/exit_status.h"
#include "device/user_ids.h"
#include "output/log_capture.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr Parameter kUserIdParameter = {"ID", ArgType::kInt};

// What callers take the answer for, from the persona record file as it was opened (or not). A
// file without a state answers -1, but so may a state that compares lower than the key's: the file
// tells them apart.
std::string superLockedMeaning(int personaFile, int answer) {
    if (personaFile < 0) return "super-locked: no persona record file";
    if (answer == 0) return "super-locked";
    if (!holdsPersonaState(personaFile)) return "no persona state";
    return "not super-locked";
}

}  // namespace

UserDetails gatherUserDetails(const DeviceState& state, int userId) {
    const UserSources& sources = state.sources;
    UserDetails user;
    user.id = userId;
    if (sources.userinfo) {
        for (const UserinfoEntry& candidate : userinfoEntries(*sources.userinfo)) {
            if (candidate.id != userId) continue;
            user.userinfoEntry = candidate.text;
            break;
        }
    }
    user.userinfoSet = sources.userinfo.has_value();
    user.personaList = contains(state.personaList, userId);
    user.personaListCut = state.personaListCut;
    user.scanZelkPersonas = contains(sources.personas.ids, userId);
    user.scanZelkPersonasCut = sources.personas.cut;
    if (sources.recordFiles.contains(userId)) user.knownFrom.push_back("record file");
    if (user.userinfoEntry) user.knownFrom.push_back("userinfo property");
    if (user.personaList) user.knownFrom.push_back("persona list");
    if (user.scanZelkPersonas) user.knownFrom.push_back("scanZelkPersonas");

    // The record file: as the library opens it, and what it reads there.
    user.recordFile = recordPath(userId);
    user.recordFileOpens = unique_fd(openUserInfo(userId)).get() >= 0;
    if (user.recordFileOpens) {
        user.flagsXml = getUserFlagsXml(userId);
        user.attributes = getUserAttributes(userId);
    }
    user.flags = getUserFlags(userId);
    user.flagsSource = sources.userinfo ? "userinfo property" : "record file";
    user.kinds = userKinds(userId);

    // The persona record file, opened once: whether it opens, and what its state means.
    user.personaRecordFile = personaRecordPath(userId);
    const unique_fd personaFile(openPersonaInfo(userId));
    user.personaRecordFileOpens = personaFile.get() >= 0;
    user.superLocked = isPersonaSuperLocked(userId);
    user.superLockedMeaning = superLockedMeaning(personaFile.get(), user.superLocked);
    user.uid = firstApplicationUid(userId);
    if (user.uid) user.extSdcard = canUseExtSdcard(*user.uid);

    for (const std::string& mountPoint : state.mountPoints) {
        if (storageUserId(mountPoint) == userId) user.storage.push_back(mountPoint);
    }
    user.findings = runChecks(state, userId);
    return user;
}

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
    fputs(render(userReport(user), options.json).c_str(), stdout);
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
