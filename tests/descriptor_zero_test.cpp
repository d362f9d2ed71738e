// SPDX-License-Identifier: Apache-2.0
// Descriptor 0 is a descriptor like any other: a daemon that closed its standard input gets it
// from the first open(). Every function that reads a file must then read it, answer from it and
// close it again, and the descriptors handed to callers may be 0.

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"

namespace vestro::testing {
namespace {

using fakes::systemError;
using fakes::takeLog;
using Log = std::vector<fakes::LogLine>;

constexpr uid_t kPersonaUid = 10 * 100000;

// Standard input closed for the life of the object, and given back afterwards.
class ClosedStandardInput {
public:
    ClosedStandardInput() : saved_(fcntl(0, F_DUPFD_CLOEXEC, 3)) { close(0); }
    ClosedStandardInput(const ClosedStandardInput&) = delete;
    ClosedStandardInput& operator=(const ClosedStandardInput&) = delete;
    ~ClosedStandardInput() {
        if (saved_ < 0) return;
        dup2(saved_, 0);
        close(saved_);
    }

private:
    int saved_;
};

bool descriptorZeroIsFree() {
    return fcntl(0, F_GETFD) == -1 && errno == EBADF;
}

class DescriptorZeroTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A persona (bit 0x20) with the CL-container and a Morwick bit, premium, whose attributes
        // deny the SD card (no bit 0x80): every answer differs from the one a file that could not
        // be opened gives.
        writeFile(recordFilePath(10),
                  "<user id=\"10\" flags=\"4202544\" attributes=\"268435456\">\n");
        writeFile(personaRecordFilePath(10), "<persona id=\"10\" />\n");
        writeFile("/data/system/users/0/personalist.xml",
                  "<personas>\n<persona user id=\"10\" />\n<persona user id=\"11\" />\n");
    }
};

TEST_F(DescriptorZeroTest, EveryReadingFunctionReadsThroughIt) {
    struct Case {
        const char* call;
        std::function<int()> run;
        int expected;
        Log log;
    };
    int ids[4] = {};
    const Log personaLines = {systemError("user id=: 10\n"), systemError("user id=: 11\n")};
    const Case cases[] = {
            {"getUserFlagsXml(10)", [] { return getUserFlagsXml(10); }, 4202544, {}},
            {"getUserAttributes(10)", [] { return getUserAttributes(10); }, 268435456, {}},
            {"getUserFlags(10)", [] { return getUserFlags(10); }, 4202544, {}},
            {"isManagedProfile(10)", [] { return isManagedProfile(10); }, 1, {}},
            {"isZelkUser(10)", [] { return isZelkUser(10); }, 1, {}},
            {"isPersona(uid)", [] { return isPersona(kPersonaUid); }, 1, {}},
            {"isPremiumContainer(10)", [] { return isPremiumContainer(10); }, 1, {}},
            {"isCLContainer(10)", [] { return isCLContainer(10); }, 1, {}},
            {"isMorwickUser(10)", [] { return isMorwickUser(10); }, 1, {}},
            // No state in the file: -1, where a file that could not be opened gives 0 ("locked").
            {"isPersonaSuperLocked(10)", [] { return isPersonaSuperLocked(10); }, -1, {}},
            {"canUseExtSdcard(uid)", [] { return canUseExtSdcard(kPersonaUid); }, 0, {}},
            {"scanLegacyPersonas(ids, 4)", [&] { return scanLegacyPersonas(ids, 4); }, 2,
             personaLines},
            {"scanZelkPersonas(ids, 4)", [&] { return scanZelkPersonas(ids, 4); }, 2, personaLines},
            {"isMountedPath(\"/\")", [] { return isMountedPath("/"); }, 1, {}},
            // Nothing is mounted under the prefix: nothing to unmount, nothing failed.
            {"umount_sub_dirs(\"/data/none\")",
             [] { return umount_sub_dirs("/data/none"); },
             0,
             {}},
    };
    for (const Case& c : cases) {
        ClosedStandardInput closed;
        const int result = c.run();
        EXPECT_EQ(c.expected, result) << c.call;
        EXPECT_EQ(c.log, takeLog()) << c.call;
        EXPECT_TRUE(descriptorZeroIsFree()) << c.call << " left descriptor 0 open";
    }
    EXPECT_EQ(10, ids[0]);
    EXPECT_EQ(11, ids[1]);
}

TEST_F(DescriptorZeroTest, HandedToTheCaller) {
    struct Case {
        const char* call;
        std::function<int()> run;
        std::string firstLine;
    };
    const Case cases[] = {
            {"openUserInfo(10)", [] { return openUserInfo(10); },
             "<user id=\"10\" flags=\"4202544\" attributes=\"268435456\">\n"},
            {"openPersonaInfo(10)", [] { return openPersonaInfo(10); }, "<persona id=\"10\" />\n"},
    };
    for (const Case& c : cases) {
        ClosedStandardInput closed;
        EXPECT_EQ(0, c.run()) << c.call;
        char line[5120];
        EXPECT_EQ(static_cast<int>(c.firstLine.size()), readline(0, line, sizeof(line))) << c.call;
        EXPECT_EQ(c.firstLine, line) << c.call;
        EXPECT_EQ(0, close(0)) << c.call;
        EXPECT_EQ(Log{}, takeLog()) << c.call;
    }
}

}  // namespace
}  // namespace vestro::testing
