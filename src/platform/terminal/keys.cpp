// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The key decoder: bytes from the terminal read whole into keys, however they arrive.
#include <climits>
#include <cstring>

#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

constexpr unsigned char ESC = 0x1b;
// A sequence longer than this is noise, not a key.
constexpr size_t LONGEST_SEQUENCE = 64;

// What the front of the pending bytes holds.
struct Decided {
    size_t length; // bytes it takes; 0 while it may still go on
    Key key;
};

constexpr Decided WAIT{0, {}};
// A sequence that has not ended within LONGEST_SEQUENCE bytes: those bytes
// are dropped, whatever comes after them, so that it reads the same
// however its bytes arrive.
constexpr Decided TOO_LONG{LONGEST_SEQUENCE, {}};

Key make(Key_Kind kind, int code = 0)
{
    Key key;
    key.kind = kind;
    key.code = code;
    return key;
}

Key typed(const char* bytes, size_t length)
{
    Key key;
    key.kind = Key_Kind::text;
    key.length = static_cast<uint8_t>(length);
    memcpy(key.bytes, bytes, length);
    return key;
}

// The bytes of one UTF-8 character at the front of s: its length, 0 while
// it may still be completed, or 1 for a byte that begins none.
size_t utf8_length(std::string_view s)
{
    unsigned char lead = static_cast<unsigned char>(s[0]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        if (lead == 0xed)
            high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= s.size())
            return 0;
        unsigned char next = static_cast<unsigned char>(s[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return 1;
    }
    return length;
}

// One character, as typed, at the front of s.
Decided character(std::string_view s, bool utf8, bool waited_out)
{
    unsigned char byte = static_cast<unsigned char>(s[0]);
    if (byte == '\r' || byte == '\n')
        return {1, make(Key_Kind::enter)};
    if (byte == '\t')
        return {1, make(Key_Kind::tab)};
    if (byte == 0x7f || byte == 0x08)
        return {1, make(Key_Kind::backspace)};
    if (byte < 0x20)
        return {1, make(Key_Kind::control, byte)};
    if (byte < 0x80 || !utf8)
        return {1, typed(s.data(), 1)};
    size_t length = utf8_length(s);
    if (length == 0) {
        if (!waited_out)
            return WAIT;
        length = 1; // the rest never came: the byte stands alone
    }
    return {length, typed(s.data(), length)};
}

// The modifier of a CSI or SS3 key (1 + shift 1, alt 2, ctrl 4, meta 8),
// applied to the key it came with.
Key with_modifier(const Key& key, int modifier)
{
    if (modifier <= 1)
        return key;
    int bits = modifier - 1;
    if (bits & (2 | 8))
        return make(Key_Kind::none); // Alt+key: the window's system key, not ours
    if (bits & 4) {
        if (key.kind == Key_Kind::left)
            return make(Key_Kind::word_left);
        if (key.kind == Key_Kind::right)
            return make(Key_Kind::word_right);
    }
    return key;
}

// The numbers of a sequence's parameters, as many as fit; 0 where one is
// left out.
int parameters(std::string_view text, int* numbers, int most)
{
    int count = 0;
    int value = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 100000)
                value = 100000;
            any = true;
        } else if (c == ';' || c == ':') {
            if (count < most)
                numbers[count] = value;
            ++count;
            value = 0;
            any = true;
        } else {
            return -1; // a private marker: not a key we know
        }
    }
    if (any) {
        if (count < most)
            numbers[count] = value;
        ++count;
    }
    return count;
}

