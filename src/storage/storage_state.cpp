// SPDX-License-Identifier: Apache-2.0
#include <stdint.h>
#include <string.h>

#include "export.h"
#include "platform/log.h"
#include "platform/properties.h"

namespace vestro {
namespace {

constexpr char kSdcardfsEnabledKey[] = "external_storage.sdcardfs.enabled";
constexpr char kCryptoTypeKey[] = "ro.crypto.type";
constexpr char kVoldDecryptKey[] = "vold.decrypt";

constexpr char kFileEncryption[] = "file";
constexpr char kOdeInProgress[] = "trigger_restart_min_framework";
constexpr char kOdeNormalBoot[] = "trigger_restart_framework";

bool sdcardfsEnabled() {
    return readInt32Property(kSdcardfsEnabledKey, 1) != 0;
}

// Values are compared whole: "file" alone, in lower case.
bool usesFileEncryption() {
    return strcmp(readProperty(kCryptoTypeKey, "none").text, kFileEncryption) == 0;
}

// 0 while device encryption is in progress, or in a state the platform names but this library
// does not know; -1 when it is not.
int odeState() {
    if (usesFileEncryption()) return -1;
    const PropertyValue decrypt = readProperty(kVoldDecryptKey, nullptr);
    if (decrypt.length == 0) {
        VLOG_MAIN_DEBUG("No vold.decrypt available..");
        return -1;
    }
    if (strcmp(decrypt.text, kOdeInProgress) == 0) {
        VLOG_MAIN_DEBUG("ODE-In-Progress..");
        return 0;
    }
    if (strcmp(decrypt.text, kOdeNormalBoot) == 0) {
        VLOG_MAIN_DEBUG("Normal Boot with ODE..");
        return -1;
    }
    VLOG_MAIN_DEBUG("Other status with ODE: %s", decrypt.text);
    return 0;
}

}  // namespace
}  // namespace vestro

VESTRO_EXPORT int isSdcardfsEnabled(void) {
    return vestro::oneOrZero(vestro::sdcardfsEnabled());
}

VESTRO_EXPORT int isFBESupported(void) {
    return vestro::oneOrZero(vestro::usesFileEncryption());
}

VESTRO_EXPORT int isOdeInProgress(void) {
    return vestro::odeState();
}
