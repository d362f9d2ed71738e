// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdio.h>

#include <vector>

#include "log_line.h"

namespace vestro::tool {

// The tool stands in for the platform's log calls (log_capture.cpp defines them, exported from the
// executable, so the library's calls reach them rather than liblog's): the library's lines are
// dropped, or kept from keepLogLines() on for --log.
void keepLogLines();

// The lines kept since the last call, in the order written.
std::vector<LogLine> takeLogLines();

// Takes the lines kept and prints each as --log shows it.
void printLogLines(FILE* out);

}  // namespace vestro::tool
