// SPDX-License-Identifier: Apache-2.0
#include "answers/user_details.h"

#include "answers/user_words.h"
#include "device/scanned_ids.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

Json texts(const std::vector<std::string>& items) {
    std::vector<Json> array;
    for (const std::string& item : items) array.push_back(Json::text(item));
    return Json::array(std::move(array));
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

// A fact that the JSON holds and the table shows in the row before.
void addToRow(Report* report, const char* key, Json value) {
    report->rows.back().push_back({key, std::move(value), {}});
}

}  // namespace

Report userReport(const UserDetails& user) {
    Report report;
    report.shape = Report::Shape::kObject;
    addRow(&report, "user", "id", Json::number(user.id), std::to_string(user.id));
    addRow(&report, "known from", "knownFrom", texts(user.knownFrom), joined(user.knownFrom, ", "));

    const bool opens = user.recordFileOpens;
    addRow(&report, "record file", "recordFile", Json::text(user.recordFile),
           quoted(user.recordFile) + (opens ? "" : " (missing)"));
    addToRow(&report, "recordFileOpens", Json::boolean(opens));
    addRow(&report, "getUserFlagsXml", "getUserFlagsXml",
           opens ? maskJson(user.flagsXml) : Json::null(), opens ? flagsText(user.flagsXml) : "-");
    addRow(&report, "getUserAttributes", "getUserAttributes",
           opens ? maskJson(user.attributes) : Json::null(),
           opens ? attributesText(user.attributes) : "-");

    const std::optional<std::string>& entry = user.userinfoEntry;
    addRow(&report, "userinfo entry", "userinfoEntry", entry ? Json::text(*entry) : Json::null(),
           entry              ? quoted(*entry)
           : user.userinfoSet ? "- (the property is set, without this user)"
                              : "- (the property is unset)");
    addRow(&report, "getUserFlags", "getUserFlags", maskJson(user.flags),
           flagsText(user.flags) + " from the " + user.flagsSource);
    addToRow(&report, "flagsSource", Json::text(user.flagsSource));
    addRow(&report, "kinds", "kinds", texts(user.kinds), joined(user.kinds, ", "));

    // A "no" from a scan that listed more than the tool takes may be wrong: the cell says so.
    auto listed = [](bool in, bool cut) {
        return std::string(yesNo(in)) + (in || !cut ? "" : " (it " + scanCutReason() + ")");
    };
    addRow(&report, "persona list", "personaList", Json::boolean(user.personaList),
           listed(user.personaList, user.personaListCut));
    addRow(&report, "scanZelkPersonas", "scanZelkPersonas", Json::boolean(user.scanZelkPersonas),
           listed(user.scanZelkPersonas, user.scanZelkPersonasCut));
    addRow(&report, "persona record file", "personaRecordFile", Json::text(user.personaRecordFile),
           quoted(user.personaRecordFile) + (user.personaRecordFileOpens ? "" : " (missing)"));
    addToRow(&report, "personaRecordFileOpens", Json::boolean(user.personaRecordFileOpens));
    addRow(&report, "isPersonaSuperLocked", "isPersonaSuperLocked", Json::number(user.superLocked),
           std::to_string(user.superLocked) + " (" + user.superLockedMeaning + ")");
    if (user.uid) {
        addRow(&report, "canUseExtSdcard", "canUseExtSdcard", Json::number(user.extSdcard),
               std::to_string(user.extSdcard) + " for UID " + std::to_string(*user.uid));
        addToRow(&report, "uid", Json::number(*user.uid));
    } else {
        addRow(&report, "canUseExtSdcard", "canUseExtSdcard", Json::null(),
               "- (user " + std::to_string(user.id) +
                       " has no application UID: ID x 100000 + 10000 fits the 32 bits of a UID "
                       "for IDs 0 to 42949 only)");
        addToRow(&report, "uid", Json::null());
    }

    std::vector<std::string> shownStorage;
    for (const std::string& mountPoint : user.storage) shownStorage.push_back(quoted(mountPoint));
    addList(&report, "storage", shownStorage);
    addToRow(&report, "storage", texts(user.storage));

    std::vector<std::string> shownFindings;
    std::vector<Json> findingObjects;
    for (const Finding& finding : user.findings) {
        shownFindings.push_back(std::string(severityName(finding.severity)) + " " + finding.check +
                                ": " + finding.message);
        findingObjects.push_back(findingJson(finding));
    }
    addList(&report, "findings", shownFindings);
    addToRow(&report, "findings", Json::array(std::move(findingObjects)));
    return report;
}

}  // namespace vestro::tool
