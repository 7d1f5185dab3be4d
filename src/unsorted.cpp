// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Records and their creation, lookup by name, the health report and the attack speed.
#include "unsorted.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "command.h"
#include "error.h"

// The names stand in columns, as a table reads.
// clang-format off
const char* const body_part_names[BODY_PART_COUNT] = {
    "scalp",          "forehead",          "left ear",           "right ear",     "left eye",
    "right eye",      "nose",              "lips",               "left cheek",    "right cheek",
    "chin",           "jaw",               "neck",               "left shoulder", "right shoulder",
    "chest",          "back",              "butt",               "abdomen",       "groin",
    "left bicep",     "right bicep",       "left forearm",       "right forearm", "left wrist",
    "right wrist",    "left elbow",        "right elbow",        "left hand",     "right hand",
    "left palm",      "right palm",        "left-hand fingers",  "right-hand fingers",
    "left thumb",     "right thumb",       "left thigh",         "right thigh",   "left calf",
    "right calf",     "left kneecap",      "right kneecap",      "left shin",     "right shin",
    "left ankle",     "right ankle",       "left heel",          "right heel",    "left foot",
    "right foot",     "left toes",         "right toes",
};
// clang-format on

namespace {

// A float's bits. (std::bit_cast would do, but the web page's C++ library
// does not have it yet.)
uint32_t float_bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The tag of the allocations that may fail. The C++ library's std::nothrow
// is an object of that library, which the Linux program's line mode does
// without; a tag of its own makes the same call.
constexpr std::nothrow_t no_throw{};

// Copies text into a fixed field, cutting it short rather than overrunning.
template <size_t N>
void copy_text(char (&field)[N], const char* text)
{
    // Reading stops at N - 1 bytes so that the terminating NUL has a place: a name of 300
    // characters keeps its first 255 in a field of NAME_SIZE. A null text counts as an empty one.
    size_t length = text ? strnlen(text, N - 1) : 0;
    // memcpy must not be given a null pointer, even for zero bytes, and text may be null here.
    if (length)
        memcpy(field, text, length);
    field[length] = '\0';
}

// A prefix test that heeds case: text "sw" finds "sword", and "sword" does not find "sw". An empty
// text matches every name. Neither argument may be null, so the searches below must be given a
// real string.
bool name_matches(const char* name, const char* text)
{
    return strncmp(name, text, strlen(text)) == 0;
}

} // namespace

Creature* create_creature(const char* name)
{
    Creature* creature = new (no_throw) Creature{};
    if (!creature) {
        error("Failed to allocate memory for the player structure.", "src/unsorted", __LINE__);
        return nullptr;
    }
    copy_text(creature->name, name);
    creature->int_a = 2;
    creature->float_a = 100.0f;
    return creature;
}

Item* create_armor(const char* name, const char* description)
{
    Item* item = new (no_throw) Item{};
    if (!item) {
        error("Failed to allocate memory for the equipment structure.", "src/unsorted", __LINE__);
        return nullptr;
    }
    static const float floats_a_default[25] = {100, 0, 0, 0, 0, 0, 100, 100, 100, 100, 0, 100, 0, 100, 100};
    copy_text(item->name, name);
    copy_text(item->description, description);
    item->int_a = 4;
    item->int_b = 2;
    item->weight = 20.0f;
    memcpy(item->floats_a, floats_a_default, sizeof item->floats_a);
    item->int_c = 4;
    item->int_d = 3;
    item->float_a = 25.0f;
    item->float_b = 15.0f;
    item->float_c = 45.0f;
    return item;
}

Room* create_room(const char* name, const char* description)
{
    Room* room = new (no_throw) Room{};
    if (!room) {
        error("Failed to allocate memory for the room structure.", "src/unsorted", __LINE__);
        return nullptr;
    }
    copy_text(room->name, name);
    copy_text(room->description, description);
    room->max_creatures = 3;
    return room;
}

Spawn* create_spawn(const char* name, double interval, double interval_b, float threshold, float threshold_b)
{
    Spawn* spawn = new (no_throw) Spawn{};
    if (!spawn) {
        error("", "src/unsorted", __LINE__);
        return nullptr;
    }
    copy_text(spawn->name, name);
    spawn->interval = interval;
    spawn->interval_b = interval_b;
    spawn->threshold = threshold;
    spawn->threshold_b = threshold_b;
    return spawn;
}

