// SPDX-License-Identifier: Apache-2.0
// The host stand-ins for the device's property service and label restoration.

#include <cutils/properties.h>
#include <errno.h>
#include <selinux/android.h>
#include <vestro_host/properties.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks that the host's property calls and label restoration give the results that callers
// written for a device depend on. property_set and vestro_host_property_load fill one store for
// the whole process, and property_get with its boolean and integer forms reads from it. Nothing
// clears the store between tests, so the property tests keep to separate keys. property_get
// returns the length of what it copied, the default's length when the key is unset, and leaves an
// empty string when there is no default either.
TEST(HostPropertiesTest, ReadsTheProcessStore) {
    char value[PROPERTY_VALUE_MAX] = {};
    EXPECT_EQ(4, property_get("test.unset", value, "none"));
    EXPECT_STREQ("none", value);
    EXPECT_EQ(0, property_get("test.unset", value, nullptr));
    EXPECT_STREQ("", value);

    ASSERT_EQ(0, vestro_host_property_load("test.text", "file"));
    EXPECT_EQ(4, property_get("test.text", value, "none"));
    EXPECT_STREQ("file", value);

    // An empty value is unset, as on a device.
    ASSERT_EQ(0, vestro_host_property_load("test.text", ""));
    EXPECT_EQ(4, property_get("test.text", value, "none"));
    EXPECT_STREQ("none", value);
}

// A loaded value may be longer than property_set takes; a read gets what a device's would.
TEST(HostPropertiesTest, ValuesKeepTheDevicesLimit) {
    char value[PROPERTY_VALUE_MAX];
    // The loader takes all 120 characters, but a read returns the first 91: the buffer's last
    // place is for the terminating null. A null key or value is refused.
    ASSERT_EQ(0, vestro_host_property_load("test.long", std::string(120, 'v').c_str()));
    EXPECT_EQ(91, property_get("test.long", value, nullptr));
    EXPECT_EQ(std::string(91, 'v'), value);
    EXPECT_EQ(-1, vestro_host_property_load(nullptr, "1"));
    EXPECT_EQ(-1, vestro_host_property_load("test.long", nullptr));
}

// A "ro." property keeps its first value, by either setter; others change.
TEST(HostPropertiesTest, ReadOnlyPropertiesKeepTheirFirstValue) {
    char value[PROPERTY_VALUE_MAX];
    ASSERT_EQ(0, property_set("ro.test.once", "first"));
    EXPECT_EQ(-1, property_set("ro.test.once", "second"));
    EXPECT_EQ(-1, vestro_host_property_load("ro.test.once", "second"));
    property_get("ro.test.once", value, nullptr);
    EXPECT_STREQ("first", value);
    ASSERT_EQ(0, property_set("test.often", "first"));
    ASSERT_EQ(0, property_set("test.often", "second"));
    property_get("test.often", value, nullptr);
    EXPECT_STREQ("second", value);
}

// property_set refuses a null key, a null value and a text that would leave no room for the
// terminating null in PROPERTY_VALUE_MAX characters.
TEST(HostPropertiesTest, SetsAsTheDeviceDoes) {
    char value[PROPERTY_VALUE_MAX];
    struct Case {
        const char* key;
        const char* value;
        int result;
    };
    const std::string longest(PROPERTY_VALUE_MAX - 1, 'v');
    const std::string tooLong(PROPERTY_VALUE_MAX, 'v');
    const Case cases[] = {
            {"test.set", "1", 0},
            {"test.set", longest.c_str(), 0},
            {"test.set", tooLong.c_str(), -1},  // refused: the old value stays
            {nullptr, "1", -1},
            {"test.set", nullptr, -1},
    };
    // The cases run in order on the same key. The checks after the loop expect the longest value
    // still to be there, which shows that the three refused calls did not touch it.
    for (const Case& c : cases) {
        // A null value gets a text of its own in the message, since a null char pointer must not
        // be streamed.
        EXPECT_EQ(c.result, property_set(c.key, c.value)) << (c.value ? c.value : "(null)");
    }
    EXPECT_EQ(longest.size(), static_cast<size_t>(property_get("test.set", value, nullptr)));
    EXPECT_EQ(longest, value);
    EXPECT_EQ(0, property_set("test.set", ""));  // unset again
    EXPECT_EQ(4, property_get("test.set", value, "none"));
}

TEST(HostPropertiesTest, ReadsBooleansAndIntegers) {
    EXPECT_EQ(0, property_get_bool("test.bool", 0));
    EXPECT_EQ(1, property_get_bool("test.bool", 1));
    // The default passed is the opposite of the expected answer, here and in the next loop, so a
    // word that was not recognised would show up as a failure. "maybe" is such a word and gives
    // back the default.
    for (const char* yes : {"1", "y", "yes", "on", "true"}) {
        ASSERT_EQ(0, property_set("test.bool", yes));
        EXPECT_EQ(1, property_get_bool("test.bool", 0)) << yes;
    }
    for (const char* no : {"0", "n", "no", "off", "false"}) {
        ASSERT_EQ(0, property_set("test.bool", no));
        EXPECT_EQ(0, property_get_bool("test.bool", 1)) << no;
    }
    ASSERT_EQ(0, property_set("test.bool", "maybe"));
    EXPECT_EQ(1, property_get_bool("test.bool", 1));

    EXPECT_EQ(1, property_get_int32("test.int", 1));
    struct Case {
        const char* text;
        int32_t number;
    };
    // The default is 1, so the cases expecting 1 are refusals: a word, a trailing space, a number
    // one above INT32_MAX and an empty value. A number must fill the whole text; "0x10" is read as
    // hexadecimal, giving 16.
    for (const Case& c : {Case{"-7", -7}, Case{"0x10", 16}, Case{"2147483647", INT32_MAX},
                          Case{"seven", 1}, Case{"7 ", 1}, Case{"2147483648", 1}, Case{"", 1}}) {
        ASSERT_EQ(0, property_set("test.int", c.text));
        EXPECT_EQ(c.number, property_get_int32("test.int", 1)) << c.text;
    }
}

// A device's property service lets one thread set properties while others read them: the reads
// see each value whole, old or new.
TEST(HostPropertiesTest, ReadsWhileAnotherThreadSets) {
    const std::string shortValue = "short";
    const std::string longValue(80, 'l');  // beyond any small-string buffer
    // Set before any thread starts, so that no reader can find the key unset.
    ASSERT_EQ(0, property_set("test.race", shortValue.c_str()));
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 5000; ++i) {
            property_set("test.race", (i % 2 ? shortValue : longValue).c_str());
            // New keys reshape the store under the readers.
            property_set(("test.race." + std::to_string(i)).c_str(), "1");
        }
        done = true;
    });
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            char value[PROPERTY_VALUE_MAX];
            while (!done) {
                // The default is empty and matches neither value, so a read that missed the key
                // during a change is counted as torn too.
                property_get("test.race", value, "");
                if (value != shortValue && value != longValue) ++torn;
                // This key is either unset, which gives 0, or "1"; anything larger is a damaged
                // read.
                if (property_get_int32("test.race.0", 0) > 1) ++torn;
            }
        });
    }
    // The setter ends first, having set the flag that lets the readers leave their loops. All
    // threads are joined before the locals they refer to go away.
    setter.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(0, torn.load());
}

// A failure has to be negative and say why in errno: EINVAL for a null path, ENOENT for one that
// does not exist. errno is cleared before each call so that a value left from earlier cannot pass
// for the right one. A path that exists gives 0.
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
