// SPDX-License-Identifier: Apache-2.0
#include "output/log_capture.h"

#include <stdarg.h>

#include <mutex>
#include <utility>

namespace vestro::tool {
namespace {

constexpr int kMainBuffer = 0;  // LOG_ID_MAIN, where __android_log_print writes

std::mutex gMutex;
bool gKeep = false;
FILE* gPassTo = nullptr;  // where kept lines are written as they come, if anywhere
std::vector<LogLine> gLines;

int record(int buffer, int priority, const char* tag, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return length;
    std::lock_guard lock(gMutex);
    if (gKeep) {
        std::string text(length, '\0');
        vsnprintf(text.data(), text.size() + 1, format, args);
        LogLine line{buffer, priority, tag != nullptr ? tag : "", std::move(text)};
        if (gPassTo != nullptr) {
            fprintf(gPassTo, "%s\n", describeLogLine(line).c_str());
        } else {
            gLines.push_back(std::move(line));
        }
    }
    // As liblog does, a write answers how much it wrote.
    return length;
}

}  // namespace

void keepLogLines() {
    std::lock_guard lock(gMutex);
    gKeep = true;
}

void passLogLines(FILE* out) {
    std::lock_guard lock(gMutex);
    gPassTo = out;
}

std::vector<LogLine> takeLogLines() {
    std::lock_guard lock(gMutex);
    return std::exchange(gLines, {});
}

void printLogLines(FILE* out) {
    for (const LogLine& line : takeLogLines()) fprintf(out, "%s\n", describeLogLine(line).c_str());
}

}  // namespace vestro::tool

extern "C" int __android_log_buf_print(int bufID, int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = vestro::tool::record(bufID, prio, tag, fmt, args);
    va_end(args);
    return result;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = vestro::tool::record(vestro::tool::kMainBuffer, prio, tag, fmt, args);
    va_end(args);
    return result;
}
