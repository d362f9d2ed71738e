// SPDX-License-Identifier: Apache-2.0
#include "platform_fakes.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace vestro::fakes {
namespace {

// Defines the platform's log, property and restorecon functions, and strdup(), under their own C
// names, so that code linked with them reports to the test and gets the answers the test chose. A
// test sets results and properties first, runs the code, then collects what was recorded through
// the take functions, which also empty the record. resetAll() brings back the defaults between
// tests. This mutex guards the state they share, except for the strdup() count, which is atomic.
std::mutex gMutex;
std::vector<LogLine> gLog;
int gLogResult = 1;
std::map<std::string, std::string> gProperties;
int gPropertyReads = 0;
std::vector<RestoreconCall> gRestoreconCalls;
int gRestoreconResult = 0;
// Atomic so that strdup() need not take gMutex.
std::atomic<int> gStrdupFailures{0};

int record(int buffer, int priority, const char* tag, const char* format, va_list args) {
    char text[4096];
    // Formatted before the lock is taken, so the lock covers only the shared log. Text beyond 4095
    // bytes is cut, and the caller still has to end args.
    vsnprintf(text, sizeof(text), format, args);
    std::lock_guard lock(gMutex);
    gLog.push_back({buffer, priority, tag ? tag : "", text});
    return gLogResult;
}

// The stored value, or nullptr when unset (an empty value reads as unset, as on a device).
const std::string* lookup(const char* key) {
    // The caller must hold gMutex, and use the returned pointer only while it does, since it
    // points into the map. Reads of unset keys count too.
    ++gPropertyReads;
    auto it = gProperties.find(key);
    return it == gProperties.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

// GoogleTest prints values through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << "{buffer " << line.buffer << ", priority " << line.priority << ", tag \""
               << line.tag << "\", \"" << line.text << "\"}";
}

LogLine systemError(std::string text) {
    return {kSystemBuffer, kError, "libvestro", std::move(text)};
}
LogLine systemInfo(std::string text) {
    return {kSystemBuffer, kInfo, "libvestro", std::move(text)};
}
LogLine mainError(std::string text) {
    return {kMainBuffer, kError, "libvestro", std::move(text)};
}
LogLine mainDebug(std::string text) {
    return {kMainBuffer, kDebug, "libvestro", std::move(text)};
}

std::vector<LogLine> takeLog() {
    std::lock_guard lock(gMutex);
    // Swaps in an empty log under the lock, so a line is handed out once and the next call returns
    // only later ones.
    return std::exchange(gLog, {});
}

void setLogResult(int result) {
    std::lock_guard lock(gMutex);
    gLogResult = result;
}

void setProperty(const std::string& key, const std::string& value) {
    std::lock_guard lock(gMutex);
    // Replaces an earlier value. Setting "" has the effect of unsetting the key, because lookup()
    // treats both alike.
    gProperties[key] = value;
}

int takePropertyReads() {
    std::lock_guard lock(gMutex);
    return std::exchange(gPropertyReads, 0);
}

std::ostream& operator<<(std::ostream& out, const RestoreconCall& call) {
    return out << "{\"" << call.path << "\", " << call.flags << "}";
}

void setRestoreconResult(int result) {
    std::lock_guard lock(gMutex);
    gRestoreconResult = result;
}

std::vector<RestoreconCall> takeRestoreconCalls() {
    std::lock_guard lock(gMutex);
    return std::exchange(gRestoreconCalls, {});
}

void failStrdup(int times) {
    // Replaces what is left of an earlier count rather than adding to it.
    gStrdupFailures = times;
}

void resetAll() {
    // One lock spans the whole reset, so a fake that takes gMutex sees the state either before or
    // after it, never half cleared.
    std::lock_guard lock(gMutex);
    gLog.clear();
    gLogResult = 1;
    gProperties.clear();
    gPropertyReads = 0;
    gRestoreconCalls.clear();
    gRestoreconResult = 0;
    gStrdupFailures = 0;
}

}  // namespace vestro::fakes

using namespace vestro::fakes;

extern "C" int __android_log_buf_print(int bufID, int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = record(bufID, prio, tag, fmt, args);
    va_end(args);
    return result;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // This call names no buffer, so its lines are recorded under the main one.
    int result = record(kMainBuffer, prio, tag, fmt, args);
    va_end(args);
    return result;
}

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    std::lock_guard lock(gMutex);
    const std::string* stored = lookup(key);
    const char* source = stored ? stored->c_str() : default_value;
    // With neither a stored value nor a default, the result is an empty string of length 0.
    if (source == nullptr) {
        value[0] = '\0';
        return 0;
    }
    // Stored values and defaults alike are cut to 91 bytes, so value needs room for 92 with the
    // terminator. The returned length is that of the cut text.
    size_t length = strnlen(source, 91);
    memcpy(value, source, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    std::lock_guard lock(gMutex);
    const std::string* stored = lookup(key);
    if (stored == nullptr) return default_value;
    for (const char* yes : {"1", "y", "yes", "on", "true"}) {
        // The match is exact and case-sensitive: "TRUE" or "2" is in neither list and gives the
        // default.
        if (*stored == yes) return 1;
    }
    for (const char* no : {"0", "n", "no", "off", "false"}) {
        if (*stored == no) return 0;
    }
    return default_value;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    std::lock_guard lock(gMutex);
    const std::string* stored = lookup(key);
    if (stored == nullptr) return default_value;
    char* end = nullptr;
    // strtoll() sets errno only on failure, so an old ERANGE would otherwise be taken for its own.
    errno = 0;
    // Base 0 follows the prefix: "0x10" gives 16 and "010" gives 8. Text after the digits is
    // ignored, so "12ab" gives 12.
    long long value = strtoll(stored->c_str(), &end, 0);
    // The default stands in for text without a number and for values outside 32 bits, such as
    // "3000000000".
    if (end == stored->c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return default_value;
    }
    return static_cast<int32_t>(value);
}

extern "C" int selinux_android_restorecon(const char* file, unsigned int flags) {
    std::lock_guard lock(gMutex);
    // A null path is recorded as "(null)", since a std::string cannot be built from a null
    // pointer.
    gRestoreconCalls.push_back({file ? file : "(null)", flags});
    return gRestoreconResult;
}

extern "C" char* strdup(const char* s) noexcept {
    // The load keeps ordinary calls from lowering the count; fetch_sub() settles races. With 1
    // left and two callers past the load, the first gets 1 and fails, the second gets 0 and
    // copies. The count then stays at -1, which reads as no failures left.
    if (gStrdupFailures.load() > 0 && gStrdupFailures.fetch_sub(1) > 0) {
        errno = ENOMEM;
        return nullptr;
    }
    size_t size = strlen(s) + 1;
    // Allocated with malloc() because callers release a strdup() result with free().
    char* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) memcpy(copy, s, size);
    return copy;
}
