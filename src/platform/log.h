// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <android/log.h>

namespace vestro {

inline constexpr char kLogTag[] = "libvestro";

}  // namespace vestro

// The only place that names the platform's log calls. Macros, not functions: the platform's calls
// are variadic and have no buffer-taking va_list form, and the format stays checked at each line.
// Not liblog's own ALOG and SLOG macros: they take their tag from a LOG_TAG that every file would
// have to define before its first include (one missed, and its lines go out under another tag),
// while the tag, the buffer and the priority of every line here are part of what the library
// promises; and the two calls that <android/log.h> declares are all it needs.
#define VLOG_SYSTEM_ERROR(...) \
    __android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, ::vestro::kLogTag, __VA_ARGS__)
#define VLOG_SYSTEM_INFO(...) \
    __android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_INFO, ::vestro::kLogTag, __VA_ARGS__)
#define VLOG_MAIN_ERROR(...) __android_log_print(ANDROID_LOG_ERROR, ::vestro::kLogTag, __VA_ARGS__)
#define VLOG_MAIN_DEBUG(...) __android_log_print(ANDROID_LOG_DEBUG, ::vestro::kLogTag, __VA_ARGS__)
