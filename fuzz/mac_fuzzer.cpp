// SPDX-License-Identifier: Apache-2.0
// The context splitter on any string: the record it fills and the bytes it changes in the string.

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "labels/mac_info.h"

// Every input is logged before it is split; the line is formatted and dropped here, so that the run
// measures the splitter rather than standard error.
extern "C" int __android_log_print(int /*prio*/, const char* /*tag*/, const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    return length;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The string ends at the input's first NUL; the bytes after it must stay as they are.
    std::vector<char> original(data, data + size);
    original.push_back('\0');
    original.push_back('G');
    std::vector<char> context = original;
    const size_t stringLength = strlen(original.data());

    mac_info mac;
    memset(&mac, '#', sizeof(mac));
    char* result = vestro::parseMac(context.data(), &mac);

    const char* fields[] = {mac.u, mac.object, mac.context, mac.s, mac.category};
    size_t filled = 0;
    for (size_t f = 0; f < 5; ++f) {
        const char* field = fields[f];
        const size_t length = strnlen(field, sizeof(mac.u));
        if (length == sizeof(mac.u) || memchr(field, ':', length) != nullptr) __builtin_trap();
        for (size_t i = length; i < sizeof(mac.u); ++i) {
            if (field[i] != '\0') __builtin_trap();
        }
        // Fields fill in order: none after the first empty one.
        if (field[0] == '\0') continue;
        if (filled != f) __builtin_trap();
        ++filled;
    }
    if (result != (filled == 5 ? mac.category : nullptr)) __builtin_trap();
    if (filled > 0 && strncmp(mac.u, context.data() + strspn(context.data(), ":"), 127) != 0) {
        __builtin_trap();
    }

    // Only a ':' that ends a part becomes a NUL: one for each part found, and none past the string.
    size_t cut = 0;
    for (size_t i = 0; i < context.size(); ++i) {
        if (context[i] == original[i]) continue;
        if (i >= stringLength || original[i] != ':' || context[i] != '\0') __builtin_trap();
        ++cut;
    }
    if (cut > filled) __builtin_trap();

    vestro::dumpMac("fuzz", &mac);
    return 0;
}
