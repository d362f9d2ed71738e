// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vestro::tool {

// A JSON value as the reports build it. write() is the tool's one JSON writer.
class Json {
public:
    static Json null() { return Json(std::monostate()); }
    static Json boolean(bool value);
    static Json number(int64_t value);
    static Json text(std::string value);
    static Json array(std::vector<Json> items = {});
    static Json object();
    // A value that write() gave before (in another process, say), written again as it is.
    static Json written(std::string text);

    // Adds a member to an object; members keep the order in which they were added.
    Json& add(std::string key, Json value);

    // On one line: {"key": value, ...}, [a, b], strings escaped as JSON requires.
    std::string write() const;

private:
    using Members = std::vector<std::pair<std::string, Json>>;
    struct Written {
        std::string text;
    };
    // One alternative a kind, so that a value takes no more room than its largest (a finding holds
    // a few, and check may hold two findings for each of 65536 personas).
    using Value = std::variant<std::monostate, bool, int64_t, std::string, std::vector<Json>,
                               Members, Written>;
    explicit Json(Value value) : value_(std::move(value)) {}

    Value value_;
};

// A key and its value, for what a finding or a call names besides its message.
using JsonMember = std::pair<std::string, Json>;

// One field of a report's row: the JSON holds value under key (none where key is empty), the table
// shows cell (none where there is no cell).
struct Field {
    std::string key;
    Json value = Json::null();
    std::optional<std::string> cell;
};

// A report, built once as rows and rendered as a table or as JSON.
struct Report {
    enum class Shape {
        kArray,   // a JSON array, an object a row
        kObject,  // one JSON object holding the fields of every row
    };
    Shape shape = Shape::kArray;
    std::vector<std::string> headings;  // the table's first line, where there is one
    std::vector<std::vector<Field>> rows;
    // After rows, madeRows more, each made by makeRow(i) as it is written: for a report of many
    // rows (a user a row, a finding a row), whose fields would take far more memory held at once
    // than the answers they are made from.
    size_t madeRows = 0;
    std::function<std::vector<Field>(size_t i)> makeRow;
};

// How a table is shown (-n, -o): the JSON keeps every key whatever the style.
struct TableStyle {
    bool headings = true;
    // The columns shown, in this order, by their places among the table's; none for every column.
    // A row of fewer cells than the table has columns (the one row that says why a snapshot gave
    // no answers) is shown whole.
    std::vector<size_t> columns;
};

// The style for a table of many snapshots: their SNAPSHOT column first, then the columns of style
// among those after it.
TableStyle afterSnapshot(const TableStyle& style);

// Writes the report to out, a row at a time, so that neither every row nor the whole text is held:
// as a table, the cells of each row as columns two blanks apart, each as wide as its widest cell,
// without trailing blanks (a row without cells shows nothing), under its heading where it has one
// and rows; as JSON, an array one object a line, or one object on one line; a newline at the end.
void print(const Report& report, bool json, FILE* out, const TableStyle& style = {});

// How a report is written: a table, a JSON array, or JSON lines (one self-contained record a line,
// no brackets and no commas, so that two such streams concatenate into one).
enum class Format { kTable, kJson, kJsonLines };

// A report whose rows are written as they are found, none held and their number not known ahead:
// a table whose columns but the last have the widths given (a cell wider than its column pushes
// the rest of its line along), a JSON array as print() gives it, or JSON lines. Nothing is written
// before the first row, so that a table of no rows shows nothing; an array of none is [].
class RowWriter {
public:
    RowWriter(std::vector<std::string> headings, std::vector<size_t> widths, Format format,
              FILE* out, TableStyle style = {});

    void write(const std::vector<Field>& row);
    // A row as write() gives it, without the line's end: a table's line (empty for a row without
    // cells) or the row's JSON object. Made where the row is known (in another process, say) and
    // written by writeRendered().
    std::string render(const std::vector<Field>& row) const;
    void writeRendered(std::string_view line);
    // Ends the report: for a JSON array, the array's end.
    void finish();
    size_t rows() const { return rows_; }
    Format format() const { return format_; }
    // Whether a write to out has failed, so that the rest need not be made.
    bool failed() const;

private:
    std::vector<std::string> headings_;  // the columns shown
    std::vector<size_t> widths_;
    size_t columns_;  // the table's, shown or not
    TableStyle style_;
    Format format_;
    FILE* out_;
    size_t rows_ = 0;
};

// A table's cells: "yes" or "no"; items with separator between them, or "-" for none.
const char* yesNo(bool answer);
std::string joined(const std::vector<std::string>& items, const char* separator);

// A word as the platform writes flags: 32 bits in hex, "0x00001030".
std::string hexWord(int word);
// A word as JSON gives a bit mask: the unsigned number of its 32 bits.
Json maskJson(int word);

}  // namespace vestro::tool
