// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

namespace vestro {

inline constexpr char kUserInfoProperty[] = "persist.sys.zelk.userinfo";

// The user's flags word: from the userinfo property when it is set, otherwise from the user's
// record file. A user missing from a set property has the flags word 0.
int32_t userFlags(int32_t userId);

// The personas: from the userinfo property when it is set, otherwise from the persona list.
int zelkPersonas(int32_t* ids, uint64_t capacity);

}  // namespace vestro
