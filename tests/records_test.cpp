// SPDX-License-Identifier: Apache-2.0
// User record files: the line reader, the token parser, the record lookups and the descriptors
// handed to callers, at the real paths inside the sandbox.

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "base/text_search.h"
#include "fixture.h"

namespace vestro::testing {
namespace {

using fakes::systemError;
using fakes::takeLog;
using Log = std::vector<fakes::LogLine>;

// An anonymous file holding content, positioned at its start.
int memoryFile(std::string_view content) {
    int fd = memfd_create("records_test", MFD_CLOEXEC);
    EXPECT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

class ReadlineTest : public PlatformTest {};

TEST_F(ReadlineTest, ReturnsEachLineWithItsNewlineThenEndOfFile) {
    int fd = memoryFile("a\nbc\n");
    char buffer[16];
    EXPECT_EQ(2, readline(fd, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string("a\n", 3), std::string(buffer, 3));
    EXPECT_EQ(3, readline(fd, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string("bc\n", 4), std::string(buffer, 4));
    EXPECT_EQ(0, readline(fd, buffer, sizeof(buffer)));
    close(fd);
}

TEST_F(ReadlineTest, EmptyFileIsEndOfFile) {
    int fd = memoryFile("");
    char buffer[16];
    EXPECT_EQ(0, readline(fd, buffer, sizeof(buffer)));
    close(fd);
}

TEST_F(ReadlineTest, UnterminatedLastLineFailsOnceThenEndOfFile) {
    int fd = memoryFile("one\ntwo");
    char buffer[16];
    EXPECT_EQ(4, readline(fd, buffer, sizeof(buffer)));
    errno = 0;
    EXPECT_EQ(-1, readline(fd, buffer, sizeof(buffer)));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(0, readline(fd, buffer, sizeof(buffer)));
    close(fd);
}

TEST_F(ReadlineTest, LongestLineFitsWithItsNulInTheLastByte) {
    std::string longest(5118, 'x');
    int fd = memoryFile(longest + "\n" + std::string(5119, 'y') + "\nnext\n");
    std::vector<char> buffer(5120, '#');
    EXPECT_EQ(5119, readline(fd, buffer.data(), 5120));
    EXPECT_EQ(longest + "\n", std::string(buffer.data()));
    EXPECT_EQ('\0', buffer[5119]);

    // One byte more does not fit: the reader fails, standing inside that line.
    errno = 0;
    EXPECT_EQ(-1, readline(fd, buffer.data(), 5120));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(5119 + 5119, lseek(fd, 0, SEEK_CUR));
    close(fd);
}

TEST_F(ReadlineTest, ConsumesNothingPastTheLine) {
    int fd = memoryFile("first\nsecond\n");
    char buffer[64];
    EXPECT_EQ(6, readline(fd, buffer, sizeof(buffer)));
    EXPECT_EQ(6, lseek(fd, 0, SEEK_CUR));
    close(fd);
}

TEST_F(ReadlineTest, StoresCarriageReturnsAndNulsAsOrdinaryBytes) {
    int fd = memoryFile(std::string("a\r\nb\0c\n", 7));
    char buffer[16];
    EXPECT_EQ(3, readline(fd, buffer, sizeof(buffer)));
    EXPECT_STREQ("a\r\n", buffer);
    EXPECT_EQ(4, readline(fd, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string("b\0c\n", 4), std::string(buffer, 4));
    close(fd);
}

TEST_F(ReadlineTest, SizeOfOneOrLessReadsNothing) {
    int fd = memoryFile("x\n");
    char buffer[4];
    for (int size : {1, 0, -5}) {
        errno = 0;
        EXPECT_EQ(-1, readline(fd, buffer, size)) << size;
        EXPECT_EQ(EINVAL, errno) << size;
        EXPECT_EQ(0, lseek(fd, 0, SEEK_CUR)) << size;
    }
    close(fd);
}

TEST_F(ReadlineTest, ReadErrorKeepsItsErrno) {
    char buffer[16];
    errno = 0;
    EXPECT_EQ(-1, readline(-1, buffer, sizeof(buffer)));
    EXPECT_EQ(EBADF, errno);
}

void onSignal(int) {}

TEST_F(ReadlineTest, InterruptedReadsAreRepeated) {
    struct sigaction action = {};
    action.sa_handler = onSignal;  // no SA_RESTART: a blocked read() fails with EINTR
    struct sigaction previous;
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));
    int fds[2];
    ASSERT_EQ(0, pipe(fds));

    int result = 0;
    char buffer[16] = {};
    std::thread reader([&] { result = readline(fds[0], buffer, sizeof(buffer)); });
    for (int i = 0; i < 3; ++i) {
        usleep(20000);
        pthread_kill(reader.native_handle(), SIGUSR1);
    }
    ASSERT_EQ(5, write(fds[1], "line\n", 5));
    reader.join();
    EXPECT_EQ(5, result);
    EXPECT_STREQ("line\n", buffer);
    close(fds[0]);
    close(fds[1]);
    sigaction(SIGUSR1, &previous, nullptr);
}

class ParseTokenTest : public PlatformTest {};

TEST_F(ParseTokenTest, TakesTheValueAfterTheKey) {
    struct Case {
        const char* line;
        const char* key;
        std::string token;
    };
    const std::string seventy(70, 'v');
    const Case cases[] = {
            {"<user id=\"10\" flags=\"48\" serialNumber=\"3\">\n", "flags=", "48"},
            {"<user flags=\"\">\n", "flags=", ""},
            {"flags=12 rest\n", "flags=", "12 rest\n"},    // no quote: the whole rest
            {"flags=\"12\n", "flags=", "12\n"},            // no closing quote
            {"flags=\"1\" flags=\"2\"\n", "flags=", "1"},  // first occurrence decides
            {"<user userflags=\"5\">\n", "flags=", "5"},   // the key may end a longer name
            {"flags= \"7\" x\n", "flags=", "\"7"},         // text before the quote
            {"flags=", "flags=", ""},                      // the key ends the line
            {"personastate=\"SUPER_LOCKED\"/>\n", "personastate=", "SUPER_LOCKED"},
    };
    for (const Case& c : cases) {
        char token[64];
        memset(token, '#', sizeof(token));
        EXPECT_EQ(0, parse_token(c.line, c.key, token)) << c.line;
        EXPECT_EQ(c.token, std::string(token)) << c.line;
        EXPECT_EQ(std::string(64 - c.token.size(), '\0'),
                  std::string(token + c.token.size(), 64 - c.token.size()))
                << "token not NUL-filled for " << c.line;
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ParseTokenTest, LongValueKeepsItsFirst63Bytes) {
    const std::string line = "attributes=\"" + std::string(70, 'v') + "\"\n";
    char token[64];
    EXPECT_EQ(0, parse_token(line.c_str(), "attributes=", token));
    EXPECT_EQ(std::string(63, 'v'), std::string(token));
}

TEST_F(ParseTokenTest, MissingKeyLeavesTheTokenAlone) {
    char token[64] = "0";
    EXPECT_EQ(-1, parse_token("<user id=\"10\">\n", "flags=", token));
    EXPECT_STREQ("0", token);
    // A NUL inside the line hides what follows it.
    const char hidden[] = "<user\0 flags=\"3\">\n";
    EXPECT_EQ(-1, parse_token(hidden, "flags=", token));
    EXPECT_STREQ("0", token);
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ParseTokenTest, LeavesTheLineUnchanged) {
    const std::string original = "<user flags=\"48\" id=\"10\">\n";
    std::string line = original;
    char token[64];
    EXPECT_EQ(0, parse_token(line.data(), "flags=", token));
    EXPECT_EQ(original, line);
}

TEST_F(ParseTokenTest, OutOfMemoryIsLoggedAndLeavesTheTokenAlone) {
    char token[64] = "0";
    fakes::failStrdup(1);
    EXPECT_EQ(-1, parse_token("flags=\"48\"\n", "flags=", token));
    EXPECT_STREQ("0", token);
    EXPECT_EQ(Log{systemError("memory error to parse persona xml")}, takeLog());
}

// The byte searches of the lookups and the mount table, called directly. Each text stands in a
// larger buffer whose bytes past its end would be found: no search reads past the end.
std::string_view textIn(std::string* buffer, size_t length) {
    return std::string_view(*buffer).substr(0, length);
}

TEST(TextSearchTest, FindsThePatternAtEveryOffsetOnly) {
    for (const std::string pattern : {"flags=", "attributes=", "user id=", "=", "fg"}) {
        // A near miss: the pattern with each untested byte changed, which passes the test of its
        // two tested bytes.
        const text_search::TestedBytes tested = text_search::leastCommonTwo(pattern);
        std::string nearMiss = pattern;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (i != tested.first && i != tested.last) nearMiss[i] = '#';
        }
        const bool hasMiss = nearMiss != pattern;
        for (size_t length = 0; length <= 4 * 64 + 16; ++length) {
            for (size_t offset = 0; offset <= length + 1; ++offset) {
                // The pattern at offset, which may straddle the text's end, and again just past
                // the end where it does not.
                std::string buffer(length + 2 * pattern.size(), 'x');
                if (hasMiss && offset >= nearMiss.size()) {
                    buffer.replace(offset - nearMiss.size(), nearMiss.size(), nearMiss);
                }
                buffer.replace(offset, pattern.size(), pattern);
                if (offset + pattern.size() <= length) {
                    buffer.replace(length, pattern.size(), pattern);
                }
                const std::string_view text = textIn(&buffer, length);
                const size_t expected = text.find(pattern);
                const char* found = findText(text, pattern);
                EXPECT_EQ(expected == std::string_view::npos ? nullptr : text.data() + expected,
                          found)
                        << pattern << " at " << offset << " of " << length;
            }
        }
    }
}

// The first byte that a search picks, wherever it stands in a sixteen-byte step or in the last few
// bytes, and none where the text holds none; the bytes it passes over are those next to the ones
// it picks in value, and at the ends of the range.
TEST(TextSearchTest, FindsTheFirstPickedByte) {
    struct Case {
        const char* search;
        size_t (*find)(std::string_view);
        std::string picked;
        std::string passed;
    };
    const Case cases[] = {
            {"firstByteBelow(0x21)",
             [](std::string_view text) { return firstByteBelow(text, 0x21); },
             std::string("\0\x01\t\x1f ", 5), "!x\x7f\x80\xff"},
            {"firstBlank<false>", firstBlank<false>, " \t\n\v\f\r",
             std::string("\0\x01\x08\x0e\x1f!\x7f\x80\xff", 9)},
            {"firstBlank<true>", firstBlank<true>, std::string(" \t\n\v\f\r\0", 7),
             "\x01\x08\x0e\x1f!\x7f\x80\xff"},
    };
    for (const Case& c : cases) {
        for (size_t length = 0; length <= 64; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                for (char pick : c.picked) {
                    std::string buffer;
                    for (size_t i = 0; i < length; ++i) buffer += c.passed[i % c.passed.size()];
                    if (at < length) buffer[at] = pick;
                    buffer += std::string(16, pick);
                    EXPECT_EQ(at, c.find(textIn(&buffer, length)))
                            << c.search << ": byte " << +static_cast<uint8_t>(pick) << " at " << at
                            << " of " << length;
                }
            }
        }
    }
}

class RecordLookupTest : public SandboxTest {};

TEST_F(RecordLookupTest, ReadsFlagsAndAttributesFromTheRecordFile) {
    writeFile(recordFilePath(10), R"xml(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<user id="10" serialNumber="10" flags="48" attributes="-128" created="0" lastLoggedIn="0">
    <name>Work</name>
</user>
)xml");
    EXPECT_EQ(48, getUserFlagsXml(10));
    EXPECT_EQ(-128, getUserAttributes(10));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(RecordLookupTest, ConvertsTheLeadingInteger) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
            {"12", 12},
            {" \t12", 12},
            {"+7", 7},
            {"-12abc", -12},
            // Zeros among a negative number's digits.
            {"-100", -100},
            {"-105", -105},
            {"-2000000000", -2000000000},
            {"0x20", 0},
            {"abc", 0},
            {"", 0},
            {"-", 0},
            {"2147483647", 2147483647},
            {"-2147483648", INT32_MIN},
            // Out of range: saturated at 64 bits, then the low 32 bits.
            {"2147483648", INT32_MIN},
            {"4294967295", -1},
            {"4294967296", 0},
            {"3221225472", -1073741824},
            {"99999999999999999999", -1},
            {"-99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        writeFile(recordFilePath(11), std::string("<user id=\"11\" flags=\"") + c.value + "\">\n");
        EXPECT_EQ(c.expected, getUserFlagsXml(11)) << '"' << c.value << '"';
    }
}

TEST_F(RecordLookupTest, MissingFileGivesZeroAndOneLine) {
    EXPECT_EQ(0, getUserFlagsXml(12));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/12.xml")}, takeLog());
    EXPECT_EQ(0, getUserAttributes(-3));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/-3.xml")}, takeLog());
}

TEST_F(RecordLookupTest, KeyThatCannotBeReachedGivesZeroSilently) {
    const std::string tooLong = std::string(5119, 'x') + "\n";
    const char* files[] = {
            "<user id=\"10\">\n</user>\n",            // no key
            "<user id=\"10\">\n<user flags=\"48\">",  // key only on an unterminated last line
            "",                                       // empty file
    };
    for (const char* content : files) {
        writeFile(recordFilePath(10), content);
        EXPECT_EQ(0, getUserFlagsXml(10)) << content;
    }
    writeFile(recordFilePath(10), tooLong + "<user flags=\"48\">\n");
    EXPECT_EQ(0, getUserFlagsXml(10));
    // One byte shorter, the long line is read and the key after it found.
    writeFile(recordFilePath(10), tooLong.substr(1) + "<user flags=\"48\">\n");
    EXPECT_EQ(48, getUserFlagsXml(10));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(RecordLookupTest, KeyOnALineTooLongIsNotRead) {
    struct Case {
        size_t lineLength;  // its newline included
        int expected;
    };
    const Case cases[] = {
            {5119, 48},  // the longest line
            {5120, 0},
            {6018, 0},   // within one block of the reading
            {12000, 0},  // longer than a block
    };
    for (const Case& c : cases) {
        writeFile(recordFilePath(10), lineOf("<user flags=\"48\" ", c.lineLength));
        EXPECT_EQ(c.expected, getUserFlagsXml(10)) << c.lineLength;
    }
    EXPECT_EQ(Log{}, takeLog());
}

// Lines of short text, n bytes in all, each ending in its newline.
std::string linesOf(size_t n) {
    std::string text;
    while (text.size() + 64 <= n) text += std::string(63, 'y') + "\n";
    if (text.size() < n) text += std::string(n - text.size() - 1, 'y') + "\n";
    return text;
}

// Files longer than any block the reading may use: wherever a block ends, in or after a longest
// line, the lookups answer as line-by-line reading does.
TEST_F(RecordLookupTest, FilesLongerThanTheReadBlock) {
    const std::string keyLine = "<user flags=\"48\">\n";
    // Longest lines, 5119 bytes with their newline: one that holds the key at its end, and one
    // without it.
    const std::string tail = " flags=\"7\">\n";
    const std::string longest = "<user " + std::string(5119 - 6 - tail.size(), 'x') + tail;
    const std::string longestWithout = "<a " + std::string(5115, 'x') + "\n";
    ASSERT_EQ(5119u, longest.size());
    ASSERT_EQ(5119u, longestWithout.size());
    // Their start where a block of the usual sizes ends, or just before or after; where their
    // first 5118 bytes end a block; and where the key straddles a block's end.
    std::vector<size_t> starts;
    for (long block : {4096, 5120, 8192, 16384}) {
        for (long at : {block - 1, block, block + 1, block - 5119, block - 5118, block - 5117,
                        block - 5110}) {
            if (at >= 0) starts.push_back(static_cast<size_t>(at));
        }
    }
    for (size_t start : starts) {
        writeFile(recordFilePath(10), linesOf(start) + longest + keyLine);
        EXPECT_EQ(7, getUserFlagsXml(10)) << "the longest line with the key at " << start;
        writeFile(recordFilePath(10), linesOf(start) + longestWithout + keyLine);
        EXPECT_EQ(48, getUserFlagsXml(10)) << "the longest line without the key at " << start;
    }

    // A key after 48 KB, for every reading function of the user files.
    const std::string far = linesOf(48 * 1024 + 5);
    writeFile(recordFilePath(10), far + "<user flags=\"48\" attributes=\"128\">\n");
    writeFile(personaRecordFilePath(10), far + "<persona personastate=\"SUPER_LOCKED\" />\n");
    EXPECT_EQ(48, getUserFlagsXml(10));
    EXPECT_EQ(128, getUserAttributes(10));
    EXPECT_EQ(1, canUseExtSdcard(10 * 100000));  // bit 0x80 allows the card
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ((Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}), takeLog());
    std::string list = far;
    for (int id = 10; id < 14; ++id) {
        list += "<persona user id=\"" + std::to_string(id) + "\" />\n" + linesOf(20000);
    }
    writeFile("/data/system/users/0/personalist.xml", list);
    int ids[8] = {};
    EXPECT_EQ(4, scanLegacyPersonas(ids, 8));
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13}), std::vector<int>(ids, ids + 4));
    takeLog();

    // A NUL hides the rest of its line, but not the line's length: a line of 5120 bytes ends the
    // lookup there, one of 5119 bytes is passed over.
    for (size_t length : {5119u, 5120u}) {
        const std::string hidden =
                std::string("<a \0", 4) + std::string(length - 4 - tail.size(), 'x') + tail;
        ASSERT_EQ(length, hidden.size());
        for (size_t start : {0u, 100u, 11265u, 16380u}) {
            writeFile(recordFilePath(10), linesOf(start) + hidden + keyLine);
            EXPECT_EQ(length == 5119 ? 48 : 0, getUserFlagsXml(10))
                    << "a line of " << length << " bytes with a NUL, at " << start;
        }
    }
    EXPECT_EQ(Log{}, takeLog());
}

