// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

namespace vestro {

// Stores the "user id=" values of the persona list, in file order, and returns how many (at most
// capacity). A list that cannot be opened gives 0 silently; a line that cannot be read ends it.
int legacyPersonas(int32_t* ids, uint64_t capacity);

}  // namespace vestro
