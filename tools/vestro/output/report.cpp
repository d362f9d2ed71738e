// SPDX-License-Identifier: Apache-2.0
#include "output/report.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

#include "output/printable.h"

namespace vestro::tool {
namespace {

void appendUnicodeEscape(char32_t c, std::string* out) {
    char escape[16];
    if (c > 0xffff) {
        c -= 0x10000;
        snprintf(escape, sizeof(escape), "\\u%04x\\u%04x",
                 static_cast<unsigned>(0xd800 + (c >> 10)),
                 static_cast<unsigned>(0xdc00 + (c & 0x3ff)));
    } else {
        snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
    }
    *out += escape;
}

// Valid UTF-8 as it is, but for the escapes that printable.h describes: the document is valid
// UTF-8 whatever the text holds.
void writeString(std::string_view text, std::string* out) {
    *out += '"';
    forEachPiece(text, [out](const TextPiece& piece) {
        if (piece.valid && (piece.point == '"' || piece.point == '\\')) {
            *out += '\\';
            out->append(piece.bytes);
        } else if (!piece.valid) {
            appendUnicodeEscape(0xdc00 + piece.point, out);
        } else if (isControlOrFormat(piece.point)) {
            appendUnicodeEscape(piece.point, out);
        } else {
            out->append(piece.bytes);
        }
    });
    *out += '"';
}

// Where a report's text goes, a piece at a time.
using Sink = std::function<void(const std::string& text)>;

// Calls take(row) for each row of the report, in order: those held, then those made one by one.
void forEachRow(const Report& report, const std::function<void(const std::vector<Field>&)>& take) {
    for (const std::vector<Field>& row : report.rows) take(row);
    for (size_t i = 0; i < report.madeRows; ++i) take(report.makeRow(i));
}

// The items of a table's columns (cells, headings, widths) that style shows; missing stands in for
// an item that items lacks (the last column has no width).
template <typename T>
std::vector<T> shown(const std::vector<T>& items, const TableStyle& style, const T& missing = T()) {
    if (style.columns.empty()) return items;
    std::vector<T> picked;
    for (size_t column : style.columns) {
        picked.push_back(column < items.size() ? items[column] : missing);
    }
    return picked;
}

std::vector<std::string> cellsOf(const std::vector<Field>& row, const TableStyle& style,
                                 size_t columns) {
    std::vector<std::string> cells;
    for (const Field& field : row) {
        if (field.cell) cells.push_back(*field.cell);
    }
    return cells.size() < columns ? cells : shown(cells, style);
}

void widen(const std::vector<std::string>& cells, std::vector<size_t>* widths) {
    widths->resize(std::max(widths->size(), cells.size()));
    for (size_t column = 0; column < cells.size(); ++column) {
        (*widths)[column] = std::max((*widths)[column], shownWidth(cells[column]));
    }
}

std::string tableLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
    std::string line;
    for (size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) {
            const size_t shown = shownWidth(cells[column - 1]);
            const size_t width = column - 1 < widths.size() ? widths[column - 1] : 0;
            line.append((width > shown ? width - shown : 0) + 2, ' ');
        }
        line += cells[column];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

// The columns' widths take a first pass over the rows; the second writes them.
void writeTable(const Report& report, const TableStyle& style, const Sink& write) {
    const size_t columns = report.headings.size();
    const std::vector<std::string> headings = shown(report.headings, style);
    const bool headed = style.headings && !headings.empty();
    std::vector<size_t> widths;
    if (headed) widen(headings, &widths);
    size_t rows = 0;
    forEachRow(report, [&](const std::vector<Field>& row) {
        widen(cellsOf(row, style, columns), &widths);
        ++rows;
    });
    // A table of no rows shows nothing, as one of many snapshots does.
    if (headed && rows > 0) write(tableLine(headings, widths));
    forEachRow(report, [&](const std::vector<Field>& row) {
        const std::vector<std::string> cells = cellsOf(row, style, columns);
        if (!cells.empty()) write(tableLine(cells, widths));
    });
}

// The members of a row's fields, after those written so far: ", " between them.
void writeMembers(const std::vector<Field>& row, bool* first, std::string* out) {
    for (const Field& field : row) {
        if (field.key.empty()) continue;
        if (!*first) *out += ", ";
        *first = false;
        writeString(field.key, out);
        *out += ": " + field.value.write();
    }
}

// A row as one JSON object, "{...}", without the line's end.
std::string objectLine(const std::vector<Field>& row) {
    std::string line = "{";
    bool first = true;
    writeMembers(row, &first, &line);
    return line + "}";
}

void writeJson(const Report& report, const Sink& write) {
    if (report.shape == Report::Shape::kObject) {
        write("{");
        bool first = true;
        forEachRow(report, [&](const std::vector<Field>& row) {
            std::string members;
            writeMembers(row, &first, &members);
            write(members);
        });
        write("}\n");
        return;
    }
    if (report.rows.empty() && report.madeRows == 0) return write("[]\n");
    const size_t count = report.rows.size() + report.madeRows;
    size_t written = 0;
    write("[\n");
    forEachRow(report, [&](const std::vector<Field>& row) {
        write("  " + objectLine(row) + (++written < count ? ",\n" : "\n"));
    });
    write("]\n");
}

}  // namespace

const char* yesNo(bool answer) {
    return answer ? "yes" : "no";
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text.empty() ? "-" : text;
}

Json Json::boolean(bool value) {
    return Json(value);
}

Json Json::number(int64_t value) {
    return Json(value);
}

Json Json::text(std::string value) {
    return Json(std::move(value));
}

Json Json::array(std::vector<Json> items) {
    return Json(std::move(items));
}

Json Json::object() {
    return Json(Members());
}

Json Json::written(std::string text) {
    return Json(Written{std::move(text)});
}

Json& Json::add(std::string key, Json value) {
    std::get<Members>(value_).emplace_back(std::move(key), std::move(value));
    return *this;
}

std::string Json::write() const {
    std::string out;
    if (const bool* value = std::get_if<bool>(&value_)) return *value ? "true" : "false";
    if (const int64_t* value = std::get_if<int64_t>(&value_)) return std::to_string(*value);
    if (const std::string* value = std::get_if<std::string>(&value_)) {
        writeString(*value, &out);
        return out;
    }
    if (const Written* written = std::get_if<Written>(&value_)) return written->text;
    if (const std::vector<Json>* items = std::get_if<std::vector<Json>>(&value_)) {
        out = "[";
        for (size_t i = 0; i < items->size(); ++i) {
            if (i > 0) out += ", ";
            out += (*items)[i].write();
        }
        return out + "]";
    }
    if (const Members* members = std::get_if<Members>(&value_)) {
        out = "{";
        for (size_t i = 0; i < members->size(); ++i) {
            if (i > 0) out += ", ";
            writeString((*members)[i].first, &out);
            out += ": " + (*members)[i].second.write();
        }
        return out + "}";
    }
    return "null";
}

std::string hexWord(int word) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", static_cast<uint32_t>(word));
    return text;
}

