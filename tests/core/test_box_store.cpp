// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's store: at most BOX_CAPACITY characters, whole oldest
// lines dropped to make room, appending as cheap when full as when empty, and
// the change list that tells a window what to do to show the same text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "platform/box_store.h"
#include "platform/platform.h"

namespace {

// Lines of the given length, "\r\n" included, up to exactly total characters.
std::string lines_of(size_t line_length, size_t total)
{
    std::string text;
    for (size_t i = 0; text.size() < total; ++i) {
        std::string line = std::to_string(i);
        line.resize(line_length - 2, '.');
        line += "\r\n";
        text += line;
    }
    text.resize(total);
    return text;
}

TEST(Box_Store, FillsToCapacityWithoutDropping)
{
    Box_Store store;
    std::string text = lines_of(100, BOX_CAPACITY);
    EXPECT_EQ(box_store_append(store, text.data(), text.size() - 1), 0u);
    EXPECT_EQ(box_store_append(store, text.data() + text.size() - 1, 1), 0u);
    EXPECT_EQ(box_store_text(store), text);
}

TEST(Box_Store, OneCharacterMoreDropsTheOldestWholeLine)
{
    Box_Store store;
    std::string text = lines_of(100, BOX_CAPACITY);
    box_store_append(store, text.data(), text.size());
    EXPECT_EQ(box_store_append(store, "x", 1), 100u);
    EXPECT_EQ(box_store_text(store), text.substr(100) + "x");
}

TEST(Box_Store, DropsAsManyLinesAsTheTextNeeds)
{
    Box_Store store;
    std::string text = lines_of(100, BOX_CAPACITY - 50);
    box_store_append(store, text.data(), text.size());
    std::string added(251, 'y'); // 201 over: three lines must go
    EXPECT_EQ(box_store_append(store, added.data(), added.size()), 300u);
    EXPECT_EQ(box_store_text(store), text.substr(300) + added);
}

TEST(Box_Store, TextWithoutLineEndIsDroppedWholeToMakeRoom)
{
    Box_Store store;
    std::string old_text(BOX_CAPACITY - 10, 'o');
    box_store_append(store, old_text.data(), old_text.size());
    const std::string added = "twenty characters...";
    box_store_append(store, added.data(), added.size());
    EXPECT_EQ(box_store_text(store), added);
}

TEST(Box_Store, OversizedTextKeepsItsNewestPart)
{
    Box_Store store;
    box_store_append(store, "old\r\n", 5);
    std::string text = lines_of(80, BOX_CAPACITY + 1000);
    box_store_append(store, text.data(), text.size());
    EXPECT_EQ(box_store_text(store), text.substr(1000));
}

// A long session with the box full the whole time: the text stays what
// dropping whole lines gives, and the time per append does not grow with
// the box (a store that moved the whole text on every append would take
// minutes here).
TEST(Box_Store, LongSessionAtFullBoxStaysExactAndFast)
{
    Box_Store store;
    std::string stream;
    size_t head = 0;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 300000; ++i) {
        std::string line(static_cast<size_t>(i) * 7919 % 190, static_cast<char>('a' + i % 26));
        line += (i % 3 == 0) ? "\r\n" : " ";
        stream += line;
        box_store_append(store, line.data(), line.size());
        while (stream.size() - head > BOX_CAPACITY)
            head = stream.find('\n', head) + 1;
        if (i % 50000 == 0) {
            ASSERT_EQ(box_store_text(store), std::string_view(stream).substr(head)) << "after append " << i;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(box_store_text(store), std::string_view(stream).substr(head));
    EXPECT_LT(seconds, 10.0);
}

// Memory running out while the box grows: nothing is thrown, the box
// keeps what it holds and what still fits in the room it has, one report
// is made for the store, and once memory is back whole texts are kept.
TEST(Box_Store, FailedAllocationIsReportedOnceAndTheBoxGoesOn)
{
    const std::string report = "   Description:  Failed to allocate memory for the output box's text.\n";
    const struct {
        const char* name;
        size_t old_length; // text already in the box
        size_t added;      // text appended while allocations fail
    } cases[] = {
        {"an empty box", 0, 4000},
        {"a box at the end of its room", 5000, 200000},
        {"a box of one line", 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box_Store store;
        std::string old_text = lines_of(100, c.old_length);
        box_store_append(store, old_text.data(), old_text.size());
        size_t room = store.buffer.capacity() - store.buffer.size();
        std::string added = lines_of(50, c.added);

        testing::internal::CaptureStderr();
        allocation_watch::fail_allocation(1);
        box_store_append(store, added.data(), added.size());
        box_store_append(store, "more\r\n", 6);
        allocation_watch::fail_allocation(0);
        std::string errors = testing::internal::GetCapturedStderr();

        std::string expected = old_text + added.substr(0, added.size() < room ? added.size() : room);
        if (room >= added.size() + 6)
            expected += "more\r\n";
        EXPECT_TRUE(box_store_text(store) == expected)
            << box_store_text(store).size() << " characters kept, " << expected.size() << " expected";
        size_t reports = 0;
        for (size_t at = errors.find(report); at != std::string::npos; at = errors.find(report, at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << errors;

        // Memory is back: the next text is kept whole, with no new report.
        testing::internal::CaptureStderr();
        box_store_append(store, "look\r\n", 6);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::string_view text = box_store_text(store);
        EXPECT_EQ(text.substr(text.size() - 6), "look\r\n");
    }
}

// Once the box has been full, appending needs no more memory: with every
// allocation failing the box keeps exactly what it would have kept.
TEST(Box_Store, FullBoxAppendsWithoutAllocating)
{
    Box_Store store;
    Box_Store reference;
    std::string fill = lines_of(100, BOX_CAPACITY);
    box_store_append(store, fill.data(), fill.size());
    box_store_append(store, "x\r\n", 3);
    box_store_append(reference, fill.data(), fill.size());
    box_store_append(reference, "x\r\n", 3);

    // The texts are made before allocations start failing.
    std::string texts;
    std::vector<size_t> ends;
    for (int i = 0; i < 30000; ++i) {
        texts.append(static_cast<size_t>(i) * 7919 % 190, static_cast<char>('a' + i % 26));
        texts += (i % 3 == 0) ? "\r\n" : " ";
        ends.push_back(texts.size());
    }
    testing::internal::CaptureStderr();
    allocation_watch::fail_allocation(1);
    size_t from = 0;
    for (size_t end : ends) {
        box_store_append(store, texts.data() + from, end - from);
        box_store_append(reference, texts.data() + from, end - from);
        from = end;
    }
    allocation_watch::fail_allocation(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(box_store_text(store) == box_store_text(reference));
}

// What a window must do to show the box again, after it was shown a text
// and the appends came: the cut at the front in characters and in whole
// lines, or the whole text anew, and the text to append.
TEST(Box_Changes, SayWhatTheWindowMustBeTold)
{
    const std::string full = lines_of(100, BOX_CAPACITY - 43); // whole lines, 43 characters short of the cap
    const struct {
        const char* name;
        std::string shown;
        std::vector<std::string> appended;
        size_t dropped_characters;
        size_t dropped_lines; // looked at only where the window is not to get the whole text
        bool rewrite;
    } cases[] = {
        {"an empty box", "", {"look\r\n", ">"}, 0, 0, false},
        {"text that fits", lines_of(100, 1000), {"a", "b\r\n"}, 0, 0, false},
        {"the cap drops shown lines", full, {std::string(50, 'y'), std::string(140, 'z')}, 200, 2, false},
        {"the cap drops every shown line",
         lines_of(100, 1000),
         {lines_of(50, BOX_CAPACITY)},
         1000,
         10,
         false},
        {"the cut reaches the unfinished last line",
         lines_of(100, 1050),
         {lines_of(50, BOX_CAPACITY)},
         1050,
         10,
         true},
        {"the cut reaches text not yet shown",
         lines_of(100, 200),
         {lines_of(100, BOX_CAPACITY - 200), lines_of(100, 500)},
         500,
         2,
         true},
        {"a text longer than the box", "old\r\n", {lines_of(80, BOX_CAPACITY + 1000)}, 1005, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box_Store store;
        box_store_append(store, c.shown.data(), c.shown.size());
        box_store_shown(store);
        std::string appended;
        for (const std::string& text : c.appended) {
            box_store_append(store, text.data(), text.size());
            appended += text;
        }
        const Box_Changes& changes = store.changes;
        EXPECT_EQ(changes.dropped_characters, c.dropped_characters);
        EXPECT_EQ(changes.rewrite, c.rewrite);
        std::string_view text = box_store_text(store);
        std::string_view pending = box_store_pending(store);
        // The pending text is the end of the box: what is kept of the appends.
        EXPECT_TRUE(pending == std::string_view(appended).substr(appended.size() - pending.size()));
        EXPECT_TRUE(text.substr(text.size() - pending.size()) == pending);
        if (!c.rewrite) {
            EXPECT_EQ(changes.dropped_lines, c.dropped_lines);
            EXPECT_TRUE(c.shown.substr(c.dropped_characters) + std::string(pending) == text);
        }
    }
}

TEST(Box_Changes, StartAfreshOnceShownAndKeepTheScrollLine)
{
    Box_Store store;
    box_store_append(store, "look\r\n", 6);
    box_store_scroll(store, 7);
    EXPECT_TRUE(store.changes.scroll_owed);
    box_store_shown(store);
    EXPECT_EQ(box_store_pending(store), "");
    EXPECT_FALSE(store.changes.scroll_owed);
    EXPECT_EQ(store.changes.scroll_lines, 7u);
    EXPECT_EQ(store.changes.dropped_characters, 0u);
    box_store_append(store, "more", 4);
    EXPECT_EQ(box_store_pending(store), "more");
}

// Two windows follow a long session through the change list alone, one
// told in characters (as the Windows control is), one in whole lines (as
// the page is), and after every turn each shows exactly the box's text.
// The session runs the store's buffer through many reclaims of its front.
TEST(Box_Changes, KeepWindowsExactThroughALongSession)
{
    Box_Store store;
    std::string by_characters;
    std::string by_lines;
    uint32_t random = 1;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };
    size_t rewrites = 0;
    for (int turn = 0; turn < 4000; ++turn) {
        for (uint32_t piece = next() % 12; piece > 0; --piece) {
            std::string text;
            switch (next() % 10) {
            case 0:
                text = "\r\n";
                break;
            case 1:
                text = std::string(150 + next() % 200, 'w');
                break;
            case 2:
                text = "a\rb\nc";
                break;
            case 3:
                // Now and then a text that takes most of the box.
                text = next() % 40 == 0 ? lines_of(90, BOX_CAPACITY - next() % 3000) : "x";
                break;
            default:
                text = std::string(1 + next() % 12, static_cast<char>('a' + turn % 26)) + " ";
                break;
            }
            box_store_append(store, text.data(), text.size());
        }
        if (next() % 3 == 0)
            box_store_scroll(store, static_cast<uint32_t>(turn));

        const Box_Changes& changes = store.changes;
        std::string_view text = box_store_text(store);
        std::string_view pending = box_store_pending(store);
        if (changes.rewrite) {
            ++rewrites;
            by_characters = text;
            by_lines = text;
        } else {
            ASSERT_LE(changes.dropped_characters, by_characters.size()) << "turn " << turn;
            by_characters.erase(0, changes.dropped_characters);
            by_characters += pending;
            size_t cut = 0;
            for (size_t line = 0; line < changes.dropped_lines; ++line) {
                cut = by_lines.find('\n', cut);
                ASSERT_NE(cut, std::string::npos) << "turn " << turn;
                ++cut;
            }
            by_lines.erase(0, cut);
            by_lines += pending;
        }
        box_store_shown(store);
        ASSERT_TRUE(by_characters == text) << "turn " << turn;
        ASSERT_TRUE(by_lines == text) << "turn " << turn;
    }
    EXPECT_GT(rewrites, 0u);
}

} // namespace