// The two lookups of a record file, by their key.
struct KeyLookup {
    std::string key;
    int (*lookup)(int);
};
const KeyLookup kKeyLookups[] = {{"flags=", getUserFlagsXml}, {"attributes=", getUserAttributes}};

// The lookups search a block 64 positions a round, then sixteen a step, then one by one: the key at
// every offset of the first rounds, on the file's last line or before another, is found.
TEST_F(RecordLookupTest, KeyAtEveryOffsetOfTheFirstBlocks) {
    for (const KeyLookup& c : kKeyLookups) {
        for (size_t offset = 0; offset < 4 * 64 + 16; ++offset) {
            // Each offset its own value, so that none is read from the file before.
            const int value = static_cast<int>(offset) + 1;
            const std::string before = offset == 0 ? "" : lineOf("", offset);
            for (const std::string after : {"", "<user id=\"10\">\n"}) {
                writeFile(recordFilePath(10),
                          before + c.key + "\"" + std::to_string(value) + "\"\n" + after);
                EXPECT_EQ(value, c.lookup(10))
                        << c.key << " at " << offset << ", then " << after.size() << " bytes";
            }
        }
    }
    EXPECT_EQ(Log{}, takeLog());
}

// A lookup's block stands on the stack where the last lookup's did: a file without the key, read
// right after a longer one whose key stands about where the shorter file's text ends, finds nothing
// of that key. The file without holds a near miss ("f" and "g" where "flags=" has them).
TEST_F(RecordLookupTest, FileWithoutTheKeySeesNothingOfTheFileBefore) {
    for (size_t length = 5; length <= 4 * 64 + 16; ++length) {
        for (size_t keyAt = length - 4; keyAt <= length + 16; ++keyAt) {
            writeFile(recordFilePath(11), lineOf("", keyAt) + "flags=\"9\"\n" + linesOf(50));
            writeFile(recordFilePath(10), lineOf("fxxg", length));
            ASSERT_EQ(9, getUserFlagsXml(11)) << keyAt;
            EXPECT_EQ(0, getUserFlagsXml(10))
                    << "a file of " << length << " bytes after one with the key at " << keyAt;
        }
    }
}

