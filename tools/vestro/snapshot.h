// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace vestro::tool {

// Shows the device snapshot in dir where the library looks on a device, in a private mount
// namespace of this process (which must still be single-threaded): a read-only copy of
// dir/data/system/users at /data/system/users and, when dir/proc/mounts is present, a read-only
// copy of it where /proc/mounts leads; then loads dir/properties into the process's property
// store. The snapshot is only read, and holds only directories and regular files within the
// limits of snapshot_copy.h: anything else is refused. On failure returns false with one line
// that says why. Where mountTable is given, it tells whether the snapshot holds a mount table
// (else /proc/mounts stays the namespace's own).
//
// The namespace's root holds nothing of the host's but /proc: the tool has loaded every library
// it runs before it enters. The rule: no path leads to a mount that a forced unmount (MNT_FORCE)
// could reach on the host, whatever path the snapshot's table names to umount_sub_dirs (`..`,
// /proc/self/root, /proc/1/root, /proc/self/cwd); such an unmount of a network or FUSE file system
// aborts its requests in every namespace that mounts it. What is mounted is the snapshot's own:
// the fresh root, the tmpfs of /data and of the users directory's copy, the bind of the
// snapshot's mount table, and /proc, which the sandbox takes as its own mount with nothing
// mounted below it (or, where the kernel keeps the two together, in a user namespace, whole, and
// then the kernel refuses a forced unmount). What lies outside the fresh root no path leads back
// to, and the mounts of other namespaces, which /proc/PID/root leads to, the kernel does not let
// this one unmount.
bool enterSnapshot(const std::string& dir, std::string* why, bool* mountTable = nullptr);

}  // namespace vestro::tool
