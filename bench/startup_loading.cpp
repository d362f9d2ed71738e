// SPDX-License-Identifier: Apache-2.0
// The least that loading the tool's libraries could cost: a program linked as the tool is (the
// library, and through it liblog and the host platform; libstdc++ and the C library) that calls
// nothing and exits. Run with no arguments.

#include <vestro/vestro.h>

int main(int argc, char**) {
    // Never taken: it keeps the library a needed one whatever the linker's defaults.
    if (argc > 1) return isPersona(0);
    return 0;
}
