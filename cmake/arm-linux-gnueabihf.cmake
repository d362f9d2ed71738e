# SPDX-License-Identifier: Apache-2.0
# 32-bit ARM, the device's 32-bit processes.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VESTRO_CROSS_TRIPLE arm-linux-gnueabihf)
set(VESTRO_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)

# 64-bit inode numbers and directory offsets, as bionic's stat and readdir have them on 32-bit ARM:
# glibc's 32-bit ones fail with EOVERFLOW on those of a 64-bit kernel, which is what qemu-arm
# passes them.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
