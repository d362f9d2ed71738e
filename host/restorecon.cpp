// SPDX-License-Identifier: Apache-2.0
// Label restoration on a Linux host. Without the device's policy there is nothing to restore
// labels from, so this does not pretend: a path that is missing fails as it would on a device, and
// any other path succeeds unchanged.

#include <errno.h>
#include <selinux/android.h>
#include <sys/stat.h>

extern "C" int selinux_android_restorecon(const char* file, unsigned int /*flags*/) {
    if (file == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (lstat(file, &st) != 0) return -1;
    return 0;
}
