// SPDX-License-Identifier: Apache-2.0
#pragma once

// A fleet of device snapshots for the tool's tests and its benchmark: each device taken before and
// after an update, the two halves one small edit apart, made from the example device and the same
// on every run.

#include <stddef.h>

#include <string>
#include <vector>

#include "snapshot_writer.h"

namespace vestro::tool_run {

// The one edit between a device's halves.
enum class FleetEdit {
    kFlags,           // a user's flags word, in its record file and the userinfo property alike
    kPersonaState,    // a persona record file's personastate= taken out
    kPersonaAdded,    // a persona with its record files, persona list line and userinfo entry
    kPersonaRemoved,  // the same taken away
    kMountLine,       // a mount line for the storage of a user that no source names
};

struct FleetDevice {
    std::string name;  // device-00001, device-00002, ...
    FleetEdit edit;
    int user;  // whom the edit is about
};

// Writes count devices below relative in writer, each as before/NAME and after/NAME, the devices'
// edits taken in turn; the after half also carries a later build fingerprint. Returns the devices
// in name order, or nothing where the fleet could not be written.
std::vector<FleetDevice> writeFleet(const SnapshotWriter& writer, const std::string& relative,
                                    size_t count);

}  // namespace vestro::tool_run
