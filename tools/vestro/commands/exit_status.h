// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tool's exit statuses: one spelling each, for every command.

namespace vestro::tool {

// The command ran, and found nothing that needs attention (call: whatever the function returned).
inline constexpr int kSuccess = 0;
// Something needs attention or went wrong: check or user found a warning or an error, diff found a
// difference, the device or a FILE could not be read, a snapshot could not be shown or written, or
// standard output could not be written (but by diff).
inline constexpr int kFailure = 1;
// The command line could not be read; for diff, as for diff(1), also a snapshot that cannot be
// read, and standard output that cannot be written.
inline constexpr int kUsageError = 2;

}  // namespace vestro::tool
