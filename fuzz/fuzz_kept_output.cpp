// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The kept output against a plain copy of everything written to it: appends,
// text released, a file that refuses writes now and then, and replays that
// stop where their reader does. A replay must give, in order, the bytes that
// were at each place, or say that a stretch is missing: dropped (only at the
// start, only what is older than the oldest text kept) or lost (only after
// the file refused, never the newest text, still in memory). It must end
// where its reader stopped, or at the end asked for.
//
// The input: a byte choosing the piece size, a byte choosing the ring's
// size in pieces, then steps of a byte each (and the bytes they take):
//   0 mod 4: add 1 to 256 bytes (the next byte says how many)
//   1 mod 4: the file refuses writes from now on, or takes them again
//   2 mod 4: release all but the next byte's worth of the newest text
//   3 mod 4: replay from, to and room, each a byte giving a fraction of
//            the text so far (room 255: no limit)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

using namespace terminal_window;

namespace {

[[noreturn]] void failure(const char* what, uint64_t at)
{
    fprintf(stderr, "fuzz check failed: %s (at %llu)\n", what, static_cast<unsigned long long>(at));
    abort();
}

// Each byte depends on its place, so text from the wrong place shows.
char byte_at(uint64_t at)
{
    return static_cast<char>((at * 2654435761u) >> 13);
}

// The file the kept output writes, and a descriptor that refuses writes to
// put in its place.
int file = memfd_create("fuzz_kept_output", MFD_CLOEXEC);
int kept_file = fcntl(file, F_DUPFD_CLOEXEC, 10);
int refusing = open("/dev/null", O_RDONLY | O_CLOEXEC);

class Checked_Replay final : public Replay_Sink {
public:
    Checked_Replay(const Kept_Output& kept, uint64_t from, uint64_t to, size_t room, bool ever_refused)
        : kept_(kept)
        , at(from)
        , room_(room)
        , from_(from)
        , to_(to)
        , ever_refused_(ever_refused)
    {}

    size_t take(const char* text, size_t length) override
    {
        size_t taken = length < room_ ? length : room_;
        for (size_t i = 0; i < taken; ++i) {
            if (text[i] != byte_at(at + i))
                failure("a byte that was not written there", at + i);
        }
        at += taken;
        room_ -= taken;
        return taken;
    }

    void missing(uint64_t length, bool dropped) override
    {
        if (length == 0)
            failure("an empty stretch said missing", at);
        if (dropped) {
            uint64_t oldest = kept_output_start(kept_);
            uint64_t front_end = oldest < to_ ? oldest : to_;
            if (at != from_ || at + length < front_end || at + length > front_end + 3)
                failure("dropped text that is not the front before the oldest kept", at);
            // Past the front, only the rest of a character cut in two.
            for (uint64_t i = front_end; i < at + length; ++i) {
                if ((static_cast<unsigned char>(byte_at(i)) & 0xC0) != 0x80)
                    failure("dropped text past the front that begins a character", i);
            }
        } else {
            if (!ever_refused_)
                failure("text lost though the file never refused", at);
            if (at + length > kept_.filed)
                failure("text still in memory said lost", at);
            lost += length;
        }
        at += length;
    }

    const Kept_Output& kept_;
    uint64_t at;
    uint64_t lost = 0;

private:
    size_t room_;
    uint64_t from_;
    uint64_t to_;
    bool ever_refused_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || file < 0 || kept_file < 0 || refusing < 0)
        return 0;
    static const size_t pieces[] = {16, 64, 256, 4096};
    Kept_Output kept;
    kept.piece = pieces[data[0] % 4];
    kept.cap = kept.piece * (1 + data[1] % 8);
    ftruncate(kept_file, 0);
    dup2(kept_file, file);
    kept_output_use(kept, file);
    // The report is the unit tests' business; here it would only slow.
    kept.reported = true;
    bool refused = false;
    bool ever_refused = false;
    char text[256];

    for (size_t at = 2; at < size;) {
        uint8_t step = data[at++];
        uint8_t argument = at < size ? data[at] : 0;
        uint64_t end = kept_output_end(kept);
        switch (step % 4) {
        case 0: {
            ++at;
            size_t length = size_t{argument} + 1;
            for (size_t i = 0; i < length; ++i)
                text[i] = byte_at(end + i);
            kept_output_add(kept, text, length);
            if (kept_output_end(kept) != end + length)
                failure("the end did not move by the text added", end);
            break;
        }
        case 1:
            refused = !refused;
            ever_refused = ever_refused || refused;
            dup2(refused ? refusing : kept_file, file);
            break;
        case 2:
            ++at;
            kept_output_release(kept, end > argument ? end - argument : 0);
            break;
        default: {
            uint8_t from_part = argument;
            uint8_t to_part = at + 1 < size ? data[at + 1] : 255;
            uint8_t room_part = at + 2 < size ? data[at + 2] : 255;
            at += 3;
            uint64_t from = end * from_part / 255;
            uint64_t to = end * to_part / 255;
            size_t room = room_part == 255 ? SIZE_MAX : static_cast<size_t>(end * room_part / 255);
            // A file that refuses writes still reads.
            dup2(kept_file, file);
            Checked_Replay replay(kept, from, to, room, ever_refused);
            uint64_t stopped = kept_output_replay(kept, from, to, replay);
            dup2(refused ? refusing : kept_file, file);
            if (stopped != replay.at)
                failure("the replay ended elsewhere than its reader", stopped);
            if (room == SIZE_MAX && from < to && stopped != to)
                failure("the replay stopped short of its end", stopped);
            if (replay.lost > kept.lost)
                failure("more text said lost than was lost", stopped);
            break;
        }
        }
    }
    dup2(kept_file, file);
    kept.fd = -1;
    kept_output_close(kept);
    return 0;
}
