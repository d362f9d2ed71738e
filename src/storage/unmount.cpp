#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include "export.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/unique_fd.h"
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
            result = -1;  // its copy failed, and was logged then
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

int unmountSubDirs(const char* prefix) {
    UniqueFile table(fopen(kProcMountsPath, "re"));
    if (!table) {
        VLOG_SYSTEM_ERROR("could not open /proc/mounts\n");
        return -1;
    }
    UnmountList list;
    collectMountPoints(table.get(), prefix, &list);
    // The table stays open until the walk has ended; the copies go first.
    return unmountAll(list);
}

}  // namespace

UnmountList::~UnmountList() {
    for (int i = 0; i < size_; ++i) free(entries_[i]);
}

bool UnmountList::add(const char* mountPoint) {
    char* copy = strdup(mountPoint);
    entries_[size_++] = copy;
    return copy != nullptr;
}

void collectMountPoints(FILE* table, const char* prefix, UnmountList* list) {
    const size_t prefixLength = strlen(prefix);
    while (!list->full()) {
        char device[kItemSize] = {};
        char mountPoint[kItemSize] = {};
        char type[kItemSize] = {};
        char options[kItemSize] = {};
        int dumpFrequency = 0;
        int passNumber = 0;
        // Read by items, not lines: an entry that is short of items, or has one cut at 255 bytes,
        // moves the items that follow.
        if (fscanf(table, "%255s %255s %255s %255s %d %d\n", device, mountPoint, type, options,
                   &dumpFrequency, &passNumber) < 1) {
            break;
        }
        if (strncmp(mountPoint, prefix, prefixLength) != 0) continue;
        if (!list->add(mountPoint)) {
            ErrorText error(errno);
            VLOG_SYSTEM_ERROR("%s:  Error recording %s : %s\n", kCaller, mountPoint, error.c_str());
        }
    }
}

}  // namespace vestro

VESTRO_EXPORT int umount_sub_dirs(const char* prefix) {
    return vestro::unmountSubDirs(prefix);
}
