# SPDX-License-Identifier: Apache-2.0
# A Linux cross build with Debian's cross compiler for VESTRO_CROSS_TRIPLE and its multiarch
# packages, whose programs (tests included) run under the qemu-user emulator VESTRO_CROSS_EMULATOR.
# The emulator runs without -L: the multiarch libc brings its own loader to /lib, and pairing the
# cross toolchain's loader with that libc hangs at the first thread.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VESTRO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VESTRO_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VESTRO_CROSS_TRIPLE})

find_program(VESTRO_EMULATOR ${VESTRO_CROSS_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VESTRO_EMULATOR})

# Headers and libraries are the multiarch ones under /usr; programs are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
