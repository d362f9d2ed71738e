// SPDX-License-Identifier: Apache-2.0
#include <errno.h>
#include <fnmatch.h>
#include <stdint.h>

#include <selinux/android.h>

#include "export.h"
#include "platform/log.h"

namespace vestro {
namespace {

// The shared-storage trees, whose labels come from how they are mounted: never relabelled here.
// Tried in this order.
constexpr const char* kExemptTrees[] = {"/mnt/runtime", "/storage/emulated", "/data/zelk/sdcard"};

// A tree matches itself and everything below it, and nothing that merely begins with its name.
constexpr int kTreeMatchFlags = FNM_PATHNAME | FNM_LEADING_DIR;

// The flags word given to the label restoration for every path, passed as it stands.
constexpr unsigned int kRestoreconFlags = 0x110;

bool inExemptTree(const char* path) {
    for (const char* tree : kExemptTrees) {
        if (fnmatch(tree, path, kTreeMatchFlags) == 0) return true;
    }
    return false;
}

int restoreLabels(const char* path) {
    // A null path names no file: nothing to match or relabel.
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (inExemptTree(path)) {
        VLOG_SYSTEM_ERROR(
                "restoreCon :: selinux_android_restorecon is skipped for sdcard path: %s\n", path);
        return 0;
    }
    int rc = selinux_android_restorecon(path, kRestoreconFlags);
    if (rc >= 0) return 0;
    VLOG_SYSTEM_ERROR("restoreCon :: failed in selinux_android_restorecon for path: %s (rc = %d)\n",
                      path, rc);
    return rc;
}

// The user ID is only reported; the path is treated as any other.
int restoreLabelsForUser(int32_t userId, const char* path) {
    if (path == nullptr) return restoreLabels(path);
    VLOG_SYSTEM_ERROR("setCategory :: user_id(%d)\n", userId);
    return restoreLabels(path);
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int restoreCon(const char* path) {
    return vestro::restoreLabels(path);
}

VESTRO_EXPORT int setCategory(int user_id, const char* path) {
    return vestro::restoreLabelsForUser(user_id, path);
}
