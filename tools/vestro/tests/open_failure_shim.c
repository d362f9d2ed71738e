// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by its tests: from the Kth call of open or openat on (K in
// VESTRO_FAIL_OPENS_FROM), every one fails with ENFILE, as when the system's file table is full.

#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/types.h>

static long opens;

static int failing(void) {
    const char* from = getenv("VESTRO_FAIL_OPENS_FROM");
    return from != NULL && __atomic_add_fetch(&opens, 1, __ATOMIC_RELAXED) >= atol(from);
}

// The mode argument, where the flags say that one was given.
static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define OPEN(name)                                                    \
    int name(const char* path, int flags, ...) {                      \
        va_list args;                                                 \
        va_start(args, flags);                                        \
        const mode_t mode = modeOf(flags, args);                      \
        va_end(args);                                                 \
        if (failing()) {                                              \
            errno = ENFILE;                                           \
            return -1;                                                \
        }                                                             \
        int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #name); \
        return real(path, flags, mode);                               \
    }

#define OPENAT(name)                                                       \
    int name(int dir, const char* path, int flags, ...) {                  \
        va_list args;                                                      \
        va_start(args, flags);                                             \
        const mode_t mode = modeOf(flags, args);                           \
        va_end(args);                                                      \
        if (failing()) {                                                   \
            errno = ENFILE;                                                \
            return -1;                                                     \
        }                                                                  \
        int (*real)(int, const char*, int, ...) = dlsym(RTLD_NEXT, #name); \
        return real(dir, path, flags, mode);                               \
    }

OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)
