// The output box's store: at most BOX_CAPACITY characters, whole oldest
// lines dropped to make room, and appending as cheap when full as when empty.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "box_store.h"
#include "platform.h"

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

} // namespace
