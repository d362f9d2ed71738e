#pragma once

#include <string>

namespace vestro::tool {

// Shows the device snapshot in dir where the library looks on a device, in a private mount
// namespace of this process (which must still be single-threaded): a read-only copy of
// dir/data/system/users at /data/system/users and, when dir/proc/mounts is present, a read-only
// copy of it where /proc/mounts leads; then loads dir/properties into the process's property
// store. The snapshot is only read, and holds only directories and regular files within the
// limits of snapshot_copy.h: anything else is refused. On failure returns false with one line
// that says why.
bool enterSnapshot(const std::string& dir, std::string* why);

// Detaches, inside the snapshot's namespace, the host's directories that its fresh root binds,
// keeping /data and /proc, so that a forced unmount of what the snapshot's table lists reaches
// nothing of the host: MNT_FORCE aborts a network or FUSE file system's requests in every
// namespace that mounts it. The tool needs nothing from them once it runs.
bool detachHostMounts(std::string* why);

}  // namespace vestro::tool
