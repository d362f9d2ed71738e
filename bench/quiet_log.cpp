// SPDX-License-Identifier: Apache-2.0
// The benchmarks stand in for the platform's log: each line is formatted, as the log would, and
// dropped, so that a case that logs is timed on its own work rather than on the host's standard
// error.

#include <stdarg.h>
#include <stdio.h>

namespace {

int formatAndDrop(const char* format, va_list args) {
    char line[1024];
    return vsnprintf(line, sizeof(line), format, args);
}

}  // namespace

extern "C" int __android_log_buf_print(int /*bufID*/, int /*prio*/, const char* /*tag*/,
                                       const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int length = formatAndDrop(fmt, args);
    va_end(args);
    return length;
}

extern "C" int __android_log_print(int /*prio*/, const char* /*tag*/, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int length = formatAndDrop(fmt, args);
    va_end(args);
    return length;
}