Key csi_key(std::string_view params, char final)
{
    int numbers[3] = {0, 0, 0};
    int count = parameters(params, numbers, 3);
    if (count < 0)
        return make(Key_Kind::none);
    int first = count > 0 && numbers[0] > 0 ? numbers[0] : 1;
    int modifier = count > 1 ? numbers[1] : 1;
    Key key;
    switch (final) {
    case 'A':
        key = make(Key_Kind::up);
        break;
    case 'B':
        key = make(Key_Kind::down);
        break;
    case 'C':
        key = make(Key_Kind::right);
        break;
    case 'D':
        key = make(Key_Kind::left);
        break;
    case 'H':
        key = make(Key_Kind::home);
        break;
    case 'F':
        key = make(Key_Kind::end);
        break;
    case 'Z':
        key = make(Key_Kind::back_tab);
        break;
    case 'E': // the keypad's middle key
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        key = make(Key_Kind::other);
        break;
    case 'a': // rxvt's shifted arrows
        return make(Key_Kind::up);
    case 'b':
        return make(Key_Kind::down);
    case 'c':
        return make(Key_Kind::right);
    case 'd':
        return make(Key_Kind::left);
    case '~':
    case '^': // rxvt: the same keys with Ctrl
    case '@': // rxvt: with Ctrl and Shift
        switch (first) {
        case 1:
        case 7:
            key = make(Key_Kind::home);
            break;
        case 4:
        case 8:
            key = make(Key_Kind::end);
            break;
        case 3:
            key = make(Key_Kind::delete_forward);
            break;
        case 5:
            key = make(Key_Kind::page_up);
            break;
        case 6:
            key = make(Key_Kind::page_down);
            break;
        case 2:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 23:
        case 24:
            key = make(Key_Kind::other); // Insert, F1 to F12
            break;
        default:
            return make(Key_Kind::none);
        }
        break;
    default:
        return make(Key_Kind::none);
    }
    if (first != 1 && final != '~' && final != '^' && final != '@' && count > 1)
        return make(Key_Kind::none); // not the shape keys come in
    return with_modifier(key, modifier);
}

// An xterm mouse report: "\e[<b;x;yM" (or m on release), cells from 1.
Key sgr_mouse(std::string_view params, char final)
{
    int numbers[3] = {0, 0, 0};
    if (parameters(params, numbers, 3) != 3)
        return make(Key_Kind::none);
    Key key = make(Key_Kind::mouse, final == 'm' ? MOUSE_RELEASE : numbers[0] & ~(4 | 8 | 16 | 32));
    key.x = numbers[1] - 1;
    key.y = numbers[2] - 1;
    return key;
}

// "\e[M" and three bytes: the button and the cell, each plus 32.
Key x10_mouse(std::string_view s)
{
    int button = static_cast<unsigned char>(s[0]) - 32;
    Key key =
        make(Key_Kind::mouse, (button & 3) == 3 && button < 64 ? MOUSE_RELEASE : button & ~(4 | 8 | 16 | 32));
    key.x = static_cast<unsigned char>(s[1]) - 33;
    key.y = static_cast<unsigned char>(s[2]) - 33;
    return key;
}

// A control sequence, s[0] just after "\e[".
Decided control_sequence(std::string_view s, size_t prefix, bool waited_out)
{
    // Cut short and never finished: dropped whole once the delay is over.
    Decided broken_off{prefix + s.size(), make(Key_Kind::none)};
    if (s.empty())
        return waited_out ? broken_off : WAIT;
    if (s[0] == '[') {
        // The Linux console's F1 to F5: "\e[[A" to "\e[[E".
        if (s.size() < 2)
            return waited_out ? broken_off : WAIT;
        return {prefix + 2, make(s[1] >= 'A' && s[1] <= 'E' ? Key_Kind::other : Key_Kind::none)};
    }
    if (s[0] == 'M') {
        if (s.size() < 4)
            return waited_out ? broken_off : WAIT;
        return {prefix + 4, x10_mouse(s.substr(1, 3))};
    }
    std::string_view within = s.substr(0, LONGEST_SEQUENCE - prefix);
    size_t at = 0;
    while (at < within.size() && within[at] >= 0x30 && within[at] <= 0x3f)
        ++at;
    size_t params_end = at;
    while (at < within.size() && within[at] >= 0x20 && within[at] <= 0x2f)
        ++at;
    if (at == within.size()) {
        if (prefix + at == LONGEST_SEQUENCE)
            return TOO_LONG;
        return waited_out ? broken_off : WAIT;
    }
    char final = s[at];
    if (final < 0x40 || final > 0x7e)
        return {prefix + at, make(Key_Kind::none)}; // not a sequence after all
    std::string_view params = s.substr(0, params_end);
    if (params_end != at)
        return {prefix + at + 1, make(Key_Kind::none)};
    if (!params.empty() && params[0] == '<')
        return {prefix + at + 1,
                (final == 'M' || final == 'm') ? sgr_mouse(params.substr(1), final) : make(Key_Kind::none)};
    return {prefix + at + 1, csi_key(params, final)};
}

