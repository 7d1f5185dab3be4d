// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine, the command table, the parser and the command handlers.
#pragma once

#include <cstdint>

struct Output_Box;
struct Creature;
struct Room;

// Writes formatted text to the output box and to standard output, breaking
// lines before column 100 and capitalising text that begins a line.
void output(Output_Box* box, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The console's two counters, kept for the whole run.
extern uint32_t current_column; // where the next text begins on the line
extern int32_t num_lines;       // line breaks honoured or made so far

// Puts both counters back where a run starts. For the layers that play
// many runs in one process; a run itself never calls it.
void reset_console();

struct Command {
    const char* keyword;
    int32_t id;
};

constexpr int32_t COMMAND_NONE = 0;
constexpr int32_t COMMAND_QUIT = 1;
constexpr int32_t COMMAND_INVENTORY = 2;
constexpr int32_t COMMAND_EQUIPMENT = 3;
constexpr int32_t COMMAND_WEAR = 4;
constexpr int32_t COMMAND_REMOVE = 5;
constexpr int32_t COMMAND_ATTACK = 6;
constexpr int32_t COMMAND_SWAP = 7;
constexpr int32_t COMMAND_SIT = 8;
constexpr int32_t COMMAND_STAND = 9;
constexpr int32_t COMMAND_HELP = 10;
constexpr int32_t COMMAND_LOOK = 11;
constexpr int32_t COMMAND_HEALTH = 12;

// The twelve command words in the order that decides between words that
// begin alike, ended by an empty keyword.
extern const Command Command_Table[13];

// Finds the command word of line and returns its id, leaving the argument
// text in line; returns 0 and leaves line alone when it names no command.
int32_t process_input(char* line);

// Runs the command of id for the player with the argument text; the quit
// command clears running.
void dispatch_command(int32_t id, Output_Box* box, Creature* player, char* argument, int32_t* running);

void command_inventory(Output_Box* box, Creature* creature);
void command_equipment(Output_Box* box, Creature* creature);
void command_wear(Output_Box* box, Creature* creature, const char* text);
void command_remove(Output_Box* box, Creature* creature, const char* text);
void command_swap(Output_Box* box, Creature* creature);
void command_look(Output_Box* box, Room* room, Creature* looker, const char* text);
int32_t command_health(Output_Box* box, Creature* creature);
void command_attack(Output_Box* box, Creature* creature, const char* text);
