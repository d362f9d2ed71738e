#pragma once

#include <stdint.h>

namespace vestro {

// 0 when the persona's state is "SUPER_LOCKED" or it has no persona record file, -1 when the file
// holds no state, otherwise strcmp() of the state with "SUPER_LOCKED", unchanged.
int personaSuperLocked(int32_t userId);

// 1 when the UID may use the external SD card: always, unless it is a persona's whose record file
// lacks the right.
bool extSdcardAllowed(uint32_t uid);

}  // namespace vestro
