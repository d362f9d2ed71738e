// SPDX-License-Identifier: Apache-2.0
#include "answers/users_report.h"

namespace vestro::tool {

Report usersReport(const std::vector<UserReport>& users) {
    Report report;
    report.headings = {"ID", "FLAGS", "ATTRIBUTES", "KINDS", "SUPER-LOCKED", "EXT-SDCARD"};
    report.madeRows = users.size();
    report.makeRow = [&users](size_t i) {
        const UserReport& user = users[i];
        std::vector<Json> kinds;
        for (const std::string& kind : user.kinds) kinds.push_back(Json::text(kind));
        auto personaAnswer = [&user](const char* key, std::optional<bool> answer) {
            const bool shown = user.persona && answer.has_value();
            return Field{key, shown ? Json::boolean(*answer) : Json::null(),
                         shown ? yesNo(*answer) : "-"};
        };
        return std::vector<Field>{
                {"id", Json::number(user.id), std::to_string(user.id)},
                {"flags", maskJson(user.flags), hexWord(user.flags)},
                {"attributes", maskJson(user.attributes), hexWord(user.attributes)},
                {"kinds", Json::array(std::move(kinds)), joined(user.kinds, ",")},
                personaAnswer("superLocked", user.superLocked),
                personaAnswer("extSdcard", user.extSdcard),
        };
    };
    return report;
}

}  // namespace vestro::tool
