// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The world's records: creatures, items, rooms and spawn points.
//
// Plain records on the heap, linked into singly linked lists through their
// own next fields; every list grows at its front.
#pragma once

#include <cstdint>

struct Item;
struct Room;

constexpr int BODY_PART_COUNT = 52;

// Every creature has the same body parts; the index into body_part_health
// is the place in this table, and the health report prints these names.
extern const char* const body_part_names[BODY_PART_COUNT];

// The body-part indices the game refers to by name.
enum Body_Part {
    FOREHEAD = 1,
    LEFT_SHOULDER = 13,
    RIGHT_SHOULDER = 14,
    CHEST = 15,
    LEFT_BICEP = 20,
    RIGHT_BICEP = 21,
    LEFT_FOREARM = 22,
    RIGHT_FOREARM = 23,
    LEFT_WRIST = 24,
    RIGHT_WRIST = 25,
    LEFT_ELBOW = 26,
    RIGHT_ELBOW = 27,
    LEFT_HAND = 28,
    RIGHT_HAND = 29,
    LEFT_PALM = 30,
    RIGHT_PALM = 31,
    LEFT_HAND_FINGERS = 32,
    RIGHT_HAND_FINGERS = 33,
    LEFT_THUMB = 34,
    RIGHT_THUMB = 35,
    LEFT_FOOT = 48,
};

// Entries of Creature::attributes.
constexpr int strength = 0;
constexpr int dexterity = 1;

constexpr int NAME_SIZE = 256;
constexpr int DESCRIPTION_SIZE = 1024;

struct Creature {
    char name[NAME_SIZE];
    char description[DESCRIPTION_SIZE];
    char text_a[NAME_SIZE];
    char text_b[NAME_SIZE];
    int32_t third_person; // 0: reports speak to the player; else of "it"
    int32_t int_a;
    float float_a;
    Room* room;
    int16_t attributes[7]; // attributes[strength], attributes[dexterity], ...
    float max_endurance;
    float endurance;
    float vitality;
    float body_part_health[BODY_PART_COUNT]; // 100 is unhurt
    Item* right_hand;
    Item* left_hand;
    Item* inventory;
    Item* equipment; // what is worn
    float body_part_extra[BODY_PART_COUNT];
    int32_t in_combat;
    Creature* next;
};

struct Item {
    char name[NAME_SIZE];
    char description[DESCRIPTION_SIZE];
    int32_t int_a;
    int32_t int_b;
    float weight;
    float floats_a[25];
    int32_t int_c;
    int32_t int_d;
    Item* contents;
    float float_a;
    float float_b;
    float float_c;
    float weapon_stats[3]; // any of them nonzero makes the item a weapon
    Item* next;
};

struct Spawn;

struct Room {
    char name[NAME_SIZE];
    char description[DESCRIPTION_SIZE];
    int32_t int_a;
    Spawn* spawns;
    int32_t max_creatures;  // the most wanderers the spawner lets in
    int32_t creature_count; // wanderers let in so far
    Creature* residents;
    Creature* wanderers;
    Item* items;
    Item* fixtures;
    Room* next;
};

struct Spawn {
    char name[NAME_SIZE];
    double interval; // seconds between two attempts
    double interval_b;
    double elapsed;  // seconds gathered towards the next attempt
    float threshold; // the lowest roll of 1 to 100 that succeeds
    float threshold_b;
    Spawn* next;
};
