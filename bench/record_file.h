// SPDX-License-Identifier: Apache-2.0
#pragma once

// User files as a device writes them, laid out at the library's real paths inside the benchmarks'
// sandbox.

#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include <android-base/file.h>
#include <android-base/stringprintf.h>

namespace vestro::bench {

inline std::string personaRecord(int userId) {
    return android::base::StringPrintf(
            R"xml(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<user id="%d" serialNumber="%d" flags="48" attributes="128" created="1700000000000" lastLoggedIn="1700000000000" profileGroupId="0">
    <name>Work profile</name>
    <restrictions no_install_unknown_sources="true" />
</user>
)xml",
            userId, userId);
}

inline std::string recordPath(int userId) {
    return android::base::StringPrintf("/data/system/users/%d.xml", userId);
}

inline void writeUserFile(const std::string& path, const std::string& content) {
    mkdir("/data/system", 0755);
    mkdir("/data/system/users", 0755);
    mkdir("/data/system/users/0", 0755);
    android::base::WriteStringToFile(content, path);
}

// Writes the record and answers its size in bytes.
inline size_t writePersonaRecord(int userId) {
    const std::string record = personaRecord(userId);
    writeUserFile(recordPath(userId), record);
    return record.size();
}

// Where a record's user line, with its flags and attributes, stands: second, or last but one.
enum class KeyAt { kTop, kLate };

// The kinds of lines that fill a large record: a policy's restriction lines; the entry lines of
// applications' restrictions, eight to each application; and lines dense with short attributes,
// a package's state.
enum class RecordShape { kRestrictions, kEntries, kAttributeDense };

inline std::string recordLine(RecordShape shape, int i) {
    switch (shape) {
        case RecordShape::kRestrictions:
            return android::base::StringPrintf(
                    "    <restriction key=\"policy_%04d\" value=\"true\" type=\"b\" />\n", i);
        case RecordShape::kEntries:
            return android::base::StringPrintf(
                    "        <entry key=\"com.example.app%d.restriction_%d\" value-type=\"B\" "
                    "value=\"true\" />\n",
                    i / 8, i % 8);
        case RecordShape::kAttributeDense:
            return android::base::StringPrintf(
                    "    <pkg name=\"com.example.app%d\" ceDataInode=\"%d\" enabled=\"1\" "
                    "stopped=\"false\" hidden=\"false\" suspended=\"false\" installReason=\"0\" "
                    "/>\n",
                    i, 100000 + i);
    }
    return {};
}

// A record of about size bytes: the user's line with its flags and attributes, and as many lines
// of the shape as make up the size, as a device with many policies set writes them.
inline std::string sizedRecord(int userId, size_t size, KeyAt keyAt,
                               RecordShape shape = RecordShape::kRestrictions) {
    const std::string header = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    const std::string user = android::base::StringPrintf(
            "<user id=\"%d\" serialNumber=\"%d\" flags=\"48\" attributes=\"128\" "
            "created=\"1700000000000\" lastLoggedIn=\"1700000000000\" profileGroupId=\"0\">\n",
            userId, userId);
    const std::string end = "</user>\n";
    std::string body;
    for (int i = 0; header.size() + user.size() + body.size() + end.size() < size; ++i) {
        body += recordLine(shape, i);
    }
    return keyAt == KeyAt::kTop ? header + user + body + end : header + body + user + end;
}

// The persona list of a device with the given number of personas, the first one user 10.
inline std::string personaList(int personas) {
    std::string list =
            "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<personas "
            "nextSerial=\"1\">\n";
    for (int i = 0; i < personas; ++i) {
        list += android::base::StringPrintf(
                "    <persona user id=\"%d\" serialNumber=\"%d\" type=\"default\" />\n", 10 + i,
                10 + i);
    }
    return list + "</personas>\n";
}

inline constexpr char kPersonaListPath[] = "/data/system/users/0/personalist.xml";

}  // namespace vestro::bench
