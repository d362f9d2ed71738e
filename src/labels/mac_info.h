// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vestro/vestro.h>

namespace vestro {

// Splits context in place at ':' into the five fields of mac, cleared first. Returns mac->category
// once the fifth part is copied; nullptr when fewer parts are found or context or mac is null
// (then nothing is logged).
char* parseMac(char* context, mac_info* mac);

// Logs prefix and the five fields of mac on one line; returns what the log write returned.
int dumpMac(const char* prefix, const mac_info* mac);

}  // namespace vestro
