// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The attack command and the seven-line attack-speed trace. The expected
// numbers are worked out from the formula alone (ln 8 = 2.0794415,
// ln 20 = 2.9957323, ln 0.85 = -0.1625189, ln 0.5 = -0.6931472,
// ln 1.5 = 0.4054651, ln 0.9740385 = -0.0263045) and compared on the
// printed text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "command.h"
#include "fake_platform.h"
#include "main.h"
#include "unsorted.h"

namespace {

// Asks the layer in use at the moment of the call, so use_fake() must come first, and the box is
// fetched anew after each reset rather than kept.
Output_Box* box()
{
    return platform->output_box();
}

const float nan_value = std::numeric_limits<float>::quiet_NaN();

// In the order the trace prints them, so the index is the line number less one. The number is a %s
// because it is put back exactly as it was printed.
const char* const trace_labels[7] = {
    "Attack speed = %s",
    "Attack speed = %s (after applying limb status modifier)",
    "Attack speed = %s (after applying overall health status modifier)",
    "Attack speed = %s (after applying weapon weight & strength modifier)",
    "Attack speed = %s (after applying dexterity modifier)",
    "Attack speed = %s (after applying endurance modifier)",
    "Attack speed = %s (after applying weapon skill modifier)",
};

// The seven numbers of a trace, as printed; the sign of a NaN is the
// platform's business, so "nan" stands for either.
std::vector<std::string> trace_numbers(const std::string& text)
{
    // Checks the wording of each line on the way and returns only the numbers. A trace that is cut
    // short gives fewer than seven entries, which then fails the caller's comparison.
    std::vector<std::string> numbers;
    size_t begin = 0;
    for (int line = 0; line < 7; ++line) {
        size_t end = text.find("\r\n", begin);
        if (end == std::string::npos)
            break;
        std::string printed = text.substr(begin, end - begin);
        const std::string head = "Attack speed = ";
        std::string number;
        if (printed.rfind(head, 0) == 0) {
            // The number ends at the next space. The first line has none after its number: find()
            // gives npos, the count becomes huge, and substr() stops at the end of the line. For
            // "Attack speed = 0.989165 (after ..." the head is 15 characters long and the 8
            // characters up to the space are taken.
            number = printed.substr(head.size(), printed.find(' ', head.size()) - head.size());
            char expected_line[160];
            snprintf(expected_line, sizeof expected_line, trace_labels[line], number.c_str());
            // Puts the number back into the expected label and compares the whole line, so a wrong
            // modifier text or a swapped line fails here even when the numbers are right.
            EXPECT_EQ(printed, expected_line) << "line " << line + 1;
        } else {
            // The number stays empty but is still stored below, so the later lines keep their
            // places in the result.
            ADD_FAILURE() << "line " << line + 1 << ": " << printed;
        }
        numbers.push_back(number == "-nan" ? "nan" : number);
        begin = end + 2;
    }
    // After the last line break begin stands at the end of the text. Anything left over, be it an
    // eighth line or a line without its "\r\n", is reported here.
    EXPECT_EQ(begin, text.size()) << "after the trace: " << text.substr(begin);
    return numbers;
}

// Sets the weight and the stats at indexes 0 to 2; everything else stays as create_armor() left
// it. The cases below put the item in a creature's hand without keeping another pointer to it.
Item* weapon(float weight, float stat_0, float stat_1, float stat_2)
{
    Item* item = create_armor("sword", "a sword");
    item->weight = weight;
    item->weapon_stats[0] = stat_0;
    item->weapon_stats[1] = stat_1;
    item->weapon_stats[2] = stat_2;
    return item;
}

// One row of the table. change may be null when the player is to stay as prepared. lines holds the
// seven printed numbers, and its last entry is also what the function must return.
struct Speed_Case {
    const char* what;
    bool from_start; // the starting player; otherwise an unhurt one
    void (*change)(Creature*);
    int32_t side;
    std::vector<std::string> lines;
};

// GoogleTest finds this by its name and argument type and prints the case's name in messages,
// instead of the raw bytes of the struct.
void PrintTo(const Speed_Case& c, std::ostream* out)
{
    *out << c.what;
}

class Attack_Speed : public testing::TestWithParam<Speed_Case> {};

TEST_P(Attack_Speed, TraceLines)
{
    const Speed_Case& c = GetParam();
    use_fake();
    World world = build_starting_world(box());
    Creature* player = world.player;
    // Makes every modifier that depends on health or weapon neutral. The vitality has to be set as
    // well as the body parts, because the speed uses the stored value and does not work out the
    // mean again.
    if (!c.from_start) {
        for (float& health : player->body_part_health)
            health = 100.0f;
        player->vitality = 100.0f;
        // Deleted here because the change functions simply overwrite right_hand, which would lose
        // the starting item. An empty hand is also what the unhurt case needs.
        delete player->right_hand;
        player->right_hand = nullptr;
    }
    if (c.change)
        c.change(player);

    // A second fresh fake drops whatever building the world wrote, so the box holds nothing but
    // the trace. The world itself is untouched, and box() is called again to get the new box.
    use_fake();
    double speed = calculate_attack_speed(box(), player, c.side);
    EXPECT_EQ(trace_numbers(fake().box_text()), c.lines);
    // Printed with six decimals like the trace, so the returned value can be compared as text,
    // infinities and NaN included, with the same last entry.
    char returned[64];
    snprintf(returned, sizeof returned, "%lf", speed);
    EXPECT_EQ(std::string(returned) == "-nan" ? "nan" : returned, c.lines[6]) << "the value returned";
    tear_down(world);
}

using S = std::vector<std::string>;

// The numbers run on from line to line, each modifier working on the result before it. For
// start_side_1: 1 - 0.1625189 / 15 = 0.989165, then - 0.0263045 / 5 gives 0.983905, and + 1 /
// 20.794415 gives 1.031994. A side of 1 reads the right arm; 2 and 0 read the left. The divisor
// depends on the limb: at health 50 a shoulder takes off 0.6931472 / 15 = 0.046210, a palm / 20 =
// 0.034657, fingers or a thumb / 25 = 0.027726. The weapon skill line repeats the endurance line
// in every case.
INSTANTIATE_TEST_SUITE_P(
    Attack, Attack_Speed,
    testing::Values(
        // 1 + ln 0.85 / 15, then + ln(v / 100) / 5 with v = 5065 / 52, then + 1 / (10 ln 8).
        Speed_Case{"start_side_1", true, nullptr, 1,
                   S{"1.000000", "0.989165", "0.983905", "0.983905", "1.031994", "1.031994", "1.031994"}},
        Speed_Case{"start_side_2", true, nullptr, 2,
                   S{"1.000000", "1.000000", "0.994739", "0.994739", "1.042829", "1.042829", "1.042829"}},
        Speed_Case{"start_side_0_is_left", true, nullptr, 0,
                   S{"1.000000", "1.000000", "0.994739", "0.994739", "1.042829", "1.042829", "1.042829"}},
        Speed_Case{"unhurt", false, nullptr, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        // Weapon weight & strength: + ln 20 / ln 8.
        Speed_Case{"weapon_weight_20", false, [](Creature* c) { c->right_hand = weapon(20, 1, 0, 0); }, 1,
                   S{"1.000000", "1.000000", "1.000000", "2.440643", "2.488733", "2.488733", "2.488733"}},
        Speed_Case{"weapon_by_last_stat", false, [](Creature* c) { c->right_hand = weapon(20, 0, 0, -3); }, 1,
                   S{"1.000000", "1.000000", "1.000000", "2.440643", "2.488733", "2.488733", "2.488733"}},
        Speed_Case{"weapon_by_nan_stat", false,
                   [](Creature* c) { c->right_hand = weapon(20, 0, nan_value, 0); }, 1,
                   S{"1.000000", "1.000000", "1.000000", "2.440643", "2.488733", "2.488733", "2.488733"}},
        Speed_Case{"weapon_in_left_hand_only", false, [](Creature* c) { c->left_hand = weapon(20, 1, 0, 0); },
                   2, S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        Speed_Case{"strength_0", false,
                   [](Creature* c) {
                       // The same weapon as in weapon_weight_20, which adds 1.440643 at strength
                       // 8. Here the fourth number stays 1.000000, so it is the strength alone
                       // that switches the modifier off.
                       c->right_hand = weapon(20, 1, 0, 0);
                       c->attributes[strength] = 0;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        Speed_Case{"strength_negative", false,
                   [](Creature* c) {
                       // A negative strength skips the modifier too; taking its logarithm would
                       // have given NaN. Dexterity differs: at -3 the NaN does reach the trace.
                       c->right_hand = weapon(20, 1, 0, 0);
                       c->attributes[strength] = -8;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        // ln(weight) / ln 1 = ln(weight) / 0.
        Speed_Case{"strength_1_weight_20", false,
                   [](Creature* c) {
                       // 2.9957323 / 0 is plus infinity, and the later steps, a small sum and a
                       // factor of 1, leave it infinite to the end.
                       c->right_hand = weapon(20, 1, 0, 0);
                       c->attributes[strength] = 1;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "inf", "inf", "inf", "inf"}},
        Speed_Case{"strength_1_weight_1", false,
                   [](Creature* c) {
                       // The logarithm of weight 1 is 0 as well, so this is 0 / 0, a NaN, which
                       // every later step passes on.
                       c->right_hand = weapon(1, 1, 0, 0);
                       c->attributes[strength] = 1;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "nan", "nan", "nan", "nan"}},
        Speed_Case{"strength_1_weight_0", false,
                   [](Creature* c) {
                       // The logarithm of weight 0 is minus infinity, and dividing that by 0 keeps
                       // the sign: the third outcome of the same division.
                       c->right_hand = weapon(0, 1, 0, 0);
                       c->attributes[strength] = 1;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "-inf", "-inf", "-inf", "-inf"}},
        // Dexterity: + 1 / (10 ln dexterity).
        Speed_Case{"dexterity_1", false, [](Creature* c) { c->attributes[dexterity] = 1; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "inf", "inf", "inf"}},
        Speed_Case{"dexterity_0", false, [](Creature* c) { c->attributes[dexterity] = 0; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.000000", "1.000000", "1.000000"}},
        Speed_Case{"dexterity_negative", false, [](Creature* c) { c->attributes[dexterity] = -3; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "nan", "nan", "nan"}},
        // The limb: - (- ln(h / 100)) / divisor.
        Speed_Case{"right_shoulder_0", false, [](Creature* c) { c->body_part_health[14] = 0; }, 1,
                   S{"1.000000", "-inf", "-inf", "-inf", "-inf", "-inf", "-inf"}},
        Speed_Case{"right_shoulder_50", false, [](Creature* c) { c->body_part_health[14] = 50; }, 1,
                   S{"1.000000", "0.953790", "0.953790", "0.953790", "1.001880", "1.001880", "1.001880"}},
        Speed_Case{"right_hand_150", false, [](Creature* c) { c->body_part_health[29] = 150; }, 1,
                   S{"1.000000", "1.027031", "1.027031", "1.027031", "1.075121", "1.075121", "1.075121"}},
        Speed_Case{"right_bicep_below_0", false, [](Creature* c) { c->body_part_health[21] = -1; }, 1,
                   S{"1.000000", "nan", "nan", "nan", "nan", "nan", "nan"}},
        Speed_Case{"right_elbow_50", false, [](Creature* c) { c->body_part_health[27] = 50; }, 1,
                   S{"1.000000", "0.953790", "0.953790", "0.953790", "1.001880", "1.001880", "1.001880"}},
        Speed_Case{"right_palm_50", false, [](Creature* c) { c->body_part_health[31] = 50; }, 1,
                   S{"1.000000", "0.965343", "0.965343", "0.965343", "1.013432", "1.013432", "1.013432"}},
        Speed_Case{"right_fingers_50", false, [](Creature* c) { c->body_part_health[33] = 50; }, 1,
                   S{"1.000000", "0.972274", "0.972274", "0.972274", "1.020364", "1.020364", "1.020364"}},
        Speed_Case{"right_thumb_50", false, [](Creature* c) { c->body_part_health[35] = 50; }, 1,
                   S{"1.000000", "0.972274", "0.972274", "0.972274", "1.020364", "1.020364", "1.020364"}},
        Speed_Case{"left_shoulder_50_side_1", false, [](Creature* c) { c->body_part_health[13] = 50; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        Speed_Case{"left_shoulder_50_side_2", false, [](Creature* c) { c->body_part_health[13] = 50; }, 2,
                   S{"1.000000", "0.953790", "0.953790", "0.953790", "1.001880", "1.001880", "1.001880"}},
        Speed_Case{"left_thumb_50_side_2", false, [](Creature* c) { c->body_part_health[34] = 50; }, 2,
                   S{"1.000000", "0.972274", "0.972274", "0.972274", "1.020364", "1.020364", "1.020364"}},
        // Overall health: + ln(vitality / 100) / 5 below 100 only.
        Speed_Case{"vitality_50", false, [](Creature* c) { c->vitality = 50; }, 1,
                   S{"1.000000", "1.000000", "0.861371", "0.861371", "0.909460", "0.909460", "0.909460"}},
        Speed_Case{"vitality_0", false, [](Creature* c) { c->vitality = 0; }, 1,
                   S{"1.000000", "1.000000", "-inf", "-inf", "-inf", "-inf", "-inf"}},
        Speed_Case{"vitality_150", false, [](Creature* c) { c->vitality = 150; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        Speed_Case{"vitality_nan", false, [](Creature* c) { c->vitality = nan_value; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.048090", "1.048090"}},
        // Endurance: x ((max - endurance) / max + 1).
        Speed_Case{"endurance_40_of_80", false, [](Creature* c) { c->endurance = 40; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "1.572135", "1.572135"}},
        Speed_Case{"endurance_0_of_80", false, [](Creature* c) { c->endurance = 0; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "2.096180", "2.096180"}},
        Speed_Case{"endurance_100_of_80", false, [](Creature* c) { c->endurance = 100; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "0.786067", "0.786067"}},
        Speed_Case{"max_endurance_0", false, [](Creature* c) { c->max_endurance = 0; }, 1,
                   S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "-inf", "-inf"}},
        Speed_Case{"max_and_endurance_0", false,
                   [](Creature* c) {
                       // With both at 0 the fraction is 0 / 0, hence NaN. In max_endurance_0 the
                       // endurance is still 80, so there it is -80 / 0, minus infinity.
                       c->max_endurance = 0;
                       c->endurance = 0;
                   },
                   1, S{"1.000000", "1.000000", "1.000000", "1.000000", "1.048090", "nan", "nan"}}),
    [](const testing::TestParamInfo<Speed_Case>& info) { return std::string(info.param.what); });

// Gives each test the starting player, hurt arm and all, in a world of its own, with an empty box
// and an empty call log.
struct Attack_Fixture : testing::Test {
    World world{};
    Creature* player = nullptr;

    void SetUp() override
    {
        use_fake();
        world = build_starting_world(box());
        // Again a fresh fake after the building, so the tests can compare the box's whole text
        // with what the command wrote.
        use_fake();
        player = world.player;
    }
    void TearDown() override { tear_down(world); }

    // Puts a goblin at the head of the first room's wanderers, where the attack command looks for
    // its target. Needs the world from SetUp().
    Creature* add_goblin()
    {
        Creature* goblin = create_creature("goblin");
        snprintf(goblin->description, sizeof goblin->description, "%s", "an ugly goblin");
        goblin->room = world.first_room;
        // The old head must be linked behind the goblin before wanderers is overwritten, or the
        // rest of the list would be lost.
        goblin->next = world.first_room->wanderers;
        world.first_room->wanderers = goblin;
        return goblin;
    }
};

TEST_F(Attack_Fixture, NothingToAttack)
{
    for (const char* text : {"", "goblin", "g"}) {
        // A fresh fake for each text, as the box gathers everything written; otherwise the second
        // reply would be compared together with the first.
        use_fake();
        command_attack(box(), player, text);
        EXPECT_EQ(fake().box_text(), "What do you want to attack?") << text;
    }
    add_goblin();
    // Now there is a target, and still none of these finds it: the match is case-sensitive,
    // "goblins" is longer than the name, and the empty text matches nothing although every name
    // begins with it.
    for (const char* text : {"", "Goblin", "goblins", "orc"}) {
        use_fake();
        command_attack(box(), player, text);
        EXPECT_EQ(fake().box_text(), "What do you want to attack?") << text;
    }
    EXPECT_EQ(player->in_combat, 0);

    // A null text or a null creature makes the command return without a word. One fake serves both
    // calls, so the empty box speaks for the two of them.
    use_fake();
    command_attack(box(), player, nullptr);
    command_attack(box(), nullptr, "goblin");
    EXPECT_EQ(fake().box_text(), "");
}

TEST_F(Attack_Fixture, AttackMarksCombatAndPrintsTheRightArmTrace)
{
    Creature* goblin = add_goblin();
    // One letter is enough, since a name matches when it begins with the text. The trace below
    // equals the start_side_1 case, which shows that the command asks for side 1.
    command_attack(box(), player, "g");
    EXPECT_EQ(player->in_combat, 1);
    EXPECT_EQ(fake().box_text(),
              "Attack speed = 1.000000\r\n"
              "Attack speed = 0.989165 (after applying limb status modifier)\r\n"
              "Attack speed = 0.983905 (after applying overall health status modifier)\r\n"
              "Attack speed = 0.983905 (after applying weapon weight & strength modifier)\r\n"
              "Attack speed = 1.031994 (after applying dexterity modifier)\r\n"
              "Attack speed = 1.031994 (after applying endurance modifier)\r\n"
              "Attack speed = 1.031994 (after applying weapon skill modifier)\r\n");
    // The target is left as it was.
    EXPECT_STREQ(goblin->description, "an ugly goblin");
    // Only the attacker is marked as fighting; the goblin also stays in the room's list.
    EXPECT_EQ(goblin->in_combat, 0);
    EXPECT_EQ(world.first_room->wanderers, goblin);

    // The speed reads the vitality stored last, not the body parts.
    use_fake();
    // The body parts are not touched, so the limb line is still 0.989165, and the stored 50 then
    // takes off 0.6931472 / 5 = 0.138629, which gives 0.850536.
    player->vitality = 50.0f;
    command_attack(box(), player, "goblin");
    EXPECT_NE(fake().box_text().find("Attack speed = 0.850536 (after applying overall health"),
              std::string::npos)
        << fake().box_text();
    // A second attack sets the mark again and does not count it up to 2.
    EXPECT_EQ(player->in_combat, 1);
}

TEST(Attack, PlaceholderFormulasAnswerZero)
{
    use_fake();
    EXPECT_EQ(calculate_chance_to_hit(platform->output_box()), 0.0);
    // Of the six formulas only this one is given a box, and it writes its line there as well as
    // returning 0.
    EXPECT_EQ(fake().box_text(), "Chance to hit = 0.000000\r\n");
    EXPECT_EQ(calculate_chance_to_evade(), 0.0);
    EXPECT_EQ(calculate_chance_to_parry(), 0.0);
    EXPECT_EQ(calculate_chance_to_block(), 0.0);
    EXPECT_EQ(calculate_damage(), 0.0);
    EXPECT_EQ(calculate_damage_reduction(), 0.0);
}

} // namespace
