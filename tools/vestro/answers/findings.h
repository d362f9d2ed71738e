// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/report.h"

namespace vestro::tool {

enum class Severity { kInfo, kWarning, kError };

// "info", "warning" or "error".
const char* severityName(Severity severity);

// One inconsistency that vestro check found.
struct Finding {
    std::string check;  // the name of the check that found it
    Severity severity;
    std::optional<int> user;  // the user it is about; none for the device as a whole
    std::string message;      // printable ASCII: quoted() wraps any text taken from the device
    // The facts that the message names, as JSON holds them: the same keys for every finding of
    // one check.
    std::vector<JsonMember> facts;
};

// The table has one finding a line under "SEVERITY CHECK USER MESSAGE", "-" for no one user; the
// JSON one object a finding, {"check", "severity", "user", "message"} and the facts, null for no
// one user. The report makes its rows from findings, which must outlive it.
Report findingsReport(const std::vector<Finding>& findings);
// One finding as the JSON of findingsReport has it.
Json findingJson(const Finding& finding);

// Whether a finding is a warning or an error: what makes check exit with 1.
bool needsAttention(const std::vector<Finding>& findings);

}  // namespace vestro::tool