// Residents are searched before wanderers, so a resident wins when both lists hold a match. Within
// a list the first match from the front is returned. The creature stays linked where it was.
Creature* find_creature_in_room(const char* text, Room* room)
{
    if (!room)
        return nullptr;
    for (Creature* list : {room->residents, room->wanderers})
        for (Creature* creature = list; creature; creature = creature->next)
            if (name_matches(creature->name, text))
                return creature;
    return nullptr;
}

// Works as find_creature_in_room does, with the loose items taking precedence over the fixtures.
Item* find_item_in_room(const char* text, Room* room)
{
    if (!room)
        return nullptr;
    for (Item* list : {room->items, room->fixtures})
        for (Item* item = list; item; item = item->next)
            if (name_matches(item->name, text))
                return item;
    return nullptr;
}

// The right hand is asked first, so with a matching item in each hand the right one is returned.
// An empty hand is a null pointer and is passed over.
Item* find_item_in_hands(const char* text, Creature* creature)
{
    if (!creature)
        return nullptr;
    for (Item* held : {creature->right_hand, creature->left_hand})
        if (held && name_matches(held->name, text))
            return held;
    return nullptr;
}

// Takes the head of a list, which may be null, and looks one level into containers. Contents of
// contents are not searched.
Item* find_item_in_inventory(const char* text, Item* list)
{
    for (Item* item = list; item; item = item->next) {
        if (name_matches(item->name, text))
            return item;
        // An item's contents come before the next item in the list: a match inside the first bag
        // is returned ahead of one lying loose behind that bag.
        for (Item* inner = item->contents; inner; inner = inner->next)
            if (name_matches(inner->name, text))
                return inner;
    }
    return nullptr;
}

long double calculate_vitality(const Creature* creature)
{
    // Where every part's health is 0 or between 2^-17 and 100 either side
    // of 0, as it is in play, each is a whole multiple of 2^-40 and every
    // partial sum of them under 2^13: a double holds all of those exactly,
    // as a long double does, so the sum in doubles, in any order and in
    // four lanes at once, is the exact sum, which is what the long double
    // sum below comes to as well. A chain of 52 long double additions took
    // a sixth of a health report's time.
    static_assert(BODY_PART_COUNT % 4 == 0);
    // The magnitudes are compared as their bits, which order them as their
    // values, so that the loop has no branch.
    const uint32_t smallest = float_bits(0x1p-17f);
    const uint32_t largest = float_bits(100.0f);
    const float* health = creature->body_part_health;
    double lanes[4] = {};
    uint32_t outside = 0;
    for (int part = 0; part < BODY_PART_COUNT; ++part) {
        uint32_t magnitude = float_bits(health[part]) & 0x7fffffffu;
        outside |= static_cast<uint32_t>(magnitude - smallest > largest - smallest) &
                   static_cast<uint32_t>(magnitude != 0);
    }
    for (int part = 0; part < BODY_PART_COUNT; part += 4)
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] += health[part + lane];
    if (!outside)
        return static_cast<long double>((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) / BODY_PART_COUNT;

    // The order of the sum is fixed: it decides the last bits of a sum of
    // fractional values, and every build must agree on it.
    static const int order[BODY_PART_COUNT] = {
        1,  0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
        18, 19, 20, 22, 24, 26, 21, 23, 25, 27, 28, 30, 32, 34, 29, 31, 33, 35,
        36, 38, 40, 42, 37, 39, 41, 43, 44, 46, 48, 50, 45, 47, 49, 51,
    };
    long double sum = 0.0L;
    for (int index : order)
        sum += creature->body_part_health[index];
    return sum / BODY_PART_COUNT;
}

// Counts strictly below 100. display_health needs this total before it writes the first part,
// because the punctuation depends on how many are still to come.
int32_t get_number_of_injured_body_parts(const Creature* creature)
{
    int32_t count = 0;
    for (float health : creature->body_part_health)
        if (health < 100.0f)
            ++count;
    return count;
}

