// The tool's outputs: the aligned tables and the JSON of users and storage.

#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {
namespace {

UserReport owner() {
    UserReport user;
    user.id = 0;
    user.flags = 0xc13;
    user.kinds = {"device-owner"};
    return user;
}

UserReport persona() {
    UserReport user;
    user.id = 10;
    user.flags = 0x1030;
    user.attributes = 0x10000080;
    user.kinds = {"persona", "premium-container"};
    user.persona = true;
    user.superLocked = true;
    user.extSdcard = false;
    return user;
}

UserReport negativeWords() {
    UserReport user;
    user.id = 150;
    user.flags = static_cast<int>(0x80000000u);
    user.attributes = -1;
    return user;
}

TEST(ReportTest, FormatTableAlignsColumnsWithoutTrailingBlanks) {
    EXPECT_EQ("", formatTable({}));
    EXPECT_EQ(
            "a    bb  c\n"
            "ddd  e\n"
            "f        g\n",
            formatTable({{"a", "bb", "c"}, {"ddd", "e", ""}, {"f", "", "g"}}));
}

TEST(ReportTest, UsersTableShowsWordsInHexAndDashesWhereNothingApplies) {
    EXPECT_EQ(
            "ID   FLAGS       ATTRIBUTES  KINDS                      SUPER-LOCKED  EXT-SDCARD\n"
            "0    0x00000c13  0x00000000  device-owner               -             -\n"
            "10   0x00001030  0x10000080  persona,premium-container  yes           no\n"
            "150  0x80000000  0xffffffff  -                          -             -\n",
            usersTable({owner(), persona(), negativeWords()}));
    EXPECT_EQ("ID  FLAGS  ATTRIBUTES  KINDS  SUPER-LOCKED  EXT-SDCARD\n", usersTable({}));
}

TEST(ReportTest, UsersJsonHasSignedWordsAndThePersonaAnswersOnlyForPersonas) {
    EXPECT_EQ(
            "[\n"
            "  {\"id\": 0, \"flags\": 3091, \"attributes\": 0, \"kinds\": [\"device-owner\"]},\n"
            "  {\"id\": 10, \"flags\": 4144, \"attributes\": 268435584, \"kinds\": [\"persona\", "
            "\"premium-container\"], \"superLocked\": true, \"extSdcard\": false},\n"
            "  {\"id\": 150, \"flags\": -2147483648, \"attributes\": -1, \"kinds\": []}\n"
            "]\n",
            usersJson({owner(), persona(), negativeWords()}));
    EXPECT_EQ("[]\n", usersJson({}));
}

TEST(ReportTest, StorageShowsTheMeaningBesideWhatTheLibraryReturned) {
    StorageReport storage{.sdcardfsEnabled = 2, .fbeSupported = 1, .odeInProgress = -1};
    EXPECT_EQ(
            "sdcardfs               yes  isSdcardfsEnabled() = 2\n"
            "file-based encryption  yes  isFBESupported() = 1\n"
            "ODE in progress        no   isOdeInProgress() = -1\n",
            storageTable(storage));
    EXPECT_EQ("{\"sdcardfs\": true, \"fileBasedEncryption\": true, \"odeInProgress\": false}\n",
              storageJson(storage));

    StorageReport ode{.sdcardfsEnabled = 0, .fbeSupported = 0, .odeInProgress = 0};
    EXPECT_EQ("{\"sdcardfs\": false, \"fileBasedEncryption\": false, \"odeInProgress\": true}\n",
              storageJson(ode));
}

}  // namespace
}  // namespace vestro::tool
