// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "answers/findings.h"
#include "device/device_state.h"

namespace vestro::tool {

// What a check found about one user (or, with no user, about the device).
struct Flagged {
    std::optional<int> user;
    std::string message;
    std::vector<JsonMember> facts;  // the same keys for every finding of one check
};

// One check: a kind of inconsistency, and the function that finds each case of it.
struct Check {
    const char* name;
    Severity severity;
    const char* summary;  // what it finds, in one line for vestro help
    const char* facts;    // the keys that each finding's JSON has beside the four of every finding
    std::vector<Flagged> (*find)(const DeviceState& state);
};

// Every check, in the order in which the findings about one user are shown.
std::span<const Check> allChecks();

// The findings of every check, sorted by user (those about no one user first), then by check;
// with onlyAbout, those about that user alone.
std::vector<Finding> runChecks(const DeviceState& state, std::optional<int> onlyAbout = {});

}  // namespace vestro::tool
