// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's store: at most BOX_CAPACITY characters, whole oldest
// lines dropped to make room, appending as cheap when full as when empty (in
// characters moved and allocations made), and the change list that tells a
// window what to do to show the same text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "platform/box_store.h"
#include "platform/headless/layer.h"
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

// The store's report of a failed allocation first flushes the console:
// through the headless layer, whose flush needs no memory (the test fake's
// notes the call, which would fail with every allocation failing).
void report_through_headless_layer()
{
    platform = &headless_layer;
}

// The texts of a long session as the game writes them: 0 to 189 letters,
// one text in three ending its line. Made before any allocation is
// counted or made to fail.
std::vector<std::string> session_texts(int count)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string text(static_cast<size_t>(i) * 7919 % 190, static_cast<char>('a' + i % 26));
        text += (i % 3 == 0) ? "\r\n" : " ";
        texts.push_back(std::move(text));
    }
    return texts;
}

// What each append keeps and drops: the box fills to its cap, then drops
// its oldest whole lines, as many as the new text needs, a text without a
// line end whole, and of a text longer than the box keeps the newest part.
TEST(Box_Store, AppendsKeepTheNewestWholeLines)
{
    const std::string full = lines_of(100, BOX_CAPACITY);
    const std::string short_of_cap = lines_of(100, BOX_CAPACITY - 50);
    const std::string unended(BOX_CAPACITY - 10, 'o');
    const std::string oversized = lines_of(80, BOX_CAPACITY + 1000);
    const struct {
        const char* name;
        std::string before; // in the box already
        std::vector<std::string> appended;
        std::vector<size_t> dropped; // by each append
        std::string after;
    } cases[] = {
        {"fills to its cap without dropping",
         "",
         {full.substr(0, full.size() - 1), full.substr(full.size() - 1)},
         {0, 0},
         full},
        {"one character more drops the oldest whole line", full, {"x"}, {100}, full.substr(100) + "x"},
        // 201 over the cap: three lines must go.
        {"as many lines as the text needs",
         short_of_cap,
         {std::string(251, 'y')},
         {300},
         short_of_cap.substr(300) + std::string(251, 'y')},
        {"a text without a line end goes whole",
         unended,
         {"twenty characters..."},
         {unended.size()},
         "twenty characters..."},
        {"a text longer than the box keeps its newest part",
         "old\r\n",
         {oversized},
         {1005},
         oversized.substr(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box_Store store;
        box_store_append(store, c.before.data(), c.before.size());
        for (size_t i = 0; i < c.appended.size(); ++i)
            EXPECT_EQ(box_store_append(store, c.appended[i].data(), c.appended[i].size()), c.dropped[i])
                << "append " << i;
        EXPECT_TRUE(box_store_text(store) == c.after)
            << box_store_text(store).size() << " characters kept, " << c.after.size() << " expected";
    }
}

// A long session with the box full the whole time: the text stays what
// dropping whole lines gives, and an append costs the same however full the
// box is. Dropping only moves the head: the dead front is given back rarely
// enough that each character is moved at most once more (given back at
// every drop, the whole box would move at nearly every append); and from
// the first fill on the buffer is never allocated again, nor ever larger
// than the most the store holds (a dead front of up to a box, the box, one
// text).
TEST(Box_Store, LongSessionAtFullBoxStaysExactAndCheap)
{
    const std::vector<std::string> texts = session_texts(300000);
    std::string whole;
    for (const std::string& text : texts)
        whole += text;

    allocation_watch::count_allocations();
    Box_Store store;
    size_t end = 0;
    size_t head = 0;
    size_t moved = 0;
    size_t appended_since_full = 0;
    bool full = false;
    allocation_watch::Allocations until_full;
    auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        end += text.size();
        size_t head_before = store.head;
        size_t dropped = box_store_append(store, text.data(), text.size());
        // Only moving the head, the drop leaves it dropped characters on.
        if (store.head != head_before + dropped)
            moved += box_store_text(store).size() - text.size();
        if (full) {
            appended_since_full += text.size();
        } else if (end > BOX_CAPACITY) {
            full = true;
            until_full = allocation_watch::allocations();
            allocation_watch::count_allocations();
            moved = 0;
        }
        while (end - head > BOX_CAPACITY)
            head = whole.find('\n', head) + 1;
        if (i % 50000 == 0) {
            ASSERT_TRUE(box_store_text(store) == std::string_view(whole).substr(head, end - head))
                << "after append " << i;
        }
    }
    allocation_watch::Allocations since_full = allocation_watch::allocations();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_TRUE(box_store_text(store) == std::string_view(whole).substr(head, end - head));
    EXPECT_LE(moved, appended_since_full) << "characters moved to give back the dead front";
    EXPECT_EQ(since_full.count, 0u) << "allocations once the box was full";
    EXPECT_LE(until_full.largest, 2 * BOX_CAPACITY + 2) << "the buffer's largest allocation";
    EXPECT_LT(seconds, 10.0);
}

// Memory running out while the box grows: nothing is thrown, the box
// keeps what it holds and a beginning of what came while memory lacked, one
// report is made for the store, and once memory is back whole texts are
// kept.
TEST(Box_Store, FailedAllocationIsReportedOnceAndTheBoxGoesOn)
{
    report_through_headless_layer();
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
        std::string added = lines_of(50, c.added);
        std::string all_of_it = old_text + added + "more\r\n";

        testing::internal::CaptureStderr();
        allocation_watch::fail_allocation(1);
        box_store_append(store, added.data(), added.size());
        box_store_append(store, "more\r\n", 6);
        allocation_watch::fail_allocation(0);
        std::string errors = testing::internal::GetCapturedStderr();

        // The old text, then as much of the new as there was room for:
        // "more" only once all of added is in.
        std::string_view kept = box_store_text(store);
        EXPECT_GE(kept.size(), old_text.size());
        EXPECT_TRUE(kept == std::string_view(all_of_it).substr(0, kept.size()))
            << kept.size() << " characters kept, not a beginning of what came";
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

// Memory running out with the box at the end of its room, before it ever
// filled: a text that makes it drop its oldest lines gets their room, since
// the dead front is the only room there is then. At least as much of the
// text is kept as was dropped for it.
TEST(Box_Store, FailedAllocationGivesTheDroppedRoomToTheText)
{
    report_through_headless_layer();
    Box_Store store;
    std::string old_text = lines_of(100, 50000);
    box_store_append(store, old_text.data(), old_text.size());
    const std::string lines = lines_of(100, BOX_CAPACITY);

    testing::internal::CaptureStderr();
    allocation_watch::fail_allocation(1);
    // Lines until one is cut short: the buffer is at the end of its room.
    for (int i = 0; i < 1000; ++i) {
        size_t before = box_store_text(store).size();
        box_store_append(store, "line\r\n", 6);
        if (box_store_text(store).size() < before + 6)
            break;
    }
    size_t live = box_store_text(store).size();
    std::string_view added = std::string_view(lines).substr(0, BOX_CAPACITY - live + 5000);
    size_t dropped = box_store_append(store, added.data(), added.size());
    allocation_watch::fail_allocation(0);
    testing::internal::GetCapturedStderr();

    size_t kept = box_store_text(store).size() - (live - dropped);
    ASSERT_GE(dropped, 5000u);
    EXPECT_GE(kept, dropped) << dropped << " characters dropped for the text, " << kept << " of it kept";
    std::string_view text = box_store_text(store);
    EXPECT_TRUE(text.substr(text.size() - kept) == added.substr(0, kept));
}

// Once the box has been full, appending needs no more memory: with every
// allocation failing the box keeps exactly what it would have kept.
TEST(Box_Store, FullBoxAppendsWithoutAllocating)
{
    report_through_headless_layer();
    Box_Store store;
    Box_Store reference;
    std::string fill = lines_of(100, BOX_CAPACITY);
    box_store_append(store, fill.data(), fill.size());
    box_store_append(store, "x\r\n", 3);
    box_store_append(reference, fill.data(), fill.size());
    box_store_append(reference, "x\r\n", 3);

    const std::vector<std::string> texts = session_texts(30000);
    testing::internal::CaptureStderr();
    allocation_watch::fail_allocation(1);
    for (const std::string& text : texts) {
        box_store_append(store, text.data(), text.size());
        box_store_append(reference, text.data(), text.size());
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
