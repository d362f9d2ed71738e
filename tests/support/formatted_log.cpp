// SPDX-License-Identifier: Apache-2.0
// The platform's log as the stack test and the benchmarks stand in for it: each line is formatted
// as the device's log formats it, into a buffer of its size on the caller's stack with vsnprintf(),
// and then dropped. A case that logs thus takes the stack and the time that formatting takes on the
// device, and is timed on its own work rather than on the host's standard error.

#include <stdarg.h>
#include <stdio.h>

namespace {

// The size of the device log's line buffer.
constexpr size_t kLogLineSize = 1024;

// The write of a formatted line, which the compiler cannot see through: the line is made whole.
[[gnu::noinline]] int writeLogLine(const char* line) {
    asm volatile("" : : "r"(line) : "memory");
    return 1;
}

int formatLogLine(const char* format, va_list arguments) {
    char line[kLogLineSize];
    vsnprintf(line, sizeof(line), format, arguments);
    return writeLogLine(line);
}

}  // namespace

extern "C" int __android_log_buf_print(int /*bufID*/, int /*prio*/, const char* /*tag*/,
                                       const char* fmt, ...) {
    va_list arguments;
    va_start(arguments, fmt);
    const int result = formatLogLine(fmt, arguments);
    va_end(arguments);
    return result;
}

extern "C" int __android_log_print(int /*prio*/, const char* /*tag*/, const char* fmt, ...) {
    va_list arguments;
    va_start(arguments, fmt);
    const int result = formatLogLine(fmt, arguments);
    va_end(arguments);
    return result;
}
