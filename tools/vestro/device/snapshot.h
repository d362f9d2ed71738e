// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <android-base/unique_fd.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/properties_file.h"

namespace vestro::tool {

// What enterSnapshot found in a snapshot besides what it shows.
struct ShownSnapshot {
    bool mountTable = false;  // whether the snapshot holds a mount table
    // The build identity that its properties give, those set, in kIdentityProperties' order and
    // whole: the platform's read would cut a value at kPropertyValueLength bytes.
    std::vector<Property> identity;
};

// Shows the device snapshot in dir where the library looks on a device, in a private mount
// namespace of this process (which must still be single-threaded): a read-only copy of
// dir/data/system/users at /data/system/users and a read-only copy of dir/proc/mounts at
// /proc/mounts (an empty table where the snapshot has none); then loads dir/properties into the
// process's property store. The snapshot is only read, and holds only directories and regular
// files within the limits of snapshot_copy.h: anything else is refused. On failure returns false
// with one line that says why, which names dir as given, after the option that gave it
// ("--device"). Where shown is given, it gets what the snapshot holds besides.
//
// The namespace's root holds those copies and nothing else: the tool has loaded every library it
// runs before it enters. The rule: no path leads to a mount that a forced unmount (MNT_FORCE)
// could reach on the host, whatever path the snapshot's table names to umount_sub_dirs (`..`,
// /proc/self/root, /proc/1/root, /proc/self/cwd); such an unmount of a network or FUSE file system
// aborts its requests in every namespace that mounts it. The one mount in view is the fresh
// root's tmpfs, and no /proc leads to another process's root or working directory.
bool enterSnapshot(const std::string& dir, std::string* why, ShownSnapshot* shown = nullptr,
                   std::string_view option = "--device");

// Opens the directory the caller named, following links: it is the caller's to choose. A path
// longer than PATH_MAX is opened a component at a time. Not open, with errno set, on failure.
android::base::unique_fd openGiven(const std::string& dir);

}  // namespace vestro::tool
