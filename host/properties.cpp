// The property service of a Linux host: the process's own store, kept by libbase and set with
// android::base::SetProperty. An empty value reads as unset, as on a device.

#include <cutils/properties.h>
#include <string.h>

#include <android-base/properties.h>

#include <algorithm>
#include <string>

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    std::string stored = android::base::GetProperty(key, "");
    const char* source = stored.empty() ? default_value : stored.c_str();
    if (source == nullptr) {
        value[0] = '\0';
        return 0;
    }
    size_t length = std::min(strlen(source), size_t{PROPERTY_VALUE_MAX - 1});
    memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    return android::base::GetBoolProperty(key, default_value != 0) ? 1 : 0;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    return android::base::GetIntProperty<int32_t>(key, default_value);
}
