// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "output/report.h"

namespace vestro::tool {

// What print() writes of the report, as a table in style or as JSON.
inline std::string printed(const Report& report, bool json, const TableStyle& style = {}) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return "open_memstream failed";
    print(report, json, out, style);
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

inline std::string printedTable(const Report& report) {
    return printed(report, false);
}

inline std::string printedJson(const Report& report) {
    return printed(report, true);
}

}  // namespace vestro::tool
