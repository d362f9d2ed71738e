// SPDX-License-Identifier: Apache-2.0
// The property service of a Linux host: the process's own store, a map under one lock, so that
// one thread may set properties while others read them. An empty value reads as unset, and a read
// takes at most PROPERTY_VALUE_MAX - 1 bytes of a value, as a device's does. As on a device, a
// "ro." property keeps the value it was first given.

#include <cutils/properties.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <vestro_host/properties.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// Never destroyed: a thread may read while the process exits.
std::mutex& storeLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<std::string, std::string, std::less<>>& store() {
    static auto* properties = new std::map<std::string, std::string, std::less<>>;
    return *properties;
}

// Copies the value of key, or default_value where it is unset, into value (PROPERTY_VALUE_MAX
// bytes): the length copied.
int copyValue(const char* key, char* value, const char* default_value) {
    std::lock_guard lock(storeLock());
    const char* source = default_value;
    size_t length = source == nullptr ? 0 : strlen(source);
    if (key != nullptr) {
        auto found = store().find(std::string_view(key));
        if (found != store().end() && !found->second.empty()) {
            source = found->second.data();
            length = found->second.size();
        }
    }
    length = std::min(length, size_t{PROPERTY_VALUE_MAX - 1});
    if (length > 0) memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

int store(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return -1;
    std::lock_guard lock(storeLock());
    auto [entry, added] = store().try_emplace(key, value);
    if (added) return 0;
    if (strncmp(key, "ro.", 3) == 0) return -1;
    entry->second = value;
    return 0;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    return copyValue(key, value, default_value);
}

extern "C" int property_set(const char* key, const char* value) {
    if (value != nullptr && strlen(value) >= PROPERTY_VALUE_MAX) return -1;
    return store(key, value);
}

extern "C" int vestro_host_property_load(const char* key, const char* value) {
    return store(key, value);
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    char value[PROPERTY_VALUE_MAX];
    copyValue(key, value, "");
    for (const char* yes : {"1", "y", "yes", "on", "true"}) {
        if (strcmp(value, yes) == 0) return 1;
    }
    for (const char* no : {"0", "n", "no", "off", "false"}) {
        if (strcmp(value, no) == 0) return 0;
    }
    return default_value;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    char value[PROPERTY_VALUE_MAX];
    if (copyValue(key, value, "") == 0) return default_value;
    char* end = nullptr;
    errno = 0;
    const long long number = strtoll(value, &end, 0);
    if (*end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
        return default_value;
    }
    return static_cast<int32_t>(number);
}