// A record of a block's size or two, and a byte to either side, with the key on its last line: the
// last read, of a single byte or none, still ends the record's lines.
TEST_F(RecordLookupTest, KeyOnTheLastLineOfARecordOfABlockOrTwo) {
    const std::string keyLine = "<user flags=\"5\">\n";
    for (size_t size : {8190u, 8191u, 8192u, 8193u, 16381u, 16382u, 16383u, 16384u, 16385u}) {
        writeFile(recordFilePath(10), linesOf(size - keyLine.size()) + keyLine);
        EXPECT_EQ(5, getUserFlagsXml(10)) << "a record of " << size << " bytes";
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(RecordLookupTest, FirstLineWithTheKeyDecides) {
    writeFile(recordFilePath(10), "<user flags=\"\">\n<user flags=\"48\">\n");
    EXPECT_EQ(0, getUserFlagsXml(10));
    writeFile(recordFilePath(10), "<user flags=\"32\" flags=\"48\">\n<user flags=\"64\">\n");
    EXPECT_EQ(32, getUserFlagsXml(10));
}

// The key is found whole: text that differs from it in any one byte is passed over, on the key's
// own line and on the lines before it.
TEST_F(RecordLookupTest, OnlyTheWholeKeyMatches) {
    for (const KeyLookup& c : kKeyLookups) {
        std::string nearMisses;
        for (size_t i = 0; i < c.key.size(); ++i) {
            std::string miss = c.key;
            miss[i] = 'X';
            nearMisses += " " + miss + "\"7\"";
        }
        writeFile(recordFilePath(10),
                  "<user" + nearMisses + ">\n<user" + nearMisses + " " + c.key + "\"48\">\n");
        EXPECT_EQ(48, c.lookup(10)) << c.key;
    }
}

// The lookups take the value without a copy of the line: no memory they could run out of.
TEST_F(RecordLookupTest, NeedsNoMemoryForTheValue) {
    writeFile(recordFilePath(10), "<user flags=\"1\" attributes=\"3\">\n<user flags=\"2\">\n");
    fakes::failStrdup(2);
    EXPECT_EQ(1, getUserFlagsXml(10));
    EXPECT_EQ(3, getUserAttributes(10));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(RecordLookupTest, SeesEveryChangeAndKeepsNoDescriptor) {
    const int before = openDescriptorCount();
    writeFile(recordFilePath(10), "<user flags=\"1\">\n");
    EXPECT_EQ(1, getUserFlagsXml(10));
    writeFile(recordFilePath(10), "<user flags=\"2\" attributes=\"3\">\n");
    EXPECT_EQ(2, getUserFlagsXml(10));
    EXPECT_EQ(3, getUserAttributes(10));
    EXPECT_EQ(0, getUserFlagsXml(99));
    EXPECT_EQ(before, openDescriptorCount());
}

TEST_F(RecordLookupTest, ConcurrentLookupsKeepToTheirOwnFiles) {
    for (int id = 10; id < 18; ++id) {
        writeFile(recordFilePath(id), "<user id=\"" + std::to_string(id) + "\" flags=\"" +
                                              std::to_string(id * 3) + "\">\n");
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int id = 10; id < 18; ++id) {
        threads.emplace_back([id, &wrong] {
            for (int i = 0; i < 200; ++i) {
                if (getUserFlagsXml(id) != id * 3) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

class OpenRecordTest : public SandboxTest {};

TEST_F(OpenRecordTest, HandsTheCallerADescriptorAtTheStart) {
    writeFile(recordFilePath(10), "<user id=\"10\">\n");
    writeFile(personaRecordFilePath(10), "<persona personastate=\"ACTIVE\">\n");
    for (int fd : {openUserInfo(10), openPersonaInfo(10)}) {
        ASSERT_GE(fd, 0);
        EXPECT_EQ(O_RDONLY, fcntl(fd, F_GETFL) & O_ACCMODE);
        EXPECT_EQ(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
        char line[5120];
        EXPECT_GT(readline(fd, line, sizeof(line)), 0);
        close(fd);
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(OpenRecordTest, MissingFileIsLoggedWithTheSdcardPrefix) {
    EXPECT_EQ(-1, openUserInfo(10));
    EXPECT_EQ(-1, openPersonaInfo(-1));
    EXPECT_EQ((Log{cannotOpen("/data/system/users/10.xml", "ZELK_SDCARD: "),
                   cannotOpen("/data/system/users/-1/-1.xml", "ZELK_SDCARD: ")}),
              takeLog());
}

TEST_F(OpenRecordTest, PersonaRecordPath) {
    char path[4096];
    EXPECT_EQ(0, getUserXmlPath(10, path));
    EXPECT_STREQ("/data/system/users/10/10.xml", path);
    EXPECT_EQ(0, getUserXmlPath(-1, path));
    EXPECT_STREQ("/data/system/users/-1/-1.xml", path);
    EXPECT_EQ(Log{}, takeLog());
}

}  // namespace
}  // namespace vestro::testing