namespace {

// A word for each band low < value <= high; the two ends are exact values.
struct Band {
    float low;
    float high;
    const char* word;
};

struct Scale {
    const char* at_zero;
    const char* at_hundred;
    // A scale may use fewer than ten bands; the rest are zeroed, and word_on_scale knows them by
    // their null word.
    Band bands[10];
};

// NaN fails every comparison and so finds no word, as do values below 0
// or above 100.
const char* word_on_scale(const Scale& scale, float value)
{
    // Zero needs its own test because the lowest band excludes its low end.
    if (value == 0.0f)
        return scale.at_zero;
    if (value == 100.0f)
        return scale.at_hundred;
    // A value on a border belongs to the band below it: on the injury scale 30 is "torn apart" and
    // 30.5 "severely bleeding".
    for (const Band& band : scale.bands)
        if (band.word && value > band.low && value <= band.high)
            return band.word;
    return nullptr;
}

// These words and the fatigue words carry their own full stop, since display_health follows them
// with just a line break. The injury words have none, because display_body_part_health punctuates
// them as a list.
const Scale condition_scale = {
    "dead.",
    "at full health.",
    {{0, 10, "at death's door."},
     {10, 20, "in extremely bad shape."},
     {20, 30, "in very bad shape."},
     {30, 40, "in bad shape."},
     {40, 50, "extremely beat up."},
     {50, 60, "very beat up."},
     {60, 70, "beat up."},
     {70, 80, "battered."},
     {80, 90, "somewhat battered."},
     {90, 100, "slightly battered."}},
};

const Scale fatigue_scale = {
    "completely exhausted and unable to move.",
    "full of energy.",
    {{0, 10, "completely exhausted."},
     {10, 20, "on the verge of complete exhaustion."},
     {20, 30, "extremely fatigued."},
     {30, 40, "extremely tired."},
     {40, 50, "very fatigued."},
     {50, 60, "very tired."},
     {60, 70, "fatigued."},
     {70, 80, "tired."},
     {80, 90, "somewhat tired."},
     {90, 100, "slightly fatigued."}},
};

// A part at 100 is never listed, so the scale has no word for it.
const Scale injury_scale = {
    "completely useless",
    nullptr,
    {{0, 20, "nearly useless"},
     {20, 30, "torn apart"},
     {30, 50, "severely bleeding"},
     {50, 70, "bleeding"},
     {70, 80, "cut"},
     {80, 90, "bruised"},
     {90, 100, "scratched"}},
};

void write_subject(Output_Box* box, const Creature* creature)
{
    output(box, "%s", creature->third_person ? "It is " : "You are ");
}

// A value off its scale yields a null word, which must not reach %s.
void write_word(Output_Box* box, const char* word)
{
    if (word)
        output(box, "%s", word);
}

} // namespace

// Besides writing the report, this stores the fresh average in creature->vitality.
// calculate_attack_speed reads that stored field and does not work it out again.
int32_t display_health(Output_Box* box, Creature* creature)
{
    creature->vitality = static_cast<float>(calculate_vitality(creature));
    write_subject(box, creature);
    write_word(box, word_on_scale(condition_scale, creature->vitality));
    output(box, "\r\n");

    // Endurance as a percentage of its maximum: 45 of 60 gives 75, "tired." A maximum of zero
    // gives no finite percentage, so the sentence is left without a word.
    float fatigue =
        static_cast<float>(static_cast<long double>(creature->endurance) / creature->max_endurance * 100);
    write_subject(box, creature);
    write_word(box, word_on_scale(fatigue_scale, fatigue));
    output(box, "\r\n");

    int32_t injured_count = get_number_of_injured_body_parts(creature);
    int32_t position = 0;
    int32_t written = 0;
    for (int part = 0; part < BODY_PART_COUNT; ++part) {
        written = display_body_part_health(box, creature, body_part_names[part],
                                           creature->body_part_health[part], position, injured_count);
        // The position moves on only for a part that was listed, so it counts the entries written
        // and not the places in the table.
        if (written == 1)
            ++position;
    }
    return written;
}

// Writes one entry of the injury list together with what separates it from the next. With three
// injured parts, positions 0, 1 and 2 end in a comma, "and" and a full stop; a single injured part
// gets the full stop at once.
int32_t display_body_part_health(Output_Box* box, const Creature* creature, const char* part_name,
                                 float part_health, int32_t position, int32_t injured_count)
{
    if (part_health == 100.0f)
        return 0;

    const char* prefix;
    if (position == 0)
        prefix = creature->third_person ? "It's " : "Your ";
    else
        prefix = creature->third_person ? " " : "your ";
    output(box, "%s", prefix);
    output(box, "%s is ", part_name);
    write_word(box, word_on_scale(injury_scale, part_health));

    if (position == injured_count - 1)
        output(box, ".\r\n");
    else if (position == injured_count - 2)
        output(box, " and ");
    else if (position < injured_count - 1)
        output(box, ", ");
    return 1;
}

