// SPDX-License-Identifier: Apache-2.0
#include <errno.h>

#include <android-base/unique_fd.h>

#include "base/error_text.h"
#include "export.h"
#include "platform/log.h"
#include "storage/mount_table.h"

namespace vestro {
namespace {

bool isMounted(const char* path) {
    if (path == nullptr) return false;
    android::base::unique_fd table(openMountTable());
    if (!table.ok()) {
        ErrorText error(errno);
        VLOG_SYSTEM_ERROR("Error opening /proc/mounts (%s)", error.c_str());
        return false;
    }
    char block[MountTableReader::kBlockSize];
    MountTableReader reader(table.get(), block, sizeof(block));
    return tableHasMountPoint(reader, path);
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int isMountedPath(const char* path) {
    return vestro::oneOrZero(vestro::isMounted(path));
}
