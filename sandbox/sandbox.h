// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace vestro::sandbox {

// Moves the calling process, which must still be single-threaded, into a private mount namespace
// (inside a new user namespace when not root) whose root is a fresh tmpfs: the host's top-level
// directories are bound into it, /proc as its own mount alone where the kernel allows (nothing
// mounted below it), /data is a tmpfs of its own, and the working directory is kept.
// The fresh root is built over $TMPDIR, or else the working directory, or else the program's own
// directory, inside the namespace only; there the host's view of that directory is put back. It
// uses the mount API where the kernel has it and classic mount(2) calls where it does not, or where
// VESTRO_SANDBOX_CLASSIC_MOUNTS is set. Nothing outside the namespace changes. On failure returns
// false and says why.
bool enterFreshRoot(std::string* why);

// A sanitizer's runtime reads /proc as the program runs and at its exit (LeakSanitizer's check).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kEmptyRootHoldsProc = true;
#elif defined(__has_feature)
inline constexpr bool kEmptyRootHoldsProc = __has_feature(address_sanitizer) ||
                                            __has_feature(thread_sanitizer) ||
                                            __has_feature(leak_sanitizer);
#else
inline constexpr bool kEmptyRootHoldsProc = false;
#endif

// Moves the calling process, as enterFreshRoot does, into a private mount namespace whose root is
// a fresh tmpfs, mounted with tmpfs's options (size=, nr_inodes=), that holds nothing at all: for
// a process that has loaded every library it runs and brings in what it reads itself. Nothing of
// the host's is in view (in a sanitizer's build, kEmptyRootHoldsProc, /proc alone, bound as
// enterFreshRoot binds it, for the sanitizer's own reads), no path leads out of it, and the
// process starts at its top. On failure returns false and says why.
bool enterEmptyRoot(const std::string& options, std::string* why);

// The mount points of this process's namespace, in the kernel's order and as the kernel writes
// them, relative to the process's root.
std::vector<std::string> mountPoints();

// Mounts a fresh tmpfs at path, which must exist, with tmpfs's options (size=, nr_inodes=) added.
bool mountTmpfs(const std::string& path, std::string* why, const std::string& options = "");

}  // namespace vestro::sandbox
