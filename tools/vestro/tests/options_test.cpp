// SPDX-License-Identifier: Apache-2.0
// Reading the command line: commands, options, and where options end.

#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {
namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, ReadsCommandsWithTheirOptionsAnywhere) {
    struct Case {
        Args args;
        std::string device;
        bool log;
        bool json;
        std::string command;
        Args arguments;
    };
    for (const Case& c : {
                 Case{{"users"}, "", false, false, "users", {}},
                 Case{{"--device", "snap", "users", "--json"}, "snap", false, true, "users", {}},
                 Case{{"--device=snap", "--log", "storage"}, "snap", true, false, "storage", {}},
                 Case{{"--json", "check", "--device", "snap"}, "snap", false, true, "check", {}},
                 Case{{"call", "isPersona", "1000000", "--log"},
                      "",
                      true,
                      false,
                      "call",
                      {"isPersona", "1000000"}},
                 // A sign and a digit make a number, not an option.
                 Case{{"call", "isManagedProfile", "-1"},
                      "",
                      false,
                      false,
                      "call",
                      {"isManagedProfile", "-1"}},
                 Case{{"call", "getUserId", "-0x10"},
                      "",
                      false,
                      false,
                      "call",
                      {"getUserId", "-0x10"}},
                 Case{{"call", "isMountedPath", "-"},
                      "",
                      false,
                      false,
                      "call",
                      {"isMountedPath", "-"}},
                 // After "--" every argument is the function's.
                 Case{{"call", "parse_mac", "--", "--log"},
                      "",
                      false,
                      false,
                      "call",
                      {"parse_mac", "--log"}},
                 Case{{"help"}, "", false, false, "help", {}},
                 Case{{"--help"}, "", false, false, "help", {}},
                 // -h and --help ask for the help of the command given.
                 Case{{"call", "getUserId", "-h"}, "", false, false, "help", {"call"}},
                 Case{{"users", "--help", "--json"}, "", false, true, "help", {"users"}},
                 Case{{"-h"}, "", false, false, "help", {}},
                 Case{{"help", "--help"}, "", false, false, "help", {}},
                 Case{{"help", "user"}, "", false, false, "help", {"user"}},
                 Case{{"-V"}, "", false, false, "version", {}},
                 Case{{"check", "--version"}, "", false, false, "version", {}},
                 Case{{"call"}, "", false, false, "call", {}},
                 Case{{"--json", "call", "getUserId", "1"},
                      "",
                      false,
                      true,
                      "call",
                      {"getUserId", "1"}},
                 Case{{"user", "-1", "--json", "--device", "snap"},
                      "snap",
                      false,
                      true,
                      "user",
                      {"-1"}},
         }) {
        Options options;
        std::string why;
        ASSERT_TRUE(parseOptions(c.args, &options, &why)) << c.args[0] << ": " << why;
        EXPECT_EQ(c.device, options.device);
        EXPECT_EQ(c.log, options.log);
        EXPECT_EQ(c.json, options.json);
        EXPECT_EQ(c.command, options.command);
        EXPECT_EQ(c.arguments, options.arguments);
    }
}

TEST(OptionsTest, RefusesALineItCannotReadAndSaysWhy) {
    struct Case {
        Args args;
        const char* why;
    };
    for (const Case& c : {
                 Case{{}, "no command given"},
                 Case{{"--log"}, "no command given"},
                 Case{{"frob"}, "unknown command \"frob\""},
                 Case{{"--frob", "users"}, "unknown option \"--frob\""},
                 Case{{"users", "-x"}, "unknown option \"-x\""},
                 Case{{"users", "10"}, "users takes no arguments"},
                 Case{{"storage", "now"}, "storage takes no arguments"},
                 Case{{"users", "--device"}, "--device needs a directory"},
                 Case{{"--device=", "users"}, "--device needs a directory"},
                 Case{{"check", "10"}, "check takes no arguments"},
                 Case{{"--json", "help"}, "--json goes with users, storage, check, user and call"},
                 Case{{"user"}, "user takes one user ID, not 0"},
                 Case{{"user", "10", "11"}, "user takes one user ID, not 2"},
                 Case{{"help", "users", "check"}, "help takes at most one command"},
                 Case{{"-v"}, "unknown option \"-v\""},
         }) {
        Options options;
        std::string why;
        EXPECT_FALSE(parseOptions(c.args, &options, &why));
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
}  // namespace vestro::tool
