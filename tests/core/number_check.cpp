// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Prints the attack-speed traces of both arms and the health report of a
// few hundred random creatures, as the game writes them. Built for Linux and
// for Windows, the two programs must print the same bytes: the game's
// floating point must not depend on where it runs.
//
// The creatures come from a generator of our own with a fixed seed, as
// rand() differs between the two C libraries. A NaN is printed without its
// sign: glibc writes "-nan" where msvcrt writes "nan", and the game leaves
// that to the C library.
//   karvosk_number_check [creatures]     (400 by default)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "command.h"
#include "platform/headless/layer.h"
#include "unsorted.h"

namespace {

// SplitMix64: small, and the same numbers everywhere.
struct Generator {
    uint64_t state;

    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // In [0, 1), from the top 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Unhurt or somewhat hurt; with edges, also dead, past either end of the
// scale and now and then not a number.
float health_value(Generator& random, bool edges)
{
    int kind = random.below(20);
    if (kind < 8)
        return 100.0f;
    if (edges) {
        if (kind == 8)
            return 0.0f;
        if (kind == 9)
            return static_cast<float>(-random.unit() * 50);
        if (kind == 10)
            return static_cast<float>(100 + random.unit() * 50);
        if (kind == 11 && random.below(4) == 0)
            return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>(random.unit() * 100);
    }
    return static_cast<float>(0.5 + random.unit() * 99.5);
}

void draw_creature(Generator& random, Creature* creature, Item* weapon)
{
    // Most creatures are as the game makes them; one in eight is extreme.
    bool edges = random.below(8) == 0;
    for (float& health : creature->body_part_health)
        health = health_value(random, edges);
    creature->vitality =
        random.below(4) == 0 ? health_value(random, edges) : static_cast<float>(calculate_vitality(creature));
    creature->max_endurance = static_cast<float>(random.unit() * 120);
    creature->endurance = static_cast<float>(random.unit() * creature->max_endurance);
    creature->attributes[strength] = static_cast<int16_t>(random.below(24) - 2);
    creature->attributes[dexterity] = static_cast<int16_t>(random.below(24) - 2);

    weapon->weight = static_cast<float>(random.unit() * 40);
    for (float& stat : weapon->weapon_stats)
        stat = random.below(3) == 0 ? static_cast<float>(random.unit() * 10) : 0.0f;
    creature->right_hand = random.below(5) == 0 ? nullptr : weapon;
}

// The text the game wrote, with every NaN's sign dropped.
std::string unsigned_nans(std::string text)
{
    for (size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at))
        text.erase(at, 1);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // The same bytes as on Linux: no newline translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int creatures = argc > 1 ? atoi(argv[1]) : 400;

    Headless_State state;
    use_headless_state(&state);
    platform = &headless_layer;
    Output_Box* box = platform->output_box();

    Creature* creature = create_creature("goblin");
    Item* weapon = create_armor("sword", "a notched sword");
    if (!creature || !weapon)
        return 1;

    Generator random{20251222};
    for (int i = 0; i < creatures; ++i) {
        draw_creature(random, creature, weapon);
        reset_console();
        state.standard_output.clear();
        output(box, "creature %d\r\n", i);
        calculate_attack_speed(box, creature, 1);
        calculate_attack_speed(box, creature, 2);
        display_health(box, creature);
        output(box, "vitality %.6f\r\n", static_cast<double>(creature->vitality));
        std::string text = unsigned_nans(state.standard_output);
        fwrite(text.data(), 1, text.size(), stdout);
        // The box is not what is compared; it need not grow without end.
        // cppcheck-suppress unreadVariable ; the layer reads it through its pointer
        state.box = Box_Store();
    }

    creature->right_hand = nullptr;
    delete weapon;
    delete creature;
    return fflush(stdout) == 0 ? 0 : 1;
}
