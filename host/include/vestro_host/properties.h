// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the host's property store offers beyond the platform's calls: loading a value as a device's
// property service loads its build files, whatever its length.

#include <sys/cdefs.h>

__BEGIN_DECLS

/** Sets key to value, as property_set does, though value may be of any length; a read takes its
 * first PROPERTY_VALUE_MAX - 1 bytes. Returns 0, or -1 where either is NULL or key is a "ro."
 * property already set. Other threads may read meanwhile. */
int vestro_host_property_load(const char* key, const char* value);

__END_DECLS
