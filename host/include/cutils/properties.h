// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's declarations of the platform's property calls, with the device's limits. The device's
// own header needs bionic; this one is what a Linux host compiles against.

#include <stdint.h>
#include <sys/cdefs.h>

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

__BEGIN_DECLS

/** Returns the length of the value copied into value (PROPERTY_VALUE_MAX bytes), or of
 * default_value where the property is unset; 0 for an unset property with a NULL default. */
int property_get(const char* key, char* value, const char* default_value);

/** Returns the property read as a boolean ("1", "y", "yes", "on", "true" and their opposites),
 * default_value where it is unset or reads as neither. */
int8_t property_get_bool(const char* key, int8_t default_value);

/** Returns the property read as a 32-bit integer, default_value where it is unset or no number. */
int32_t property_get_int32(const char* key, int32_t default_value);

/** Returns 0 once key holds value (an empty value unsets it), -1 where either is NULL or the value
 * is PROPERTY_VALUE_MAX bytes or longer. Other threads may read meanwhile. */
int property_set(const char* key, const char* value);

__END_DECLS
