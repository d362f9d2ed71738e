// SPDX-License-Identifier: Apache-2.0
#include "classify/container_state.h"

#include <fcntl.h>
#include <string.h>

#include <android-base/unique_fd.h>

#include "classify/user_kinds.h"
#include "export.h"
#include "platform/log.h"
#include "records/record_files.h"
#include "records/record_lines.h"
#include "records/user_bits.h"

namespace vestro {
namespace {

constexpr char kSuperLocked[] = "SUPER_LOCKED";

}  // namespace

int personaSuperLocked(int32_t userId) {
    PathBuffer path = personaRecordPath(userId);
    android::base::unique_fd fd(
            openUserFile(path.text, O_RDONLY | O_CLOEXEC, OpenFailureMessage::kRecord));
    // Callers read 0 as "locked or without a record".
    if (!fd.ok()) return 0;

    char state[kTokenSize] = {};
    if (!findValueInFile(fd.get(), kPersonaStateKey, state)) return -1;
    // Callers are given the comparison itself, not only its sign.
    const int result = strcmp(state, kSuperLocked);
    VLOG_SYSTEM_ERROR("Persona Super Locked: %s\n", state);
    return result;
}

bool extSdcardAllowed(uint32_t uid) {
    if (!isPersonaUid(uid)) return true;

    PathBuffer path = recordPath(userIdOf(uid));
    android::base::unique_fd fd(
            openUserFile(path.text, O_RDONLY | O_CLOEXEC, OpenFailureMessage::kSdcard));
    // Only the persona's own attributes can deny the card.
    if (!fd.ok()) return true;

    char attributes[kTokenSize] = {};
    if (!findValueInFile(fd.get(), kAttributesKey, attributes)) return false;
    return (leadingInt(attributes) & kExtSdcardAttribute) != 0;
}

}  // namespace vestro

VESTRO_EXPORT int isPersonaSuperLocked(int user_id) {
    return vestro::personaSuperLocked(user_id);
}

VESTRO_EXPORT int canUseExtSdcard(uid_t uid) {
    return vestro::oneOrZero(vestro::extSdcardAllowed(uid));
}
