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

void write_both(Output_Box* box, const char* text, size_t length)
{
    platform->box_append(box, text, length);
    platform->console_write(text, length);
}

// The count is signed, but after 2^31 breaks it must go on in step rather
// than overflow: counted as unsigned, it is the same bits the scroll reads.
void count_line_break()
{
    num_lines = static_cast<int32_t>(static_cast<uint32_t>(num_lines) + 1u);
}

void scroll_box(Output_Box* box)
{
    platform->box_scroll(box, static_cast<uint32_t>(num_lines));
}

bool is_break_character(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The text of one call, at most FORMATTED_SIZE - 1 characters as vsnprintf
// would give it, measured once. Most calls write a constant or a lone "%s",
// and many more join "%s" pieces: those are taken as they stand or joined
// here, which costs a fraction of formatting them. formatted is where a
// text that needs it is put together; text may point elsewhere.
struct Call_Text {
    const char* text;
    size_t length;
};

// Joins a format whose every conversion is a plain "%s" into formatted, cut
// where vsnprintf would cut it. False for any other format, and for a null
// argument, whose printing is the runtime library's business; arguments
// must then be started afresh.
bool join_pieces(char* formatted, const char* format, va_list arguments, size_t* length)
{
    size_t used = 0;
    // Formats are short: a plain loop beats a library call per piece.
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            if (used < FORMATTED_SIZE - 1)
                formatted[used++] = *at;
            continue;
        }
        const char* piece = at[1] == 's' ? va_arg(arguments, const char*) : nullptr;
        if (!piece)
            return false;
        size_t piece_length = strnlen(piece, FORMATTED_SIZE - 1 - used);
        memcpy(formatted + used, piece, piece_length);
        used += piece_length;
        ++at;
    }
    formatted[used] = '\0';
    *length = used;
    return true;
}

// The text of a call that needs no formatting, taking its arguments from
// the start; a null text when it does need it.
Call_Text text_as_it_stands(char* formatted, const char* format, va_list arguments)
{
    const char* percent = format;
    while (*percent != '\0' && *percent != '%')
        ++percent;
    if (*percent == '\0') {
        size_t length = static_cast<size_t>(percent - format);
        return {format, length < FORMATTED_SIZE ? length : FORMATTED_SIZE - 1};
    }
    if (percent == format && format[1] == 's' && format[2] == '\0') {
        const char* text = va_arg(arguments, const char*);
        return {text, text ? strnlen(text, FORMATTED_SIZE - 1) : 0};
    }
    size_t length = 0;
    if (join_pieces(formatted, format, arguments, &length))
        return {formatted, length};
    return {nullptr, 0};
}

Call_Text formatted_text(char* formatted, const char* format, va_list arguments)
{
    int result = vsnprintf(formatted, FORMATTED_SIZE, format, arguments);
    if (result < 0) {
        formatted[0] = '\0';
        return {formatted, 0};
    }
    // The result counts what did not fit as well.
    size_t length = static_cast<size_t>(result);
    return {formatted, length < FORMATTED_SIZE ? length : FORMATTED_SIZE - 1};
}

} // namespace

void output(Output_Box* box, const char* format, ...)
{
    char formatted[FORMATTED_SIZE];
    va_list arguments;
    va_start(arguments, format);
    Call_Text call = text_as_it_stands(formatted, format, arguments);
    va_end(arguments);
    if (!call.text) {
        va_start(arguments, format);
        call = formatted_text(formatted, format, arguments);
        va_end(arguments);
    }

    // The capital changes the text, so a text taken as it stands is copied first.
    if (current_column == 0 && call.text[0] >= 'a' && call.text[0] <= 'z') {
        if (call.text != formatted) {
            memcpy(formatted, call.text, call.length);
            formatted[call.length] = '\0';
            call.text = formatted;
        }
        // cppcheck-suppress unreadVariable ; read through call.text
        formatted[0] = static_cast<char>(formatted[0] - 'a' + 'A');
    }

    const char* rest = call.text;
    const char* end = call.text + call.length;
    uint32_t start_column = current_column;

    // Line feeds that fall inside the line are honoured as they stand.
    // The limit is unsigned on purpose: past column 100 any line feed counts.
    for (;;) {
        size_t newline_limit = LINE_WIDTH - start_column;
        size_t searched = static_cast<size_t>(end - rest);
        if (searched > newline_limit)
            searched = newline_limit;
        const char* line_feed =
            searched > 0 ? static_cast<const char*>(memchr(rest, '\n', searched)) : nullptr;
        if (!line_feed)
            break;
        size_t through_line_feed = static_cast<size_t>(line_feed - rest) + 1;
        write_both(box, rest, through_line_feed);
        count_line_break();
        scroll_box(box);
        rest += through_line_feed;
        start_column = 0;
    }

    size_t rest_length = static_cast<size_t>(end - rest);
    current_column = start_column + static_cast<uint32_t>(rest_length);
    if (current_column <= LINE_WIDTH) {
        if (current_column == 0)
            return;
        write_both(box, rest, rest_length);
        scroll_box(box);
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
            write_both(box, "\r\n", 2);
            write_both(box, rest, rest_length);
            count_line_break();
            scroll_box(box);
            if (rest_length <= LINE_WIDTH)
                current_column = static_cast<uint32_t>(rest_length);
            return;
        }

        size_t kept = static_cast<size_t>(index);
        platform->box_append(box, rest, kept);
        platform->box_append(box, "\r\n", 2);
        platform->console_write(rest, kept);
        platform->console_write("\n", 1);
        count_line_break();
        scroll_box(box);

        current_column = static_cast<uint32_t>(rest_length - kept - 1);
        rest += kept;
        rest_length -= kept;
        // Counted, not ended by a NUL: a text taken as it stands may go on
        // past the cut.
        while (rest_length > 0 && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r')) {
            ++rest;
            --rest_length;
        }
        start_column = 0;

        if (rest_length < LINE_WIDTH) {
            write_both(box, rest, rest_length);
            scroll_box(box);
            return;
        }
    }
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

    char* cursor = line + strspn(line, " \t");
    if (*cursor == '\0' || *cursor == '\n' || *cursor == '\r')
        return COMMAND_NONE;

    const char* word = cursor;
    size_t word_length = strcspn(word, " \t\n\r");
    cursor += word_length;
    char* argument = cursor + strspn(cursor, " \t");

    for (const Command* row = Command_Table; row->keyword[0] != '\0'; ++row) {
        // The word must be a beginning of the keyword: the comparison stops
        // at the keyword's end, where the longer word still has a letter.
        if (row->keyword[0] != word[0] || strncmp(word, row->keyword, word_length) != 0)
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
