#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "export.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/unique_fd.h"
#include "storage/mount_table.h"

namespace vestro {

bool mountTableHas(FILE* table, const char* path) {
    // Zeroed once for the whole table: an item that a line does not supply keeps what an earlier
    // line left there.
    char line[kMountLineSize] = {};
    char device[kItemSize] = {};
    char mountPoint[kItemSize] = {};
    char type[kItemSize] = {};
    while (fgets(line, sizeof(line), table) != nullptr) {
        // The last byte read goes: the newline of a whole line, or an ordinary byte of a piece of a
        // longer one, which is then scanned like a line of its own.
        if (size_t length = strlen(line); length > 0) line[length - 1] = '\0';
        sscanf(line, "%255s %255s %255s\n", device, mountPoint, type);
        if (strcmp(mountPoint, path) == 0) return true;
    }
    return false;
}

namespace {

bool isMounted(const char* path) {
    UniqueFile table(fopen(kProcMountsPath, "re"));
    if (!table) {
        ErrorText error(errno);
        VLOG_SYSTEM_ERROR("Error opening /proc/mounts (%s)", error.c_str());
        return false;
    }
    return mountTableHas(table.get(), path);
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int isMountedPath(const char* path) {
    return vestro::isMounted(path) ? 1 : 0;
}
