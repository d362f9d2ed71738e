// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's declaration of the platform's label restoration.

#include <sys/cdefs.h>

__BEGIN_DECLS

/** Returns 0 when the labels at file were restored as flags select, a negative value with errno set
 * on failure. */
int selinux_android_restorecon(const char* file, unsigned int flags);

__END_DECLS
