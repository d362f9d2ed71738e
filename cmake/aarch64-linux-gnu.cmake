# SPDX-License-Identifier: Apache-2.0
# 64-bit ARM, the device's own processes.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VESTRO_CROSS_TRIPLE aarch64-linux-gnu)
set(VESTRO_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
