// SPDX-License-Identifier: Apache-2.0
#include "answers/checks.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <string.h>
#include <vestro/vestro.h>

#include <algorithm>
#include <functional>

#include "device/device.h"
#include "device/user_ids.h"
#include "output/printable.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

Json text(const std::string& value) {
    return Json::text(value);
}

Json number(int64_t value) {
    return Json::number(value);
}

Json boolean(bool value) {
    return Json::boolean(value);
}

std::vector<Flagged> recordMissing(const DeviceState& state) {
    const std::set<int> inProperty(state.sources.userinfoIds.begin(),
                                   state.sources.userinfoIds.end());
    const std::set<int> inList(state.personaList.begin(), state.personaList.end());
    std::set<int> listed = inProperty;
    listed.insert(inList.begin(), inList.end());
    std::vector<Flagged> found;
    for (int id : listed) {
        if (state.sources.recordFiles.contains(id)) continue;
        const bool property = inProperty.contains(id);
        const bool list = inList.contains(id);
        const char* where = property && list ? "the userinfo property and the persona list"
                            : property       ? "the userinfo property"
                                             : "the persona list";
        found.push_back(
                {id,
                 std::string("listed in ") + where + " but has no record file " + recordPath(id),
                 {{"path", text(recordPath(id))},
                  {"userinfoProperty", boolean(property)},
                  {"personaList", boolean(list)}}});
    }
    return found;
}

// The findings about the record files whose users the userinfo property, where it is set, lists
// (or, with listed false, leaves out).
std::vector<Flagged> findInRecordFiles(const DeviceState& state, bool listed,
                                       const std::function<std::optional<Flagged>(int id)>& find) {
    std::vector<Flagged> found;
    if (!state.sources.userinfo) return found;
    for (int id : state.sources.recordFiles) {
        if (contains(state.sources.userinfoIds, id) != listed) continue;
        if (std::optional<Flagged> flagged = find(id)) found.push_back(std::move(*flagged));
    }
    return found;
}

std::vector<Flagged> recordUnlisted(const DeviceState& state) {
    return findInRecordFiles(state, false, [](int id) -> std::optional<Flagged> {
        const int fromRecord = getUserFlagsXml(id);
        return Flagged{id,
                       "has a record file (flags " + hexWord(fromRecord) +
                               ") but no entry in the userinfo property: getUserFlags answers 0",
                       {{"path", text(recordPath(id))},
                        {"getUserFlagsXml", maskJson(fromRecord)},
                        {"getUserFlags", maskJson(getUserFlags(id))}}};
    });
}

std::vector<Flagged> flagsDisagree(const DeviceState& state) {
    return findInRecordFiles(state, true, [](int id) -> std::optional<Flagged> {
        const int fromProperty = getUserFlags(id);
        const int fromRecord = getUserFlagsXml(id);
        if (fromProperty == fromRecord) return std::nullopt;
        return Flagged{id,
                       "getUserFlags answers " + hexWord(fromProperty) +
                               " from the userinfo property, getUserFlagsXml " +
                               hexWord(fromRecord) + " from the record file",
                       {{"path", text(recordPath(id))},
                        {"getUserFlags", maskJson(fromProperty)},
                        {"getUserFlagsXml", maskJson(fromRecord)}}};
    });
}

std::vector<Flagged> personaSourcesDisagree(const DeviceState& state) {
    if (!state.sources.userinfo) return {};
    // Dual-app IDs are never personas, whichever source lists them.
    auto personasOf = [](const std::vector<int>& ids) {
        std::set<int> personas;
        for (int id : ids) {
            if (isDualAppUserId(id) == 0) personas.insert(id);
        }
        return personas;
    };
    const std::set<int> fromProperty = personasOf(state.sources.personas.ids);
    const std::set<int> fromList = personasOf(state.personaList);
    std::vector<Flagged> found;
    for (int id : fromProperty) {
        if (fromList.contains(id)) continue;
        found.push_back(
                {id,
                 "a persona in the userinfo property (scanZelkPersonas) but not in the "
                 "persona list (scanLegacyPersonas)",
                 {{"scanZelkPersonas", boolean(true)}, {"scanLegacyPersonas", boolean(false)}}});
    }
    for (int id : fromList) {
        if (fromProperty.contains(id)) continue;
        found.push_back(
                {id,
                 "in the persona list (scanLegacyPersonas) but not a persona in the "
                 "userinfo property (scanZelkPersonas)",
                 {{"scanZelkPersonas", boolean(false)}, {"scanLegacyPersonas", boolean(true)}}});
    }
    return found;
}

