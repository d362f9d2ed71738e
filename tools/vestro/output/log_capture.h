// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdio.h>

#include <vector>

#include "output/log_line.h"

namespace vestro::tool {

// The tool stands in for the platform's log calls (log_capture.cpp defines them, exported from the
// executable, so the library's calls reach them rather than liblog's): the library's lines are
// dropped, or kept from keepLogLines() on for --log.
void keepLogLines();

// From now on, the library's lines are written to out as they come, each as --log shows it, rather
// than kept: a command that asks the library about every one of 65536 personas would otherwise
// hold hundreds of thousands of them. Where they are dropped, they stay dropped.
void passLogLines(FILE* out);

// The lines kept since the last call, in the order written.
std::vector<LogLine> takeLogLines();

// Takes the lines kept and prints each as --log shows it.
void printLogLines(FILE* out);

}  // namespace vestro::tool