// A key of the keypad or the cursor keys in application mode, s[0] just
// after "\eO".
Decided single_shift(std::string_view s, size_t prefix, bool waited_out)
{
    std::string_view within = s.substr(0, LONGEST_SEQUENCE - prefix);
    size_t at = 0;
    while (at < within.size() && ((within[at] >= '0' && within[at] <= '9') || within[at] == ';'))
        ++at;
    if (at == within.size()) {
        if (prefix + at == LONGEST_SEQUENCE)
            return TOO_LONG;
        return waited_out ? Decided{prefix + at, make(Key_Kind::none)} : WAIT;
    }
    int numbers[2] = {0, 0};
    int count = parameters(s.substr(0, at), numbers, 2);
    int modifier = count == 1 ? numbers[0] : count > 1 ? numbers[1] : 1;
    char final = s[at];
    if (final < 0x20 || final > 0x7e)
        return {prefix + at, make(Key_Kind::none)}; // not a sequence after all
    size_t length = prefix + at + 1;
    static const char keypad[] = "pqrstuvwxyjklmnoX";
    static const char keypad_typed[] = "0123456789*+,-./=";
    if (const char* found = strchr(keypad, final)) {
        if (modifier > 1)
            return {length, make(Key_Kind::none)};
        return {length, typed(&keypad_typed[found - keypad], 1)};
    }
    switch (final) {
    case 'M':
        return {length, modifier > 1 ? make(Key_Kind::none) : make(Key_Kind::enter)};
    case 'A':
        return {length, with_modifier(make(Key_Kind::up), modifier)};
    case 'B':
        return {length, with_modifier(make(Key_Kind::down), modifier)};
    case 'C':
        return {length, with_modifier(make(Key_Kind::right), modifier)};
    case 'D':
        return {length, with_modifier(make(Key_Kind::left), modifier)};
    case 'H':
        return {length, with_modifier(make(Key_Kind::home), modifier)};
    case 'F':
        return {length, with_modifier(make(Key_Kind::end), modifier)};
    case 'E':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return {length, with_modifier(make(Key_Kind::other), modifier)};
    case 'a': // rxvt's arrows with Ctrl
        return {length, make(Key_Kind::up)};
    case 'b':
        return {length, make(Key_Kind::down)};
    case 'c':
        return {length, make(Key_Kind::word_right)};
    case 'd':
        return {length, make(Key_Kind::word_left)};
    default:
        return {length, make(Key_Kind::none)};
    }
}

// Everything that begins with the escape byte.
Decided escaped(std::string_view s, bool utf8, bool waited_out)
{
    if (s.size() < 2)
        return waited_out ? Decided{1, make(Key_Kind::escape)} : WAIT;
    Decided decided;
    if (s[1] == '[')
        return control_sequence(s.substr(2), 2, waited_out);
    if (s[1] == 'O')
        return single_shift(s.substr(2), 2, waited_out);
    if (static_cast<unsigned char>(s[1]) == ESC) {
        // Alt with a key that has a sequence of its own, or Alt+Escape.
        if (s.size() < 3) {
            if (!waited_out)
                return WAIT;
            return {2, make(Key_Kind::none)};
        }
        if (s[2] == '[')
            decided = control_sequence(s.substr(3), 3, waited_out);
        else if (s[2] == 'O')
            decided = single_shift(s.substr(3), 3, waited_out);
        else
            return {2, make(Key_Kind::none)};
        if (decided.length == 0)
            return WAIT;
        return {decided.length, make(Key_Kind::none)};
    }
    // Alt and one character.
    decided = character(s.substr(1), utf8, waited_out);
    if (decided.length == 0)
        return WAIT;
    return {1 + decided.length, make(Key_Kind::none)};
}

constexpr std::string_view PASTE_START = "\033[200~";
constexpr std::string_view PASTE_END = "\033[201~";

