// SPDX-License-Identifier: Apache-2.0
#include <errno.h>
#include <sys/mount.h>
#include <unistd.h>

#include <android-base/unique_fd.h>

#include "base/error_text.h"
#include "export.h"
#include "platform/log.h"
#include "storage/mount_table.h"

namespace vestro {
namespace {

constexpr char kCaller[] = "umount_sub_dirs";

// Unmounts the recorded mount points, the one listed last first: a mount made on top of, or inside,
// an earlier one goes before it. A failure never ends the walk.
int unmountAll(const UnmountList& list) {
    int result = 0;
    for (int i = list.size() - 1; i >= 0; --i) {
        const char* mountPoint = list.at(i);
        if (mountPoint == nullptr) {
            result = -1;  // its copy failed, and was logged before the walk
            continue;
        }
        VLOG_SYSTEM_INFO("%s: unmounting [%s]\n", kCaller, mountPoint);
        if (TEMP_FAILURE_RETRY(umount2(mountPoint, MNT_FORCE)) == 0) continue;
        result = -1;
        // EINVAL: no longer a mount point (gone since the table was read), which needs no line.
        if (errno != EINVAL) {
            ErrorText error(errno);
            VLOG_SYSTEM_ERROR("%s:  Error unmounting %s : %s\n", kCaller, mountPoint,
                              error.c_str());
        }
    }
    return result;
}

// Reads the table through a block of this call's own. Never inlined: the unmounts, which log, come
// once it has returned, with no block below the log's buffer.
[[gnu::noinline]] void readMountPoints(int table, const char* prefix, UnmountList* list) {
    char block[MountTableReader::kBlockSize];
    MountTableReader reader(table, block, sizeof(block));
    collectMountPoints(reader, prefix, list);
}

// The places whose copy could not be made, by their place among the prefix's mount points in table
// order. Logged here, once the table's block has left the stack, which has no room for the log's
// own buffer below it; the mount point itself went with the block.
void logFailedCopies(const UnmountList& list, const char* prefix) {
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) != nullptr) continue;
        ErrorText error(list.copyError());
        VLOG_SYSTEM_ERROR("%s:  Error recording mount point %d below %s : %s\n", kCaller, i + 1,
                          prefix, error.c_str());
    }
}

int unmountSubDirs(const char* prefix) {
    // A null prefix reaches no mount point, and fails as a table that cannot be read does.
    if (prefix == nullptr) return -1;
    android::base::unique_fd table(openMountTable());
    if (!table.ok()) {
        VLOG_SYSTEM_ERROR("could not open /proc/mounts\n");
        return -1;
    }
    UnmountList list;
    readMountPoints(table.get(), prefix, &list);
    logFailedCopies(list, prefix);
    // The table stays open until the walk has ended; the copies go first.
    return unmountAll(list);
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int umount_sub_dirs(const char* prefix) {
    return vestro::unmountSubDirs(prefix);
}
