// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tool's exit statuses: one spelling each, for every command. Over many snapshots the highest
// wins.

namespace vestro::tool {

// Nothing found: no finding of check or user is a warning or an error, diff found no difference
// (call: whatever the function returned).
inline constexpr int kSuccess = 0;
// Something found: a finding of check or user that is a warning or an error, a difference of diff,
// a user that no source knows for user ID.
inline constexpr int kFound = 1;
// Trouble: a command line that cannot be read, a snapshot refused or unreadable, a snapshot that
// cannot be written, a FILE that cannot be opened, an output error.
inline constexpr int kTrouble = 2;

}  // namespace vestro::tool
