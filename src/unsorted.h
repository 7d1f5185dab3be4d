// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Records, lookup by name, condition and combat.
#pragma once

#include <cstdint>

#include "records.h"

struct Output_Box;

Creature* create_creature(const char* name);
Item* create_armor(const char* name, const char* description);
Room* create_room(const char* name, const char* description);
Spawn* create_spawn(const char* name, double interval, double interval_b, float threshold, float threshold_b);

// Each returns the first record whose name begins with text, or null.
Creature* find_creature_in_room(const char* text, Room* room);
Item* find_item_in_room(const char* text, Room* room);
Item* find_item_in_hands(const char* text, Creature* creature);
Item* find_item_in_inventory(const char* text, Item* list);

// The mean health of the 52 body parts, in extended precision; the caller
// rounds it to float where it stores it.
long double calculate_vitality(const Creature* creature);
int32_t get_number_of_injured_body_parts(const Creature* creature);

int32_t display_health(Output_Box* box, Creature* creature);
int32_t display_body_part_health(Output_Box* box, const Creature* creature, const char* part_name,
                                 float part_health, int32_t position, int32_t injured_count);

double calculate_attack_speed(Output_Box* box, Creature* creature, int32_t side);

// Combat formulas still to be written; each answers 0.
double calculate_chance_to_hit(Output_Box* box);
double calculate_chance_to_evade();
double calculate_chance_to_parry();
double calculate_chance_to_block();
double calculate_damage();
double calculate_damage_reduction();
