// The host stand-ins for the device's property service and label restoration.

#include <cutils/properties.h>
#include <errno.h>
#include <selinux/android.h>

#include <string>

#include <android-base/properties.h>
#include <gtest/gtest.h>

namespace {

TEST(HostPropertiesTest, ReadsTheProcessStore) {
    char value[PROPERTY_VALUE_MAX] = {};
    EXPECT_EQ(4, property_get("test.unset", value, "none"));
    EXPECT_STREQ("none", value);
    EXPECT_EQ(0, property_get("test.unset", value, nullptr));
    EXPECT_STREQ("", value);

    android::base::SetProperty("test.text", "file");
    EXPECT_EQ(4, property_get("test.text", value, "none"));
    EXPECT_STREQ("file", value);

    // An empty value is unset, as on a device.
    android::base::SetProperty("test.text", "");
    EXPECT_EQ(4, property_get("test.text", value, "none"));
    EXPECT_STREQ("none", value);
}

TEST(HostPropertiesTest, ValuesKeepTheDevicesLimit) {
    char value[PROPERTY_VALUE_MAX];
    android::base::SetProperty("test.long", std::string(120, 'v'));
    EXPECT_EQ(91, property_get("test.long", value, nullptr));
    EXPECT_EQ(std::string(91, 'v'), value);
}

TEST(HostPropertiesTest, ReadsBooleansAndIntegers) {
    EXPECT_EQ(0, property_get_bool("test.bool", 0));
    EXPECT_EQ(1, property_get_bool("test.bool", 1));
    for (const char* yes : {"1", "y", "yes", "on", "true"}) {
        android::base::SetProperty("test.bool", yes);
        EXPECT_EQ(1, property_get_bool("test.bool", 0)) << yes;
    }
    for (const char* no : {"0", "n", "no", "off", "false"}) {
        android::base::SetProperty("test.bool", no);
        EXPECT_EQ(0, property_get_bool("test.bool", 1)) << no;
    }
    android::base::SetProperty("test.bool", "maybe");
    EXPECT_EQ(1, property_get_bool("test.bool", 1));

    EXPECT_EQ(1, property_get_int32("test.int", 1));
    android::base::SetProperty("test.int", "-7");
    EXPECT_EQ(-7, property_get_int32("test.int", 1));
    android::base::SetProperty("test.int", "seven");
    EXPECT_EQ(1, property_get_int32("test.int", 1));
}

TEST(HostRestoreconTest, FailsHonestlyAndChangesNothing) {
    errno = 0;
    EXPECT_LT(selinux_android_restorecon(nullptr, 272), 0);
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_LT(selinux_android_restorecon("/nonexistent/path/for/this/test", 272), 0);
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(0, selinux_android_restorecon("/", 272));
}

}  // namespace
