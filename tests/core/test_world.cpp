// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Name lookup, the starting world, vitality and the injury count, the goblin
// spawner and teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "command.h"
#include "fake_platform.h"
#include "main.h"
#include "unsorted.h"

namespace {

// Goes through the global platform pointer, so a test has to call use_fake() before its first
// box(); with no layer installed this would dereference null.
Output_Box* box()
{
    return platform->output_box();
}

// Every test item is made as armor, whatever its name: the lookup tests care about the name alone.
// The caller owns the result until it is linked into something that releases it.
Item* item(const char* name, const char* description = "an item")
{
    return create_armor(name, description);
}

Creature* creature(const char* name)
{
    return create_creature(name);
}

// Links at the front, so a list reads in the reverse order of its pushes: pushing purse and then
// rope gives rope, purse. Tests that expect a certain order push backwards for that reason. The
// record's old next is overwritten, so it must not already head another list.
template <typename Record>
void push(Record*& list, Record* record)
{
    record->next = list;
    list = record;
}

// Steps the head on before the delete, because record->next can't be read afterwards. The caller's
// head ends up null, so a second call does nothing. Items inside an item's contents are not
// followed and need their own release.
template <typename Record>
void release_list(Record*& list)
{
    while (Record* record = list) {
        list = record->next;
        delete record;
    }
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa". The pieces searched for in these tests can't overlap themselves, so there the count is
// simply the number of lines.
size_t occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// ---- Name lookup ----

TEST(Lookup, CreaturesResidentsFirstThenWanderersNewestFirst)
{
    // "gob" begins all three names, so order alone decides and the resident wins, although it was
    // pushed last. One more letter, "gobl", rules out "gobbler" and leaves the two wanderers, of
    // which the newer stands at the front.
    Room* room = create_room("hall", "A hall.");
    Creature* old_wanderer = creature("goblin");
    Creature* new_wanderer = creature("goblin");
    Creature* resident = creature("gobbler");
    push(room->wanderers, old_wanderer);
    push(room->wanderers, new_wanderer);
    push(room->residents, resident);

    EXPECT_EQ(find_creature_in_room("gob", room), resident);
    EXPECT_EQ(find_creature_in_room("gobl", room), new_wanderer);
    EXPECT_EQ(find_creature_in_room("goblin", room), new_wanderer);
    // An empty name is a prefix of every name, so it gives the first creature in search order. The
    // lines after it fix the limits: a word longer than the name, another case or a match in the
    // middle finds nothing, and a null room is accepted.
    EXPECT_EQ(find_creature_in_room("", room), resident);
    EXPECT_EQ(find_creature_in_room("goblins", room), nullptr);
    EXPECT_EQ(find_creature_in_room("Goblin", room), nullptr);
    EXPECT_EQ(find_creature_in_room("oblin", room), nullptr);
    EXPECT_EQ(find_creature_in_room("", nullptr), nullptr);

    // The list heads are fields of the room, so both lists are emptied before the room itself is
    // deleted.
    release_list(room->residents);
    release_list(room->wanderers);
    delete room;
}

TEST(Lookup, RoomItemsBeforeFixtures)
{
    // "ta" fits both items, so the answer shows which list is searched first; "tab" fits the
    // fixture alone and shows that the search goes on into the second list.
    Room* room = create_room("hall", "A hall.");
    Item* table = item("table top");
    Item* tankard = item("tankard");
    push(room->fixtures, table);
    push(room->items, tankard);

    EXPECT_EQ(find_item_in_room("ta", room), tankard);
    EXPECT_EQ(find_item_in_room("tab", room), table);
    EXPECT_EQ(find_item_in_room("table top", room), table);
    // Blanks are compared like any other character: two spaces in the typed name don't match the
    // single one in "table top".
    EXPECT_EQ(find_item_in_room("table  top", room), nullptr);
    EXPECT_EQ(find_item_in_room("", room), tankard);
    EXPECT_EQ(find_item_in_room("x", room), nullptr);
    EXPECT_EQ(find_item_in_room("ta", nullptr), nullptr);

    release_list(room->items);
    release_list(room->fixtures);
    delete room;
}

// The holder starts with empty hands, where even the empty name finds nothing. The bow then gets
// something inside it and something behind it, and neither may be found through the hand.
TEST(Lookup, HandsRightBeforeLeftAndOnlyTheHeldItems)
{
    Creature* holder = creature("Orvel");
    Item* inside = item("bolt");
    Item* behind = item("bow string");
    Item* bow = item("bow");
    bow->contents = inside;
    bow->next = behind; // never so in play; the lookup must still not follow it

    EXPECT_EQ(find_item_in_hands("", holder), nullptr);
    holder->left_hand = bow;
    EXPECT_EQ(find_item_in_hands("b", holder), bow);
    EXPECT_EQ(find_item_in_hands("", holder), bow);
    EXPECT_EQ(find_item_in_hands("bolt", holder), nullptr);
    // The trailing blank matters here: "bow " is no prefix of "bow", but it is one of "bow
    // string", the item linked behind. A lookup that followed next would return that item instead
    // of null.
    EXPECT_EQ(find_item_in_hands("bow ", holder), nullptr);

    Item* boots = item("boots");
    // With both hands full, "b" fits boots and bow alike and the right hand decides. The longer
    // "bow" no longer fits the boots, so the search has to go on to the left hand.
    holder->right_hand = boots;
    EXPECT_EQ(find_item_in_hands("b", holder), boots);
    EXPECT_EQ(find_item_in_hands("", holder), boots);
    EXPECT_EQ(find_item_in_hands("bow", holder), bow);
    EXPECT_EQ(find_item_in_hands("boots", holder), boots);
    EXPECT_EQ(find_item_in_hands("bootsx", holder), nullptr);
    EXPECT_EQ(find_item_in_hands("Boots", holder), nullptr);
    EXPECT_EQ(find_item_in_hands("b", nullptr), nullptr);

    delete boots;
    delete bow;
    delete inside;
    delete behind;
    delete holder;
}

TEST(Lookup, ListElementThenItsContentsOneLevelDeep)
{
    // pack holds [rope, purse holding [ring]], then sack holds [rock].
    Item* ring = item("ring");
    Item* purse = item("purse");
    push(purse->contents, ring);
    Item* rope = item("rope");
    Item* pack = item("pack");
    push(pack->contents, purse);
    push(pack->contents, rope);
    Item* rock = item("rock");
    Item* sack = item("sack");
    push(sack->contents, rock);
    // Sack goes in first so that pack ends up in front. The search order is then pack, rope,
    // purse, sack, rock, which explains each answer below; "r", for one, meets rope before rock.
    Item* list = nullptr;
    push(list, sack);
    push(list, pack);

    EXPECT_EQ(find_item_in_inventory("p", list), pack);   // the element before its contents
    EXPECT_EQ(find_item_in_inventory("pu", list), purse); // the inner item, not its holder
    EXPECT_EQ(find_item_in_inventory("r", list), rope);   // contents before the next element
    EXPECT_EQ(find_item_in_inventory("roc", list), rock);
    EXPECT_EQ(find_item_in_inventory("s", list), sack);
    EXPECT_EQ(find_item_in_inventory("ring", list), nullptr); // two levels down
    EXPECT_EQ(find_item_in_inventory("", list), pack);
    EXPECT_EQ(find_item_in_inventory("", nullptr), nullptr);

    // Each item is deleted singly, since release_list would walk the next links but not the
    // contents.
    delete ring;
    delete purse;
    delete rope;
    delete pack;
    delete rock;
    delete sack;
}

// ---- The starting world ----

const char room_description[] =
    "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals "
    "in the corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.";

// Pins the exact values of the world that play starts from, down to the null ends of its lists. A
// change to any starting record is expected to show up here first.
TEST(Starting_World, PlayerItemsRoomAndSpawnPoint)
{
    use_fake();
    World world = build_starting_world(box());
    Creature* player = world.player;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(world.first_room, nullptr);
    ASSERT_NE(world.spawn, nullptr);

    EXPECT_STREQ(player->name, "Orvel");
    const int16_t attributes[7] = {8, 8, 8, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(player->attributes[i], attributes[i]) << "attribute " << i;
    EXPECT_EQ(player->max_endurance, 80.0f);
    EXPECT_EQ(player->endurance, 80.0f);
    // Zero marks a part that isn't listed and is expected at 100. A part that really started at 0
    // could therefore not be described by this table.
    float injured[BODY_PART_COUNT] = {};
    injured[1] = 80.0f;  // forehead
    injured[15] = 30.0f; // chest
    injured[29] = 85.0f; // right hand
    injured[48] = 70.0f; // left foot
    for (int part = 0; part < BODY_PART_COUNT; ++part) {
        float expected = injured[part] != 0.0f ? injured[part] : 100.0f;
        EXPECT_EQ(player->body_part_health[part], expected) << body_part_names[part];
    }
    // (48 x 100 + 80 + 30 + 85 + 70) / 52, rounded once to float.
    EXPECT_EQ(player->vitality, static_cast<float>(5065.0 / 52));
    EXPECT_NEAR(player->vitality, 97.4, 0.01);
    // The four parts set below 100 above, and no others, count as injured.
    EXPECT_EQ(get_number_of_injured_body_parts(player), 4);
    EXPECT_EQ(player->third_person, 0);
    EXPECT_EQ(player->in_combat, 0);

    ASSERT_NE(player->equipment, nullptr);
    EXPECT_STREQ(player->equipment->name, "helmet");
    EXPECT_STREQ(player->equipment->description, "really long-winded description of a helmet");
    ASSERT_NE(player->equipment->next, nullptr);
    EXPECT_STREQ(player->equipment->next->name, "mail");
    EXPECT_STREQ(player->equipment->next->description, "Dark-forged Plate Mail");
    EXPECT_EQ(player->equipment->next->next, nullptr);
    ASSERT_NE(player->right_hand, nullptr);
    EXPECT_STREQ(player->right_hand->name, "boots");
    EXPECT_STREQ(player->right_hand->description, "a pair of moccassin boots");
    EXPECT_EQ(player->right_hand->next, nullptr);
    EXPECT_EQ(player->left_hand, nullptr);
    EXPECT_EQ(player->inventory, nullptr);

    Room* room = world.first_room;
    EXPECT_EQ(player->room, room);
    EXPECT_STREQ(room->name, "Whistling Wind Tavern, Alcove");
    EXPECT_STREQ(room->description, room_description);
    EXPECT_EQ(room->next, nullptr);
    EXPECT_EQ(room->max_creatures, 3);
    EXPECT_EQ(room->creature_count, 0);
    EXPECT_EQ(room->wanderers, nullptr);
    EXPECT_EQ(room->residents, nullptr);
    EXPECT_EQ(room->items, nullptr);
    EXPECT_EQ(room->fixtures, nullptr);

    Spawn* spawn = world.spawn;
    // The spawn point is reachable both from the world and from its room's list; the two must be
    // the same record, as the spawner goes by the room while teardown is given the world.
    EXPECT_EQ(room->spawns, spawn);
    EXPECT_EQ(spawn->next, nullptr);
    EXPECT_STREQ(spawn->name, "goblin");
    EXPECT_EQ(spawn->interval, 5.0);
    EXPECT_EQ(spawn->interval_b, 60.0);
    EXPECT_EQ(spawn->threshold, 25.0f);
    EXPECT_EQ(spawn->threshold_b, 95.0f);
    EXPECT_EQ(spawn->elapsed, 0.0);

    tear_down(world);
}

TEST(Starting_World, IntroductionInFourWrites)
{
    use_fake();
    World world = build_starting_world(box());
    // The text is cut at the blank with index 99: the first line takes characters 0 to 98, the
    // second starts at 100, and the blank itself gives way to the line break. The two assertions
    // check the cut, so that a changed description fails here and not in a confusing comparison
    // further down.
    const std::string first_line(room_description, 99);
    const std::string second_line(room_description + 100);
    ASSERT_EQ(first_line.substr(86), "metals in the");
    ASSERT_EQ(second_line.size(), 84u);

    EXPECT_EQ(fake().box_text(), "[Whistling Wind Tavern, Alcove]\r\n" + first_line + "\r\n" + second_line +
                                     "\r\nObvious exits: none\r\n");
    // The break put into the description is "\r\n" in the box but a bare "\n" on standard output.
    // The breaks that end the writes are "\r\n" in both.
    EXPECT_EQ(fake().standard_output, "[Whistling Wind Tavern, Alcove]\r\n" + first_line + "\n" +
                                          second_line + "\r\nObvious exits: none\r\n");
    // One write of the name line, one of the description (a break, then the
    // rest), and two line writes.
    EXPECT_EQ(fake().scrolls, (std::vector<uint32_t>{1, 2, 2, 3, 4}));
    // The column is shared state that outlives a write. After text ending in a line break it has
    // to be back at 0, or the next line would be wrapped too early.
    EXPECT_EQ(current_column, 0u);
    tear_down(world);
}

// Each record of the starting world can be missing; the rest of the world
// is built without it, and a pass, a few commands and teardown go on.
class Missing_Record : public testing::TestWithParam<int> {};

// The parameter is the number of the allocation that fails, counted from 1 in the order in which
// the world makes its records. A reordering in build_starting_world has to be followed in the list
// below and in the comparisons with missing.
TEST_P(Missing_Record, WorldGoesOnWithoutIt)
{
    const int missing = GetParam(); // player, mail, helmet, boots, room, spawn
    use_fake();
    allocation_watch::fail_nothrow_allocation(missing);
    testing::internal::CaptureStderr();
    World world = build_starting_world(box());
    std::string report = testing::internal::GetCapturedStderr();
    // Switched off before the checks and commands, so that no later allocation can be the one that
    // fails.
    allocation_watch::fail_nothrow_allocation(0);
    EXPECT_EQ(occurrences(report, "   Error!\n"), 1u) << report;

    EXPECT_EQ(world.player == nullptr, missing == 1);
    EXPECT_EQ(world.first_room == nullptr, missing == 5);
    EXPECT_EQ(world.spawn == nullptr, missing == 6);
    if (world.player) {
        Creature* player = world.player;
        // Holds for a missing room as well: both sides are null then.
        EXPECT_EQ(player->room, world.first_room);
        EXPECT_EQ(player->right_hand == nullptr, missing == 4);
        int worn = 0;
        for (Item* worn_item = player->equipment; worn_item; worn_item = worn_item->next)
            ++worn;
        // Mail and helmet are the worn records, so losing either one leaves a list of one. Any
        // other missing record leaves both.
        EXPECT_EQ(worn, missing == 2 || missing == 3 ? 1 : 2);
    }
    // A room without its spawn point has a null list, equal to the null world.spawn. Without a
    // room there is nothing to describe, so the introduction isn't written at all and the box
    // stays empty.
    if (world.first_room) {
        EXPECT_EQ(world.first_room->spawns, world.spawn);
        EXPECT_NE(fake().box_text().find("Obvious exits: none\r\n"), std::string::npos);
    } else {
        EXPECT_EQ(fake().box_text(), "");
    }

    // 5000 ms is exactly the spawn point's interval and 99 becomes a roll of 100, so a goblin
    // arrives wherever room and spawn point both exist. With the room missing, the pass gets a
    // null chain.
    spawner_pass(world.first_room, 5000.0, box(), [] { return 99; });
    // The commands run in whatever state the failure left: with no room, with empty hands or with
    // less to wear. What they print isn't checked; they have to get through, and teardown after
    // them.
    if (world.player) {
        command_look(box(), world.player->room, world.player, "");
        command_look(box(), world.player->room, world.player, "boots");
        command_health(box(), world.player);
        command_attack(box(), world.player, "goblin");
        command_wear(box(), world.player, "boots");
        command_swap(box(), world.player);
    }
    tear_down(world);
    EXPECT_EQ(world.first_room, nullptr);
}

// The end of testing::Range is excluded, so this runs 1 to 6, once for each record.
INSTANTIATE_TEST_SUITE_P(Starting_World, Missing_Record, testing::Range(1, 7));

// ---- Vitality and the injury count ----

struct Body_Case {
    // Also serves as the suffix of the test's name, so it may hold just letters, digits and
    // underscores and must differ from case to case.
    const char* what;
    std::vector<std::pair<int, float>> parts; // the rest are at 100
    float fill;                               // used when parts is empty
    long double vitality;                     // NaN: NaN expected
    // Parts strictly below 100. Neither a part above 100 nor one that is NaN counts, as the
    // comparison is false for both.
    int injured;
};

// Found by GoogleTest through the argument's type. Without it, a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const Body_Case& body, std::ostream* out)
{
    *out << body.what;
}

class Vitality : public testing::TestWithParam<Body_Case> {};

TEST_P(Vitality, MeanAndInjuredCount)
{
    const Body_Case& body = GetParam();
    Creature* subject = creature("subject");
    // Sets all parts first, so that a case needs to name just the ones that differ. An empty parts
    // list means that the whole body is at fill.
    for (float& health : subject->body_part_health)
        health = body.parts.empty() ? body.fill : 100.0f;
    for (auto [part, health] : body.parts)
        subject->body_part_health[part] = health;

    // Kept as long double and compared for equality, because several cases differ in bits that a
    // double would round away. NaN has a branch of its own, as it is unequal even to itself.
    long double vitality = calculate_vitality(subject);
    if (std::isnan(body.vitality))
        EXPECT_TRUE(std::isnan(vitality));
    else
        EXPECT_EQ(vitality, body.vitality);
    EXPECT_EQ(get_number_of_injured_body_parts(subject), body.injured);
    delete subject;
}

// The nearest float under 100. It shows that the injury count has no tolerance: the smallest
// possible loss already makes a part injured.
const float below_100 = std::nextafterf(100.0f, 0.0f);
const float nan_value = std::numeric_limits<float>::quiet_NaN();

// Expected means are written as sum over 52. One part at 150 gives 51 x 100 + 150 = 5250, so
// health above 100 isn't clipped, and one at -1 gives 5099, so neither is health below zero. In
// extended_sum, part 0's 1 is added before 1e17 and has to survive until -1e17 cancels it, which
// leaves 1 + 49 x 100 = 4901.
INSTANTIATE_TEST_SUITE_P(
    World, Vitality,
    testing::Values(
        Body_Case{"all_100", {}, 100.0f, 100.0L, 0},
        Body_Case{"start", {{1, 80.0f}, {15, 30.0f}, {29, 85.0f}, {48, 70.0f}}, 0, 5065.0L / 52, 4},
        Body_Case{"all_0", {}, 0.0f, 0.0L, 52},
        Body_Case{"just_below_100", {{7, below_100}}, 0, (5100.0L + below_100) / 52, 1},
        Body_Case{"one_at_150", {{30, 150.0f}}, 0, 5250.0L / 52, 0},
        Body_Case{"one_nan", {{51, nan_value}}, 0, std::numeric_limits<long double>::quiet_NaN(), 0},
        Body_Case{"one_at_minus_1", {{0, -1.0f}}, 0, 5099.0L / 52, 1},
        // 1e17 + 1 needs extended precision: a double sum drops the 1.
        Body_Case{"extended_sum", {{1, 1e17f}, {0, 1.0f}, {2, -1e17f}}, 0, 4901.0L / 52, 2},
        // 21 comes after 22 and the rest of the left arm: 1e30 swallows the
        // head and shoulders before -1e30 cancels it, and the right bicep's 1
        // survives because it is added after that.
        Body_Case{"fixed_order", {{20, 1e30f}, {22, -1e30f}, {21, 1.0f}}, 0, 2901.0L / 52, 2},
        // The last bits of a part's health below 2^-17 are below a double's
        // reach beside 5100, not an extended sum's.
        Body_Case{"tiny_part", {{3, 0x1p-41f}}, 0, (5100.0L + 0x1p-41L) / 52, 1},
        Body_Case{"tiny_part_below_zero", {{3, -0x1p-41f}}, 0, (5100.0L - 0x1p-41L) / 52, 1},
        Body_Case{"part_below_exact_range", {{3, 0x1.000002p-18f}}, 0, (5100.0L + 0x1.000002p-18L) / 52, 1},
        Body_Case{"part_at_exact_range", {{3, 0x1.000002p-17f}}, 0, (5100.0L + 0x1.000002p-17L) / 52, 1}),
    [](const testing::TestParamInfo<Body_Case>& info) { return std::string(info.param.what); });

// ---- The spawner ----

std::deque<int> scripted_values;
// Counts the draws made, which tells an attempt that failed its roll from no attempt at all. It is
// global, like the script, because the spawner takes a plain function; SetUp resets both.
int draws = 0;

// The roll is rand() % 100 + 1, so the value behind a roll r is r - 1.
int scripted_rand()
{
    // Counted before the script is looked at, so a draw too many is noticed even when the script
    // has run out. Such a draw returns 0, a roll of 1, which lets no goblin in at the fixture's
    // threshold of 25.
    ++draws;
    if (scripted_values.empty())
        return 0;
    int value = scripted_values.front();
    scripted_values.pop_front();
    return value;
}

// One room with one spawn point, which attempts every 5 seconds and needs a roll of 25. Tests
// queue rolls, run passes and then look at the draws, the room and the fake's text.
struct Spawner_Fixture : testing::Test {
    Room* room = nullptr;
    Spawn* spawn = nullptr;

    void SetUp() override
    {
        use_fake();
        scripted_values.clear();
        draws = 0;
        room = create_room("hall", "A hall.");
        // A name of its own: the goblin is called "goblin" all the same.
        spawn = create_spawn("troll", 5.0, 60.0, 25.0f, 95.0f);
        push(room->spawns, spawn);
    }
    void TearDown() override
    {
        // Releases this one room with its wanderers and spawn points. A test that links further
        // rooms behind it has to release and unlink them itself.
        release_list(room->wanderers);
        release_list(room->spawns);
        delete room;
    }
    // Takes rolls as the spawner sees them, 1 to 100, and queues the values behind them in the
    // order in which they will be drawn. Calls add to the queue, so rolls left over from one pass
    // are used by the next.
    void roll(std::initializer_list<int> rolls)
    {
        for (int value : rolls)
            scripted_values.push_back(value - 1);
    }
    // Time goes in as milliseconds, while interval and elapsed are in seconds: a pass of 3000
    // leaves elapsed at 3.
    void pass(double milliseconds) { spawner_pass(room, milliseconds, box(), scripted_rand); }
};

struct Spawner_Case {
    const char* what;
    std::vector<double> passes; // milliseconds of each pass
    std::vector<int> rolls;
    // Sets the room's counter without making any creatures, so a case can start with a full room
    // whose wanderers list is empty.
    int creature_count; // before the passes
    int draws;
    int goblins_made;
    // In seconds, after the last pass.
    double elapsed; // NaN: NaN expected
};

void PrintTo(const Spawner_Case& c, std::ostream* out)
{
    *out << c.what;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Spawner_Table : public Spawner_Fixture, public testing::WithParamInterface<Spawner_Case> {};

TEST_P(Spawner_Table, AttemptsRollsAndGoblins)
{
    const Spawner_Case& c = GetParam();
    room->creature_count = c.creature_count;
    for (int value : c.rolls)
        scripted_values.push_back(value - 1);
    for (double milliseconds : c.passes)
        pass(milliseconds);

    EXPECT_EQ(draws, c.draws);
    // Counter and list are checked apart, since they are separate state that the spawner must
    // change together. In the full room the counter goes from 3 to 3 while the list stays empty.
    EXPECT_EQ(room->creature_count, c.creature_count + c.goblins_made);
    int wanderers = 0;
    for (Creature* wanderer = room->wanderers; wanderer; wanderer = wanderer->next)
        ++wanderers;
    EXPECT_EQ(wanderers, c.goblins_made);
    EXPECT_EQ(occurrences(fake().standard_output, "An ugly goblin wanders into the room.\r\n"),
              static_cast<size_t>(c.goblins_made));
    if (std::isnan(c.elapsed))
        EXPECT_TRUE(std::isnan(spawn->elapsed));
    else
        EXPECT_EQ(spawn->elapsed, c.elapsed);
}

const double nan_double = std::numeric_limits<double>::quiet_NaN();

// An attempt sets elapsed to 0 and doesn't subtract the interval. In surplus_dropped, 7 s makes
// one attempt and the 2 s over are lost, so 4 s more ends at 4.0; had they been kept, 6 s would
// have brought a second attempt. A full room still uses up a draw and resets the time. A NaN time
// stays NaN, as adding to it gives NaN and comparing it with the interval is false.
INSTANTIATE_TEST_SUITE_P(
    World, Spawner_Table,
    testing::Values(
        Spawner_Case{"short_of_the_interval", {4999.0}, {100}, 0, 0, 0, 4.999},
        Spawner_Case{"interval_exactly_reached", {5000.0}, {100}, 0, 1, 1, 0.0},
        Spawner_Case{"time_gathers_over_passes", {1000.0, 1500.0, 2500.0}, {100}, 0, 1, 1, 0.0},
        Spawner_Case{"roll_at_threshold", {5000.0}, {25}, 0, 1, 1, 0.0},
        Spawner_Case{"roll_below_threshold", {5000.0}, {24}, 0, 1, 0, 0.0},
        Spawner_Case{"lowest_roll", {5000.0}, {1}, 0, 1, 0, 0.0},
        Spawner_Case{"full_room_still_rolls", {5000.0}, {100}, 3, 1, 0, 0.0},
        Spawner_Case{"surplus_dropped", {7000.0, 4000.0}, {100, 100}, 0, 1, 1, 4.0},
        Spawner_Case{"one_attempt_however_long", {60000.0}, {100, 100}, 0, 1, 1, 0.0},
        Spawner_Case{"attempt_every_full_interval", {5000.0, 5000.0, 5000.0}, {24, 25, 100}, 0, 3, 2, 0.0},
        Spawner_Case{"nan_elapsed_never_attempts", {nan_double, 5000.0, 60000.0}, {100}, 0, 0, 0, nan_double},
        Spawner_Case{"negative_time_gathers_back", {-1000.0, 5000.0}, {100}, 0, 0, 0, 4.0}),
    [](const testing::TestParamInfo<Spawner_Case>& info) { return std::string(info.param.what); });

// The values go into the script directly, not through roll(), because 2147483647 lies far outside
// the range of a roll and the reduction itself is under test.
TEST_F(Spawner_Fixture, RollComesFromRandModulo100)
{
    // 2147483647 % 100 is 47: a roll of 48 passes; 23 % 100 + 1 is 24 and fails.
    scripted_values = {23, 2147483647};
    pass(5000.0);
    EXPECT_EQ(room->creature_count, 0);
    pass(5000.0);
    EXPECT_EQ(room->creature_count, 1);
}

TEST_F(Spawner_Fixture, NanThresholdNeverMakesACreature)
{
    // Even a roll of 100 isn't at or above NaN, so nobody arrives. The attempt still counts as
    // made: one draw is used and the time starts again.
    spawn->threshold = std::numeric_limits<float>::quiet_NaN();
    roll({100});
    pass(5000.0);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(room->creature_count, 0);
    EXPECT_EQ(spawn->elapsed, 0.0);
}

TEST_F(Spawner_Fixture, AtMostThreeGoblinsNewestFirst)
{
    std::vector<Creature*> arrivals;
    for (int attempt = 0; attempt < 5; ++attempt) {
        roll({100});
        pass(5000.0);
        // A pass that lets nobody in leaves the head of the list as it was, so only new heads are
        // recorded. The fourth and fifth attempts add nothing, yet draws shows that they rolled.
        if (arrivals.empty() || room->wanderers != arrivals.back())
            arrivals.push_back(room->wanderers);
    }
    EXPECT_EQ(draws, 5);
    EXPECT_EQ(room->creature_count, 3);
    ASSERT_EQ(arrivals.size(), 3u);
    // The newest goblin heads the list and is the one that a name lookup finds, so "attack goblin"
    // means the latest arrival.
    EXPECT_EQ(room->wanderers, arrivals[2]);
    EXPECT_EQ(arrivals[2]->next, arrivals[1]);
    EXPECT_EQ(arrivals[1]->next, arrivals[0]);
    EXPECT_EQ(arrivals[0]->next, nullptr);
    EXPECT_EQ(find_creature_in_room("gob", room), arrivals[2]);

    for (Creature* goblin : arrivals) {
        // The spawn point is called "troll", so these names show that the spawner doesn't take a
        // creature's name from it.
        EXPECT_STREQ(goblin->name, "goblin");
        EXPECT_STREQ(goblin->description, "an ugly goblin");
        EXPECT_EQ(goblin->room, room);
        EXPECT_EQ(goblin->third_person, 0);
        EXPECT_EQ(goblin->right_hand, nullptr);
        EXPECT_EQ(goblin->equipment, nullptr);
    }
    EXPECT_EQ(fake().box_text(), "An ugly goblin wanders into the room.\r\n"
                                 "An ugly goblin wanders into the room.\r\n"
                                 "An ugly goblin wanders into the room.\r\n");
}

TEST_F(Spawner_Fixture, EverySpawnPointOfEveryRoom)
{
    // Pushed in front of the fixture's own point, so it draws first whenever both attempt in the
    // same pass.
    Spawn* second = create_spawn("goblin", 2.0, 60.0, 50.0f, 95.0f);
    push(room->spawns, second);
    Room* next_room = create_room("cellar", "A cellar.");
    room->next = next_room;
    Spawn* cellar_spawn = create_spawn("goblin", 5.0, 60.0, 25.0f, 95.0f);
    push(next_room->spawns, cellar_spawn);

    // 3 s: only the 2-second point attempts, and its 49 misses its 50.
    roll({49});
    // The 2-second point goes back to 0 after its miss, while the two 5-second points keep their 3
    // s.
    pass(3000.0);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(second->elapsed, 0.0);
    EXPECT_EQ(spawn->elapsed, 3.0);
    EXPECT_EQ(cellar_spawn->elapsed, 3.0);

    // 2 s more: all three attempt, the room's front point first, the
    // cellar last.
    roll({50, 24, 25});
    // The front point has 2 s again and the others reach 5. Its 50 meets the threshold of 50, the
    // 24 misses 25 and the cellar's 25 just passes, so each room gains one goblin. Handing out the
    // rolls in another order would change these counts.
    pass(2000.0);
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(room->creature_count, 1);
    EXPECT_EQ(next_room->creature_count, 1);
    ASSERT_NE(next_room->wanderers, nullptr);
    EXPECT_EQ(next_room->wanderers->room, next_room);

    // The fixture releases just its own room, so the cellar goes here, and the link to it is
    // cleared so that no pointer to a deleted room is left.
    release_list(next_room->wanderers);
    release_list(next_room->spawns);
    delete next_room;
    room->next = nullptr;
}

TEST_F(Spawner_Fixture, EmptyChainDoesNothing)
{
    spawner_pass(nullptr, 5000.0, box(), scripted_rand);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(fake().calls.size(), 0u);
}

TEST_F(Spawner_Fixture, GoblinThatCannotBeMadeIsNotCounted)
{
    // The roll passes, so the allocation is what keeps the goblin out. The failure is armed after
    // SetUp has made its records, which makes the goblin the next allocation.
    roll({100});
    allocation_watch::fail_nothrow_allocation(1);
    testing::internal::CaptureStderr();
    pass(5000.0);
    std::string report = testing::internal::GetCapturedStderr();
    allocation_watch::fail_nothrow_allocation(0);

    EXPECT_NE(report.find("Failed to allocate memory for the player structure."), std::string::npos);
    // Neither counter nor list may move, and the arrival isn't announced. Had the counter gone up
    // alone, the room would have lost one of its three places for good.
    EXPECT_EQ(room->creature_count, 0);
    EXPECT_EQ(room->wanderers, nullptr);
    EXPECT_EQ(fake().box_text(), "");
}

// The whole run with a driven clock: each idle turn covers one second.
TEST(Spawner_Run, GoblinsArriveWhileIdleThreeAtMost)
{
    // No use_fake() here: run_game is handed the layer and installs it itself.
    reset_fake();
    fake().counter_step = 1000; // the fake counts 1000 per second
    for (int turn = 0; turn < 4; ++turn)
        fake().push(EVENT_NONE);
    fake().enter("look");
    // 300 more seconds: 60 attempts, each passing with a roll of 25 or more
    // (76 in 100); three goblins fail to come once in about 10^33 runs.
    for (int turn = 0; turn < 300; ++turn)
        fake().push(EVENT_NONE);
    fake().enter("look");
    fake().enter("attack g");
    fake().enter("quit");

    run_game(fake_platform());
    const std::string& out = fake().standard_output;
    const std::string arrival = "An ugly goblin wanders into the room.\r\n";
    size_t first_look = out.find(">look\r\n");
    size_t second_look = out.find(">look\r\n", first_look + 1);
    // Covers a missing first look as well: first_look + 1 would then wrap round to 0, and the
    // search from the start would again find nothing.
    ASSERT_NE(second_look, std::string::npos);

    // Four seconds are not the five of the interval.
    EXPECT_GT(out.find(arrival), first_look);
    EXPECT_EQ(occurrences(out, arrival), 3u);
    EXPECT_NE(out.find("seen.\r\nYou also see an ugly goblin, an ugly goblin, and an ugly goblin.\r\n",
                       second_look),
              std::string::npos);
    EXPECT_NE(out.find("Attack speed = 1.031994 (after applying weapon skill modifier)\r\n", second_look),
              std::string::npos);
    // The last 23 characters are the whole prompt, so nothing is written to standard output after
    // it.
    EXPECT_EQ(out.substr(out.size() - 23), "\nPress Enter to quit...");
}

// ---- Teardown ----

// Passes the console calls on to the fake, noting them among the releases.
const Platform* fake_layer = nullptr;
// The addresses of these two markers are what gets noted, so they have to be separate objects; the
// letters in them are never read. They put console calls into the same sequence as the released
// records.
const char prompt_marker = 'p';
const char read_marker = 'r';

// The layer holds plain function pointers, which can't carry a reference to the fixture, so the
// real target is found through the global fake_layer. The note comes before the call is passed on.
void noting_console_write(const char* text, size_t length)
{
    allocation_watch::note(&prompt_marker);
    fake_layer->console_write(text, length);
}

int noting_console_read_char()
{
    allocation_watch::note(&read_marker);
    return fake_layer->console_read_char();
}

// Builds the starting world on the fake, then installs a copy of that layer with two calls
// replaced, so that teardown's releases, prompt and read form one ordered list. Nothing here
// releases the world: each test has to tear it down through tear_down_watching.
struct Teardown_Fixture : testing::Test {
    Platform noting_layer = *fake_platform();
    World world{};

    void SetUp() override
    {
        use_fake();
        fake_layer = fake_platform();
        // Copied afresh after use_fake(), and only then are the two calls replaced; in the other
        // order the copy would undo them.
        noting_layer = *fake_layer;
        noting_layer.console_write = noting_console_write;
        noting_layer.console_read_char = noting_console_read_char;
        world = build_starting_world(box());
        platform = &noting_layer;
    }
    // Puts the fake back, because noting_layer is part of the fixture and goes away with it, while
    // platform is global.
    void TearDown() override { platform = fake_layer; }

    // What tear_down released, watched records only, with the two markers.
    std::vector<const void*> tear_down_watching(const std::vector<const void*>& watched)
    {
        // Watching covers teardown alone, so the vectors built before and after it add nothing to
        // the record.
        allocation_watch::start();
        tear_down(world);
        std::vector<const void*> released = allocation_watch::stop();
        std::vector<const void*> seen;
        // Keeps the order of release and also any repeats, so a record released twice would appear
        // twice and fail the comparison. Anything not in watched is ignored, which means that a
        // test sees just the records it names.
        for (const void* pointer : released)
            for (const void* record : watched)
                if (pointer == record)
                    seen.push_back(pointer);
        return seen;
    }
};

TEST_F(Teardown_Fixture, SpawnThenPlayerThenPromptThenRooms)
{
    Spawn* spawn = world.spawn;
    Creature* player = world.player;
    Room* room = world.first_room;
    // All pointers are collected beforehand, as the records that hold them are gone once teardown
    // has run.
    Item* helmet = player->equipment;
    Item* mail = helmet->next;
    Item* boots = player->right_hand;
    // Things the game itself never makes, to see every list walked.
    Item* pebble = item("pebble");
    push(boots->contents, pebble);
    Item* cord = item("cord");
    Item* shield = item("shield");
    push(shield->contents, cord);
    player->left_hand = shield;
    Item* coin = item("coin");
    Item* key = item("key");
    Item* purse = item("purse");
    // Key goes in before coin, so the purse reads coin, key, which is the order expected below. In
    // the same way the purse is pushed after the map and comes before it.
    push(purse->contents, key);
    push(purse->contents, coin);
    Item* map = item("map");
    push(player->inventory, map);
    push(player->inventory, purse);
    Creature* goblins[3] = {};
    for (Creature*& goblin : goblins) {
        goblin = creature("goblin");
        push(room->wanderers, goblin);
    }
    // One line end for the prompt and something behind it, to show that teardown reads a single
    // character and leaves "more" in the input.
    fake().standard_input = "\nmore";
    const std::string box_before = fake().box_text();
    const size_t output_before = fake().standard_output.size();

    std::vector<const void*> released =
        tear_down_watching({spawn, player, room, helmet, mail, boots, pebble, shield, cord, purse, coin, key,
                            map, goblins[0], goblins[1], goblins[2], &prompt_marker, &read_marker});

    // The held items go after their contents (the game's own choice).
    const std::vector<const void*> expected = {
        spawn,  pebble, boots,  cord,           shield,       coin,       key,        purse,      map,
        helmet, mail,   player, &prompt_marker, &read_marker, goblins[2], goblins[1], goblins[0], room};
    // The order to keep: the spawn point, then what the player holds, carries and wears, then the
    // player, then the prompt and the read, and last the room after its wanderers. An item's
    // contents go before the item, since the pointer to them is inside it.
    EXPECT_EQ(released, expected);
    EXPECT_EQ(fake().standard_output.substr(output_before), "\nPress Enter to quit...");
    // The prompt goes to standard output alone; the box keeps its text unchanged.
    EXPECT_EQ(fake().box_text(), box_before);
    EXPECT_EQ(fake().standard_input, "more");
    EXPECT_EQ(world.first_room, nullptr);
}

TEST_F(Teardown_Fixture, UnchangedWorldReleasesSpawnFirstAndReportsNothing)
{
    // Kept as plain addresses: they are compared after the release and must not be followed any
    // more.
    const void* spawn = world.spawn;
    Creature* player = world.player;
    const void* helmet = player->equipment;
    const void* mail = player->equipment->next;
    const void* boots = player->right_hand;
    const void* room = world.first_room;

    testing::internal::CaptureStderr();
    std::vector<const void*> released =
        tear_down_watching({spawn, player, helmet, mail, boots, room, &prompt_marker, &read_marker});
    // Normal play leaves each hand with one item at most, and that must not set off the report
    // about a held list.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<const void*> expected = {spawn,  boots,          helmet,       mail,
                                               player, &prompt_marker, &read_marker, room};
    EXPECT_EQ(released, expected);
}

TEST_F(Teardown_Fixture, HandHoldingAListIsReportedForEachHand)
{
    Creature* player = world.player;
    Item* stray_right = item("stray");
    Item* stray_left = item("stray");
    // Each hand gets a second item linked behind the first, a state that the reports call
    // impossible. The strays are watched to see whether teardown follows that link.
    player->right_hand->next = stray_right;
    Item* shield = item("shield");
    shield->next = stray_left;
    player->left_hand = shield;

    testing::internal::CaptureStderr();
    std::vector<const void*> released = tear_down_watching({stray_right, stray_left, shield});
    std::string report = testing::internal::GetCapturedStderr();

    const std::string right = "   Description:  The player's right hand is holding a list of items.  "
                              "This shouldn't be possible.\n   File:  src/main\n";
    const std::string left = "   Description:  The player's left hand is holding a list of items.  "
                             "This shouldn't be possible.\n   File:  src/main\n";
    size_t right_at = report.find(right);
    size_t left_at = report.find(left);
    EXPECT_NE(right_at, std::string::npos) << report;
    EXPECT_NE(left_at, std::string::npos) << report;
    EXPECT_LT(right_at, left_at);
    // One report for each hand and nothing more, with the right hand's first.
    EXPECT_EQ(occurrences(report, "   Error!\n"), 2u);
    // The rest of a held list is not the hand's to release.
    EXPECT_EQ(released, std::vector<const void*>{shield});
    // Teardown has left both strays alone, so they still belong to the test.
    delete stray_right;
    delete stray_left;
}

TEST_F(Teardown_Fixture, WornBootsAreReleasedFromEquipment)
{
    Creature* player = world.player;
    Item* boots = player->right_hand;
    // Read before the boots are worn, because wearing puts them at the front and player->equipment
    // would then no longer be the helmet.
    const void* helmet = player->equipment;
    const void* mail = player->equipment->next;
    command_wear(box(), player, "boots");
    std::vector<const void*> released = tear_down_watching({boots, helmet, mail});
    // The boots appear once, as the first worn item. Had the hand kept its pointer to them, they
    // would have been released a second time.
    EXPECT_EQ(released, (std::vector<const void*>{boots, helmet, mail}));
}

} // namespace