Json maskJson(int word) {
    return Json::number(static_cast<uint32_t>(word));
}

TableStyle afterSnapshot(const TableStyle& style) {
    TableStyle fleet{style.headings, {}};
    if (style.columns.empty()) return fleet;
    fleet.columns.push_back(0);
    for (size_t column : style.columns) fleet.columns.push_back(column + 1);
    return fleet;
}

void print(const Report& report, bool json, FILE* out, const TableStyle& style) {
    const Sink write = [out](const std::string& piece) { fputs(piece.c_str(), out); };
    json ? writeJson(report, write) : writeTable(report, style, write);
}

// The widths of the columns shown: the table's last column has none but its heading's, and a
// wider cell of it pushes the rest of its line along where it is not the last shown.
RowWriter::RowWriter(std::vector<std::string> headings, std::vector<size_t> widths, Format format,
                     FILE* out, TableStyle style)
    : headings_(shown(headings, style)),
      widths_(shown(widths, style, headings.empty() ? size_t{0} : shownWidth(headings.back()))),
      columns_(headings.size()),
      style_(std::move(style)),
      format_(format),
      out_(out) {}

std::string RowWriter::render(const std::vector<Field>& row) const {
    if (format_ != Format::kTable) return objectLine(row);
    const std::vector<std::string> cells = cellsOf(row, style_, columns_);
    if (cells.empty()) return "";
    std::string line = tableLine(cells, widths_);
    line.pop_back();
    return line;
}

void RowWriter::write(const std::vector<Field>& row) {
    writeRendered(render(row));
}

void RowWriter::writeRendered(std::string_view line) {
    switch (format_) {
        case Format::kJson:
            // The separator goes before each row but the first: which row is the last is not
            // known.
            fputs(rows_ == 0 ? "[\n  " : ",\n  ", out_);
            break;
        case Format::kTable:
            if (rows_ == 0 && style_.headings && !headings_.empty()) {
                fputs(tableLine(headings_, widths_).c_str(), out_);
            }
            break;
        case Format::kJsonLines:
            break;
    }
    ++rows_;
    if (line.empty() && format_ == Format::kTable) return;
    fwrite(line.data(), 1, line.size(), out_);
    if (format_ != Format::kJson) fputc('\n', out_);
}

void RowWriter::finish() {
    if (format_ == Format::kJson) fputs(rows_ == 0 ? "[]\n" : "\n]\n", out_);
}

bool RowWriter::failed() const {
    return ferror(out_) != 0;
}

}  // namespace vestro::tool
