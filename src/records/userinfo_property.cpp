// SPDX-License-Identifier: Apache-2.0
#include "records/userinfo_property.h"

#include <string.h>

#include "export.h"
#include "platform/properties.h"
#include "records/persona_list.h"
#include "records/record_lookup.h"
#include "records/userinfo_list.h"

namespace vestro {
namespace {

// The property's default. Only this exact value means unset: "none1,32" is a list.
constexpr char kUnset[] = "none";

PropertyValue readUserInfo() {
    return readProperty(kUserInfoProperty, kUnset);
}

bool isUnset(const PropertyValue& value) {
    return strcmp(value.text, kUnset) == 0;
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

VESTRO_EXPORT int getUserFlags(int user_id) {
    return vestro::userFlags(user_id);
}

VESTRO_EXPORT int scanZelkPersonas(int* ids, uint64_t capacity) {
    return vestro::zelkPersonas(ids, capacity);
}
