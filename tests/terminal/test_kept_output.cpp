// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The kept output: an unlinked scratch file that gives back every byte, and a failed write told once.
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/terminal/terminal.h"

using namespace terminal_window;

namespace {

// The pieces the kept writes its file in.
constexpr size_t PIECE = size_t{64} * 1024;

std::string replayed(Kept_Output& kept, uint64_t from, uint64_t to)
{
    int fd = make_scratch_file();
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(kept_output_replay(kept, from, to, fd));
    std::string text;
    char chunk[4096];
    ssize_t got;
    for (off_t at = 0; (got = pread(fd, chunk, sizeof chunk, at)) > 0; at += got)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    return text;
}

TEST(Kept_Output, ScratchFileIsUnlinkedAndAboveTheStandardStreams)
{
    int fd = make_scratch_file();
    ASSERT_GT(fd, STDERR_FILENO);
    struct stat status;
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_nlink, 0u) << "the file has a name left";
    close(fd);
}

TEST(Kept_Output, GivesBackEveryByteInOrder)
{
    Kept_Output kept;
    ASSERT_TRUE(kept_output_open(kept));
    std::string all;
    for (int i = 0; i < 20000; ++i) {
        std::string piece =
            ">look\r\nA line of the room's description, number " + std::to_string(i) + ".\r\n";
        kept_output_add(kept, piece.data(), piece.size());
        all += piece;
    }
    // Most of it is in the file, not in memory.
    EXPECT_LT(kept.buffer.capacity(), 128u * 1024);
    EXPECT_EQ(kept_output_end(kept), all.size());
    EXPECT_EQ(replayed(kept, 0, kept_output_end(kept)), all);
    EXPECT_EQ(replayed(kept, 100, 200000), all.substr(100, 200000 - 100));
    kept_output_close(kept);
}

TEST(Kept_Output, FailedWriteIsReportedOnceAndCounted)
{
    Kept_Output kept;
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    kept_output_use(kept, full);
    std::string piece(50000, 'x');
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i)
        kept_output_add(kept, piece.data(), piece.size());
    std::string report = testing::internal::GetCapturedStderr();
    // Three whole pieces went to the file and were refused; the rest is
    // still in memory and comes back from there.
    EXPECT_EQ(kept.lost, 3 * PIECE);
    size_t first = report.find("Failed to keep the game's text");
    ASSERT_NE(first, std::string::npos) << report;
    EXPECT_EQ(report.find("Failed to keep", first + 1), std::string::npos) << "reported more than once";
    EXPECT_NE(report.find("Error!"), std::string::npos) << "not the framed report";
    EXPECT_EQ(kept_output_end(kept), 200000u);
    EXPECT_EQ(replayed(kept, 0, kept_output_end(kept)), std::string(200000 - 3 * PIECE, 'x'));
    kept_output_close(kept);
}

TEST(Kept_Output, PlacesMarkedStayWhereTheyWereWhateverIsLost)
{
    // A file that takes the first piece and then no more.
    Kept_Output kept;
    int fd = make_scratch_file();
    ASSERT_GE(fd, 0);
    int limited = dup(fd);
    kept_output_use(kept, limited);
    std::string first(PIECE, 'a');
    kept_output_add(kept, first.data(), first.size());
    uint64_t mark_in_kept = kept_output_end(kept) - 10;
    ASSERT_EQ(kept.lost, 0u);
    // From here on, writes fail: the descriptor now reads only.
    int reading = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(reading, limited);
    close(reading);
    std::string second(PIECE, 'b');
    testing::internal::CaptureStderr();
    kept_output_add(kept, second.data(), 100);
    uint64_t mark_in_lost = kept_output_end(kept);
    kept_output_add(kept, second.data() + 100, second.size() - 100);
    std::string third = "the end";
    kept_output_add(kept, third.data(), third.size());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(kept.lost, second.size());
    dup2(fd, limited); // reading back from the real file again
    close(fd);
    EXPECT_EQ(replayed(kept, 0, mark_in_kept), first.substr(0, first.size() - 10));
    EXPECT_EQ(replayed(kept, mark_in_kept, mark_in_lost), first.substr(first.size() - 10));
    EXPECT_EQ(replayed(kept, mark_in_lost, kept_output_end(kept)), third);
    kept_output_close(kept);
}

} // namespace
