# SPDX-License-Identifier: Apache-2.0
# VESTRO_CAN_LINK_STATIC: whether this toolchain, with the user's own flags (CFLAGS, LDFLAGS) and
# the project's sanitizers, links a C program statically that then runs. A sanitizer's runtime
# cannot go into a static program ("cannot specify -static with -fsanitize=address"), or goes in
# and crashes at start (LeakSanitizer's), and a toolchain may have no static libc.
include(CheckCSourceCompiles)
include(CheckCSourceRuns)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
if(VESTRO_SANITIZE)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=${VESTRO_SANITIZE})
endif()
set(CMAKE_REQUIRED_QUIET ON)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    check_c_source_compiles("int main(void) { return 0; }" VESTRO_CAN_LINK_STATIC)
else()
    check_c_source_runs("int main(void) { return 0; }" VESTRO_CAN_LINK_STATIC)
endif()
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)
