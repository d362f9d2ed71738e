// SPDX-License-Identifier: Apache-2.0
#include "answers/library_answers.h"

#include <android-base/unique_fd.h>
#include <vestro/vestro.h>

#include <algorithm>

#include "device/device.h"
#include "device/user_ids.h"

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

using android::base::unique_fd;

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

std::vector<std::string> allUserKinds() {
    std::vector<std::string> kinds;
    for (const auto& kind : kKinds) kinds.push_back(kind.name);
    return kinds;
}

StorageReport askAboutStorage() {
    StorageReport storage;
    storage.sdcardfsEnabled = isSdcardfsEnabled();
    storage.fbeSupported = isFBESupported();
    storage.odeInProgress = isOdeInProgress();
    return storage;
}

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
    user.recordFileOpens = unique_fd(openUserInfo(userId)).ok();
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
    user.personaRecordFileOpens = personaFile.ok();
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

}  // namespace vestro::tool
