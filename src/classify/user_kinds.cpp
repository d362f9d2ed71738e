// SPDX-License-Identifier: Apache-2.0
#include "classify/user_kinds.h"

#include "export.h"
#include "platform/properties.h"
#include "records/record_files.h"
#include "records/user_bits.h"
#include "records/userinfo.h"

namespace vestro {
namespace {

constexpr int32_t kFirstPersonaUserId = 10;
constexpr uint32_t kFirstPersonaUid = kFirstPersonaUserId * kUidsPerUser;
constexpr int32_t kFirstDualAppUserId = 95;
constexpr uint32_t kDualAppUserIds = 5;
constexpr int32_t kFirstSheltraUserId = 150;
constexpr uint32_t kSheltraUserIds = 11;
constexpr int32_t kDeviceOwnerUserId = 0;
constexpr char kDeviceOwnerProperty[] = "persist.sys.zelk.device_owner";

// Counted from first in unsigned arithmetic, so that no ID below first falls in the range.
constexpr bool inRange(int32_t userId, int32_t first, uint32_t count) {
    return static_cast<uint32_t>(userId) - static_cast<uint32_t>(first) < count;
}

constexpr bool hasAny(int32_t word, int32_t bits) {
    return (word & bits) != 0;
}

bool isSheltraUser(int32_t userId) {
    return inRange(userId, kFirstSheltraUserId, kSheltraUserIds);
}

bool isDeviceOwnerUser(int32_t userId) {
    // Only the owner can be the device owner: no other ID costs a property read.
    if (userId != kDeviceOwnerUserId) return false;
    return readBoolProperty(kDeviceOwnerProperty, false);
}

}  // namespace

bool isDualAppUser(int32_t userId) {
    return inRange(userId, kFirstDualAppUserId, kDualAppUserIds);
}

bool isPersonaUser(int32_t userId) {
    if (userId < kFirstPersonaUserId || isDualAppUser(userId)) return false;
    return (userFlags(userId) & kPersonaTestMask) == kPersonaFlag;
}

bool isPersonaUid(uint32_t uid) {
    // Every UID below this one belongs to a user below the first persona ID.
    if (uid < kFirstPersonaUid) return false;
    return isPersonaUser(userIdOf(uid));
}

}  // namespace vestro

VESTRO_EXPORT int getUserId(uid_t uid) {
    return vestro::userIdOf(uid);
}

VESTRO_EXPORT int isPersona(uid_t uid) {
    return vestro::oneOrZero(vestro::isPersonaUid(uid));
}

VESTRO_EXPORT int isManagedProfile(int user_id) {
    return vestro::oneOrZero(vestro::isPersonaUser(user_id));
}

VESTRO_EXPORT int isZelkUser(int user_id) {
    return vestro::oneOrZero(vestro::isPersonaUser(user_id));
}

// No user is a secure persona; the ID is taken only to match its sister predicates.
VESTRO_EXPORT int isSecurePersona(int /*user_id*/) {
    return 0;
}

VESTRO_EXPORT int isDualAppUserId(int user_id) {
    return vestro::oneOrZero(vestro::isDualAppUser(user_id));
}

VESTRO_EXPORT int isSheltra(int user_id) {
    return vestro::oneOrZero(vestro::isSheltraUser(user_id));
}

VESTRO_EXPORT int isPremiumContainer(int user_id) {
    return vestro::oneOrZero(
            vestro::hasAny(vestro::userAttributes(user_id), vestro::kPremiumContainerAttribute));
}

VESTRO_EXPORT int isCLContainer(int user_id) {
    return vestro::oneOrZero(vestro::hasAny(vestro::userFlags(user_id), vestro::kClContainerFlag));
}

VESTRO_EXPORT int isMorwickUser(int user_id) {
    return vestro::oneOrZero(vestro::hasAny(vestro::userFlags(user_id), vestro::kMorwickFlags));
}

VESTRO_EXPORT int isDeviceOwner(int user_id) {
    return vestro::oneOrZero(vestro::isDeviceOwnerUser(user_id));
}
