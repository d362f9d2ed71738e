// SPDX-License-Identifier: Apache-2.0
#include "fleet_shape.h"

#include <algorithm>
#include <sstream>

namespace vestro::tool_run {
namespace {

std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    size_t at = 0;
    if (line.starts_with("  ")) {
        cells.push_back("");
        at = line.find_first_not_of(' ');
    }
    while (at < line.size()) {
        const size_t gap = line.find("  ", at);
        cells.push_back(line.substr(at, gap - at));
        if (gap == std::string::npos) break;
        at = line.find_first_not_of(' ', gap);
    }
    return cells;
}

std::string lineOf(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 == cells.size()) break;
        const size_t width = i < widths.size() ? widths[i] : 0;
        line.append((width > cells[i].size() ? width - cells[i].size() : 0) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

std::string quotedName(const std::string& snapshot) {
    return "\"" + snapshot + "\"";
}

std::vector<size_t> fleetWidths(const std::string& snapshot, const std::vector<size_t>& widths) {
    std::vector<size_t> all = {std::max<size_t>(8, quotedName(snapshot).size())};
    all.insert(all.end(), widths.begin(), widths.end());
    return all;
}

std::string jsonText(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

}  // namespace

std::string snapshotRows(const std::string& snapshot, const std::string& rows,
                         const std::vector<size_t>& widths) {
    const std::vector<size_t> all = fleetWidths(snapshot, widths);
    std::istringstream lines(rows);
    std::string fleet;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::vector<std::string> cells = cellsOf(line);
        cells.insert(cells.begin(), quotedName(snapshot));
        fleet += lineOf(cells, all);
    }
    return fleet;
}

std::string onSnapshot(const std::string& snapshot, const std::string& table,
                       const std::vector<size_t>& widths, const std::string& heading) {
    if (table.empty()) return "";
    std::string rows = table;
    std::string headingLine = heading;
    if (heading.empty()) {
        headingLine = table.substr(0, table.find('\n'));
        rows = table.substr(headingLine.size() + 1);
    }
    std::vector<std::string> cells = cellsOf(headingLine);
    cells.insert(cells.begin(), "SNAPSHOT");
    return lineOf(cells, fleetWidths(snapshot, widths)) + snapshotRows(snapshot, rows, widths);
}

std::string onSnapshotJson(const std::string& snapshot, const std::string& json) {
    const std::string member = "{\"snapshot\": " + jsonText(snapshot);
    if (json.starts_with("{")) {
        return "[\n  " + member + (json.starts_with("{}") ? "" : ", ") + json.substr(1) + "]\n";
    }
    std::istringstream lines(json);
    std::string fleet;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  {")) {
            line = "  " + member + (line.starts_with("  {}") ? "" : ", ") + line.substr(3);
        }
        fleet += line + "\n";
    }
    return fleet;
}

std::string refusedRow(const std::string& snapshot, const std::string& heading,
                       const std::string& why, const std::vector<size_t>& widths) {
    return onSnapshot(snapshot, heading + "\n", widths) +
           lineOf({quotedName(snapshot), "error: " + why}, fleetWidths(snapshot, widths));
}

std::string recordStart(const std::string& snapshot) {
    return "{\"snapshot\": " + jsonText(snapshot) + ", ";
}

std::string refusedRecord(const std::string& snapshot, const std::string& why) {
    return "{\"snapshot\": " + jsonText(snapshot) + ", \"error\": " + jsonText(why) + "}";
}

}  // namespace vestro::tool_run
