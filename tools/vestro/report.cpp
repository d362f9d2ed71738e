#include "report.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

namespace vestro::tool {
namespace {

const char* yesNo(bool answer) {
    return answer ? "yes" : "no";
}

const char* jsonBool(bool answer) {
    return answer ? "true" : "false";
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

}  // namespace

std::string hexWord(int word) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", static_cast<uint32_t>(word));
    return text;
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

std::string usersTable(const std::vector<UserReport>& users) {
    std::vector<std::vector<std::string>> rows = {
            {"ID", "FLAGS", "ATTRIBUTES", "KINDS", "SUPER-LOCKED", "EXT-SDCARD"}};
    for (const UserReport& user : users) {
        rows.push_back({std::to_string(user.id), hexWord(user.flags), hexWord(user.attributes),
                        user.kinds.empty() ? "-" : joined(user.kinds, ","),
                        user.persona ? yesNo(user.superLocked) : "-",
                        user.persona ? yesNo(user.extSdcard) : "-"});
    }
    return formatTable(rows);
}

std::string jsonArray(const std::vector<std::string>& items) {
    if (items.empty()) return "[]\n";
    std::string text = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        text += "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

std::string usersJson(const std::vector<UserReport>& users) {
    std::vector<std::string> objects;
    for (const UserReport& user : users) {
        std::string kinds;
        for (const std::string& kind : user.kinds) {
            if (!kinds.empty()) kinds += ", ";
            kinds += "\"" + kind + "\"";
        }
        std::string object = "{\"id\": " + std::to_string(user.id) +
                             ", \"flags\": " + std::to_string(user.flags) +
                             ", \"attributes\": " + std::to_string(user.attributes) +
                             ", \"kinds\": [" + kinds + "]";
        if (user.persona) {
            object += std::string(", \"superLocked\": ") + jsonBool(user.superLocked) +
                      ", \"extSdcard\": " + jsonBool(user.extSdcard);
        }
        objects.push_back(object + "}");
    }
    return jsonArray(objects);
}

std::string storageTable(const StorageReport& storage) {
    auto answer = [](const char* function, int result) {
        return std::string(function) + "() = " + std::to_string(result);
    };
    return formatTable({
            {"sdcardfs", yesNo(storage.sdcardfsEnabled != 0),
             answer("isSdcardfsEnabled", storage.sdcardfsEnabled)},
            {"file-based encryption", yesNo(storage.fbeSupported == 1),
             answer("isFBESupported", storage.fbeSupported)},
            {"ODE in progress", yesNo(storage.odeInProgress == 0),
             answer("isOdeInProgress", storage.odeInProgress)},
    });
}

std::string storageJson(const StorageReport& storage) {
    return std::string("{\"sdcardfs\": ") + jsonBool(storage.sdcardfsEnabled != 0) +
           ", \"fileBasedEncryption\": " + jsonBool(storage.fbeSupported == 1) +
           ", \"odeInProgress\": " + jsonBool(storage.odeInProgress == 0) + "}\n";
}

}  // namespace vestro::tool
