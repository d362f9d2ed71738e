// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "answers/findings.h"
#include "output/report.h"

namespace vestro::tool {

// Everything about one user, from every source, as user ID shows it.
struct UserDetails {
    int id = 0;
    std::vector<std::string> knownFrom;  // "record file", "userinfo property", ...
    std::string recordFile;              // the record file's path
    bool recordFileOpens = false;
    int flagsXml = 0;    // getUserFlagsXml, where the record file opens
    int attributes = 0;  // getUserAttributes, where the record file opens
    std::optional<std::string> userinfoEntry;
    bool userinfoSet = false;
    int flags = 0;                 // getUserFlags
    const char* flagsSource = "";  // "userinfo property" or "record file"
    std::vector<std::string> kinds;
    bool personaList = false;
    bool personaListCut = false;  // the persona list listed more than the tool takes
    bool scanZelkPersonas = false;
    bool scanZelkPersonasCut = false;
    std::string personaRecordFile;
    bool personaRecordFileOpens = false;
    int superLocked = 0;             // isPersonaSuperLocked
    std::string superLockedMeaning;  // what callers take the answer for
    // The first application UID, and canUseExtSdcard for it; none where no uid_t holds it.
    std::optional<uid_t> uid;
    int extSdcard = 0;
    std::vector<std::string> storage;  // the user's mount points
    std::vector<Finding> findings;     // check's, about this user
};

// One row a fact, a label and its value; as JSON one object of every fact.
Report userReport(const UserDetails& user);

}  // namespace vestro::tool
