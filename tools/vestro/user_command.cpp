// SPDX-License-Identifier: Apache-2.0
#include <android-base/unique_fd.h>
#include <stdio.h>
#include <vestro/vestro.h>

#include <algorithm>

#include "checks.h"
#include "commands.h"
#include "log_capture.h"
#include "printable.h"
#include "report.h"
#include "user_ids.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr int kShown = 0;
constexpr int kNeedsAttention = 1;

Json texts(const std::vector<std::string>& items) {
    std::vector<Json> array;
    for (const std::string& item : items) array.push_back(Json::text(item));
    return Json::array(std::move(array));
}

// What callers take the answer for. A file without a state answers -1, but so may a state that
// compares lower than the key's: the file tells them apart.
std::string superLockedMeaning(int userId, int answer) {
    unique_fd file(openPersonaInfo(userId));
    if (file.get() < 0) return "super-locked: no persona record file";
    if (answer == 0) return "super-locked";
    if (!holdsPersonaState(file.get())) return "no persona state";
    return "not super-locked";
}

// The rows of a list under one label: the label on the first only, "-" for an empty list.
void addList(Report* report, const char* label, const std::vector<std::string>& cells) {
    if (cells.empty()) report->rows.push_back({{"", Json::null(), label}, {"", Json::null(), "-"}});
    for (size_t i = 0; i < cells.size(); ++i) {
        report->rows.push_back(
                {{"", Json::null(), i == 0 ? label : ""}, {"", Json::null(), cells[i]}});
    }
}

// A row of one label and one value, the JSON's key beside it.
void addRow(Report* report, const char* label, const char* key, Json value, std::string cell) {
    report->rows.push_back({{"", Json::null(), label}, {key, std::move(value), std::move(cell)}});
}

}  // namespace

