// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The kept output and its writes: every byte back in order, the newest text within the cap, what is missing said where it was.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "allocation_watch.h"
#include "platform/terminal/terminal.h"

using namespace terminal_window;

namespace {

// A replay as text, each missing stretch as "[lost N]" or "[dropped N]",
// stretches that follow one another told as one. It takes at most room
// bytes.
class Recorded final : public Replay_Sink {
public:
    std::string text;
    // Counts down as text is taken; the markers do not use it up.
    size_t room = SIZE_MAX;

    size_t take(const char* data, size_t length) override
    {
        // An empty take returns before the pending marker is written, so it cannot split one
        // missing stretch into two.
        if (length == 0)
            return 0;
        // The stretch pending lies before this text, so its marker has to be written first.
        end_missing();
        size_t taken = length < room ? length : room;
        text.append(data, taken);
        room -= taken;
        return taken;
    }
    void missing(uint64_t length, bool dropped) override
    {
        // Only stretches of the same kind are added together. A change between lost and dropped
        // writes out the first before the second is counted.
        if (missing_length > 0 && missing_dropped != dropped)
            end_missing();
        missing_length += length;
        missing_dropped = dropped;
    }
    std::string result()
    {
        // A stretch at the very end has no text after it to bring out its marker, so it is written
        // here.
        end_missing();
        return text;
    }

private:
    // Writes the pending stretch, if there is one, and sets its length to zero, so calling it
    // again adds nothing.
    void end_missing()
    {
        if (missing_length > 0)
            text += (missing_dropped ? "[dropped " : "[lost ") + std::to_string(missing_length) + "]";
        missing_length = 0;
    }
    uint64_t missing_length = 0;
    bool missing_dropped = false;
};

std::string replayed(const Kept_Output& kept, uint64_t from, uint64_t to)
{
    Recorded recorded;
    kept_output_replay(kept, from, to, recorded);
    return recorded.result();
}

// Text whose every stretch is told apart from every other: no replay from
// the wrong place can pass for the right one.
std::string numbered_text(size_t length, size_t from = 0)
{
    // Counts up from the given number, as in "0,1,2,", until there is more than enough, and cuts
    // to length. The cut may fall inside a number.
    std::string text;
    for (size_t i = from; text.size() < length + 8; ++i)
        text += std::to_string(i) + ",";
    return text.substr(0, length);
}

// A kept output with small pieces and ring, in a file of its own.
struct Small_Store {
    // The destructor closes the kept output, so copying is deleted: two copies would close the
    // same one.
    Kept_Output kept;
    explicit Small_Store(size_t piece, uint64_t cap = 1 << 20)
    {
        // The piece size is set before kept_output_use, because the buffer for a piece is
        // allocated in that call.
        kept.piece = piece;
        kept.cap = cap;
        kept_output_use(kept, memory_scratch_file());
        kept.reported = true; // the report is tested on its own
    }
    ~Small_Store() { kept_output_close(kept); }
    Small_Store(const Small_Store&) = delete;
    Small_Store& operator=(const Small_Store&) = delete;
    void add(const std::string& text) { kept_output_add(kept, text.data(), text.size()); }
    off_t file_size() const
    {
        struct stat status;
        return fstat(kept.fd, &status) == 0 ? status.st_size : -1;
    }
};

struct Scratch_Way {
    const char* name;
    int (*make)();
    // GoogleTest calls this to print a parameter; without it, it would show the bytes of the
    // struct.
    friend void PrintTo(const Scratch_Way& way, std::ostream* out) { *out << way.name; }
};

class Scratch_File : public testing::TestWithParam<Scratch_Way> {};

TEST_P(Scratch_File, IsUnlinkedWritableAndAboveTheStandardStreams)
{
    // With standard streams closed, a new descriptor would take their
    // numbers: standard error's capture would then write into the file.
    for (int closed_from : {STDERR_FILENO, STDIN_FILENO}) {
        // The first round closes standard error alone, the second all three streams. Unused
        // entries stay at -1.
        int saved[3] = {-1, -1, -1};
        for (int fd = closed_from; fd <= STDERR_FILENO; ++fd) {
            // The copies are placed at 10 or above so that they do not take the low numbers this
            // loop is about to free.
            saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
            close(fd);
        }
        int scratch = GetParam().make();
        // The streams come back before anything is asserted, so that a failure can still be
        // printed.
        for (int fd = closed_from; fd <= STDERR_FILENO; ++fd) {
            dup2(saved[fd], fd);
            close(saved[fd]);
        }
        ASSERT_GT(scratch, STDERR_FILENO) << "with descriptors from " << closed_from << " closed";
        struct stat status;
        ASSERT_EQ(fstat(scratch, &status), 0);
        // No links left means that the system frees the file once its last descriptor is closed,
        // even if the program is killed.
        EXPECT_EQ(status.st_nlink, 0u) << "the file has a name left";
        char back[6] = {};
        // Five bytes take the terminator along, so what is read back is a complete string.
        ASSERT_EQ(pwrite(scratch, "kept", 5, 0), 5);
        ASSERT_EQ(pread(scratch, back, 5, 0), 5);
        EXPECT_STREQ(back, "kept");
        close(scratch);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, Scratch_File,
                         testing::Values(Scratch_Way{"unnamed", [] { return unnamed_scratch_file("/tmp"); }},
                                         Scratch_Way{"named", [] { return named_scratch_file("/tmp"); }},
                                         Scratch_Way{"library", library_scratch_file},
                                         Scratch_Way{"memory", memory_scratch_file},
                                         Scratch_Way{"first_that_works", make_scratch_file}),
                         [](const testing::TestParamInfo<Scratch_Way>& info) { return info.param.name; });

TEST(Scratch_File, AFolderThatCannotHoldOneGivesWayToTheNext)
{
    EXPECT_EQ(unnamed_scratch_file("/nonexistent"), -1);
    EXPECT_EQ(named_scratch_file("/nonexistent"), -1);
    const char* before = getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    std::string saved = before ? before : "";
    setenv("TMPDIR", "/nonexistent", 1);
    int scratch = make_scratch_file();
    // The environment is restored before the assertions, since a failed ASSERT leaves the test at
    // once and would leave the bad folder for later tests.
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_GT(scratch, STDERR_FILENO);
    EXPECT_EQ(pwrite(scratch, "kept", 4, 0), 4);
    // A file still, in the C library's folder: memory only comes last.
    char target[256];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(scratch)).c_str(), target, sizeof target);
    ASSERT_GT(length, 0);
    // readlink adds no terminator, so the string is built from the length. The search can only
    // match at position 0, so any result but 0 means the target does not begin with "/memfd:".
    EXPECT_NE(std::string(target, static_cast<size_t>(length)).rfind("/memfd:", 0), 0u);
    close(scratch);
}

