#include <errno.h>

#include "export.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/unique_fd.h"
#include "storage/mount_table.h"

namespace vestro {
namespace {

bool isMounted(const char* path) {
    // A null path names no mount point.
    if (path == nullptr) return false;
    UniqueFd table(openMountTable());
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
