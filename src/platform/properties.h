// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <cutils/properties.h>

namespace vestro {

// One string property read: the zeroed value buffer the platform fills, and the length it reports.
struct PropertyValue {
    char text[PROPERTY_VALUE_MAX] = {};
    int length = 0;
};

inline PropertyValue readProperty(const char* key, const char* defaultValue) {
    PropertyValue value;
    value.length = property_get(key, value.text, defaultValue);
    return value;
}

// The platform's answer is an int8_t, and only its low 8 bits carry it: the calling convention
// leaves the rest of the return register undefined, and a definition that returns a wider value
// (an int that is 256, say) must still read as the byte it ends in. The cast keeps exactly those
// bits before the test.
inline bool readBoolProperty(const char* key, bool defaultValue) {
    return static_cast<uint8_t>(property_get_bool(key, defaultValue)) != 0;
}

inline int32_t readInt32Property(const char* key, int32_t defaultValue) {
    return property_get_int32(key, defaultValue);
}

}  // namespace vestro
