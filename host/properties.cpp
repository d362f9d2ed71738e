// SPDX-License-Identifier: Apache-2.0
// The property service of a Linux host: the process's own store, kept by libbase and set with
// property_set or android::base::SetProperty. An empty value reads as unset, as on a device.

#include <cutils/properties.h>
#include <string.h>

#include <android-base/properties.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// libbase's host store takes no lock of its own. A device's readers never see half a value; here
// every read and property_set hold this lock, so one thread may set properties while others read.
// (A lock shared by the readers would starve the writer.) android::base::SetProperty bypasses it:
// it serves to set up a store before any thread reads.
std::mutex& storeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    std::string stored;
    {
        std::lock_guard lock(storeLock());
        stored = android::base::GetProperty(key, "");
    }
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

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || strlen(value) >= PROPERTY_VALUE_MAX) return -1;
    std::lock_guard lock(storeLock());
    return android::base::SetProperty(key, value) ? 0 : -1;
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    std::lock_guard lock(storeLock());
    return android::base::GetBoolProperty(key, default_value != 0) ? 1 : 0;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    std::lock_guard lock(storeLock());
    return android::base::GetIntProperty<int32_t>(key, default_value);
}
