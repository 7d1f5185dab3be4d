// The kept transcript: an unlinked scratch file that gives back every byte, and a failed write told once.
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "terminal.h"

using namespace terminal_window;

namespace {

// Replays the bytes from from up to, but not including, to into a scratch file of its own and
// reads that back.
std::string replayed(Transcript& transcript, uint64_t from, uint64_t to)
{
    int fd = make_scratch_file();
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(transcript_replay(transcript, from, to, fd));
    std::string text;
    char chunk[4096];
    ssize_t got;
    // pread takes its own offset, so it does not matter where the replay left the file position.
    // The loop ends at the end of the file or on a read error.
    for (off_t at = 0; (got = pread(fd, chunk, sizeof chunk, at)) > 0; at += got)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    return text;
}

TEST(Transcript, ScratchFileIsUnlinkedAndAboveTheStandardStreams)
{
    int fd = make_scratch_file();
    // Descriptors 0 to 2 are the standard streams, so the file must get 3 or higher.
    ASSERT_GT(fd, STDERR_FILENO);
    struct stat status;
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_nlink, 0u) << "the file has a name left";
    close(fd);
}

TEST(Transcript, GivesBackEveryByteInOrder)
{
    Transcript transcript;
    ASSERT_TRUE(transcript_open(transcript));
    std::string all;
    // Each piece is 52 to 56 bytes, so the total passes one million, far more than the buffer
    // limit checked below.
    for (int i = 0; i < 20000; ++i) {
        std::string piece =
            ">look\r\nA line of the room's description, number " + std::to_string(i) + ".\r\n";
        transcript_add(transcript, piece.data(), piece.size());
        all += piece;
    }
    // Most of it is in the file, not in memory.
    EXPECT_LT(transcript.buffer.capacity(), 128u * 1024);
    EXPECT_EQ(transcript_end(transcript), all.size());
    EXPECT_EQ(replayed(transcript, 0, transcript_end(transcript)), all);
    // A range may start and end inside a piece; this one gives 199900 bytes.
    EXPECT_EQ(replayed(transcript, 100, 200000), all.substr(100, 200000 - 100));
    transcript_close(transcript);
}

TEST(Transcript, FailedWriteIsReportedOnceAndCounted)
{
    Transcript transcript;
    // /dev/full opens normally, but every write to it fails with ENOSPC.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    transcript_use(transcript, full);
    std::string piece(50000, 'x');
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i)
        transcript_add(transcript, piece.data(), piece.size());
    // This ends the first capture, so its text is carried over into report before a second capture
    // starts.
    std::string unsaid = testing::internal::GetCapturedStderr();
    std::string report = unsaid;
    // Nothing is said before the file refused a write.
    testing::internal::CaptureStderr();
    transcript_replay(transcript, 0, transcript_end(transcript), full);
    report += testing::internal::GetCapturedStderr();
    // All 4 * 50000 bytes count as lost by now, whichever call tried to write them.
    EXPECT_EQ(transcript.lost, 200000u);
    size_t first = report.find("Failed to keep the game's text");
    ASSERT_NE(first, std::string::npos) << report;
    // Searching from just past the first match finds only a second report.
    EXPECT_EQ(report.find("Failed to keep", first + 1), std::string::npos) << "reported more than once";
    EXPECT_NE(report.find("Error!"), std::string::npos) << "not the framed report";
    transcript_close(transcript);
}

} // namespace
