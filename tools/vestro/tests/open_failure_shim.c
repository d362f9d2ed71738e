// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by its tests: from the Kth call of open or openat on (K in
// VESTRO_FAIL_OPENS_FROM), every one fails with ENFILE, as when the system's file table is full.

#undef _FORTIFY_SOURCE
// Each call by its own name: with 64-bit offsets on a 32-bit build, open would be open64.
#undef _FILE_OFFSET_BITS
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

// An open call of the given parameters, whose last named one is flags: it fails, or calls the
// next one of its name with the arguments given.
#define OPEN(name, parameters, arguments)                \
    int name parameters {                                \
        va_list rest;                                    \
        va_start(rest, flags);                           \
        const mode_t mode = modeOf(flags, rest);         \
        va_end(rest);                                    \
        if (failing()) {                                 \
            errno = ENFILE;                              \
            return -1;                                   \
        }                                                \
        int(*real) parameters = dlsym(RTLD_NEXT, #name); \
        return real arguments;                           \
    }

OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
OPEN(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
OPEN(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
