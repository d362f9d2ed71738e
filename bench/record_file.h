#pragma once

// A persona's record file as a device writes it, laid out at the library's real path inside the
// benchmarks' sandbox.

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

// Writes the record and answers its size in bytes.
inline size_t writePersonaRecord(int userId) {
    mkdir("/data/system", 0755);
    mkdir("/data/system/users", 0755);
    const std::string record = personaRecord(userId);
    android::base::WriteStringToFile(
            record, android::base::StringPrintf("/data/system/users/%d.xml", userId));
    return record.size();
}

}  // namespace vestro::bench
