// SPDX-License-Identifier: Apache-2.0
// A null pointer, in any pointer argument of any exported function, gives that function's failure
// value (and EINVAL where the function reports errors in errno, errno as it was where it does not),
// writes no log line, and reads nothing: not a file, not the mount table, not a property. Each
// function is called where a read would show, in the log or in the property reads: the user files
// exist, the userinfo property is set, and the mount table cannot be opened.

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"
#include "sandbox.h"

namespace vestro::testing {
namespace {

using Log = std::vector<fakes::LogLine>;

// What errno holds before each call: a function that reports no error in errno leaves it so.
constexpr int kErrnoBefore = EDOM;

class NullArgumentsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        writeFile(recordFilePath(10), "<user flags=\"48\" attributes=\"128\">\n");
        writeFile(personaRecordFilePath(10), "<persona personastate=\"SUPER_LOCKED\" />\n");
        writeFile("/data/system/users/0/personalist.xml", "<persona user id=\"10\" />\n");
        fakes::setProperty("persist.sys.zelk.userinfo", "10,48");
        // A /proc without a mount table: a call that tried to read it would log.
        std::string why;
        ASSERT_TRUE(sandbox::mountTmpfs("/proc", &why)) << why;
        overProc_ = true;
    }
    void TearDown() override {
        if (overProc_) {
            EXPECT_EQ(0, umount2("/proc", 0));
        }
        SandboxTest::TearDown();
    }

private:
    bool overProc_ = false;
};

TEST_F(NullArgumentsTest, GiveTheFailureValueAndReadNothing) {
    struct Case {
        const char* call;
        std::function<intptr_t()> run;
        intptr_t expected;
        int expectedErrno;
    };
    const int fd = open(recordFilePath(10).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char line[5120];
    char token[64];
    char list[] = "10,48";
    int ids[4];
    mac_info mac;
    char context[] = "u:r:t:s0:c1";
    const Case cases[] = {
            {"readline(fd, NULL, 5120)", [&] { return readline(fd, nullptr, 5120); }, -1, EINVAL},
            {"parse_token(NULL, key, token)", [&] { return parse_token(nullptr, "flags=", token); },
             -1, kErrnoBefore},
            {"parse_token(line, NULL, token)",
             [&] { return parse_token("flags=\"1\"\n", nullptr, token); }, -1, kErrnoBefore},
            {"parse_token(line, key, NULL)",
             [&] { return parse_token("flags=\"1\"\n", "flags=", nullptr); }, -1, kErrnoBefore},
            {"getUserXmlPath(10, NULL)", [] { return getUserXmlPath(10, nullptr); }, -1,
             kErrnoBefore},
            {"getUserFlagsProp(10, NULL)", [] { return getUserFlagsProp(10, nullptr); }, 0,
             kErrnoBefore},
            {"scanZelkUsers(NULL, 4, list)", [&] { return scanZelkUsers(nullptr, 4, list); }, 0,
             kErrnoBefore},
            {"scanZelkUsers(ids, 4, NULL)", [&] { return scanZelkUsers(ids, 4, nullptr); }, 0,
             kErrnoBefore},
            {"scanLegacyPersonas(NULL, 4)", [] { return scanLegacyPersonas(nullptr, 4); }, 0,
             kErrnoBefore},
            {"scanZelkPersonas(NULL, 4)", [] { return scanZelkPersonas(nullptr, 4); }, 0,
             kErrnoBefore},
            {"isMountedPath(NULL)", [] { return isMountedPath(nullptr); }, 0, kErrnoBefore},
            {"umount_sub_dirs(NULL)", [] { return umount_sub_dirs(nullptr); }, -1, kErrnoBefore},
            {"isDirectory(NULL)", [] { return isDirectory(nullptr); }, 0, kErrnoBefore},
            {"parse_mac(NULL, mac)",
             [&] { return reinterpret_cast<intptr_t>(parse_mac(nullptr, &mac)); }, 0, kErrnoBefore},
            {"parse_mac(context, NULL)",
             [&] { return reinterpret_cast<intptr_t>(parse_mac(context, nullptr)); }, 0,
             kErrnoBefore},
            {"restoreCon(NULL)", [] { return restoreCon(nullptr); }, -1, EINVAL},
            {"setCategory(10, NULL)", [] { return setCategory(10, nullptr); }, -1, EINVAL},
    };
    fakes::takePropertyReads();
    for (const Case& c : cases) {
        errno = kErrnoBefore;
        const intptr_t result = c.run();
        const int callErrno = errno;
        EXPECT_EQ(c.expected, result) << c.call;
        EXPECT_EQ(c.expectedErrno, callErrno) << c.call;
        EXPECT_EQ(Log{}, fakes::takeLog()) << c.call;
        EXPECT_EQ(0, fakes::takePropertyReads()) << c.call;
        EXPECT_EQ(0, fakes::takeRestoreconCalls().size()) << c.call;
    }
    // Nothing was read from the descriptor either: the whole first line is still there.
    EXPECT_EQ(35, readline(fd, line, sizeof(line)));
    close(fd);
}

}  // namespace
}  // namespace vestro::testing
