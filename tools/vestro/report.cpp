// SPDX-License-Identifier: Apache-2.0
#include "report.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

namespace vestro::tool {
namespace {

void writeString(const std::string& text, std::string* out) {
    *out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            *out += escape;
        } else {
            *out += static_cast<char>(c);
        }
    }
    *out += '"';
}

Json rowObject(const std::vector<Field>& row) {
    Json object = Json::object();
    for (const Field& field : row) {
        if (!field.key.empty()) object.add(field.key, field.value);
    }
    return object;
}

}  // namespace

const char* yesNo(bool answer) {
    return answer ? "yes" : "no";
}

// The "-" keeps a table's cell from looking empty where there are no items.
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text.empty() ? "-" : text;
}

Json Json::boolean(bool value) {
    Json json(Kind::kBool);
    json.number_ = value ? 1 : 0;
    return json;
}

Json Json::number(int64_t value) {
    Json json(Kind::kNumber);
    json.number_ = value;
    return json;
}

Json Json::text(std::string value) {
    Json json(Kind::kText);
    json.text_ = std::move(value);
    return json;
}

Json Json::array(std::vector<Json> items) {
    Json json(Kind::kArray);
    json.items_ = std::move(items);
    return json;
}

Json Json::object() {
    return Json(Kind::kObject);
}

Json Json::written(std::string text) {
    Json json(Kind::kWritten);
    json.text_ = std::move(text);
    return json;
}

Json& Json::add(std::string key, Json value) {
    keys_.push_back(std::move(key));
    items_.push_back(std::move(value));
    return *this;
}

std::string Json::write() const {
    std::string out;
    switch (kind_) {
        case Kind::kNull:
            return "null";
        case Kind::kBool:
            return number_ != 0 ? "true" : "false";
        case Kind::kNumber:
            return std::to_string(number_);
        case Kind::kText:
            writeString(text_, &out);
            return out;
        case Kind::kWritten:
            return text_;
        case Kind::kArray:
            out = "[";
            for (size_t i = 0; i < items_.size(); ++i) {
                if (i > 0) out += ", ";
                out += items_[i].write();
            }
            return out + "]";
        case Kind::kObject:
            out = "{";
            for (size_t i = 0; i < items_.size(); ++i) {
                if (i > 0) out += ", ";
                writeString(keys_[i], &out);
                out += ": " + items_[i].write();
            }
            return out + "}";
    }
    return "null";
}

// The cast makes a word with its top bit set print as its 32 bits: -1 gives 0xffffffff.
std::string hexWord(int word) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", static_cast<uint32_t>(word));
    return text;
}

// The word becomes unsigned before it is widened to 64 bits, so -1 gives 4294967295; widened
// directly, it would stay -1.
Json maskJson(int word) {
    return Json::number(static_cast<uint32_t>(word));
}

std::string formatTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            if (column > 0) line.append(widths[column - 1] - row[column - 1].size() + 2, ' ');
            line += row[column];
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

std::string renderTable(const Report& report) {
    std::vector<std::vector<std::string>> rows;
    if (!report.headings.empty()) rows.push_back(report.headings);
    for (const std::vector<Field>& row : report.rows) {
        std::vector<std::string> cells;
        for (const Field& field : row) {
            if (field.cell) cells.push_back(*field.cell);
        }
        if (!cells.empty()) rows.push_back(std::move(cells));
    }
    return formatTable(rows);
}

std::string renderJson(const Report& report) {
    if (report.shape == Report::Shape::kObject) {
        std::vector<Field> fields;
        for (const std::vector<Field>& row : report.rows) {
            fields.insert(fields.end(), row.begin(), row.end());
        }
        return rowObject(fields).write() + "\n";
    }
    if (report.rows.empty()) return "[]\n";
    std::string text = "[\n";
    for (size_t i = 0; i < report.rows.size(); ++i) {
        text += "  " + rowObject(report.rows[i]).write() +
                (i + 1 < report.rows.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

std::string render(const Report& report, bool json) {
    return json ? renderJson(report) : renderTable(report);
}

Report usersReport(const std::vector<UserReport>& users) {
    Report report;
    report.headings = {"ID", "FLAGS", "ATTRIBUTES", "KINDS", "SUPER-LOCKED", "EXT-SDCARD"};
    for (const UserReport& user : users) {
        std::vector<Json> kinds;
        for (const std::string& kind : user.kinds) kinds.push_back(Json::text(kind));
        auto personaAnswer = [&user](const char* key, std::optional<bool> answer) {
            const bool shown = user.persona && answer.has_value();
            return Field{key, shown ? Json::boolean(*answer) : Json::null(),
                         shown ? yesNo(*answer) : "-"};
        };
        report.rows.push_back({
                {"id", Json::number(user.id), std::to_string(user.id)},
                {"flags", maskJson(user.flags), hexWord(user.flags)},
                {"attributes", maskJson(user.attributes), hexWord(user.attributes)},
                {"kinds", Json::array(std::move(kinds)), joined(user.kinds, ",")},
                personaAnswer("superLocked", user.superLocked),
                personaAnswer("extSdcard", user.extSdcard),
        });
    }
    return report;
}

Report storageReport(const StorageReport& storage) {
    // Three cells for the table, of which only the middle one has a key: the JSON gets the answer
    // alone, while the table also shows the function and the number it returned.
    auto row = [](const char* meaning, const char* key, bool answer, const char* function,
                  int result) {
        return std::vector<Field>{
                {"", Json::null(), meaning},
                {key, Json::boolean(answer), yesNo(answer)},
                {"", Json::null(), std::string(function) + "() = " + std::to_string(result)},
        };
    };
    Report report;
    report.shape = Report::Shape::kObject;
    // Each function has its own way to say yes: any number but 0 for isSdcardfsEnabled, exactly 1
    // for isFBESupported, and 0 for isOdeInProgress. A result of -1 therefore reads as yes, no and
    // no in turn.
    report.rows = {
            row("sdcardfs", "sdcardfs", storage.sdcardfsEnabled != 0, "isSdcardfsEnabled",
                storage.sdcardfsEnabled),
            row("file-based encryption", "fileBasedEncryption", storage.fbeSupported == 1,
                "isFBESupported", storage.fbeSupported),
            row("ODE in progress", "odeInProgress", storage.odeInProgress == 0, "isOdeInProgress",
                storage.odeInProgress),
    };
    return report;
}

}  // namespace vestro::tool
