// SPDX-License-Identifier: Apache-2.0
#include "records/persona_list.h"

#include <fcntl.h>

#include <android-base/unique_fd.h>

#include "export.h"
#include "platform/log.h"
#include "records/record_files.h"
#include "records/record_lines.h"

namespace vestro {
namespace {

// Stores the IDs of the opened list, through a block of this call's own. Never inlined: the IDs
// are logged once it has returned, with no block below the log's own buffer.
[[gnu::noinline]] uint64_t readPersonaIds(int fd, int32_t* ids, uint64_t capacity) {
    char token[kTokenSize] = {};
    char block[RecordReader::kBlockSize];
    RecordReader list(fd, block, sizeof(block));
    uint64_t stored = 0;
    while (stored < capacity && list.findKey(kUserIdKey, token)) ids[stored++] = leadingInt(token);
    return stored;
}

}  // namespace

int legacyPersonas(int32_t* ids, uint64_t capacity) {
    if (capacity == 0 || ids == nullptr) return 0;
    // Devices without the list have no legacy personas: nothing to report.
    android::base::unique_fd fd(TEMP_FAILURE_RETRY(open(kPersonaListPath, O_RDONLY | O_CLOEXEC)));
    if (!fd.ok()) return 0;

    const uint64_t stored = readPersonaIds(fd.get(), ids, capacity);
    for (uint64_t i = 0; i < stored; ++i) VLOG_SYSTEM_ERROR("%s: %d\n", kUserIdKey, ids[i]);
    return static_cast<int>(stored);
}

}  // namespace vestro

VESTRO_EXPORT int scanLegacyPersonas(int* ids, uint64_t capacity) {
    return vestro::legacyPersonas(ids, capacity);
}
