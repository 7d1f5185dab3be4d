// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The look command and the hand and worn-item commands, from the starting
// world.
#include <gtest/gtest.h>

#include <string>

#include "command.h"
#include "fake_platform.h"
#include "main.h"
#include "unsorted.h"

namespace {

// The box is asked for again at every call and not kept, because use_fake() puts a fresh one in
// place; a pointer held from before that call would not be the box the next command writes to.
Output_Box* box()
{
    return platform->output_box();
}

// Links the record in at the head, so a list reads newest first; the orders expected in the tests
// below follow from that. The list pointer is taken by reference so that the caller's own head
// moves, and an empty list works too, since the record's next then becomes null. A record has one
// next pointer, so it can be in only one list at a time.
template <typename Record>
void push(Record*& list, Record* record)
{
    record->next = list;
    list = record;
}

// The room's description as the console breaks it, at its blank before
// column 100.
const std::string described_room =
    "[Whistling Wind Tavern, Alcove]\r\n"
    "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the\r\n"
    "corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.";

// Gives each test a newly built starting world and an empty box. The player and room pointers are
// borrowed from the world, which releases them, so a test that takes something out of the world
// must put it back or delete it, and must not leave anything linked in two places.
struct Command_Fixture : testing::Test {
    World world{};
    Creature* player = nullptr;
    Room* room = nullptr;

    void SetUp() override
    {
        // The fake has to be in place before the world is built, since box() reads the platform in
        // force and the builder is handed that box.
        use_fake();
        world = build_starting_world(box());
        use_fake(); // a fresh box, from column 0, for the command alone
        player = world.player;
        room = world.first_room;
    }
    void TearDown() override { tear_down(world); }

