// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

namespace vestro {

// 0 when the persona's state is "SUPER_LOCKED" or it has no persona record file, -1 when the file
// holds no state, otherwise strcmp() of the state with "SUPER_LOCKED", unchanged.
int personaSuperLocked(int32_t userId);

// Whether the UID may use the external SD card. Only a persona's own record file can deny it: a
// UID that is no persona's may, and so may a persona's whose record file cannot be opened; a
// persona's may not when its record file holds no attributes or attributes without the card's bit.
bool extSdcardAllowed(uint32_t uid);

}  // namespace vestro
