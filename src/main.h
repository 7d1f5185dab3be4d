// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The run's world: the starting world, the spawner and teardown.
#pragma once

#include "records.h"

struct Output_Box;

// The three references the loop keeps from the starting world to teardown.
struct World {
    Creature* player;
    Room* first_room;
    Spawn* spawn;
};

// Builds the player, the items, the room and the spawn point, and writes
// the room's introduction. Records that could not be made stay null.
World build_starting_world(Output_Box* box);

// Where the spawner's rolls come from: rand() in the game, a script in tests.
typedef int (*Random_Source)();

// One pass of every spawn point of every room over the elapsed time.
void spawner_pass(Room* first_room, double elapsed_milliseconds, Output_Box* box, Random_Source random);

// The seconds until the next attempt of any spawn point falls due (0 or
// less: due now); infinity when none will ever attempt.
double seconds_to_next_attempt(const Room* first_room);

// Releases what the player carries and the player, then writes the closing
// prompt and returns the one character read (or -1).
int shut_down(Creature* player);

// Releases the spawn point, the player (through shut_down) and the room
// chain with its wanderers, in that order.
void tear_down(World& world);
