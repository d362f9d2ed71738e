// SPDX-License-Identifier: Apache-2.0
#include "records/userinfo.h"

#include <string.h>

#include "export.h"
#include "platform/properties.h"
#include "records/persona_list.h"
#include "records/record_files.h"
#include "records/record_lines.h"
#include "records/user_bits.h"

namespace vestro {

bool UserInfoList::next(Entry* entry) {
    const char* flags;
    if (!next(&entry->userId, &flags)) return false;
    entry->flags = flags != nullptr ? leadingInt(flags) : 0;
    return true;
}

int32_t userFlagsInList(int32_t userId, char* list) {
    UserInfoList entries(list);
    int32_t id;
    const char* flags;
    // Only the flags word of the entry that matches is converted.
    while (entries.next(&id, &flags)) {
        if (id != userId) continue;
        return flags != nullptr ? leadingInt(flags) : 0;
    }
    return 0;
}

int personasInList(int32_t* ids, uint64_t capacity, char* list) {
    if (capacity == 0 || ids == nullptr) return 0;
    UserInfoList entries(list);
    UserInfoList::Entry entry;
    uint64_t stored = 0;
    while (entries.next(&entry)) {
        if ((entry.flags & kPersonaFlag) == 0) continue;
        ids[stored++] = entry.userId;
        if (stored == capacity) break;
    }
    return static_cast<int>(stored);
}

namespace {

// The property's default. Only this exact value means unset: "none1,32" is a list.
constexpr char kUnset[] = "none";

PropertyValue readUserInfo() {
    return readProperty(kUserInfoProperty, kUnset);
}

bool isUnset(const PropertyValue& value) {
    // The buffer holds more than the text and its NUL: compared whole, with no call.
    static_assert(sizeof(value.text) >= sizeof(kUnset));
    return memcmp(value.text, kUnset, sizeof(kUnset)) == 0;
}

}  // namespace

int32_t userFlags(int32_t userId) {
    PropertyValue userInfo = readUserInfo();
    if (isUnset(userInfo)) return userFlagsFromRecord(userId);
    return userFlagsInList(userId, userInfo.text);
}

int zelkPersonas(int32_t* ids, uint64_t capacity) {
    // Nowhere to store an ID: neither source is read.
    if (ids == nullptr) return 0;
    PropertyValue userInfo = readUserInfo();
    if (isUnset(userInfo)) return legacyPersonas(ids, capacity);
    return personasInList(ids, capacity, userInfo.text);
}

}  // namespace vestro

VESTRO_EXPORT int getUserFlagsProp(int user_id, char* list) {
    return vestro::userFlagsInList(user_id, list);
}

VESTRO_EXPORT int scanZelkUsers(int* ids, uint64_t capacity, char* list) {
    return vestro::personasInList(ids, capacity, list);
}

VESTRO_EXPORT int getUserFlags(int user_id) {
    return vestro::userFlags(user_id);
}

VESTRO_EXPORT int scanZelkPersonas(int* ids, uint64_t capacity) {
    return vestro::zelkPersonas(ids, capacity);
}
