// SPDX-License-Identifier: Apache-2.0
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export.h"

namespace vestro {
namespace {

// Anything that exists answers yes: the file type is not looked at, and links are followed.
bool pathExists(const char* path) {
    if (path == nullptr) return false;
    struct stat st;
    return TEMP_FAILURE_RETRY(stat(path, &st)) == 0;
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int isDirectory(const char* path) {
    return vestro::oneOrZero(vestro::pathExists(path));
}
