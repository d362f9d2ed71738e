// SPDX-License-Identifier: Apache-2.0
// Reading a snapshot's properties file: getprop's output, key=value lines and comments.

#include "device/properties_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {

// How a failed expectation shows a property.
void PrintTo(const Property& property, std::ostream* out) {
    *out << "[" << property.key << "]=[" << property.value << "]";
}

namespace {

using Properties = std::vector<Property>;

TEST(PropertiesFileTest, ReadsGetpropOutputKeyValueLinesAndComments) {
    struct Case {
        const char* text;
        Properties expected;
    };
    for (const Case& c : {
                 Case{"", {}},
                 Case{"[ro.crypto.type]: [file]\n[vold.decrypt]: [trigger_restart_framework]\n",
                      {{"ro.crypto.type", "file"}, {"vold.decrypt", "trigger_restart_framework"}}},
                 // An empty value, as getprop shows a property set to nothing.
                 Case{"[vold.decrypt]: []\n", {{"vold.decrypt", ""}}},
                 // The last "]" closes the value; a value may hold brackets of its own.
                 Case{"[a.b]: [[x]: [y]]\n", {{"a.b", "[x]: [y]"}}},
                 // A value that holds newlines runs on over the next lines.
                 Case{"[a.b]: [one\ntwo]\n[c.d]: [3]\n", {{"a.b", "one\ntwo"}, {"c.d", "3"}}},
                 // A dump taken through a terminal ends its lines in "\r\n".
                 Case{"[a.b]: [1]\r\n[c.d]: [2]\r\n", {{"a.b", "1"}, {"c.d", "2"}}},
                 Case{"# build.prop style\n\nro.crypto.type=block\n  a.b = two words \nlast=x",
                      {{"ro.crypto.type", "block"}, {"a.b", "two words"}, {"last", "x"}}},
                 Case{"a.b=\nc.d=x=y\n", {{"a.b", ""}, {"c.d", "x=y"}}},
         }) {
        Properties properties;
        std::string why;
        EXPECT_TRUE(parseProperties(c.text, &properties, &why)) << c.text << ": " << why;
        EXPECT_EQ(c.expected, properties) << c.text;
    }
}

TEST(PropertiesFileTest, RefusesALineOfAnyOtherFormNamingIt) {
    struct Case {
        const char* text;
        const char* why;
    };
    for (const Case& c : {
                 Case{"garbage\n", "line 1: neither \"[key]: [value]\" nor \"key=value\""},
                 Case{"# comment\n[a.b]: [1]\n[c.d] [2]\n",
                      "line 3: neither \"[key]: [value]\" nor \"key=value\""},
                 Case{"[a.b]: [1]\n[c.d]: [open\nstill open\n",
                      "line 2: the value has no closing \"]\""},
                 Case{"=value\n", "line 1: a property without a key"},
                 Case{"[]: [value]\n", "line 1: a property without a key"},
         }) {
        Properties properties;
        std::string why;
        EXPECT_FALSE(parseProperties(c.text, &properties, &why)) << c.text;
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
}  // namespace vestro::tool
