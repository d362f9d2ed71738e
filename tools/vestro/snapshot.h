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

}  // namespace vestro::tool
