// SPDX-License-Identifier: Apache-2.0
// Reading the command line: commands, options, and where options end.

#include "commands/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {
namespace {

using Args = std::vector<std::string>;

int ran(const Options&) {
    return 0;
}

// Commands of each shape that the tool's rows have: no arguments, one, any number, at most one,
// two; with every option, with --device alone, with --json alone, with none.
constexpr unsigned kAll = kTakesDevice | kTakesLog | kTakesJson;
constexpr Command kCommands[] = {
        {"users", "", "", {}, kAll, ran},
        {"storage", "", "", {}, kAll, ran},
        {"user", "", "", {1, 1, "one user ID"}, kAll, ran},
        {"call", "", "", {0, 1000, ""}, kAll, ran},
        {"snapshot", "", "", {1, 1, "one directory"}, kTakesDevice, ran},
        {"diff", "", "", {2, 2, "two snapshot directories"}, kTakesJson, ran},
        {"help", "", "", {0, 1, "at most one command or check"}, 0, ran},
};

bool parse(const Args& args, Options* options, std::string* why) {
    return parseOptions(args, kCommands, options, why);
}

std::string nameOf(const Options& options) {
    return options.command != nullptr ? options.command->name : "";
}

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
                 Case{{"--json", "storage", "--device", "snap"},
                      "snap",
                      false,
                      true,
                      "storage",
                      {}},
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
                 Case{{"-V"}, "", false, false, "", {}},
                 Case{{"storage", "--version"}, "", false, false, "", {}},
                 Case{{"--device", "snap", "snapshot", "new"},
                      "snap",
                      false,
                      false,
                      "snapshot",
                      {"new"}},
                 Case{{"diff", "a", "b", "--json"}, "", false, true, "diff", {"a", "b"}},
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
        ASSERT_TRUE(parse(c.args, &options, &why)) << c.args[0] << ": " << why;
        EXPECT_EQ(c.device, options.device);
        EXPECT_EQ(c.log, options.log);
        EXPECT_EQ(c.json, options.json);
        EXPECT_EQ(c.command, nameOf(options));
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
                 Case{{"--json", "help"}, "--json goes with users, storage, user, call and diff"},
                 Case{{"--log", "snapshot", "x"}, "--log goes with users, storage, user and call"},
                 Case{{"--device", "x", "diff", "a", "b"},
                      "--device goes with users, storage, user, call and snapshot"},
                 Case{{"diff", "a"}, "diff takes two snapshot directories, not 1"},
                 Case{{"snapshot"}, "snapshot takes one directory, not 0"},
                 Case{{"user"}, "user takes one user ID, not 0"},
                 Case{{"user", "10", "11"}, "user takes one user ID, not 2"},
                 Case{{"help", "users", "user"}, "help takes at most one command or check"},
                 Case{{"-v"}, "unknown option \"-v\""},
         }) {
        Options options;
        std::string why;
        EXPECT_FALSE(parse(c.args, &options, &why));
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
}  // namespace vestro::tool