// A finding about a persona's record file, beside what isPersonaSuperLocked answers for it.
Flagged personaRecordFinding(int id, std::string message) {
    return {id,
            std::move(message),
            {{"path", text(personaRecordPath(id))},
             {"isPersonaSuperLocked", number(isPersonaSuperLocked(id))}}};
}

std::vector<Flagged> personaRecordMissing(const DeviceState& state) {
    std::vector<Flagged> found;
    for (int id : state.personas) {
        if (unique_fd(openPersonaInfo(id)).ok()) continue;
        found.push_back(personaRecordFinding(
                id, "no persona record file " + personaRecordPath(id) +
                            " that the library can open: isPersonaSuperLocked answers 0, so "
                            "callers take it for super-locked"));
    }
    return found;
}

std::vector<Flagged> personaStateMissing(const DeviceState& state) {
    std::vector<Flagged> found;
    for (int id : state.personas) {
        unique_fd file(openPersonaInfo(id));
        if (!file.ok() || holdsPersonaState(file.get())) continue;
        found.push_back(personaRecordFinding(
                id, "the persona record file " + personaRecordPath(id) + " holds no " +
                            kPersonaStateKey +
                            " that the library can read: isPersonaSuperLocked answers -1"));
    }
    return found;
}

std::vector<Flagged> extSdcardByDefault(const DeviceState& state) {
    std::vector<Flagged> found;
    for (int id : state.personas) {
        // canUseExtSdcard opens the record file only for a user that passes the persona test.
        if (isManagedProfile(id) != 1 || unique_fd(openUserInfo(id)).ok()) continue;
        // A user without an application UID is never asked about.
        const std::optional<uid_t> uid = firstApplicationUid(id);
        if (!uid) continue;
        const int answer = canUseExtSdcard(*uid);
        if (answer != 1) continue;
        found.push_back({id,
                         "no record file " + recordPath(id) +
                                 " that the library can open: canUseExtSdcard grants the SD card "
                                 "by default",
                         {{"path", text(recordPath(id))},
                          {"uid", number(*uid)},
                          {"canUseExtSdcard", number(answer)}}});
    }
    return found;
}

std::vector<Flagged> dualAppPersonaBit(const DeviceState& state) {
    std::vector<Flagged> found;
    for (int id : state.known) {
        if (isDualAppUserId(id) == 0) continue;
        const int flags = getUserFlags(id);
        if ((flags & kPersonaBit) == 0) continue;
        const bool listed = contains(state.sources.personas.ids, id);
        std::string message = "a dual-app ID whose flags " + hexWord(flags) +
                              " carry the persona bit 0x20: never treated as a persona";
        if (listed) message += ", though scanZelkPersonas lists it";
        found.push_back({id,
                         message,
                         {{"getUserFlags", maskJson(flags)},
                          {"isManagedProfile", number(isManagedProfile(id))},
                          {"scanZelkPersonas", boolean(listed)}}});
    }
    return found;
}

std::vector<Flagged> userinfoFull(const DeviceState& state) {
    if (!state.sources.userinfo || state.sources.userinfo->size() < kPropertyValueLength) return {};
    return {{std::nullopt,
             "the userinfo property's value is " + std::to_string(kPropertyValueLength) +
                     " bytes long, the platform's limit: entries after it may have been cut",
             {{"property", text(kUserinfoProperty)},
              {"length", number(static_cast<int64_t>(state.sources.userinfo->size()))}}}};
}

