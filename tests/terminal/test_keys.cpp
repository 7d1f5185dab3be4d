// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The key decoder, driven byte by byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal/terminal.h"
#include "row_name.h"

using namespace terminal_window;

namespace {

// What a key came to, written so that a failure reads plainly.
std::string describe(const Key& key)
{
    switch (key.kind) {
    case Key_Kind::none:
        return "none";
    case Key_Kind::text:
        return "text:" + std::string(key.bytes, key.length);
    case Key_Kind::enter:
        return "enter";
    case Key_Kind::escape:
        return "escape";
    case Key_Kind::tab:
        return "tab";
    case Key_Kind::back_tab:
        return "back_tab";
    case Key_Kind::backspace:
        return "backspace";
    case Key_Kind::delete_forward:
        return "delete";
    case Key_Kind::left:
        return "left";
    case Key_Kind::right:
        return "right";
    case Key_Kind::up:
        return "up";
    case Key_Kind::down:
        return "down";
    case Key_Kind::home:
        return "home";
    case Key_Kind::end:
        return "end";
    case Key_Kind::page_up:
        return "page_up";
    case Key_Kind::page_down:
        return "page_down";
    case Key_Kind::word_left:
        return "word_left";
    case Key_Kind::word_right:
        return "word_right";
    case Key_Kind::control:
        return "control:" + std::to_string(key.code);
    case Key_Kind::mouse:
        return "mouse:" + std::to_string(key.code) + "@" + std::to_string(key.x) + "," +
               std::to_string(key.y);
    case Key_Kind::other:
        return "other";
    case Key_Kind::paste:
        return "paste:" + std::string(key.pasted);
    }
    return "?";
}

// Feeds the pieces one after the other, taking every key that is decided
// before the next piece comes (the escape delay not yet over), and at the
// end once more with the delay over.
std::vector<std::string> decode(const std::vector<std::string>& pieces, bool utf8 = true)
{
    Key_Decoder decoder;
    decoder.utf8 = utf8;
    std::vector<std::string> keys;
    Key key;
    for (const std::string& piece : pieces) {
        keys_feed(decoder, piece.data(), piece.size());
        while (keys_take(decoder, false, &key))
            keys.push_back(describe(key));
    }
    while (keys_take(decoder, true, &key))
        keys.push_back(describe(key));
    EXPECT_FALSE(keys_waiting(decoder));
    return keys;
}

struct Sequence {
    const char* name;
    std::string bytes;
    const char* key;
};

// Every key a terminal may send that begins with the escape byte, with
// what it must come to.
const Sequence sequences[] = {
    {"keypad Enter", "\033OM", "enter"},
    {"keypad 0", "\033Op", "text:0"},
    {"keypad 5", "\033Ou", "text:5"},
    {"keypad 9", "\033Oy", "text:9"},
    {"keypad star", "\033Oj", "text:*"},
    {"keypad plus", "\033Ok", "text:+"},
    {"keypad minus", "\033Om", "text:-"},
    {"keypad point", "\033On", "text:."},
    {"keypad slash", "\033Oo", "text:/"},
    {"Up, application mode", "\033OA", "up"},
    {"Down, normal mode", "\033[B", "down"},
    {"Right", "\033[C", "right"},
    {"Left", "\033OD", "left"},
    {"Home, xterm", "\033[H", "home"},
    {"Home, vt220", "\033[1~", "home"},
    {"Home, rxvt", "\033[7~", "home"},
    {"Home, application mode", "\033OH", "home"},
    {"End, xterm", "\033[F", "end"},
    {"End, vt220", "\033[4~", "end"},
    {"Delete", "\033[3~", "delete"},
    {"Page Up", "\033[5~", "page_up"},
    {"Page Down", "\033[6~", "page_down"},
    {"Insert", "\033[2~", "other"},
    {"F1", "\033OP", "other"},
    {"F5", "\033[15~", "other"},
    {"F12", "\033[24~", "other"},
    {"F1, Linux console", "\033[[A", "other"},
    {"Shift+Tab", "\033[Z", "back_tab"},
    {"Ctrl+Left", "\033[1;5D", "word_left"},
    {"Ctrl+Right", "\033[1;5C", "word_right"},
    {"Ctrl+Left, rxvt", "\033Od", "word_left"},
    {"Shift+Up", "\033[1;2A", "up"},
    {"Alt+Left", "\033[1;3D", "none"},
    {"Alt+Delete", "\033[3;3~", "none"},
    {"Alt+b", "\033b", "none"},
    {"Alt+Enter", "\033\r", "none"},
    {"Alt+Backspace", "\033\177", "none"},
    {"Alt+[ (bracket)", "\033[", "none"},
    {"Alt+O", "\033O", "none"},
    {"Alt+é (e acute)", "\033\xc3\xa9", "none"},
    {"Alt+Up, rxvt", "\033\033[A", "none"},
    {"Alt+Escape", "\033\033", "none"},
    {"a sequence not known", "\033[99;99z", "none"},
    {"a private sequence", "\033[?25h", "none"},
    {"focus reported", "\033[I", "none"},
    {"mouse, xterm", "\033[<0;5;3M", "mouse:0@4,2"},
    {"wheel, xterm", "\033[<64;1;1M", "mouse:64@0,0"},
    {"mouse released, xterm", "\033[<0;5;3m", "mouse:-1@4,2"},
    {"mouse, X10", "\033[M !!", "mouse:0@0,0"},
    {"wheel down, X10", "\033[Ma%'", "mouse:65@4,6"},
};

class Escape_Sequence : public testing::TestWithParam<Sequence> {};

TEST_P(Escape_Sequence, IsReadWholeHoweverItsBytesArrive)
{
    const Sequence& sequence = GetParam();
    std::vector<std::string> whole{sequence.key};
    EXPECT_EQ(decode({sequence.bytes}), whole) << sequence.name << ", in one read";
    // Cut in two at every byte, and one byte to a read.
    for (size_t cut = 1; cut < sequence.bytes.size(); ++cut)
        EXPECT_EQ(decode({sequence.bytes.substr(0, cut), sequence.bytes.substr(cut)}), whole)
            << sequence.name << ", cut after byte " << cut;
    // After keys already decided in the same read, which the decoder lets
    // go of while the rest of the sequence is still to come.
    std::vector<std::string> after_letters{"text:a", "text:b", sequence.key};
    for (size_t cut = 1; cut < sequence.bytes.size(); ++cut)
        EXPECT_EQ(decode({"ab" + sequence.bytes.substr(0, cut), sequence.bytes.substr(cut)}), after_letters)
            << sequence.name << ", after two letters, cut after byte " << cut;
    std::vector<std::string> bytes;
    for (char byte : sequence.bytes)
        bytes.emplace_back(1, byte);
    EXPECT_EQ(decode(bytes), whole) << sequence.name << ", a byte at a time";
    // Followed at once by a letter, the letter is a key of its own.
    // (Alt+[, Alt+O and Alt+Escape followed by a letter begin longer keys.)
    if (sequence.bytes != "\033[" && sequence.bytes != "\033O" && sequence.bytes != "\033\033") {
        std::vector<std::string> then_letter{sequence.key, "text:x"};
        EXPECT_EQ(decode({sequence.bytes + "x"}), then_letter) << sequence.name << ", then x";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Escape_Sequence, testing::ValuesIn(sequences), Row_Name());

TEST(Key_Decoder, LoneEscapeWaitsForTheDelayThenIsEscape)
{
    Key_Decoder decoder;
    keys_feed(decoder, "\033", 1);
    Key key;
    EXPECT_FALSE(keys_take(decoder, false, &key)) << "decided before the delay was over";
    EXPECT_TRUE(keys_waiting(decoder));
    ASSERT_TRUE(keys_take(decoder, true, &key));
    EXPECT_EQ(describe(key), "escape");
    EXPECT_FALSE(keys_waiting(decoder));
}

TEST(Key_Decoder, EscapeThenALetterAfterTheDelayAreTwoKeys)
{
    EXPECT_EQ(decode({"\033"}), (std::vector<std::string>{"escape"}));
    Key_Decoder decoder;
    keys_feed(decoder, "\033", 1);
    Key key;
    ASSERT_TRUE(keys_take(decoder, true, &key));
    keys_feed(decoder, "b", 1);
    ASSERT_TRUE(keys_take(decoder, false, &key));
    EXPECT_EQ(describe(key), "text:b");
}

TEST(Key_Decoder, SequenceBrokenOffAfterTheDelayIsDroppedWhole)
{
    EXPECT_EQ(decode({"\033[1;5"}), (std::vector<std::string>{"none"}));
    EXPECT_EQ(decode({"\033[1;5", "\r"}), (std::vector<std::string>{"none", "enter"}));
}

TEST(Key_Decoder, EscapeDelayIsCountedFromTheLastBytes)
{
    // Up, its escape byte 60 ms before the rest, as a slow link may bring it.
    auto up_across_a_slow_link = [](int delay_ms) {
        Key_Decoder decoder;
        decoder.delay_ms = delay_ms;
        std::vector<std::string> keys;
        Key key;
        keys_feed(decoder, "\033", 1, 1000);
        EXPECT_EQ(keys_deciding_at(decoder), 1000 + delay_ms);
        while (keys_take_at(decoder, 1060, &key))
            keys.push_back(describe(key));
        keys_feed(decoder, "[A", 2, 1060);
        while (keys_take_at(decoder, 1060, &key))
            keys.push_back(describe(key));
        while (keys_take_at(decoder, 1060 + delay_ms, &key))
            keys.push_back(describe(key));
        return keys;
    };
    EXPECT_EQ(up_across_a_slow_link(100), (std::vector<std::string>{"up"}));
    // The usual delay is over before the rest comes: the escape byte is
    // Escape, which ends the game, and the rest is typed.
    EXPECT_EQ(up_across_a_slow_link(ESCAPE_DELAY_MS),
              (std::vector<std::string>{"escape", "text:[", "text:A"}));
    // Escape alone is Escape once the delay is over, not a moment before.
    Key_Decoder decoder;
    decoder.delay_ms = 100;
    keys_feed(decoder, "\033", 1, 0);
    Key key;
    EXPECT_FALSE(keys_take_at(decoder, 99, &key));
    ASSERT_TRUE(keys_take_at(decoder, 100, &key));
    EXPECT_EQ(describe(key), "escape");
}

struct Delay_Setting {
    const char* name;
    const char* value; // of ESCDELAY; null when unset
    int delay_ms;
};

const Delay_Setting delay_settings[] = {
    {"unset", nullptr, ESCAPE_DELAY_MS},
    {"empty", "", ESCAPE_DELAY_MS},
    {"milliseconds", "100", 100},
    {"none at all", "0", 0},
    {"a long one", "2000", 2000},
    {"negative", "-5", ESCAPE_DELAY_MS},
    {"not a number", "slow", ESCAPE_DELAY_MS},
    {"a unit after the number", "100ms", ESCAPE_DELAY_MS},
    {"a fraction", "2.5", ESCAPE_DELAY_MS},
    {"a blank before", " 100", ESCAPE_DELAY_MS},
    {"too large for an int", "99999999999", ESCAPE_DELAY_MS},
};

class Escape_Delay : public testing::TestWithParam<Delay_Setting> {};

TEST_P(Escape_Delay, ReadFromEscdelay)
{
    const Delay_Setting& setting = GetParam();
    EXPECT_EQ(escape_delay_ms(setting.value), setting.delay_ms) << setting.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, Escape_Delay, testing::ValuesIn(delay_settings), Row_Name());

TEST(Key_Decoder, SequenceThatNeverEndsIsCutAtItsLongestHoweverItArrives)
{
    // Digits, intermediate bytes, and the digits of a keypad key: none of
    // them ends within the 64 bytes a key may take.
    for (const std::string& noise :
         {"\033[" + std::string(70, '1') + "Ax", "\033[" + std::string(70, '\'') + "Ax",
          "\033O" + std::string(70, '2') + "Ax"}) {
        std::vector<std::string> whole{"none"};
        whole.insert(whole.end(), 8, noise.substr(2, 1) == "'" ? "text:'" : "text:" + noise.substr(2, 1));
        whole.insert(whole.end(), {"text:A", "text:x"});
        EXPECT_EQ(decode({noise}), whole);
        for (size_t cut = 1; cut < noise.size(); ++cut)
            EXPECT_EQ(decode({noise.substr(0, cut), noise.substr(cut)}), whole) << "cut after byte " << cut;
    }
}

TEST(Key_Decoder, PlainBytes)
{
    EXPECT_EQ(decode({"look\r"}),
              (std::vector<std::string>{"text:l", "text:o", "text:o", "text:k", "enter"}));
    EXPECT_EQ(decode({"\n\t\177\010\001\003\014\027\032"}),
              (std::vector<std::string>{"enter", "tab", "backspace", "backspace", "control:1", "control:3",
                                        "control:12", "control:23", "control:26"}));
}

TEST(Key_Decoder, InvalidUtf8KeepsEveryByteAfterIt)
{
    // As typed: a, a byte that begins no character, the rest of the line.
    EXPECT_EQ(decode({"a\xff"
                      "bcdef\r"}),
              (std::vector<std::string>{"text:a", "text:\xff", "text:b", "text:c", "text:d", "text:e",
                                        "text:f", "enter"}));
    // A character cut short by a byte that cannot go on it.
    EXPECT_EQ(decode({"\xc3z\xe2\x82"
                      "a"}),
              (std::vector<std::string>{"text:\xc3", "text:z", "text:\xe2", "text:\x82", "text:a"}));
    // Overlong forms and surrogates are no characters either.
    EXPECT_EQ(decode({"\xc0\xaf"}), (std::vector<std::string>{"text:\xc0", "text:\xaf"}));
    EXPECT_EQ(decode({"\xed\xa0\x80"}), (std::vector<std::string>{"text:\xed", "text:\xa0", "text:\x80"}));
}

TEST(Key_Decoder, Utf8CharacterCutAcrossReads)
{
    EXPECT_EQ(decode({"\xe2", "\x82", "\xac"}), (std::vector<std::string>{"text:\xe2\x82\xac"}));
    // The rest never comes: the byte stands alone once the delay is over.
    EXPECT_EQ(decode({"\xe2\x82"}), (std::vector<std::string>{"text:\xe2", "text:\x82"}));
}

TEST(Key_Decoder, WithoutUtf8EveryByteIsACharacter)
{
    EXPECT_EQ(decode({"\xe9\xc3\xa9"}, false),
              (std::vector<std::string>{"text:\xe9", "text:\xc3", "text:\xa9"}));
}

TEST(Key_Decoder, LongPasteIsTakenInOrder)
{
    std::string paste;
    for (int i = 0; i < 5000; ++i)
        paste += "look\r";
    Key_Decoder decoder;
    Key key;
    size_t enters = 0, letters = 0;
    for (size_t at = 0; at < paste.size(); at += 4096) {
        std::string piece = paste.substr(at, 4096);
        keys_feed(decoder, piece.data(), piece.size());
        while (keys_take(decoder, false, &key))
            (key.kind == Key_Kind::enter ? enters : letters)++;
        EXPECT_LT(decoder.pending.size(), 8192u) << "decided bytes are kept";
    }
    EXPECT_EQ(enters, 5000u);
    EXPECT_EQ(letters, 20000u);
}

} // namespace

namespace {

// A paste, between "\e[200~" and "\e[201~", is one key that holds its
// first line; nothing in it is a key of its own, however its bytes arrive.
struct Paste_Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
};

const std::string PASTE_START = "\033[200~";
const std::string PASTE_END = "\033[201~";

const Paste_Case paste_cases[] = {
    {"two lines", PASTE_START + "look\nhealth\n" + PASTE_END, {"paste:look"}},
    {"a line ended by CR LF", PASTE_START + "look\r\nhealth\r\n" + PASTE_END, {"paste:look"}},
    {"no line break", PASTE_START + "look" + PASTE_END + "x", {"paste:look", "text:x"}},
    {"an Escape at its end", PASTE_START + "look\033" + PASTE_END + "x", {"paste:look\033", "text:x"}},
    {"an Escape inside", PASTE_START + "lo\033ok" + PASTE_END, {"paste:lo\033ok"}},
    {"a key's sequence inside", PASTE_START + "a\033[Ab\033[200~c" + PASTE_END, {"paste:a\033[Ab\033[200~c"}},
    {"Tab, controls and Ctrl-C", PASTE_START + "a\tb\003c\177" + PASTE_END, {"paste:a\tb\003c\177"}},
    {"longer than any sequence",
     PASTE_START + std::string(300, 'a') + PASTE_END,
     {"paste:" + std::string(300, 'a')}},
    {"empty", PASTE_START + PASTE_END, {"paste:"}},
    {"keys before and after",
     "x" + PASTE_START + "look\n" + PASTE_END + "\r",
     {"text:x", "paste:look", "enter"}},
};

class Paste : public testing::TestWithParam<Paste_Case> {};

TEST_P(Paste, IsOneKeyWithItsFirstLineHoweverItArrives)
{
    const Paste_Case& paste = GetParam();
    EXPECT_EQ(decode({paste.bytes}), paste.keys) << paste.name << ", whole";
    std::vector<std::string> bytes;
    for (char c : paste.bytes)
        bytes.emplace_back(1, c);
    EXPECT_EQ(decode(bytes), paste.keys) << paste.name << ", byte by byte";
    // Once begun, a paste is not cut short by the escape delay, however
    // long its bytes take to come.
    size_t start = paste.bytes.find(PASTE_START);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < paste.bytes.size(); ++at) {
        size_t length = at == start ? PASTE_START.size() : 1;
        pieces.push_back(paste.bytes.substr(at, length));
        at += length - 1;
    }
    Key_Decoder decoder;
    std::vector<std::string> keys;
    Key key;
    int64_t now = 0;
    for (const std::string& piece : pieces) {
        keys_feed(decoder, piece.data(), piece.size(), now);
        now += decoder.delay_ms;
        while (keys_take_at(decoder, now, &key))
            keys.push_back(describe(key));
    }
    EXPECT_EQ(keys, paste.keys) << paste.name << ", byte by byte, each after the escape delay";
}

