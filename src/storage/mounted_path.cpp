// SPDX-License-Identifier: Apache-2.0
#include <errno.h>

#include <android-base/unique_fd.h>

#include "base/error_text.h"
#include "export.h"
#include "platform/log.h"
#include "storage/mount_table.h"

namespace vestro {
namespace {

// Reads the table through a block of this call's own. Never inlined: a failed open is logged with
// no block below the log's buffer.
[[gnu::noinline]] bool tableHasPath(int table, const char* path) {
    char block[MountTableReader::kBlockSize];
    MountTableReader reader(table, block, sizeof(block));
    return tableHasMountPoint(reader, path);
}

bool isMounted(const char* path) {
    if (path == nullptr) return false;
    android::base::unique_fd table(openMountTable());
    if (!table.ok()) {
        ErrorText error(errno);
        VLOG_SYSTEM_ERROR("Error opening /proc/mounts (%s)", error.c_str());
        return false;
    }
    return tableHasPath(table.get(), path);
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int isMountedPath(const char* path) {
    return vestro::oneOrZero(vestro::isMounted(path));
}
