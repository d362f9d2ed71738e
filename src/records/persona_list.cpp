// SPDX-License-Identifier: Apache-2.0
#include "records/persona_list.h"

#include <fcntl.h>

#include <android-base/unique_fd.h>

#include "export.h"
#include "platform/log.h"
#include "records/leading_int.h"
#include "records/record_reader.h"
#include "records/user_files.h"

namespace vestro {

int legacyPersonas(int32_t* ids, uint64_t capacity) {
    if (capacity == 0 || ids == nullptr) return 0;
    // Devices without the list have no legacy personas: nothing to report.
    android::base::unique_fd fd(TEMP_FAILURE_RETRY(open(kPersonaListPath, O_RDONLY | O_CLOEXEC)));
    if (!fd.ok()) return 0;

    char token[kTokenSize] = {};
    char block[RecordReader::kBlockSize];
    RecordReader list(fd.get(), block, sizeof(block));
    uint64_t stored = 0;
    while (stored < capacity && list.findKey(kUserIdKey, token)) {
        const int32_t id = leadingInt(token);
        VLOG_SYSTEM_ERROR("%s: %d\n", kUserIdKey, id);
        ids[stored++] = id;
    }
    return static_cast<int>(stored);
}

}  // namespace vestro

VESTRO_EXPORT int scanLegacyPersonas(int* ids, uint64_t capacity) {
    return vestro::legacyPersonas(ids, capacity);
}