TEST(Kept_Output, GivesBackEveryByteInOrder)
{
    Small_Store store(64);
    std::string all;
    // The lengths run 1, 8, 57, 199 and so on, so some additions fit within a piece of 64 and
    // others span several.
    for (size_t length = 1; all.size() < 5000; length = length * 7 % 201 + 1) {
        std::string text = numbered_text(length, all.size());
        store.add(text);
        all += text;
    }
    ASSERT_EQ(kept_output_end(store.kept), all.size());
    EXPECT_EQ(replayed(store.kept, 0, all.size()), all);
    // From the file, across pieces, into the buffer, and past the end.
    for (auto [from, to] : {std::pair<size_t, size_t>{100, 130}, {60, 70}, {1000, 4990}, {4990, 9999}})
        EXPECT_EQ(replayed(store.kept, from, to), all.substr(from, to - from)) << from << " to " << to;
}

TEST(Kept_Output, KeepsTheNewestTextWithinItsCap)
{
    // The cap holds four pieces, and 1000 bytes go round it several times.
    Small_Store store(64, 256);
    std::string all = numbered_text(1000);
    for (size_t at = 0; at < all.size(); at += 50)
        store.add(all.substr(at, 50));
    // Offsets count all text ever added, not places in the file. With 15 full pieces filed, 960
    // bytes, the start is 960 - 256 = 704, between the bounds 680 and 744.
    uint64_t start = kept_output_start(store.kept);
    // The ring holds the newest 256 bytes filed; the buffer what is newer.
    EXPECT_GE(start, all.size() - 256 - 64);
    EXPECT_LE(start, all.size() - 256);
    EXPECT_LE(store.file_size(), 256);
    EXPECT_EQ(replayed(store.kept, 0, all.size()),
              "[dropped " + std::to_string(start) + "]" + all.substr(static_cast<size_t>(start)));
    // A replay that begins inside the kept text has nothing missing before it and shows no marker.
    EXPECT_EQ(replayed(store.kept, start + 10, all.size()), all.substr(static_cast<size_t>(start) + 10));
}

