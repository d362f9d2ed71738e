// SPDX-License-Identifier: Apache-2.0
#pragma once

// The stack that each exported function takes, on each path that reads: a table of calls, each
// with the budget it must stay within, the files they read, and a context whose stack is painted
// before a call and looked at after it. Shared by the stack test and the benchmark that prints the
// peaks. The platform's calls are the executable's own stand-ins, which take next to no stack but
// for the log's, formatted as the device formats it: the figures are the library's, as it logs.

#include <stddef.h>

#include <string>
#include <vector>

namespace vestro::stack {

inline constexpr size_t kRecordBudget = 10 * 1024;  // record lookups and the persona list
inline constexpr size_t kMountBudget = 6 * 1024;    // the mount scans
inline constexpr size_t kOtherBudget = 4 * 1024;    // everything else

struct Case {
    const char* name;
    size_t budget;
    int expected;     // the call's answer on this path, which shows that it took it
    void (*setUp)();  // on the caller's own stack, before each call
    int (*call)();
};

const std::vector<Case>& cases();

// Lays out, at the library's real paths in a fresh root, the user files that the cases read and
// mounts that make the mount table longer than a page. "" when done, otherwise what failed.
std::string layOutFiles();

// The names of the objects between the cases and the library that leave their symbols to be bound
// at their first call, where the device's linker binds every symbol at load (the program is "the
// program"); "" when there are none. A lazy binding takes stack of its own on the first call.
std::string boundLazily();

// Runs call on a context whose stack is exactly size bytes (a multiple of 16) above a page that
// is not mapped, painted beforehand, and answers how many bytes below its top were written to.
// An overrun faults.
size_t stackTouched(int (*call)(), size_t size);

// What the context and the call through it take by themselves, as an empty call shows.
size_t contextOverhead();

// The context's stack that a case's call is given: its budget and the context's own needs.
size_t stackFor(const Case& c, size_t overhead);

}  // namespace vestro::stack
