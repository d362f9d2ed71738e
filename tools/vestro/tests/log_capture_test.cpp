// SPDX-License-Identifier: Apache-2.0
// The tool's stand-in for the platform's log calls: the library's lines are dropped until --log
// asks for them, then kept for the answer, or passed on as they come and then held nowhere.

#include "output/log_capture.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace vestro::tool {
namespace {

// The lines kept so far, taken, each as --log shows it.
std::vector<std::string> taken() {
    std::vector<std::string> lines;
    for (const LogLine& line : takeLogLines()) lines.push_back(describeLogLine(line));
    return lines;
}

// What was written to file since it was opened.
std::string writtenTo(FILE* file) {
    fflush(file);
    rewind(file);
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

// The three ways in one process, as the tool goes through them: the capture's state is the
// process's own.
TEST(LogCaptureTest, LinesAreDroppedThenKeptThenPassedOnAndHeldNowhere) {
    std::unique_ptr<FILE, int (*)(FILE*)> passed(tmpfile(), fclose);
    ASSERT_TRUE(passed);

    // Before --log asks for them, even where they would be passed on.
    passLogLines(passed.get());
    EXPECT_EQ(9, __android_log_print(ANDROID_LOG_ERROR, "libvestro", "dropped %d", 1));
    EXPECT_EQ(std::vector<std::string>{}, taken());
    EXPECT_EQ("", writtenTo(passed.get()));

    // Kept in order, each with its buffer, priority and tag; taken once.
    passLogLines(nullptr);
    keepLogLines();
    EXPECT_EQ(6,
              __android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, "libvestro", "kept %d", 1));
    EXPECT_EQ(6, __android_log_print(ANDROID_LOG_DEBUG, nullptr, "kept %s", "2"));
    EXPECT_EQ((std::vector<std::string>{"log system error libvestro: \"kept 1\"",
                                        "log main debug : \"kept 2\""}),
              taken());
    EXPECT_EQ(std::vector<std::string>{}, taken());

    // Passed on as they come: a command that asks about 65536 personas holds none of them.
    passLogLines(passed.get());
    for (int i = 0; i < 3; ++i) {
        __android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_INFO, "libvestro", "passed %d\n", i);
    }
    EXPECT_EQ(
            "log system info libvestro: \"passed 0\\n\"\n"
            "log system info libvestro: \"passed 1\\n\"\n"
            "log system info libvestro: \"passed 2\\n\"\n",
            writtenTo(passed.get()));
    EXPECT_EQ(std::vector<std::string>{}, taken());
    passLogLines(nullptr);
}

}  // namespace
}  // namespace vestro::tool
