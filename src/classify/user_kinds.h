// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

namespace vestro {

// Application UIDs come in blocks, one block a user.
inline constexpr uint32_t kUidsPerUser = 100000;

// The user of an application UID, the UID taken as unsigned: never negative.
constexpr int32_t userIdOf(uint32_t uid) {
    return static_cast<int32_t>(uid / kUidsPerUser);
}

bool isDualAppUser(int32_t userId);

// The persona test: an ID of 10 or more, not a dual-app ID, whose flags word has the persona bit
// and none of the excluded ones. The ID ranges answer before any flags are read.
bool isPersonaUser(int32_t userId);

// The persona test on the user of a UID; a UID below the first persona's reads nothing.
bool isPersonaUid(uint32_t uid);

}  // namespace vestro
