// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace vestro::tool {

// How much of a text from outside a message shows: an argument, and a path of a snapshot.
inline constexpr size_t kShownArgumentLength = 64;
inline constexpr size_t kShownPathLength = 240;

// text in double quotes, with the escapes of C for quotes, backslashes, newlines and every other
// byte that is not printable ASCII, so that its exact bytes show on one line.
std::string quoted(std::string_view text);

// The same for a text from outside shown in a message (an argument): one of more than max bytes
// is cut in its middle, where "..." stands outside the escapes, so that its start and end show.
std::string quotedCut(std::string_view text, size_t max = kShownArgumentLength);

// A path from outside (a snapshot's file names) escaped and cut the same way, without the quotes:
// a message can name it on one line.
std::string printable(std::string_view text, size_t max = kShownPathLength);

}  // namespace vestro::tool
