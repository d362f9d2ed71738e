// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the snapshot code says why a step failed: one line in why, and false.

#include <stddef.h>

#include <string>

namespace vestro::tool {

// A failure of the system's: why is "what: " and errno's text. errno is kept.
bool fail(std::string* why, const std::string& what);

// A refusal: why is what; errno is 0, so that no caller takes it for a system's failure.
bool refuse(std::string* why, const std::string& what);

// Writes all size bytes of data to fd, retrying short and interrupted writes; false with errno
// set where a write fails.
bool writeAll(int fd, const char* data, size_t size);

}  // namespace vestro::tool