    // Puts the creature at the head of the room's wanderers, so the one added last is the first to
    // be listed or found. The description is cut to the creature's array, and goes through "%s" so
    // that a percent sign in it is not read as a format.
    Creature* add_wanderer(const char* name, const char* description)
    {
        Creature* wanderer = create_creature(name);
        snprintf(wanderer->description, sizeof wanderer->description, "%s", description);
        wanderer->room = room;
        push(room->wanderers, wanderer);
        return wanderer;
    }
    // Starts a fresh box first, so the returned text is this one command's answer, broken into
    // lines from column 0 and not from where an earlier answer stopped.
    std::string look(const char* text)
    {
        use_fake();
        command_look(box(), room, player, text);
        return fake().box_text();
    }
    // Does the same as look() for the handlers that take nothing but a box and a creature, such as
    // command_inventory and command_equipment.
    std::string answer(void (*command)(Output_Box*, Creature*))
    {
        use_fake();
        command(box(), player);
        return fake().box_text();
    }
};

// ---- look ----

TEST_F(Command_Fixture, LookAtTheRoomListsItsWanderers)
{
    // With no wanderers the text ends right at the description, without a line end; the "\r\n"
    // before and after the sentence comes only when there is somebody to list.
    EXPECT_EQ(look(""), described_room);
    add_wanderer("goblin", "an ugly goblin");
    EXPECT_EQ(look(""), described_room + "\r\nYou also see an ugly goblin.\r\n");
    add_wanderer("goblin", "a tall goblin");
    // Two names are joined by "and" alone; from three on there are commas, one of them before the
    // "and". The tall goblin was pushed last, so it is named first.
    EXPECT_EQ(look(""), described_room + "\r\nYou also see a tall goblin and an ugly goblin.\r\n");
    add_wanderer("goblin", "a green goblin");
    EXPECT_EQ(look(""),
              described_room + "\r\nYou also see a green goblin, a tall goblin, and an ugly goblin.\r\n");
    add_wanderer("rat", "a rat");
    EXPECT_EQ(look(""), described_room +
                            "\r\nYou also see a rat, a green goblin, a tall goblin, and an ugly goblin.\r\n");
}

// The typed text must be a beginning of the name, with case counting: "g" finds "goblin", while
// "Goblin" differs in its first letter and "goblins" is longer than the name. Of two creatures
// with the same name, the one nearer the head of the list answers.
TEST_F(Command_Fixture, LookAtACreature)
{
    EXPECT_EQ(look("goblin"), "What are you trying to look at?");
    add_wanderer("goblin", "an ugly goblin");
    add_wanderer("goblin", "the newest goblin");
    EXPECT_EQ(look("goblin"), "You see the newest goblin.");
    EXPECT_EQ(look("g"), "You see the newest goblin.");
    EXPECT_EQ(look("Goblin"), "What are you trying to look at?");
    EXPECT_EQ(look("goblins"), "What are you trying to look at?");
    EXPECT_EQ(look("Orvel"), "What are you trying to look at?"); // the player is in no list
}

TEST_F(Command_Fixture, LookPassesOverTheLookerToItems)
{
    // The looker found by name is skipped, and the creature search is not
    // taken up again: the wanderer behind it is never reached.
    push(room->residents, player);
    add_wanderer("Orvel's shadow", "a shadow");
    // The player, linked in as a resident, is met before the wanderer. The match on the looker
    // ends the creature search, and no item has such a name yet, so nothing is found.
    EXPECT_EQ(look("Orvel"), "What are you trying to look at?");
    Item* pack = create_armor("Orvel's pack", "a battered pack");
    push(player->inventory, pack);
    // The same text now falls through from the skipped looker to the items, where the pack in the
    // inventory matches.
    EXPECT_EQ(look("Orvel"), "You see a battered pack.");
    // This text does not match the looker's own name, so the creature search is not cut short and
    // gets as far as the shadow. The pack fails to match at its "p".
    EXPECT_EQ(look("Orvel's s"), "You see a shadow.");
    room->residents = nullptr; // the player is released with the world, not the room
}

TEST_F(Command_Fixture, LookFindsItemsInTheFixedOrder)
{
    // The same name in every place; the first place in the order wins, and
    // the place is emptied again to find the next.
    Item* in_room = create_armor("thing", "the thing on the floor");
    Item* fixture = create_armor("thing", "the thing on the wall");
    Item* right = create_armor("thing", "the thing in the right hand");
    Item* left = create_armor("thing", "the thing in the left hand");
    Item* carried = create_armor("thing", "the thing in the pack");
    Item* worn = create_armor("thing", "the worn thing");
    // The right hand is about to be overwritten, so the boots are kept here and handed back at the
    // end; otherwise nothing would release them.
    Item* boots = player->right_hand;
    room->items = in_room;
    room->fixtures = fixture;
    player->right_hand = right;
    player->left_hand = left;
    push(player->inventory, carried);
    // This goes in front of the starting helmet and mail and stays there to the end, so it is
    // released with the player and is missing from the deletes below.
    push(player->equipment, worn);

    EXPECT_EQ(look("th"), "You see the thing on the floor.");
    room->items = nullptr;
    EXPECT_EQ(look("th"), "You see the thing on the wall.");
    room->fixtures = nullptr;
    EXPECT_EQ(look("th"), "You see the thing in the right hand.");
    player->right_hand = nullptr;
    EXPECT_EQ(look("th"), "You see the thing in the left hand.");
    player->left_hand = nullptr;
    EXPECT_EQ(look("th"), "You see the thing in the pack.");
    // The starting inventory is empty, so clearing the list drops only the item pushed above,
    // which the test deletes itself.
    player->inventory = nullptr;
    EXPECT_EQ(look("th"), "You see the worn thing.");

    // A creature of that name comes before every item.
    room->items = in_room;
    add_wanderer("thing", "a nameless thing");
    EXPECT_EQ(look("th"), "You see a nameless thing.");

    // The item must be out of the room before it is deleted, or tearing down the world would
    // release it a second time.
    room->items = nullptr;
    player->right_hand = boots;
    delete in_room;
    delete fixture;
    delete right;
    delete left;
    delete carried;
}

TEST_F(Command_Fixture, LookAtTheStartingItems)
{
    EXPECT_EQ(look("boots"), "You see a pair of moccassin boots.");
    // One letter is enough here: "m" and "h" reach the worn mail and helmet by their names, not by
    // the descriptions that are printed.
    EXPECT_EQ(look("m"), "You see Dark-forged Plate Mail.");
    EXPECT_EQ(look("h"), "You see really long-winded description of a helmet.");
    EXPECT_EQ(look("Boots"), "What are you trying to look at?");
    // Wearing moves the boots from the right hand to the equipment list, and look must still find
    // them there with the same answer.
    command_wear(box(), player, "boots");
    EXPECT_EQ(look("boots"), "You see a pair of moccassin boots.");
    EXPECT_EQ(player->right_hand, nullptr);
}

TEST_F(Command_Fixture, LookInsideCarriedItems)
{
    Item* pack = create_armor("pack", "a pack");
    Item* rope = create_armor("rope", "a coil of rope");
    // The rope is linked only into the pack's contents, so finding it shows that look goes into a
    // carried item. The gem below does the same for the helmet, which is the head of the equipment
    // list.
    push(pack->contents, rope);
    push(player->inventory, pack);
    EXPECT_EQ(look("rope"), "You see a coil of rope.");
    Item* gem = create_armor("gem", "a gem sewn into the helmet");
    push(player->equipment->contents, gem);
    EXPECT_EQ(look("gem"), "You see a gem sewn into the helmet.");
}

TEST_F(Command_Fixture, LookWithoutARoomWritesNothing)
{
    use_fake();
    command_look(box(), nullptr, player, "");
    // The player holds boots that this text would match, yet without a room the command stops
    // before it searches the hands.
    command_look(box(), nullptr, player, "boots");
    EXPECT_EQ(fake().box_text(), "");
}

// ---- inventory and equipment ----

TEST_F(Command_Fixture, InventoryAndEquipmentOfTheStartingPlayer)
{
    // The first sentence is made from the inventory list, which starts out empty; the helmet and
    // mail are in the equipment list and appear only in the other command's answer.
    EXPECT_EQ(answer(command_inventory), "You are wearing nothing.\r\n"
                                         "You are holding a pair of moccassin boots in your right hand and "
                                         "nothing in your left.");
    EXPECT_EQ(answer(command_equipment),
              "You are wearing really long-winded description of a helmet and Dark-forged Plate Mail.");
    // The swap writes a message of its own, but answer() starts a fresh box afterwards, so that
    // message is not part of the text compared.
    command_swap(box(), player);
    EXPECT_EQ(answer(command_inventory), "You are wearing nothing.\r\n"
                                         "You are holding nothing in your right hand and a pair of moccassin "
                                         "boots in your left.");
}

// A list length and the end of the sentence each command must write for it. The inventory form
// carries a "\r\n" because the sentence about the hands follows it; the equipment form ends the
// answer.
struct List_Case {
    int entries;
    const char* inventory_list;
    const char* equipment_list;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter;
// without it the struct would be printed as raw bytes.
void PrintTo(const List_Case& c, std::ostream* out)
{
    *out << c.entries << " entries";
}

// The fixture is already a testing::Test, so only the parameter interface is added. Every case
// gets its own SetUp and with it a new world.
class Worn_List : public Command_Fixture, public testing::WithParamInterface<List_Case> {};

TEST_P(Worn_List, SentenceForEachLength)
{
    const List_Case& c = GetParam();
    static const char* const names[] = {"d", "c", "b", "a"}; // pushed, so they read a, b, c, d
    // The helmet and mail are set aside so that the equipment list holds only the entries of the
    // case.
    Item* saved_equipment = player->equipment;
    player->equipment = nullptr;
    // Starts so far into the names that exactly the wanted number is left: for 2 entries i runs
    // over 2 and 3, pushing "b" and then "a", which reads "a and b". For 0 entries it starts at 4
    // and pushes nothing.
    for (int i = 4 - c.entries; i < 4; ++i) {
        // Two separate items are made per name, since one item's next pointer cannot serve both
        // lists.
        push(player->inventory, create_armor(names[i], names[i]));
        push(player->equipment, create_armor(names[i], names[i]));
    }
    player->left_hand = create_armor("shield", "a shield");

    EXPECT_EQ(answer(command_inventory), std::string("You are wearing ") + c.inventory_list +
                                             "You are holding a pair of moccassin boots in your right hand "
                                             "and a shield in your left.");
    EXPECT_EQ(answer(command_equipment), std::string("You are wearing ") + c.equipment_list);

    // Released with the player, together with the two worn items set aside.
    Item* last = player->equipment;
    // With no entries there is no last item to link to, so the saved list becomes the head again.
    // Otherwise it is hung behind the last entry.
    if (!last) {
        player->equipment = saved_equipment;
    } else {
        while (last->next)
            last = last->next;
        last->next = saved_equipment;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Worn_List,
                         testing::Values(List_Case{0, "nothing.\r\n", "nothing."},
                                         List_Case{1, "a.\r\n", "a."},
                                         List_Case{2, "a and b.\r\n", "a and b."},
                                         List_Case{3, "a, b, and c.\r\n", "a, b, and c."},
                                         List_Case{4, "a, b, c, and d.\r\n", "a, b, c, and d."}));

TEST_F(Command_Fixture, EquipmentAfterWearingTheBootsBreaksBeforeColumn100)
{
    // The boots go to the head of the equipment, giving a list of three. The first line then has
    // 90 characters up to "and"; a blank and "Dark-forged" would bring it to 102, so the break
    // replaces that blank.
    command_wear(box(), player, "boots");
    EXPECT_EQ(answer(command_equipment), "You are wearing a pair of moccassin boots, really long-winded "
                                         "description of a helmet, and\r\nDark-forged Plate Mail.");
}

TEST_F(Command_Fixture, NoCreatureNoAnswer)
{
    // All the calls up to the first check write to this one box, so a single word from any of them
    // would show.
    use_fake();
    command_inventory(box(), nullptr);
    command_equipment(box(), nullptr);
    command_swap(box(), nullptr);
    command_wear(box(), nullptr, "boots");
    command_remove(box(), nullptr, "boots");
    command_wear(box(), player, nullptr);
    command_remove(box(), player, nullptr);
    EXPECT_EQ(fake().box_text(), "");
    // An empty text is answered before the creature is looked at.
    command_wear(box(), nullptr, "");
    EXPECT_EQ(fake().box_text(), "What do you want to wear?");
    use_fake();
    command_remove(box(), nullptr, "");
    EXPECT_EQ(fake().box_text(), "What do you want to remove?");
}

// ---- wear ----

enum Hand {
    // The command is refused and nothing moves.
    NONE,
    RIGHT,
    LEFT
};

// The typed text, what is held in each hand before it, and the hand the item must be taken from.
// The names may be the same in both hands.
struct Wear_Case {
    const char* text;
    const char* right; // the name of the item held there, or null
    const char* left;
    Hand worn;
};

void PrintTo(const Wear_Case& c, std::ostream* out)
{
    *out << "\"" << c.text << "\" right " << (c.right ? c.right : "-") << " left " << (c.left ? c.left : "-");
}

class Wear : public Command_Fixture, public testing::WithParamInterface<Wear_Case> {};

TEST_P(Wear, FromTheHandTheTextAllows)
{
    const Wear_Case& c = GetParam();
    // The starting boots are in no list, so they are deleted here before the pointer to them is
    // overwritten.
    delete player->right_hand;
    // The description differs from the name, so the answer shows which of the two the command
    // prints.
    player->right_hand = c.right ? create_armor(c.right, (std::string("the ") + c.right).c_str()) : nullptr;
    player->left_hand = c.left ? create_armor(c.left, (std::string("the ") + c.left).c_str()) : nullptr;
    // The pointers are kept because the hands change during the command, and because names cannot
    // tell the items apart when both hands hold "boots".
    Item* right = player->right_hand;
    Item* left = player->left_hand;
    const Item* worn_before = player->equipment;

    use_fake();
    command_wear(box(), player, c.text);

    const Item* worn = c.worn == RIGHT ? right : c.worn == LEFT ? left : nullptr;
    if (!worn) {
        EXPECT_EQ(fake().box_text(), "You are not holding that.");
        // A refusal must leave the equipment and both hands as they were, besides giving the
        // answer.
        EXPECT_EQ(player->equipment, worn_before);
        EXPECT_EQ(player->right_hand, right);
        EXPECT_EQ(player->left_hand, left);
        return;
    }
    EXPECT_EQ(fake().box_text(), std::string("You equip ") + worn->description + ".");
    EXPECT_EQ(player->equipment, worn);
    // The worn item becomes the new head and the earlier equipment hangs behind it, so nothing
    // worn before is lost.
    EXPECT_EQ(worn->next, worn_before);
    // Only the hand the item came from is emptied. For "second b" with boots and belt, the belt is
    // worn from the left hand and the boots stay in the right, though "b" would match them too.
    EXPECT_EQ(player->right_hand, c.worn == RIGHT ? nullptr : right);
    EXPECT_EQ(player->left_hand, c.worn == LEFT ? nullptr : left);
}

// The ordinal is looked for in the whole text, the name only after the first blank. So "1st first"
// picks the right hand and looks for "first", which begins "firstling", while "the first boots"
// looks for "first boots" and fails. With two blanks the name is " boots", blank included.
INSTANTIATE_TEST_SUITE_P(
    Commands, Wear,
    testing::Values(
        // Without an ordinal word: the right hand, else the left.
        Wear_Case{"boots", "boots", nullptr, RIGHT}, Wear_Case{"b", "boots", nullptr, RIGHT},
        Wear_Case{"Boots", "boots", nullptr, NONE}, Wear_Case{"bootsx", "boots", nullptr, NONE},
        Wear_Case{"helmet", "boots", nullptr, NONE}, Wear_Case{"boots", nullptr, "boots", LEFT},
        Wear_Case{"b", "boots", "belt", RIGHT}, Wear_Case{"be", "boots", "belt", LEFT},
        Wear_Case{"boots", nullptr, nullptr, NONE},
        // An ordinal word picks the hand; the name follows the first blank.
        Wear_Case{"first boots", "boots", nullptr, RIGHT}, Wear_Case{"second boots", "boots", nullptr, NONE},
        Wear_Case{"other boots", "boots", nullptr, NONE}, Wear_Case{"other boots", nullptr, "boots", LEFT},
        Wear_Case{"second b", "boots", "belt", LEFT}, Wear_Case{"first be", "boots", "belt", NONE},
        Wear_Case{"first boots", nullptr, "boots", NONE},
        // Found anywhere, also inside a word, and whatever word comes first.
        Wear_Case{"another boots", "boots", nullptr, NONE},
        Wear_Case{"another boots", nullptr, "boots", LEFT},
        Wear_Case{"the first boots", "boots", nullptr, NONE},
        Wear_Case{"1st first", "firstling", nullptr, RIGHT},
        // "first" is looked for before "other".
        Wear_Case{"otherfirst boots", "boots", "boots", RIGHT},
        // With no blank the name is empty and matches any held item; a tab is no blank.
        Wear_Case{"first", "boots", nullptr, RIGHT}, Wear_Case{"first", nullptr, "boots", NONE},
        Wear_Case{"second", "boots", "belt", LEFT}, Wear_Case{"first\tboots", "belt", nullptr, RIGHT},
        // Only the first blank is skipped.
        Wear_Case{"first  boots", "boots", nullptr, NONE}));

TEST_F(Command_Fixture, WearWithEmptyTextAsks)
{
    command_wear(box(), player, "");
    EXPECT_EQ(fake().box_text(), "What do you want to wear?");
    // A text of just "first" has an empty name and takes any item held in that hand, but a wholly
    // empty text only asks, and the boots stay where they are.
    EXPECT_NE(player->right_hand, nullptr);
}

TEST_F(Command_Fixture, SwapThenWearFromTheLeftHand)
{
    command_swap(box(), player);
    // The swap message uses the item's name, where the wear message further down uses its
    // description.
    EXPECT_EQ(fake().box_text(), "You move boots to your left hand.");
    use_fake();
    // After the swap the right hand is empty. "first" restricts the search to that hand, so the
    // boots in the left are not considered.
    command_wear(box(), player, "first boots");
    EXPECT_EQ(fake().box_text(), "You are not holding that.");
    use_fake();
    command_wear(box(), player, "other boots");
    EXPECT_EQ(fake().box_text(), "You equip a pair of moccassin boots.");
    EXPECT_STREQ(player->equipment->name, "boots");
    EXPECT_STREQ(player->equipment->next->name, "helmet");
    EXPECT_EQ(player->left_hand, nullptr);
}

// ---- swap ----

struct Swap_Case {
    // Also becomes the test's name through the generator below, so it must be unique among the
    // cases and made of letters, digits and underscores.
    const char* what;
    bool right;
    bool left;
    const char* message;
};

void PrintTo(const Swap_Case& c, std::ostream* out)
{
    *out << c.what;
}

class Swap : public Command_Fixture, public testing::WithParamInterface<Swap_Case> {};

TEST_P(Swap, MessageByNameThenTheHandsChange)
{
    const Swap_Case& c = GetParam();
    Item* boots = player->right_hand;
    // Made in every case, even where the left hand is to be empty, so that the end of the test is
    // the same for all of them.
    Item* sword = create_armor("sword", "a short sword");
    player->right_hand = c.right ? boots : nullptr;
    player->left_hand = c.left ? sword : nullptr;
    // Taken after the hands are set for the case, so a null here stands for an empty hand and the
    // comparisons below cover that as well.
    const Item* right = player->right_hand;
    const Item* left = player->left_hand;

    command_swap(box(), player);
    EXPECT_EQ(fake().box_text(), c.message);
    EXPECT_EQ(player->right_hand, left);
    EXPECT_EQ(player->left_hand, right);

    // A second swap puts them back.
    command_swap(box(), player);
    EXPECT_EQ(player->right_hand, right);
    EXPECT_EQ(player->left_hand, left);

    // An item the case left out is held by nothing, so both are put into the hands here to be
    // released with the player.
    player->right_hand = boots;
    player->left_hand = sword;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Swap,
    testing::Values(Swap_Case{"right_only", true, false, "You move boots to your left hand."},
                    Swap_Case{"left_only", false, true, "You move sword to your right hand."},
                    Swap_Case{"both", true, true,
                              "You move boots to your left hand and sword to your right."},
                    Swap_Case{"neither", false, false, "You are not holding anything."}),
    [](const testing::TestParamInfo<Swap_Case>& info) { return std::string(info.param.what); });

// ---- remove ----

TEST_F(Command_Fixture, RemoveOnlyAnswers)
{
    const Item* helmet = player->equipment;
    const Item* mail = helmet->next;
    const Item* boots = player->right_hand;
    Item* ring = create_armor("ring", "a ring");
    push(player->inventory, ring);

    command_remove(box(), player, "");
    EXPECT_EQ(fake().box_text(), "What do you want to remove?");
    // The texts name something worn, carried and held, some behind an ordinal or another word, and
    // all get the same answer.
    for (const char* text : {"helmet", "first helmet", "tenth ring", "x ring", "ring", "boots"}) {
        use_fake();
        command_remove(box(), player, text);
        EXPECT_EQ(fake().box_text(), "You are not wearing that.") << text;
    }
    EXPECT_EQ(player->equipment, helmet);
    // cppcheck-suppress knownConditionTrueFalse ; remove must not have relinked the list
    EXPECT_EQ(helmet->next, mail);
    EXPECT_EQ(mail->next, nullptr);
    EXPECT_EQ(player->inventory, ring);
    EXPECT_EQ(ring->next, nullptr);
    EXPECT_EQ(player->right_hand, boots);
    EXPECT_EQ(player->left_hand, nullptr);
}

// ---- the dispatch ----

TEST_F(Command_Fixture, DispatchReachesEveryHandler)
{
    struct Line {
        const char* typed;
        // Only the beginning is compared, enough to tell which handler answered.
        const char* answer_begins;
    };
    // Some single letters stand for a command, but a longer text is not cut down to one: "s"
    // swaps, while "si" and "st" are unknown. "h" alone is unknown too, and "hea" is accepted.
    const Line lines[] = {
        {"i", "You are wearing nothing."},
        {"e", "You are wearing really"},
        {"w", "What do you want to wear?"},
        {"r", "What do you want to remove?"},
        {"a", "What do you want to attack?"},
        {"s", "You move boots"},
        {"si", "What?"},
        {"st", "What?"},
        {"h", "What?"},
        {"l", "[Whistling"},
        {"hea", "You are slightly battered."},
        {"dance", "What?"},
    };
    for (const Line& line : lines) {
        use_fake();
        char buffer[64];
        // process_input() is given a writable copy and not the literal. Its call is finished
        // before dispatch_command() starts, so the handler reads the buffer as process_input()
        // left it.
        snprintf(buffer, sizeof buffer, "%s", line.typed);
        int32_t running = 1;
        dispatch_command(process_input(buffer), box(), player, buffer, &running);
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // exactly when the answer begins with the expected text.
        EXPECT_EQ(fake().box_text().rfind(line.answer_begins, 0), 0u)
            << line.typed << ": " << fake().box_text();
        // None of these lines, known or unknown, may end the game; only the "q" below clears the
        // flag.
        EXPECT_EQ(running, 1);
    }
    int32_t running = 1;
    char quit[] = "q";
    dispatch_command(process_input(quit), box(), player, quit, &running);
    EXPECT_EQ(running, 0);
}

} // namespace
