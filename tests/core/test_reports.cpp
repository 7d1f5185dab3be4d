// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The two failure reports: the framed one on standard error and the message
// box with the system's text for the last error code.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "error.h"
#include "fake_platform.h"

namespace {

const std::string rule_before = "\n\n   ----------------------------------------\n";
const std::string rule_after = "   ----------------------------------------\n\n";

TEST(Error, FramedReportOnStandardError)
{
    struct Case {
        const char* description;
        const char* file;
        int32_t line;
        std::string line_text;
    };
    const Case cases[] = {
        {"Failed to allocate memory for a creature.", "src/unsorted", 168, "168"},
        {"Failed to retrieve a value from the high resolution timer.  It may not be supported.", "src/main",
         1, "1"},
        {"A %s and a %d stay as they are.", "src/main", -7, "-7"},
        {"", "", 0, "0"},
    };
    ASSERT_EQ(rule_before.size(), 46u);
    ASSERT_EQ(rule_after.size(), 45u);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        error(c.description, c.file, c.line);
        std::string written = testing::internal::GetCapturedStderr();
        std::string expected = rule_before + "   Error!\n   Description:  " + c.description;
        expected += "\n   File:  " + std::string(c.file) + "\n   Line:  " + c.line_text + "\n" + rule_after;
        EXPECT_EQ(written, expected);
    }
}

// Standard output may be gathered by the layer: it is handed on first, so
// a report on a shared screen comes after the text written before it.
TEST(Error, FlushesTheConsoleAndWritesNothingElse)
{
    use_fake();
    testing::internal::CaptureStderr();
    error("Something broke.", "src/main", 3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake().calls, std::vector<std::string>{"console_flush"});
    EXPECT_EQ(fake().box_text(), "");
    EXPECT_EQ(fake().standard_output, "");
}

// Without a layer (before run_game has set one) the report still goes out.
TEST(Error, WritesWithoutALayer)
{
    const Platform* before = platform;
    platform = nullptr;
    testing::internal::CaptureStderr();
    error("Something broke.", "src/main", 3);
    std::string written = testing::internal::GetCapturedStderr();
    platform = before;
    EXPECT_NE(written.find("   Description:  Something broke.\n"), std::string::npos);
}

TEST(Win_Error, ReportInTheMessageBox)
{
    use_fake();
    fake().error_code = 1400;
    fake().error_text = "Invalid window handle.\r\n";
    win_error("Failed to create the window.", "src/main", 121);

    ASSERT_EQ(fake().message_boxes.size(), 1u);
    EXPECT_EQ(fake().message_boxes[0], "--Description--\nerror 1400: Failed to create the window.\n\n"
                                       "--Microsoft\xAE Description--\nInvalid window handle.\r\n\n\n"
                                       "FILE: src/main\nLINE: 120\n");
    // The code is read before anything can overwrite it, and the system's
    // text is released once the player has closed the box.
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"last_error", "system_error_text", "message_box",
                                                      "release_error_text"}));
    EXPECT_EQ(fake().released_error_texts, 1);
}

// The code is shown as a signed decimal, as the system's 32-bit codes with
// the high bit set are usually written.
TEST(Win_Error, CodeIsShownSigned)
{
    struct Case {
        unsigned long code;
        const char* shown;
    };
    const Case cases[] = {
        {0, "error 0: "}, {0x80070005ul, "error -2147024891: "}, {0xFFFFFFFFul, "error -1: "}};
    for (const Case& c : cases) {
        use_fake();
        fake().error_code = c.code;
        win_error("Failed to update the window.", "src/main", 1);
        ASSERT_EQ(fake().message_boxes.size(), 1u);
        EXPECT_EQ(fake().message_boxes[0].substr(0, 16 + strlen(c.shown)),
                  std::string("--Description--\n") + c.shown);
        EXPECT_NE(fake().message_boxes[0].find("LINE: 0\n"), std::string::npos);
    }
}

TEST(Win_Error, ReadableWhenTheSystemHasNoText)
{
    use_fake();
    fake().error_code = 317;
    fake().has_error_text = false;
    win_error("Failed to create the font.", "src/main", 50);

    ASSERT_EQ(fake().message_boxes.size(), 1u);
    const std::string& report = fake().message_boxes[0];
    const std::string head =
        "--Description--\nerror 317: Failed to create the font.\n\n--Microsoft\xAE Description--\n";
    const std::string tail = "\n\nFILE: src/main\nLINE: 49\n";
    ASSERT_GE(report.size(), head.size() + tail.size());
    EXPECT_EQ(report.substr(0, head.size()), head);
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    std::string system_part = report.substr(head.size(), report.size() - head.size() - tail.size());
    EXPECT_FALSE(system_part.empty());
    EXPECT_EQ(system_part.find("(null)"), std::string::npos);
    // Nothing was handed out, so nothing is released.
    EXPECT_EQ(fake().released_error_texts, 0);
    EXPECT_EQ(fake().calls.front(), "last_error");
}

TEST(Win_Error, LongDescriptionFitsWhole)
{
    use_fake();
    std::string description(20000, 'd');
    win_error(description.c_str(), "src/main", 2);
    ASSERT_EQ(fake().message_boxes.size(), 1u);
    EXPECT_EQ(fake().message_boxes[0], "--Description--\nerror 0: " + description +
                                           "\n\n--Microsoft\xAE Description--\nThe system's text.\n\n"
                                           "FILE: src/main\nLINE: 1\n");
}

// The window procedure lives in the Windows layer, yet its report names
// "src/main" and, less one as every message-box report does, the line of
// that file that makes it.
TEST(Win_Error, FailedDestroyWindowReportNamesItsLineOfTheRun)
{
    std::ifstream source(KARVOSK_SOURCE_DIR "/src/main.cpp");
    ASSERT_TRUE(source) << "src/main.cpp not found";
    int report_line = 0;
    int number = 0;
    for (std::string line; std::getline(source, line);) {
        ++number;
        if (line.find("win_error(\"Failed to destroy the window.\"") != std::string::npos) {
            EXPECT_EQ(report_line, 0) << "a second report at line " << number;
            report_line = number;
        }
    }
    ASSERT_GT(report_line, 1) << "no report of the failed DestroyWindow in src/main.cpp";

    use_fake();
    fake().error_code = 1400;
    fake().error_text = "Invalid window handle.\r\n";
    report_window_not_destroyed();
    ASSERT_EQ(fake().message_boxes.size(), 1u);
    EXPECT_EQ(fake().message_boxes[0], "--Description--\nerror 1400: Failed to destroy the window.\n\n"
                                       "--Microsoft\xAE Description--\nInvalid window handle.\r\n\n\n"
                                       "FILE: src/main\nLINE: " +
                                           std::to_string(report_line - 1) + "\n");
}

} // namespace