INSTANTIATE_TEST_SUITE_P(Keys, Paste, testing::ValuesIn(paste_cases), Row_Name());

} // namespace

TEST(Key_Decoder, APasteWhoseEndNeverComesEndsOnceItsBytesStop)
{
    Key_Decoder decoder;
    std::string bytes = PASTE_START + "look\n" + std::string(size_t{1} << 20, 'x') + "\033[20";
    keys_feed(decoder, bytes.data(), bytes.size(), 1000);
    Key key;
    EXPECT_FALSE(keys_take_at(decoder, 1000 + PASTE_QUIET_MS - 1, &key));
    EXPECT_TRUE(keys_waiting(decoder));
    EXPECT_EQ(keys_deciding_at(decoder), 1000 + PASTE_QUIET_MS);
    EXPECT_LT(decoder.pending.size(), 16u) << "the paste's bytes are let go as they come";
    ASSERT_TRUE(keys_take_at(decoder, 1000 + PASTE_QUIET_MS, &key));
    EXPECT_EQ(describe(key), "paste:look");
    EXPECT_FALSE(keys_waiting(decoder));
    // What comes after it is keys again.
    keys_feed(decoder, "y", 1, 5000);
    ASSERT_TRUE(keys_take_at(decoder, 5000, &key));
    EXPECT_EQ(describe(key), "text:y");
}
