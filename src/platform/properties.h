#pragma once

#include <cutils/properties.h>
#include <stdint.h>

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

// Only the low 8 bits of the platform's answer carry the boolean.
inline bool readBoolProperty(const char* key, bool defaultValue) {
    return static_cast<uint8_t>(property_get_bool(key, defaultValue)) != 0;
}

inline int32_t readInt32Property(const char* key, int32_t defaultValue) {
    return property_get_int32(key, defaultValue);
}

}  // namespace vestro
