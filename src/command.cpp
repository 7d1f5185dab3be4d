// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine, the command table, the parser and the command handlers.
#include "command.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "unsorted.h"

uint32_t current_column = 0;
int32_t num_lines = 0;

void reset_console()
{
    current_column = 0;
    num_lines = 0;
}

namespace {

constexpr uint32_t LINE_WIDTH = 100;
constexpr size_t FORMATTED_SIZE = 16384;

// The count is signed, but after 2^31 breaks it must go on in step rather
// than overflow: counted as unsigned, it is the same bits the scroll reads.
void count_line_break()
{
    num_lines = static_cast<int32_t>(static_cast<uint32_t>(num_lines) + 1u);
}

bool is_break_character(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The first line feed among the searched characters of text, or null. Most
// texts are a word or two: a loop of their own costs less than the call.
inline const char* find_line_feed(const char* text, size_t searched)
{
    if (searched > 16)
        return static_cast<const char*>(memchr(text, '\n', searched));
    for (const char* end = text + searched; text != end; ++text)
        if (*text == '\n')
            return text;
    return nullptr;
}

// Whether any of the eight (or, for the narrow type, four) characters of
// word is a line feed.
template <typename Word>
inline bool word_holds_line_feed(Word word)
{
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xff; // 0x0101...
    Word x = word ^ static_cast<Word>(ones * '\n');
    return ((x - ones) & ~x & static_cast<Word>(ones * 0x80)) != 0;
}

// Whether the length characters of text hold a line feed: a short text is
// read in two overlapping words, each within the text.
inline bool holds_line_feed(const char* text, size_t length)
{
    if (length >= 8 && length <= 16) {
        uint64_t first;
        uint64_t last;
        memcpy(&first, text, 8);
        memcpy(&last, text + length - 8, 8);
        return word_holds_line_feed(first) || word_holds_line_feed(last);
    }
    if (length >= 4 && length < 8) {
        uint32_t first;
        uint32_t last;
        memcpy(&first, text, 4);
        memcpy(&last, text + length - 4, 4);
        return word_holds_line_feed(first) || word_holds_line_feed(last);
    }
    if (length < 4) {
        for (size_t i = 0; i < length; ++i)
            if (text[i] == '\n')
                return true;
        return false;
    }
    return memchr(text, '\n', length) != nullptr;
}

// The first percent sign of format, or its end, and whether a line feed
// comes before it. Most formats are ">", "\r\n" or a lone "%s", which a
// look at their first characters settles; the rest are searched whole.
inline const char* find_percent(const char* format, bool* line_feeds)
{
    constexpr int FIRST = 4;
    for (int i = 0; i < FIRST; ++i) {
        if (format[i] == '\0' || format[i] == '%')
            return format + i;
        *line_feeds |= format[i] == '\n';
    }
#if defined(__GLIBC__)
    const char* percent = strchrnul(format + FIRST, '%');
#else
    const char* percent = format + FIRST;
    while (*percent != '\0' && *percent != '%')
        ++percent;
#endif
    *line_feeds |= holds_line_feed(format + FIRST, static_cast<size_t>(percent - format) - FIRST);
    return percent;
}

// Where the text of a call goes. A layer that shows the box gets every
// piece in the box and on standard output, and the scroll after each
// change. A layer that shows none (its box_append is box_append_none) gets
// standard output alone, and what the box would have got in pieces goes
// to standard output in as few writes as the bytes allow: the line feeds
// honoured in place are the same bytes in one run.
template <bool SHOWS_BOX>
struct Writer {
    Output_Box* box;
    const char* unwritten; // standard output owed from here (no box only)

    // The same characters to the box and to standard output.
    void both(const char* text, size_t length)
    {
        if constexpr (SHOWS_BOX) {
            platform->box_append(box, text, length);
            platform->console_write(text, length);
        }
    }
    void scroll()
    {
        if constexpr (SHOWS_BOX)
            platform->box_scroll(box, static_cast<uint32_t>(num_lines));
    }
    // Standard output owed up to end, for a layer with no box.
    void owed(const char* end)
    {
        if constexpr (!SHOWS_BOX) {
            if (end != unwritten)
                platform->console_write(unwritten, static_cast<size_t>(end - unwritten));
        }
    }
};

// Writes the text of one call from current_column on: line feeds inside
// the line honoured, a line too long broken before column 100.
// A text known to hold no line feed (line_feeds false) skips their search.
template <bool SHOWS_BOX>
[[gnu::always_inline]] inline void write_text(Output_Box* box, const char* text, size_t length,
                                              bool line_feeds)
{
    Writer<SHOWS_BOX> out = {box, text};
    const char* rest = text;
    const char* end = text + length;
    uint32_t start_column = current_column;

    // Line feeds that fall inside the line are honoured as they stand.
    // The limit is unsigned on purpose: past column 100 any line feed counts.
    // A text known to hold none is not searched at all.
    if (line_feeds) {
        for (;;) {
            size_t newline_limit = LINE_WIDTH - start_column;
            size_t searched = static_cast<size_t>(end - rest);
            if (searched > newline_limit)
                searched = newline_limit;
            const char* line_feed = find_line_feed(rest, searched);
            if (!line_feed)
                break;
            size_t through_line_feed = static_cast<size_t>(line_feed - rest) + 1;
            out.both(rest, through_line_feed);
            count_line_break();
            out.scroll();
            rest += through_line_feed;
            start_column = 0;
        }
    }

    size_t rest_length = static_cast<size_t>(end - rest);
    current_column = start_column + static_cast<uint32_t>(rest_length);
    if (current_column <= LINE_WIDTH) {
        if (current_column == 0) {
            out.owed(rest);
            return;
        }
        out.both(rest, rest_length);
        out.scroll();
        out.owed(end);
        return;
    }

    // Too long for the line: break it at the last blank, tab or line feed
    // that keeps the line short of column 100.
    for (;;) {
        int32_t index = 99 - static_cast<int32_t>(start_column);
        while (index >= 0 && !is_break_character(rest[index]))
            --index;

        if (index < 0) {
            // Nowhere to break: start a new line and write the text whole.
            out.owed(rest);
            out.both("\r\n", 2);
            out.both(rest, rest_length);
            if constexpr (!SHOWS_BOX) {
                platform->console_write("\r\n", 2);
                out.unwritten = rest;
                out.owed(end);
            }
            count_line_break();
            out.scroll();
            if (rest_length <= LINE_WIDTH)
                current_column = static_cast<uint32_t>(rest_length);
            return;
        }

        size_t kept = static_cast<size_t>(index);
        if constexpr (SHOWS_BOX) {
            platform->box_append(box, rest, kept);
            platform->box_append(box, "\r\n", 2);
            platform->console_write(rest, kept);
        } else {
            out.owed(rest + kept);
        }
        platform->console_write("\n", 1);
        count_line_break();
        out.scroll();

        current_column = static_cast<uint32_t>(rest_length - kept - 1);
        rest += kept;
        rest_length -= kept;
        // Counted, not ended by a NUL: a text taken as it stands may go on
        // past the cut.
        while (rest_length > 0 && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r')) {
            ++rest;
            --rest_length;
        }
        out.unwritten = rest;
        start_column = 0;

        if (rest_length < LINE_WIDTH) {
            out.both(rest, rest_length);
            out.scroll();
            out.owed(end);
            return;
        }
    }
}

[[gnu::always_inline]] inline void write_call_text(Output_Box* box, const char* text, size_t length,
                                                   bool line_feeds)
{
    if (platform->box_append.holds(box_append_none))
        write_text<false>(box, text, length, line_feeds);
    else
        write_text<true>(box, text, length, line_feeds);
}

// Joins a format whose every conversion is a plain "%s" into formatted, cut
// where vsnprintf would cut it. The format's first percent sign is known:
// what comes before it is copied whole. False for any other conversion,
// and for a null argument, whose printing is the runtime library's business.
bool join_pieces(char* formatted, const char* format, const char* percent, va_list arguments, size_t* length)
{
    size_t before = static_cast<size_t>(percent - format);
    if (before > FORMATTED_SIZE - 1)
        before = FORMATTED_SIZE - 1;
    memcpy(formatted, format, before);
    char* to = formatted + before;
    const char* const last = formatted + FORMATTED_SIZE - 1;
    for (const char* at = percent; *at != '\0'; ++at) {
        if (*at != '%') {
            if (to < last)
                *to++ = *at;
            continue;
        }
        if (at[1] != 's')
            return false;
        const char* piece = va_arg(arguments, const char*);
        if (!piece)
            return false;
        size_t piece_length = strnlen(piece, static_cast<size_t>(last - to));
        memcpy(to, piece, piece_length);
        to += piece_length;
        ++at;
    }
    *to = '\0';
    *length = static_cast<size_t>(to - formatted);
    return true;
}

// A join for a layer with no box, written piece by piece as the pieces
// stand where the whole fits the rest of the line and holds no line feed:
// then nothing in it is honoured or broken, and standard output gets the
// same bytes the joined text would have given it. False, having written
// nothing, where that does not hold (or the first character would want its
// capital); the arguments are then left to the caller's copy.
bool write_pieces_as_they_stand(const char* format, const char* percent, va_list arguments)
{
    uint32_t start_column = current_column;
    if (start_column >= LINE_WIDTH ||
        (start_column == 0 && (percent == format || (format[0] >= 'a' && format[0] <= 'z'))))
        return false;
    size_t room = LINE_WIDTH - start_column;
    struct Piece {
        const char* text;
        size_t length;
    };
    constexpr int MOST_PIECES = 8;
    Piece pieces[MOST_PIECES];
    int count = 0;
    // The format up to its first percent sign is already known to hold no
    // conversion; its line feeds are still to be looked for.
    const char* literal = format;
    const char* at = percent;
    size_t total = 0;
    for (;;) {
        while (*at != '\0' && *at != '%') {
            if (*at == '\n')
                return false;
            ++at;
        }
        size_t literal_length = static_cast<size_t>(at - literal);
        total += literal_length;
        if (total > room || count == MOST_PIECES)
            return false;
        if (literal_length > 0)
            pieces[count++] = {literal, literal_length};
        if (*at == '\0')
            break;
        if (at[1] != 's' || count == MOST_PIECES)
            return false;
        const char* piece = va_arg(arguments, const char*);
        if (!piece)
            return false;
        size_t piece_length = strnlen(piece, room - total + 1);
        total += piece_length;
        if (total > room || holds_line_feed(piece, piece_length))
            return false;
        if (piece_length > 0)
            pieces[count++] = {piece, piece_length};
        at += 2;
        literal = at;
    }
    for (int i = 0; i < count; ++i)
        platform->console_write(pieces[i].text, pieces[i].length);
    current_column = start_column + static_cast<uint32_t>(total);
    return true;
}

// The calls whose text must be made: joined, formatted or given its capital
// in the formatted text of the call. text is the text as it stands where
// the call had one (it only wants its capital), null otherwise.
[[gnu::noinline]] void output_made(Output_Box* box, const char* format, const char* percent,
                                   va_list arguments, const char* text, size_t length)
{
    char formatted[FORMATTED_SIZE];
    if (text) {
        memcpy(formatted, text, length);
        formatted[length] = '\0';
    } else {
        // The pieces are joined from a copy of the arguments, so that a
        // format that turns out to need vsnprintf starts them afresh.
        va_list pieces;
        va_copy(pieces, arguments);
        bool joined = join_pieces(formatted, format, percent, pieces, &length);
        va_end(pieces);
        if (!joined) {
            int result = vsnprintf(formatted, FORMATTED_SIZE, format, arguments);
            // The result counts what did not fit as well.
            length = result < 0                                     ? 0
                     : static_cast<size_t>(result) < FORMATTED_SIZE ? static_cast<size_t>(result)
                                                                    : FORMATTED_SIZE - 1;
            if (result < 0)
                formatted[0] = '\0';
        }
    }
    if (current_column == 0 && formatted[0] >= 'a' && formatted[0] <= 'z')
        formatted[0] = static_cast<char>(formatted[0] - 'a' + 'A');
    write_call_text(box, formatted, length, true);
}

} // namespace

// Most calls write a constant or a lone "%s": their text is taken as it
// stands, measured once, and written from where it is. Only a text that
// must be joined, formatted or given a capital is made in the formatted
// text of the call, at most FORMATTED_SIZE - 1 characters as vsnprintf
// would give it. A constant is searched for its line feeds as it is
// measured, and a short lone argument once measured.
void output(Output_Box* box, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const char* text = nullptr;
    size_t length = 0;
    bool line_feeds = false;
    const char* percent = find_percent(format, &line_feeds);
    if (*percent == '\0') {
        text = format;
        length = static_cast<size_t>(percent - format);
        if (length > FORMATTED_SIZE - 1) {
            length = FORMATTED_SIZE - 1;
            line_feeds = true; // the cut may leave them out: searched again
        }
    } else if (percent == format && format[1] == 's' && format[2] == '\0') {
        text = va_arg(arguments, const char*);
        if (text) {
            length = strnlen(text, FORMATTED_SIZE - 1);
            // A long text is searched only as far as its line allows.
            line_feeds = length > 16 || holds_line_feed(text, length);
        } else {
            // A null argument is printed as the runtime library prints it,
            // from the arguments' start.
            va_end(arguments);
            va_start(arguments, format);
        }
    }
    if (text && (current_column != 0 || text[0] < 'a' || text[0] > 'z')) {
        write_call_text(box, text, length, line_feeds);
    } else if (!text && percent[1] == 's' && !line_feeds && platform->box_append.holds(box_append_none)) {
        va_list pieces;
        va_copy(pieces, arguments);
        bool written = write_pieces_as_they_stand(format, percent, pieces);
        va_end(pieces);
        if (!written)
            output_made(box, format, percent, arguments, text, length);
    } else {
        output_made(box, format, percent, arguments, text, length);
    }
    va_end(arguments);
}

const Command Command_Table[13] = {
    {"quit", COMMAND_QUIT},
    {"inventory", COMMAND_INVENTORY},
    {"equipment", COMMAND_EQUIPMENT},
    {"wear", COMMAND_WEAR},
    {"remove", COMMAND_REMOVE},
    {"attack", COMMAND_ATTACK},
    {"swap", COMMAND_SWAP},
    {"sit", COMMAND_SIT},
    {"stand", COMMAND_STAND},
    {"help", COMMAND_HELP},
    {"look", COMMAND_LOOK},
    {"health", COMMAND_HEALTH},
    {"", COMMAND_NONE},
};

int32_t process_input(char* line)
{
    if (!line)
        return COMMAND_NONE;

    // A line is a word or two: loops of their own cost less than the
    // library's calls, which prepare for long texts.
    char* cursor = line;
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    if (*cursor == '\0' || *cursor == '\n' || *cursor == '\r')
        return COMMAND_NONE;

    const char* word = cursor;
    while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t' && *cursor != '\n' && *cursor != '\r')
        ++cursor;
    size_t word_length = static_cast<size_t>(cursor - word);
    char* argument = cursor;
    while (*argument == ' ' || *argument == '\t')
        ++argument;

    for (const Command* row = Command_Table; row->keyword[0] != '\0'; ++row) {
        // The word must be a beginning of the keyword: the comparison stops
        // at the keyword's end, where the longer word still has a letter.
        size_t same = 0;
        while (same < word_length && row->keyword[same] == word[same])
            ++same;
        if (same != word_length)
            continue;
        size_t argument_length = strlen(argument);
        if (argument_length > 0 && argument[argument_length - 1] == '\n')
            argument[--argument_length] = '\0';
        memmove(line, argument, argument_length + 1);
        return row->id;
    }
    return COMMAND_NONE;
}

void dispatch_command(int32_t id, Output_Box* box, Creature* player, char* argument, int32_t* running)
{
    switch (id) {
    case COMMAND_QUIT:
        *running = 0;
        break;
    case COMMAND_INVENTORY:
        command_inventory(box, player);
        break;
    case COMMAND_EQUIPMENT:
        command_equipment(box, player);
        break;
    case COMMAND_WEAR:
        command_wear(box, player, argument);
        break;
    case COMMAND_REMOVE:
        command_remove(box, player, argument);
        break;
    case COMMAND_ATTACK:
        command_attack(box, player, argument);
        break;
    case COMMAND_SWAP:
        command_swap(box, player);
        break;
    case COMMAND_LOOK:
        command_look(box, player ? player->room : nullptr, player, argument);
        break;
    case COMMAND_HEALTH:
        command_health(box, player);
        break;
    default: // sit, stand, help and lines that name no command
        output(box, "What?");
        break;
    }
}

namespace {

// "You are wearing " is followed by the list in one of four shapes; only
// the inventory's sentence ends its line.
void write_worn_list(Output_Box* box, const Item* list, bool end_line)
{
    if (!list) {
        output(box, end_line ? "nothing.\r\n" : "nothing.");
    } else if (!list->next) {
        output(box, end_line ? "%s.\r\n" : "%s.", list->description);
    } else if (!list->next->next) {
        output(box, end_line ? "%s and %s.\r\n" : "%s and %s.", list->description, list->next->description);
    } else {
        for (; list->next; list = list->next)
            output(box, "%s, ", list->description);
        output(box, end_line ? "and %s.\r\n" : "and %s.", list->description);
    }
}

// The ordinal word found anywhere in text, by the first entry of the table
// that occurs; 0 when none does.
struct Ordinal {
    const char* word;
    int32_t value;
};

template <size_t N>
int32_t find_ordinal(const char* text, const Ordinal (&ordinals)[N])
{
    for (const Ordinal& ordinal : ordinals)
        if (strstr(text, ordinal.word))
            return ordinal.value;
    return 0;
}

const Ordinal wear_ordinals[] = {{"first", 1}, {"second", 2}, {"other", 2}};
const Ordinal remove_ordinals[] = {
    {"first", 1}, {"second", 2},  {"other", 2},  {"third", 3}, {"fourth", 4}, {"fifth", 5},
    {"sixth", 6}, {"seventh", 7}, {"eighth", 8}, {"ninth", 9}, {"tenth", 10},
};

// The text after the first word: everything past the first blank, or
// nothing when the text has no blank.
const char* after_first_word(const char* text)
{
    const char* blank = strchr(text, ' ');
    return blank ? blank + 1 : text + strlen(text);
}

bool name_begins_with(const Item* item, const char* name)
{
    return strncmp(item->name, name, strlen(name)) == 0;
}

} // namespace

void command_inventory(Output_Box* box, Creature* creature)
{
    if (!creature)
        return;
    output(box, "You are wearing ");
    write_worn_list(box, creature->inventory, true);
    output(box, "You are holding ");
    if (creature->right_hand)
        output(box, "%s ", creature->right_hand->description);
    else
        output(box, "nothing ");
    output(box, "in your right hand and ");
    if (creature->left_hand)
        output(box, "%s ", creature->left_hand->description);
    else
        output(box, "nothing ");
    output(box, "in your left.");
}

// cppcheck-suppress constParameterPointer ; the signature of command_inventory, as the tests take both
void command_equipment(Output_Box* box, Creature* creature)
{
    if (!creature)
        return;
    output(box, "You are wearing ");
    write_worn_list(box, creature->equipment, false);
}

void command_wear(Output_Box* box, Creature* creature, const char* text)
{
    if (!text)
        return;
    if (text[0] == '\0') {
        output(box, "What do you want to wear?");
        return;
    }
    if (!creature)
        return;

    int32_t ordinal = find_ordinal(text, wear_ordinals);
    const char* name = ordinal ? after_first_word(text) : text;

    Item** hand = nullptr;
    if (creature->right_hand && name_begins_with(creature->right_hand, name) &&
        (ordinal == 0 || ordinal == 1))
        hand = &creature->right_hand;
    else if (creature->left_hand && name_begins_with(creature->left_hand, name) &&
             (ordinal == 0 || ordinal == 2))
        hand = &creature->left_hand;

    if (!hand) {
        output(box, "You are not holding that.");
        return;
    }
    Item* item = *hand;
    *hand = nullptr;
    item->next = creature->equipment;
    creature->equipment = item;
    output(box, "You equip %s.", item->description);
}

void command_remove(Output_Box* box, Creature* creature, const char* text)
{
    if (!text)
        return;
    if (text[0] == '\0') {
        output(box, "What do you want to remove?");
        return;
    }
    if (!creature)
        return;

    // Taking things off is not written yet: the item is looked up as it
    // will be, and the answer stays the same whatever is found.
    int32_t ordinal = find_ordinal(text, remove_ordinals);
    Item* item = find_item_in_inventory(after_first_word(text), creature->inventory);
    (void)ordinal;
    (void)item;
    output(box, "You are not wearing that.");
}

void command_swap(Output_Box* box, Creature* creature)
{
    if (!creature)
        return;
    Item* right = creature->right_hand;
    Item* left = creature->left_hand;
    if (right && left)
        output(box, "You move %s to your left hand and %s to your right.", right->name, left->name);
    else if (right)
        output(box, "You move %s to your left hand.", right->name);
    else if (left)
        output(box, "You move %s to your right hand.", left->name);
    else
        output(box, "You are not holding anything.");
    creature->right_hand = left;
    creature->left_hand = right;
}

void command_look(Output_Box* box, Room* room, Creature* looker, const char* text)
{
    if (!room || !text)
        return;

    if (text[0] == '\0') {
        output(box, "[%s]\r\n%s", room->name, room->description);
        const Creature* wanderer = room->wanderers;
        if (!wanderer)
            return;
        output(box, "\r\nYou also see");
        if (!wanderer->next) {
            output(box, " %s", wanderer->description);
        } else if (!wanderer->next->next) {
            output(box, " %s and %s", wanderer->description, wanderer->next->description);
        } else {
            for (; wanderer->next; wanderer = wanderer->next)
                output(box, " %s,", wanderer->description);
            output(box, " and %s", wanderer->description);
        }
        output(box, ".\r\n");
        return;
    }

    const Creature* creature = find_creature_in_room(text, room);
    if (creature && creature != looker) {
        output(box, "You see %s.", creature->description);
        return;
    }
    const Item* item = find_item_in_room(text, room);
    if (!item)
        item = find_item_in_hands(text, looker);
    if (!item && looker)
        item = find_item_in_inventory(text, looker->inventory);
    if (!item && looker)
        item = find_item_in_inventory(text, looker->equipment);
    if (item)
        output(box, "You see %s.", item->description);
    else
        output(box, "What are you trying to look at?");
}

int32_t command_health(Output_Box* box, Creature* creature)
{
    if (!creature)
        return 0;
    return display_health(box, creature);
}

void command_attack(Output_Box* box, Creature* creature, const char* text)
{
    if (!creature || !text)
        return;
    if (text[0] == '\0' || !find_creature_in_room(text, creature->room)) {
        output(box, "What do you want to attack?");
        return;
    }
    creature->in_combat = 1;
    calculate_attack_speed(box, creature, 1);
}