// Where the cap cuts into a character, the replay begins at the next one,
// and the bytes of the one cut are counted with what was dropped.
TEST(Kept_Output, AReplayAfterADropBeginsOnACharacter)
{
    std::string euros;
    while (euros.size() < 1000)
        euros += "\xe2\x82\xac"; // three bytes each, so the cut falls anywhere in one
    for (size_t offset : {0u, 1u, 2u}) {
        Small_Store store(64, 256);
        std::string all = std::string(offset, '-') + euros;
        store.add(all);
        uint64_t start = kept_output_start(store.kept);
        size_t first = static_cast<size_t>(start + (3 - (start - offset) % 3) % 3);
        EXPECT_EQ(replayed(store.kept, 0, all.size()),
                  "[dropped " + std::to_string(first) + "]" + all.substr(first))
            << offset << " bytes before";
        // A replay that starts later, on the kept text, is left as it is.
        EXPECT_EQ(replayed(store.kept, first + 3, all.size()), all.substr(first + 3))
            << offset << " bytes before";
    }
}

TEST(Kept_Output, TextReleasedIsNeverWrittenToTheFile)
{
    Small_Store store(64);
    std::string all = numbered_text(80);
    store.add(all.substr(0, 40));
    // Offset 40 is the first byte still wanted; everything before it may go.
    kept_output_release(store.kept, 40);
    // The piece fills: only its part still wanted goes to the file.
    store.add(all.substr(40));
    std::string file(64, '\0');
    ASSERT_EQ(pread(store.kept.fd, file.data(), file.size(), 0), 64);
    // The text keeps its place: bytes 40 to 63 are written at offset 40, and the 40 bytes before
    // them, never written, read as zeros.
    EXPECT_EQ(file, std::string(40, '\0') + all.substr(40, 24));
    EXPECT_EQ(replayed(store.kept, 40, 80), all.substr(40));
    // Released text was given up and not refused by the file, so it is told as dropped, not as
    // lost.
    EXPECT_EQ(replayed(store.kept, 0, 80), "[dropped 40]" + all.substr(40));
}

// What the file does with one piece: takes it, refuses it, or takes the
// first bytes and then fails.
struct Piece_Fate {
    enum Kind {
        taken,
        refused,
        cut_short
    } kind;
    // Read for a piece cut short and, as zero, for one refused. For a piece taken whole the test
    // uses the piece size instead.
    size_t bytes_taken = 0;
};

struct Losses {
    const char* name;
    std::vector<Piece_Fate> pieces;
    friend void PrintTo(const Losses& losses, std::ostream* out) { *out << losses.name; }
};

class Kept_Output_Losses : public testing::TestWithParam<Losses> {};