std::vector<Flagged> storageOfMissingUser(const DeviceState& state) {
    std::set<int> users = state.sources.recordFiles;
    users.insert(state.sources.userinfoIds.begin(), state.sources.userinfoIds.end());
    std::vector<Flagged> found;
    for (const std::string& mountPoint : state.mountPoints) {
        std::optional<int> id = storageUserId(mountPoint);
        if (!id || users.contains(*id)) continue;
        found.push_back({id,
                         "mount point " + quoted(mountPoint) + " is storage of user " +
                                 std::to_string(*id) +
                                 ", who has neither a record file nor an entry in the userinfo "
                                 "property",
                         {{"path", text(mountPoint)}}});
    }
    return found;
}

std::vector<Flagged> scanLimitReached(const DeviceState& state) {
    std::vector<Flagged> found;
    auto cut = [&](const char* scan) {
        found.push_back({std::nullopt,
                         std::string(scan) + " lists more than " + std::to_string(kMaxScannedIds) +
                                 " IDs, the most the tool takes: the rest were left out of every "
                                 "check",
                         {{"function", text(scan)},
                          {"limit", number(static_cast<int64_t>(kMaxScannedIds))}}});
    };
    if (state.sources.personas.cut) cut("scanZelkPersonas");
    // With the property unset, the persona list is what scanZelkPersonas listed.
    if (state.sources.userinfo && state.personaListCut) cut("scanLegacyPersonas");
    return found;
}

// What each finds, in one line for vestro help: vestro(1) says the rest.
constexpr Check kChecks[] = {
        {"record-missing", Severity::kError, "a user or persona that is listed has no record file",
         "path, userinfoProperty, personaList", recordMissing},
        {"record-unlisted", Severity::kWarning,
         "a record file's user is not in the userinfo property",
         "path, getUserFlagsXml, getUserFlags", recordUnlisted},
        {"flags-disagree", Severity::kWarning,
         "the userinfo property's flags for a user differ from its record file's",
         "path, getUserFlags, getUserFlagsXml", flagsDisagree},
        {"persona-sources-disagree", Severity::kWarning,
         "the userinfo property and the persona list name other personas",
         "scanZelkPersonas, scanLegacyPersonas", personaSourcesDisagree},
        {"persona-record-missing", Severity::kError,
         "a persona has no persona record file: it reads as super-locked",
         "path, isPersonaSuperLocked", personaRecordMissing},
        {"persona-state-missing", Severity::kWarning,
         "a persona record file holds no persona state", "path, isPersonaSuperLocked",
         personaStateMissing},
        {"ext-sdcard-by-default", Severity::kWarning,
         "a persona's record file cannot be read: the SD card is granted",
         "path, uid, canUseExtSdcard", extSdcardByDefault},
        {"dual-app-persona-bit", Severity::kInfo, "a dual-app ID carries the persona bit",
         "getUserFlags, isManagedProfile, scanZelkPersonas", dualAppPersonaBit},
        {"userinfo-full", Severity::kWarning,
         "the userinfo property is as long as the platform allows", "property, length",
         userinfoFull},
        {"scan-limit-reached", Severity::kWarning, "a scan lists more IDs than the tool takes",
         "function, limit", scanLimitReached},
        {"storage-of-missing-user", Severity::kError,
         "a mount point is storage of a user that no source names", "path", storageOfMissingUser},
};

}  // namespace

std::span<const Check> allChecks() {
    return kChecks;
}

std::vector<Finding> runChecks(const DeviceState& state, std::optional<int> onlyAbout) {
    // Each check's findings are kept until all are in, so that the findings take their room once.
    std::vector<std::vector<Flagged>> found;
    size_t count = 0;
    for (const Check& check : kChecks) {
        found.push_back(check.find(state));
        std::vector<Flagged>& flagged = found.back();
        if (onlyAbout) {
            std::erase_if(flagged, [&](const Flagged& f) { return f.user != onlyAbout; });
            flagged.shrink_to_fit();
        }
        count += flagged.size();
    }
    std::vector<Finding> findings;
    findings.reserve(count);
    for (size_t i = 0; i < found.size(); ++i) {
        for (Flagged& flagged : found[i]) {
            findings.push_back({kChecks[i].name, kChecks[i].severity, flagged.user,
                                std::move(flagged.message), std::move(flagged.facts)});
        }
        found[i] = {};
    }
    // optional's order puts the findings about no one user first.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.user < b.user; });
    return findings;
}

}  // namespace vestro::tool
