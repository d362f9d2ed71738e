#pragma once

#include <string>
#include <vector>

namespace vestro::tool {

// What the library answers about one user.
struct UserReport {
    int id = 0;
    int flags = 0;
    int attributes = 0;
    std::vector<std::string> kinds;  // "persona", "dual-app", ... in the order of the question
    bool persona = false;            // only a persona has the two answers below
    bool superLocked = false;
    bool extSdcard = false;
};

// What the library answers about the storage, as its functions return it.
struct StorageReport {
    int sdcardfsEnabled = 0;  // isSdcardfsEnabled
    int fbeSupported = 0;     // isFBESupported
    int odeInProgress = 0;    // isOdeInProgress: 0 for yes, -1 for no
};

// One row a user under a heading, the columns aligned; "-" where nothing applies.
std::string usersTable(const std::vector<UserReport>& users);
// One JSON array, one object a user, in the order given.
std::string usersJson(const std::vector<UserReport>& users);

std::string storageTable(const StorageReport& storage);
std::string storageJson(const StorageReport& storage);

// A word as the platform writes flags: 32 bits in hex, "0x00001030".
std::string hexWord(int word);

// Items (JSON texts) as one JSON array, an item a line.
std::string jsonArray(const std::vector<std::string>& items);

// Lays out rows as columns two blanks apart, each as wide as its widest cell, without trailing
// blanks.
std::string formatTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace vestro::tool
