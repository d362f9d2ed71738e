// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vestro/vestro.h>

// Marks the thin C definitions that make up the library's interface; everything else stays local.
#define VESTRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace vestro {

// The interface's yes and no: every predicate answers exactly 1 or 0.
constexpr int oneOrZero(bool yes) {
    return yes ? 1 : 0;
}

}  // namespace vestro