// The file takes or refuses each piece as the row says; the replay, from
// the start and from every piece's first byte, has the text it took and
// each stretch it did not take where that stretch was.
TEST_P(Kept_Output_Losses, AreToldWhereTheyWere)
{
    constexpr size_t piece = 64;
    Small_Store store(piece);
    // The store knows its file by this number alone, so putting another file under the number with
    // dup2 changes what its writes meet, without its knowledge.
    int file = store.kept.fd;
    // Writing to a descriptor open only for reading fails with EBADF, which stands for a file that
    // refuses a piece.
    int refusing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A second descriptor for the same open file, from which the real one is put back after each
    // piece.
    int kept_file = fcntl(file, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(refusing, 0);
    rlimit unlimited;
    getrlimit(RLIMIT_FSIZE, &unlimited);
    // A write beyond the file size limit raises SIGXFSZ, which would end the process. Ignored, it
    // lets the write fail with EFBIG.
    void (*xfsz_before)(int) = signal(SIGXFSZ, SIG_IGN);

    std::string all = numbered_text(piece * (GetParam().pieces.size() + 1));
    // What each piece leaves: the text the file took, and how much it lost.
    std::vector<std::pair<std::string, size_t>> left;
    for (size_t i = 0; i < GetParam().pieces.size(); ++i) {
        const Piece_Fate& fate = GetParam().pieces[i];
        std::string text = all.substr(i * piece, piece);
        if (fate.kind == Piece_Fate::refused)
            dup2(refusing, file);
        if (fate.kind == Piece_Fate::cut_short) {
            // Copied from the old limits so that the hard limit stays as it was; only then can the
            // soft one be raised again.
            rlimit limit = unlimited;
            // Nothing has wrapped under the large cap, so piece i begins at i * 64 in the file.
            // For piece 1 with 20 bytes taken the limit is 84: the write gets that far and the
            // rest fails.
            limit.rlim_cur = i * piece + fate.bytes_taken;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The piece fills the buffer and goes to the file at once.
        store.add(text);
        // Both are undone after each piece, whatever its fate, so that no failure carries over to
        // the next.
        dup2(kept_file, file);
        setrlimit(RLIMIT_FSIZE, &unlimited);
        size_t kept = fate.kind == Piece_Fate::taken ? piece : fate.bytes_taken;
        left.emplace_back(text.substr(0, kept), piece - kept);
    }
    // The last text stays in memory, whatever the file did.
    store.add(all.substr(all.size() - piece, 10));
    left.emplace_back(all.substr(all.size() - piece, 10), 0);
    signal(SIGXFSZ, xfsz_before);
    close(refusing);
    close(kept_file);

    for (size_t from = 0; from < left.size(); ++from) {
        // The expected text goes through the same sink, so losses that touch are joined in both.
        // In cut_short_twice, 59 bytes of the first piece and 64 of the second make one "[lost
        // 123]".
        Recorded expected;
        for (size_t i = from; i < left.size(); ++i) {
            expected.take(left[i].first.data(), left[i].first.size());
            if (left[i].second > 0)
                expected.missing(left[i].second, false);
        }
        EXPECT_EQ(replayed(store.kept, from * piece, kept_output_end(store.kept)), expected.result())
            << "from piece " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Kept_Output_Losses,
    testing::Values(
        Losses{"one_refused", {{Piece_Fate::taken}, {Piece_Fate::refused}, {Piece_Fate::taken}}},
        Losses{"two_apart",
               {{Piece_Fate::refused}, {Piece_Fate::taken}, {Piece_Fate::refused}, {Piece_Fate::taken}}},
        Losses{"two_together",
               {{Piece_Fate::taken}, {Piece_Fate::refused}, {Piece_Fate::refused}, {Piece_Fate::taken}}},
        Losses{"cut_short_then_taken",
               {{Piece_Fate::taken}, {Piece_Fate::cut_short, 20}, {Piece_Fate::taken}}},
        Losses{"cut_short_twice",
               {{Piece_Fate::cut_short, 5}, {Piece_Fate::refused}, {Piece_Fate::cut_short, 63}}}),
    [](const testing::TestParamInfo<Losses>& info) { return info.param.name; });

TEST(Kept_Output, MoreLossesThanItsListStillShowNoMissingTextAsText)
{
    Small_Store store(16);
    int file = store.kept.fd;
    int refusing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int kept_file = fcntl(file, F_DUPFD_CLOEXEC, 10);
    // Enough text for ten more losses than LOST_TEXT_LIMIT, at three pieces to each loss.
    std::string all = numbered_text(size_t{16} * 3 * (LOST_TEXT_LIMIT + 10));
    for (size_t at = 0; at < all.size(); at += 16) {
        // The middle piece of each three is refused. The pieces taken on either side keep the
        // losses apart, so they cannot be joined into fewer.
        if (at / 16 % 3 == 1)
            dup2(refusing, file);
        store.add(all.substr(at, 16));
        dup2(kept_file, file);
    }
    close(refusing);
    close(kept_file);
    // Whatever is shown is the text that was at that place.
    class Checked final : public Replay_Sink {
    public:
        // The place in the text moves on for text and for missing stretches alike, so a stretch
        // told too long or too short makes the next text fail its comparison.
        const std::string& all;
        uint64_t at = 0;
        uint64_t shown = 0;
        explicit Checked(const std::string& text)
            : all(text)
        {}
        size_t take(const char* data, size_t length) override
        {
            EXPECT_EQ(std::string(data, length), all.substr(static_cast<size_t>(at), length)) << "at " << at;
            at += length;
            shown += length;
            return length;
        }
        void missing(uint64_t length, bool) override { at += length; }
    } checked(all);
    kept_output_replay(store.kept, 0, all.size(), checked);
    // Every byte was either shown or told as missing.
    EXPECT_EQ(checked.at, all.size());
    // Two thirds of the text was taken. Some of it may be given up as missing once the list is
    // full, but not so much that half is gone.
    EXPECT_GT(checked.shown, all.size() / 2) << "most of what was kept is shown";
}

TEST(Kept_Output, WithoutAFileTheNewestTextIsKeptInMemory)
{
    Kept_Output kept;
    kept.piece = 64;
    kept.reported = true;
    kept_output_use(kept, -1);
    std::string all = numbered_text(300);
    kept_output_add(kept, all.data(), all.size());
    // Four full pieces, 256 bytes, had no file to go to; the last 44 never filled a piece and are
    // still in the buffer.
    EXPECT_EQ(replayed(kept, 0, all.size()), "[lost 256]" + all.substr(256));
    // Whatever the last call before it left in errno (a wait that a
    // resize cut short, say), a piece with nowhere to go is lost at once.
    EXPECT_EXIT(
        {
            alarm(5);
            errno = EINTR;
            kept_output_add(kept, all.data(), all.size());
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    kept_output_close(kept);
}

TEST(Kept_Output, AReplayStopsWhereItsReaderStops)
{
    Small_Store store(64);
    std::string all = numbered_text(500);
    store.add(all);
    Recorded recorded;
    recorded.room = 123;
    // The sink takes fewer bytes than it is offered, and the replay returns the offset it reached,
    // 130, from which a later one could go on.
    EXPECT_EQ(kept_output_replay(store.kept, 7, all.size(), recorded), 7u + 123);
    EXPECT_EQ(recorded.result(), all.substr(7, 123));
}

TEST(Kept_Output, WithoutMemoryForAPieceTextGoesStraightToTheFile)
{
    Kept_Output kept;
    kept.piece = 64;
    // The failure is set around kept_output_use alone, so that it hits the buffer and nothing the
    // test allocates later.
    allocation_watch::fail_nothrow_allocation(1);
    kept_output_use(kept, memory_scratch_file());
    allocation_watch::fail_nothrow_allocation(0);
    ASSERT_EQ(kept.buffer, nullptr);
    std::string all = numbered_text(300);
    // Each addition is shorter than a piece. With no buffer to gather them, each has to be written
    // as it comes.
    for (size_t at = 0; at < all.size(); at += 30)
        kept_output_add(kept, all.data() + at, 30);
    EXPECT_EQ(replayed(kept, 0, all.size()), all);
    kept_output_close(kept);
}

TEST(Kept_Output, AFailedWriteIsReportedOnce)
{
    // Unlike the other stores here, reported is left unset, so that the first failure speaks.
    Kept_Output kept;
    kept.piece = 64;
    // Every write to this device fails with ENOSPC, as on a full disk.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    kept_output_use(kept, full);
    std::string text(50, 'x');
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i)
        kept_output_add(kept, text.data(), text.size());
    std::string report = testing::internal::GetCapturedStderr();
    size_t first = report.find("Failed to keep the game's text");
    ASSERT_NE(first, std::string::npos) << report;
    EXPECT_EQ(report.find("Failed to keep", first + 1), std::string::npos) << "reported more than once";
    EXPECT_NE(report.find("Error!"), std::string::npos) << "not the framed report";
    // Ten additions make 500 bytes: seven pieces of 64, 448 bytes, were lost, and 52 bytes still
    // wait in the buffer.
    EXPECT_EQ(kept.lost, 7u * 64);
    kept_output_close(kept);
}

// A pipe as the reader of a write, and what it holds read back.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe()
    {
        close(read_end);
        close(write_end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    std::string drained() const
    {
        // The write end is still open, so a blocking read of the emptied pipe would wait for ever.
        // Non-blocking, it fails and ends the loop.
        fcntl(read_end, F_SETFL, O_NONBLOCK);
        std::string text;
        char chunk[4096];
        ssize_t got;
        while ((got = read(read_end, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        return text;
    }
};

// Counted by a signal handler, hence the type. The tests that raise no alarm also watch it, as a
// count that stays the same.
volatile sig_atomic_t alarms = 0;

// A pipe that takes nothing more now, as a reader that sleeps leaves it.
void fill(const Pipe& pipe)
{
    int flags = fcntl(pipe.write_end, F_GETFL);
    fcntl(pipe.write_end, F_SETFL, flags | O_NONBLOCK);
    std::string lot(65536, 'F');
    while (write(pipe.write_end, lot.data(), lot.size()) > 0) {
    }
    fcntl(pipe.write_end, F_SETFL, flags);
}

Close_Watch alarm_watch()
{
    return close_watch(&alarms);
}

TEST(Console, APipeThatTakesNoMoreNeverBlocksAWrite)
{
    Pipe pipe;
    Posix_Output out = posix_output(pipe.write_end);
    std::string lot(1 << 20, 'x');
    size_t written = posix_write(out, lot.data(), lot.size(), nullptr);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, lot.size());
    EXPECT_EQ(out.failure, 0);
    EXPECT_EQ(posix_write(out, lot.data(), lot.size(), nullptr), 0u);
}

TEST(Console, ASignalEndsAWaitForRoom)
{
    Pipe pipe;
    Posix_Output out = posix_output(pipe.write_end);
    struct sigaction counting = {};
    counting.sa_handler = [](int) { alarms = alarms + 1; };
    struct sigaction before = {};
    sigaction(SIGALRM, &counting, &before);
    itimerval in_a_moment{};
    in_a_moment.it_value.tv_usec = 100000;
    // The wait lets the close signals through; the alarm stands for one.
    Close_Watch watch = alarm_watch();
    sigaddset(&watch.signals, SIGALRM);
    Posix_Wait room = close_wait(watch);
    setitimer(ITIMER_REAL, &in_a_moment, nullptr);
    std::string lot(1 << 20, 'x');
    size_t written = posix_write(out, lot.data(), lot.size(), &room);
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_LT(written, lot.size());
    EXPECT_EQ(pipe.drained().size(), written);
}

TEST(Console, MissingTextIsMarkedOnALineOfItsOwn)
{
    Small_Store store(16);
    int file = store.kept.fd;
    int refusing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int kept_file = fcntl(file, F_DUPFD_CLOEXEC, 10);
    store.add("line one\nline t");
    store.add("w");
    dup2(refusing, file);
    store.add("o, and on it goes");
    dup2(kept_file, file);
    store.add(" until the end\n");
    close(refusing);
    close(kept_file);

    Pipe pipe;
    Posix_Output out = posix_output(pipe.write_end);
    Posix_Output err = out;
    Close_Watch watch = alarm_watch();
    Missing_Text untold;
    Text_Writer writer(out, err, &watch, untold);
    kept_output_replay(store.kept, 0, kept_output_end(store.kept), writer);
    EXPECT_EQ(pipe.drained(),
              "line one\nline tw\n"
              "karvosk: 16 bytes of the game's text are missing here: they could not be kept\n"
              "s until the end\n");
    EXPECT_FALSE(writer.stopped());
}

TEST(Console, DroppedTextIsMarkedWithTheCap)
{
    Small_Store store(16, 32);
    store.add(numbered_text(100));
    Pipe pipe;
    Posix_Output out = posix_output(pipe.write_end);
    Close_Watch watch = alarm_watch();
    Missing_Text untold;
    Text_Writer writer(out, out, &watch, untold);
    kept_output_replay(store.kept, 0, kept_output_end(store.kept), writer);
    std::string shown = pipe.drained();
    EXPECT_EQ(
        shown.rfind(
            "karvosk: 64 bytes of the game's text are missing here: only the newest 64 MiB of it are kept\n",
            0),
        0u)
        << shown;
}

// The reader of standard output sleeps while the game writes far more than
// the ring keeps, and is given what is left whenever the loop waits: the
// gap it finds when it wakes is one stretch, told on one line with its
// size, however many pieces went while it slept.
TEST(Console, AReaderThatSleptIsToldOfItsGapOnce)
{
    Pipe reader;
    Pipe errors;
    Console console;
    console.kept.piece = 64;
    console.kept.cap = 256;
    kept_output_use(console.kept, memory_scratch_file());
    console.kept.reported = true;
    console.out = posix_output(reader.write_end);
    console.error_fd = errors.write_end;
    fill(reader);
    std::string all = numbered_text(4000);
    for (size_t at = 0; at < 3000; at += 100) {
        console_add(console, all.data() + at, 100);
        console_drain(console, nullptr);
    }
    std::string asleep = reader.drained();
    EXPECT_EQ(asleep.find_first_not_of('F'), std::string::npos) << "the full pipe took text";
    for (size_t at = 3000; at < all.size(); at += 100) {
        console_add(console, all.data() + at, 100);
        console_drain(console, nullptr);
    }
    Close_Watch watch = alarm_watch();
    console_finish(console, &watch);
    std::string got = reader.drained();
    std::string told = errors.drained();
    size_t gap = all.size() - got.size();
    ASSERT_GT(gap, 0u);
    EXPECT_EQ(got, all.substr(gap));
    EXPECT_EQ(told,
              "karvosk: " + std::to_string(gap) +
                  " bytes of the game's text are missing here: only the newest 64 MiB of it are kept\n");
    kept_output_close(console.kept);
}

} // namespace
