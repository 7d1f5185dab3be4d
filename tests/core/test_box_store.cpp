// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's store: at most BOX_CAPACITY characters, whole oldest
// lines dropped to make room, and appending as cheap when full as when empty.
#include <gtest/gtest.h>

#include <chrono>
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

} // namespace
