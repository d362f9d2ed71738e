// SPDX-License-Identifier: Apache-2.0
// The storage and encryption state, from the properties of each call.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"

namespace vestro::testing {
namespace {

using fakes::mainDebug;
using fakes::takeLog;
using fakes::takePropertyReads;
using Log = std::vector<fakes::LogLine>;

// A property's value for one case; null leaves it unset.
void setIfGiven(const char* key, const char* value) {
    // An empty string is still set, so the tables below can tell a property that is present but
    // empty from one that is absent.
    if (value != nullptr) fakes::setProperty(key, value);
}

class StorageStateTest : public PlatformTest {};

// The value counts as a number, not as text: "00" disables just as "0" does, while "2" and "-1"
// enable. Unset and empty both fall back to enabled.
TEST_F(StorageStateTest, SdcardfsIsEnabledUnlessSetToZero) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
            {nullptr, 1}, {"", 1}, {"1", 1}, {"0", 0}, {"00", 0}, {"2", 1}, {"-1", 1},
    };
    for (const Case& c : cases) {
        // setIfGiven() never clears a property, so without this reset a case with a null value
        // would see what the case before it had set.
        fakes::resetAll();
        setIfGiven("external_storage.sdcardfs.enabled", c.value);
        EXPECT_EQ(c.expected, isSdcardfsEnabled()) << (c.value ? c.value : "(unset)");
        // One read is expected even when the property is unset: the default comes without a second
        // lookup.
        EXPECT_EQ(1, takePropertyReads());
        EXPECT_EQ(Log{}, takeLog());
    }
}

TEST_F(StorageStateTest, FileBasedEncryptionOnlyForExactlyFile) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
            {nullptr, 0}, {"", 0},      {"file", 1},  {"none", 0},  {"block", 0}, {"FILE", 0},
            {"File", 0},  {"files", 0}, {"file ", 0}, {" file", 0}, {"fil", 0},
    };
    for (const Case& c : cases) {
        fakes::resetAll();
        setIfGiven("ro.crypto.type", c.value);
        EXPECT_EQ(c.expected, isFBESupported()) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(1, takePropertyReads());
        EXPECT_EQ(Log{}, takeLog());
    }
}

TEST_F(StorageStateTest, OdeProgressFromTheCryptoTypeAndTheDecryptionState) {
    struct Case {
        const char* cryptoType;
        const char* decrypt;
        int expected;
        Log log;
        int reads;
    };
    const std::string longest(91, 'x');  // the longest value a property holds
    const Case cases[] = {
            // File-based encryption decides at once: the decryption state is not read.
            {"file", "trigger_restart_min_framework", -1, {}, 1},
            {"file", nullptr, -1, {}, 1},
            {nullptr, nullptr, -1, {mainDebug("No vold.decrypt available..")}, 2},
            {"block", "", -1, {mainDebug("No vold.decrypt available..")}, 2},
            {nullptr, "trigger_restart_min_framework", 0, {mainDebug("ODE-In-Progress..")}, 2},
            {"block", "trigger_restart_min_framework", 0, {mainDebug("ODE-In-Progress..")}, 2},
            {nullptr, "trigger_restart_framework", -1, {mainDebug("Normal Boot with ODE..")}, 2},
            // Only "file" itself means file-based encryption.
            {"FILE", "trigger_restart_framework", -1, {mainDebug("Normal Boot with ODE..")}, 2},
            {"files", "trigger_restart_min_framework", 0, {mainDebug("ODE-In-Progress..")}, 2},
            // Any other state, even one that begins with a known one or differs in case.
            {nullptr,
             "trigger_restart_frameworkX",
             0,
             {mainDebug("Other status with ODE: trigger_restart_frameworkX")},
             2},
            {nullptr,
             "trigger_restart_min",
             0,
             {mainDebug("Other status with ODE: trigger_restart_min")},
             2},
            {nullptr,
             "TRIGGER_RESTART_MIN_FRAMEWORK",
             0,
             {mainDebug("Other status with ODE: TRIGGER_RESTART_MIN_FRAMEWORK")},
             2},
            {nullptr, "1", 0, {mainDebug("Other status with ODE: 1")}, 2},
            {nullptr, longest.c_str(), 0, {mainDebug("Other status with ODE: " + longest)}, 2},
    };
    for (const Case& c : cases) {
        fakes::resetAll();
        setIfGiven("ro.crypto.type", c.cryptoType);
        setIfGiven("vold.decrypt", c.decrypt);
        const std::string name = std::string(c.cryptoType ? c.cryptoType : "(unset)") + " / " +
                                 (c.decrypt ? c.decrypt : "(unset)");
        EXPECT_EQ(c.expected, isOdeInProgress()) << name;
        EXPECT_EQ(c.log, takeLog()) << name;
        EXPECT_EQ(c.reads, takePropertyReads()) << name;
    }
}

// Nothing is reset between these calls, so an answer remembered from an earlier one would show as
// a wrong result.
TEST_F(StorageStateTest, EachCallReadsAfresh) {
    EXPECT_EQ(0, isFBESupported());
    fakes::setProperty("ro.crypto.type", "file");
    EXPECT_EQ(1, isFBESupported());
    EXPECT_EQ(1, isSdcardfsEnabled());
    fakes::setProperty("external_storage.sdcardfs.enabled", "0");
    EXPECT_EQ(0, isSdcardfsEnabled());
    // Must replace "file" before the calls below, which would otherwise return -1 at the crypto
    // type and log nothing.
    fakes::setProperty("ro.crypto.type", "block");
    fakes::setProperty("vold.decrypt", "trigger_restart_min_framework");
    EXPECT_EQ(0, isOdeInProgress());
    fakes::setProperty("vold.decrypt", "trigger_restart_framework");
    EXPECT_EQ(-1, isOdeInProgress());
    // The log is taken only here, so it also shows that the four earlier calls wrote nothing and
    // that the two lines came in call order. The extra parentheses keep the macro from splitting
    // its argument at the comma within the braces.
    EXPECT_EQ((Log{mainDebug("ODE-In-Progress.."), mainDebug("Normal Boot with ODE..")}),
              takeLog());
}

}  // namespace
}  // namespace vestro::testing