// Starts from 1 and applies the modifiers one after another, writing the running value after each
// stage. The order matters, because the endurance stage multiplies everything added before it. A
// side of 1 selects the right arm, any other value the left.
double calculate_attack_speed(Output_Box* box, Creature* creature, int32_t side)
{
    // The nine parts of the arm in the order they enter the speed; the
    // hand's small parts weigh less.
    struct Limb_Part {
        int right;
        int left;
        int divisor;
    };
    static const Limb_Part limb[9] = {
        {RIGHT_SHOULDER, LEFT_SHOULDER, 15}, {RIGHT_BICEP, LEFT_BICEP, 15},
        {RIGHT_FOREARM, LEFT_FOREARM, 15},   {RIGHT_ELBOW, LEFT_ELBOW, 15},
        {RIGHT_WRIST, LEFT_WRIST, 15},       {RIGHT_HAND, LEFT_HAND, 15},
        {RIGHT_PALM, LEFT_PALM, 20},         {RIGHT_HAND_FINGERS, LEFT_HAND_FINGERS, 25},
        {RIGHT_THUMB, LEFT_THUMB, 25},
    };

    // Every step is worked in long double and stored back as a double.
    double speed = 1.0;
    output(box, "attack speed = %lf\r\n", speed);

    for (const Limb_Part& part : limb) {
        float health = creature->body_part_health[side == 1 ? part.right : part.left];
        double quotient = static_cast<double>(static_cast<long double>(health) / 100);
        double logarithm = static_cast<double>(logl(quotient));
        // The logarithm of a health below 100 is negative, so the part lowers the speed; at 100 it
        // is zero and changes nothing. A shoulder at 50 gives -0.693 / 15 and takes about 0.046
        // off.
        speed = static_cast<double>(speed - (0.0L - logarithm) / part.divisor);
    }
    output(box, "attack speed = %lf (after applying limb status modifier)\r\n", speed);

    // The same reckoning for the whole body with divisor 5: a vitality of 50 takes off about
    // 0.139. Nothing is added for a vitality above 100.
    if (creature->vitality < 100.0f) {
        double quotient = static_cast<double>(static_cast<long double>(creature->vitality) / 100);
        speed = static_cast<double>(speed - (0.0L - logl(quotient)) / 5);
    }
    output(box, "attack speed = %lf (after applying overall health status modifier)\r\n", speed);

    const Item* weapon = creature->right_hand;
    int16_t strength_value = creature->attributes[strength];
    if (strength_value > 0 && weapon &&
        (weapon->weapon_stats[0] != 0 || weapon->weapon_stats[1] != 0 || weapon->weapon_stats[2] != 0)) {
        double weight_logarithm = static_cast<double>(logl(weapon->weight));
        // A quotient of two logarithms is the logarithm of the weight to the base of the strength:
        // weight 16 with strength 4 adds 2.
        speed = static_cast<double>(speed + weight_logarithm / logl(strength_value));
    }
    output(box, "attack speed = %lf (after applying weapon weight & strength modifier)\r\n", speed);

    int16_t dexterity_value = creature->attributes[dexterity];
    // A dexterity of 10 adds 1 / 23.03, about 0.043.
    speed = static_cast<double>(speed + 1.0L / (logl(dexterity_value) * 10));
    output(box, "attack speed = %lf (after applying dexterity modifier)\r\n", speed);

    long double max_endurance = creature->max_endurance;
    // The factor is 1 at full endurance and grows to 2 at none: with 25 left of 100 it is 1.75.
    speed = static_cast<double>(speed * ((max_endurance - creature->endurance) / max_endurance + 1));
    output(box, "attack speed = %lf (after applying endurance modifier)\r\n", speed);

    output(box, "attack speed = %lf (after applying weapon skill modifier)\r\n", speed);
    return speed;
}

double calculate_chance_to_hit(Output_Box* box)
{
    output(box, "chance to hit = %lf\r\n", 0.0);
    return 0.0;
}

double calculate_chance_to_evade()
{
    return 0.0;
}

double calculate_chance_to_parry()
{
    return 0.0;
}

double calculate_chance_to_block()
{
    return 0.0;
}

double calculate_damage()
{
    return 0.0;
}

double calculate_damage_reduction()
{
    return 0.0;
}