int runUser(int userId, bool json, bool showLog) {
    // The library is asked about every user: its lines go out as they come.
    if (showLog) passLogLines(stderr);
    DeviceState state;
    std::string why;
    if (!readDeviceState(&state, &why)) {
        fprintf(stderr, "vestro: %s\n", why.c_str());
        return kNeedsAttention;
    }
    const UserSources& sources = state.sources;

    std::optional<std::string> entry;
    if (sources.userinfo) {
        for (const UserinfoEntry& candidate : userinfoEntries(*sources.userinfo)) {
            if (candidate.id != userId) continue;
            entry = candidate.text;
            break;
        }
    }
    const bool inPersonaList = contains(state.personaList, userId);
    const bool inScan = contains(sources.personas.ids, userId);
    std::vector<std::string> knownFrom;
    if (sources.recordFiles.contains(userId)) knownFrom.push_back("record file");
    if (entry) knownFrom.push_back("userinfo property");
    if (inPersonaList) knownFrom.push_back("persona list");
    if (inScan) knownFrom.push_back("scanZelkPersonas");

    Report report;
    report.shape = Report::Shape::kObject;
    addRow(&report, "user", "id", Json::number(userId), std::to_string(userId));
    addRow(&report, "known from", "knownFrom", texts(knownFrom), joined(knownFrom, ", "));

    // The record file: as the library opens it, and what it reads there.
    const std::string record = recordPath(userId);
    const bool recordOpens = unique_fd(openUserInfo(userId)).get() >= 0;
    addRow(&report, "record file", "recordFile", Json::text(record),
           quoted(record) + (recordOpens ? "" : " (missing)"));
    report.rows.back().push_back({"recordFileOpens", Json::boolean(recordOpens), {}});
    const int flagsXml = recordOpens ? getUserFlagsXml(userId) : 0;
    const int attributes = recordOpens ? getUserAttributes(userId) : 0;
    addRow(&report, "getUserFlagsXml", "getUserFlagsXml",
           recordOpens ? maskJson(flagsXml) : Json::null(), recordOpens ? hexWord(flagsXml) : "-");
    addRow(&report, "getUserAttributes", "getUserAttributes",
           recordOpens ? maskJson(attributes) : Json::null(),
           recordOpens ? hexWord(attributes) : "-");

    // The userinfo property, and where getUserFlags took its answer from.
    addRow(&report, "userinfo entry", "userinfoEntry", entry ? Json::text(*entry) : Json::null(),
           entry              ? quoted(*entry)
           : sources.userinfo ? "- (the property is set, without this user)"
                              : "- (the property is unset)");
    const int flags = getUserFlags(userId);
    const char* source = sources.userinfo ? "userinfo property" : "record file";
    addRow(&report, "getUserFlags", "getUserFlags", maskJson(flags),
           hexWord(flags) + " from the " + source);
    report.rows.back().push_back({"flagsSource", Json::text(source), {}});

    const std::vector<std::string> kinds = userKinds(userId);
    addRow(&report, "kinds", "kinds", texts(kinds), joined(kinds, ", "));

    // The persona sources and the persona record file. A "no" from a scan that listed more than the
    // tool takes may be wrong: the cell says so.
    auto listed = [](bool in, bool cut) {
        return std::string(yesNo(in)) + (in || !cut ? "" : " (it " + scanCutReason() + ")");
    };
    addRow(&report, "persona list", "personaList", Json::boolean(inPersonaList),
           listed(inPersonaList, state.personaListCut));
    addRow(&report, "scanZelkPersonas", "scanZelkPersonas", Json::boolean(inScan),
           listed(inScan, sources.personas.cut));
    const std::string personaRecord = personaRecordPath(userId);
    const bool personaOpens = unique_fd(openPersonaInfo(userId)).get() >= 0;
    addRow(&report, "persona record file", "personaRecordFile", Json::text(personaRecord),
           quoted(personaRecord) + (personaOpens ? "" : " (missing)"));
    report.rows.back().push_back({"personaRecordFileOpens", Json::boolean(personaOpens), {}});
    const int superLocked = isPersonaSuperLocked(userId);
    addRow(&report, "isPersonaSuperLocked", "isPersonaSuperLocked", Json::number(superLocked),
           std::to_string(superLocked) + " (" + superLockedMeaning(userId, superLocked) + ")");
    if (const std::optional<uid_t> uid = firstApplicationUid(userId)) {
        const int extSdcard = canUseExtSdcard(*uid);
        addRow(&report, "canUseExtSdcard", "canUseExtSdcard", Json::number(extSdcard),
               std::to_string(extSdcard) + " for UID " + std::to_string(*uid));
        report.rows.back().push_back({"uid", Json::number(*uid), {}});
    } else {
        addRow(&report, "canUseExtSdcard", "canUseExtSdcard", Json::null(),
               "- (user " + std::to_string(userId) +
                       " has no application UID: ID x 100000 + 10000 fits the 32 bits of a UID "
                       "for IDs 0 to 42949 only)");
        report.rows.back().push_back({"uid", Json::null(), {}});
    }

    // The user's storage in the mount table, and what check finds about the user.
    std::vector<std::string> storage;
    std::vector<std::string> shownStorage;
    for (const std::string& mountPoint : state.mountPoints) {
        if (storageUserId(mountPoint) != userId) continue;
        storage.push_back(mountPoint);
        shownStorage.push_back(quoted(mountPoint));
    }
    addList(&report, "storage", shownStorage);
    report.rows.back().push_back({"storage", texts(storage), {}});

    const std::vector<Finding> findings = runChecks(state, userId);
    std::vector<std::string> shownFindings;
    std::vector<Json> findingObjects;
    for (const Finding& finding : findings) {
        shownFindings.push_back(std::string(severityName(finding.severity)) + " " + finding.check +
                                ": " + finding.message);
        findingObjects.push_back(findingJson(finding));
    }
    addList(&report, "findings", shownFindings);
    report.rows.back().push_back({"findings", Json::array(std::move(findingObjects)), {}});

    fputs(render(report, json).c_str(), stdout);
    if (sources.personas.cut) fputs(scanCutLine("scanZelkPersonas").c_str(), stderr);
    if (sources.userinfo && state.personaListCut) {
        fputs(scanCutLine("scanLegacyPersonas").c_str(), stderr);
    }
    if (knownFrom.empty()) {
        const bool cut = sources.personas.cut || state.personaListCut;
        fprintf(stderr,
                "vestro: user %d has no record file, no userinfo entry and no place in the "
                "persona lists%s\n",
                userId, cut ? " (as far as the tool takes them)" : "");
    }
    return needsAttention(findings) ? kNeedsAttention : kShown;
}

}  // namespace vestro::tool