void forget_decided(Key_Decoder& decoder)
{
    if (decoder.at == decoder.pending.size()) {
        decoder.pending.clear();
        decoder.at = 0;
    }
}

void paste_byte(Key_Decoder& decoder, char byte)
{
    if (decoder.paste_line_ended)
        return;
    if (byte == '\r' || byte == '\n')
        decoder.paste_line_ended = true;
    else if (decoder.pasted_length < PASTE_KEPT)
        decoder.pasted[decoder.pasted_length++] = byte;
}

// Takes the bytes of a paste as they come, and the paste once it has
// ended, or once it is waited out: what it holds of the end's first bytes
// is then part of it.
bool take_paste(Key_Decoder& decoder, bool waited_out, Key* key)
{
    std::string_view s = std::string_view(decoder.pending).substr(decoder.at);
    size_t at = 0;
    bool ended = false;
    while (at < s.size()) {
        std::string_view rest = s.substr(at);
        if (rest.substr(0, PASTE_END.size()) == PASTE_END) {
            at += PASTE_END.size();
            ended = true;
            break;
        }
        if (rest.size() < PASTE_END.size() && PASTE_END.substr(0, rest.size()) == rest)
            break; // may be the start of the end
        paste_byte(decoder, s[at]);
        ++at;
    }
    for (; waited_out && !ended && at < s.size(); ++at)
        paste_byte(decoder, s[at]);
    ended = ended || waited_out;
    // A paste may be far longer than anything else read: what it has used
    // is let go at once.
    decoder.pending.erase(0, decoder.at + at);
    decoder.at = 0;
    if (!ended)
        return false;
    decoder.in_paste = false;
    *key = make(Key_Kind::paste);
    key->pasted = std::string_view(decoder.pasted, decoder.pasted_length);
    return true;
}

} // namespace

int escape_delay_ms(const char* setting)
{
    if (setting == nullptr || *setting == '\0')
        return ESCAPE_DELAY_MS;
    long value = 0;
    for (const char* c = setting; *c; ++c) {
        if (*c < '0' || *c > '9')
            return ESCAPE_DELAY_MS;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX)
            return ESCAPE_DELAY_MS;
    }
    return static_cast<int>(value);
}

void keys_feed(Key_Decoder& decoder, const char* bytes, size_t count, int64_t now_ms)
{
    decoder.last_byte_ms = now_ms;
    // What has been decided is let go once it outweighs what is left.
    if (decoder.at > 0 && decoder.at >= decoder.pending.size() - decoder.at) {
        decoder.pending.erase(0, decoder.at);
        decoder.at = 0;
    }
    decoder.pending.append(bytes, count);
}

bool keys_take(Key_Decoder& decoder, bool waited_out, Key* key)
{
    if (decoder.in_paste)
        return take_paste(decoder, waited_out, key);
    if (decoder.at >= decoder.pending.size())
        return false;
    std::string_view s = std::string_view(decoder.pending).substr(decoder.at);
    Decided decided = static_cast<unsigned char>(s[0]) == ESC ? escaped(s, decoder.utf8, waited_out)
                                                              : character(s, decoder.utf8, waited_out);
    if (decided.length == 0)
        return false;
    bool paste_starts = s.substr(0, decided.length) == PASTE_START;
    decoder.at += decided.length;
    forget_decided(decoder);
    if (paste_starts) {
        decoder.in_paste = true;
        decoder.paste_line_ended = false;
        decoder.pasted_length = 0;
        return take_paste(decoder, false, key);
    }
    *key = decided.key;
    return true;
}

bool keys_take_at(Key_Decoder& decoder, int64_t now_ms, Key* key)
{
    return keys_take(decoder, now_ms >= keys_deciding_at(decoder), key);
}

bool keys_waiting(const Key_Decoder& decoder)
{
    return decoder.in_paste || decoder.at < decoder.pending.size();
}

int64_t keys_deciding_at(const Key_Decoder& decoder)
{
    return decoder.last_byte_ms + (decoder.in_paste ? PASTE_QUIET_MS : decoder.delay_ms);
}

} // namespace terminal_window
