// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The four creation functions and the body-part names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_watch.h"
#include "fake_platform.h"
#include "unsorted.h"

namespace {

bool all_zero(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f)
            return false;
    return true;
}

TEST(Records, NewCreatureHasItsDefaults)
{
    Creature* creature = create_creature("goblin");
    // The ASSERT leaves the test at once on null, so the reads below never go through a null
    // pointer. The EXPECT checks carry on after a mismatch, so the record is still deleted at the
    // end.
    ASSERT_NE(creature, nullptr);
    EXPECT_STREQ(creature->name, "goblin");
    EXPECT_STREQ(creature->description, "");
    EXPECT_STREQ(creature->text_a, "");
    EXPECT_STREQ(creature->text_b, "");
    EXPECT_EQ(creature->third_person, 0);
    // Apart from the name, this and float_a are the two fields checked here whose default is not
    // zero, empty or null.
    EXPECT_EQ(creature->int_a, 2);
    EXPECT_EQ(creature->float_a, 100.0f);
    EXPECT_EQ(creature->room, nullptr);
    for (int16_t attribute : creature->attributes)
        EXPECT_EQ(attribute, 0);
    EXPECT_EQ(creature->max_endurance, 0.0f);
    EXPECT_EQ(creature->endurance, 0.0f);
    EXPECT_EQ(creature->right_hand, nullptr);
    EXPECT_EQ(creature->left_hand, nullptr);
    EXPECT_EQ(creature->inventory, nullptr);
    EXPECT_EQ(creature->equipment, nullptr);
    EXPECT_TRUE(all_zero(creature->body_part_extra, BODY_PART_COUNT));
    EXPECT_EQ(creature->in_combat, 0);
    EXPECT_EQ(creature->next, nullptr);
    // The record belongs to the caller, who frees it with a plain delete.
    delete creature;
}

TEST(Records, NewItemHasItsDefaults)
{
    Item* item = create_armor("helmet", "a helmet");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "helmet");
    EXPECT_STREQ(item->description, "a helmet");
    EXPECT_EQ(item->int_a, 4);
    EXPECT_EQ(item->int_b, 2);
    EXPECT_EQ(item->weight, 20.0f);
    // Eight entries are 100, at indices 0, 6 to 9, 11, 13 and 14; the second row of the list
    // starts at index 13.
    const float floats_a[25] = {100, 0,   0, 0, 0, 0, 100, 100, 100, 100, 0, 100, 0,
                                100, 100, 0, 0, 0, 0, 0,   0,   0,   0,   0, 0};
    // Entries are compared one by one so that a failure names its index, which the single yes or
    // no from all_zero cannot do.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(item->floats_a[i], floats_a[i]) << "floats_a[" << i << "]";
    EXPECT_EQ(item->int_c, 4);
    EXPECT_EQ(item->int_d, 3);
    EXPECT_EQ(item->contents, nullptr);
    EXPECT_EQ(item->float_a, 25.0f);
    EXPECT_EQ(item->float_b, 15.0f);
    EXPECT_EQ(item->float_c, 45.0f);
    EXPECT_TRUE(all_zero(item->weapon_stats, 3));
    EXPECT_EQ(item->next, nullptr);
    delete item;
}

TEST(Records, NewRoomHasItsDefaults)
{
    Room* room = create_room("cellar", "A damp cellar.");
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->name, "cellar");
    EXPECT_STREQ(room->description, "A damp cellar.");
    EXPECT_EQ(room->int_a, 0);
    EXPECT_EQ(room->spawns, nullptr);
    EXPECT_EQ(room->max_creatures, 3);
    EXPECT_EQ(room->creature_count, 0);
    EXPECT_EQ(room->residents, nullptr);
    EXPECT_EQ(room->wanderers, nullptr);
    EXPECT_EQ(room->items, nullptr);
    EXPECT_EQ(room->fixtures, nullptr);
    EXPECT_EQ(room->next, nullptr);
    delete room;
}

TEST(Records, NewSpawnKeepsItsNumbersExactly)
{
    // 0.1 is no float: a double field that went through a float would show.
    Spawn* spawn = create_spawn("rat", 0.1, 60.0000001, 25.5f, 95.0f);
    ASSERT_NE(spawn, nullptr);
    EXPECT_STREQ(spawn->name, "rat");
    EXPECT_EQ(spawn->interval, 0.1);
    // Floats near 60 lie about 0.000004 apart, so a trip through a float would turn 60.0000001
    // into 60.0 and fail here. EXPECT_EQ on doubles is exact.
    EXPECT_EQ(spawn->interval_b, 60.0000001);
    EXPECT_EQ(spawn->elapsed, 0.0);
    EXPECT_EQ(spawn->threshold, 25.5f);
    EXPECT_EQ(spawn->threshold_b, 95.0f);
    delete spawn;
}

// A name of 255 characters and a description of 1023 fit whole; anything
// longer is cut at the field's last character, and the field after it is
// left as it was.
TEST(Records, TextsFitWholeOrAreCutWithoutOverrun)
{
    const std::string name_255(255, 'n');
    const std::string description_1023(1023, 'd');
    // Longer than both limits, so one string serves to overfill names and descriptions alike.
    const std::string too_long(5000, 'x');

    Creature* creature = create_creature(name_255.c_str());
    ASSERT_NE(creature, nullptr);
    // Comparing with a std::string compares the text up to its terminator, length included, so a
    // name cut at 254 characters fails as surely as one with a wrong letter.
    EXPECT_EQ(creature->name, name_255);
    delete creature;

    creature = create_creature(too_long.c_str());
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->name, too_long.substr(0, 255));
    EXPECT_STREQ(creature->description, "");
    delete creature;

    Item* item = create_armor(name_255.c_str(), description_1023.c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, name_255);
    EXPECT_EQ(item->description, description_1023);
    delete item;

    item = create_armor(too_long.c_str(), too_long.c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, too_long.substr(0, 255));
    EXPECT_EQ(item->description, too_long.substr(0, 1023));
    EXPECT_EQ(item->int_a, 4);
    delete item;

    Room* room = create_room(too_long.c_str(), too_long.c_str());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, too_long.substr(0, 255));
    EXPECT_EQ(room->description, too_long.substr(0, 1023));
    EXPECT_EQ(room->int_a, 0);
    delete room;

    Spawn* spawn = create_spawn(too_long.c_str(), 5.0, 60.0, 25.0f, 95.0f);
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(spawn->name, too_long.substr(0, 255));
    // The interval was passed as 5.0 along with the oversized name, so a changed value here would
    // show that writing the name had disturbed it.
    EXPECT_EQ(spawn->interval, 5.0);
    delete spawn;
}

// The expected list is sized by BODY_PART_COUNT. More names than the count do not compile, and a
// count raised without a new name leaves a null entry, which EXPECT_STREQ tells apart from any
// text.
TEST(Records, BodyPartNamesInTheirOrder)
{
    // The names stand in columns, as a table reads.
    // clang-format off
    static const char* const expected[BODY_PART_COUNT] = {
        "scalp",          "forehead",          "left ear",           "right ear",
        "left eye",       "right eye",         "nose",               "lips",
        "left cheek",     "right cheek",       "chin",               "jaw",
        "neck",           "left shoulder",     "right shoulder",     "chest",
        "back",           "butt",              "abdomen",            "groin",
        "left bicep",     "right bicep",       "left forearm",       "right forearm",
        "left wrist",     "right wrist",       "left elbow",         "right elbow",
        "left hand",      "right hand",        "left palm",          "right palm",
        "left-hand fingers", "right-hand fingers", "left thumb",     "right thumb",
        "left thigh",     "right thigh",       "left calf",          "right calf",
        "left kneecap",   "right kneecap",     "left shin",          "right shin",
        "left ankle",     "right ankle",       "left heel",          "right heel",
        "left foot",      "right foot",        "left toes",          "right toes",
    };
    // clang-format on
    for (int i = 0; i < BODY_PART_COUNT; ++i)
        EXPECT_STREQ(body_part_names[i], expected[i]) << "index " << i;
    // The loop has already compared these three entries, but here the index is a written number. A
    // name inserted ahead of them in both lists would satisfy the loop and still fail here.
    EXPECT_STREQ(body_part_names[17], "butt");
    EXPECT_STREQ(body_part_names[32], "left-hand fingers");
    EXPECT_STREQ(body_part_names[33], "right-hand fingers");
}

struct Failed_Creation {
    // Also becomes the last part of the test's name, so it must be unique among the rows and hold
    // only letters, digits and underscores.
    const char* what;
    // The creation functions differ in arguments and return type; the wrappers below fix the
    // arguments and return void*, so one test body can run them all.
    void* (*create)();
    const char* description; // null: the report's description is free, but for
    const char* named;       // what it must name, when it is free
};

void* new_creature()
{
    return create_creature("goblin");
}
void* new_item()
{
    return create_armor("boots", "a pair of boots");
}
void* new_room()
{
    return create_room("cellar", "A damp cellar.");
}
void* new_spawn()
{
    return create_spawn("goblin", 5.0, 60.0, 25.0f, 95.0f);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Failed_Creation. Without it a failing row would be printed as raw bytes.
void PrintTo(const Failed_Creation& creation, std::ostream* out)
{
    *out << creation.what;
}

class Failed_Allocation : public testing::TestWithParam<Failed_Creation> {};

// The creation call runs between the two fail_nothrow_allocation calls, and every check waits
// until after the second. An ASSERT that leaves the test early therefore cannot carry the setting
// into a later test.
TEST_P(Failed_Allocation, IsReportedAndGivesNull)
{
    const Failed_Creation& creation = GetParam();
    use_fake();
    allocation_watch::fail_nothrow_allocation(1);
    testing::internal::CaptureStderr();
    const void* record = creation.create();
    // Ends the capture begun above. GoogleTest allows one stderr capture at a time, so nothing
    // between the two calls may return early.
    std::string report = testing::internal::GetCapturedStderr();
    allocation_watch::fail_nothrow_allocation(0);

    EXPECT_EQ(record, nullptr);
    EXPECT_NE(report.find("   Error!\n"), std::string::npos) << report;
    EXPECT_NE(report.find("   File:  src/unsorted\n"), std::string::npos) << report;
    if (creation.description) {
        // The label before and the line break after are part of the search, so the description
        // must match whole, not just as a piece of a longer one.
        EXPECT_NE(report.find(std::string("   Description:  ") + creation.description + "\n"),
                  std::string::npos)
            << report;
    } else {
        size_t description = report.find("   Description:  ");
        // Without this stop, a missing label would pass npos to substr, which throws.
        ASSERT_NE(description, std::string::npos) << report;
        // The length is the distance to the next line break: a label at 10 and a break at 29 give
        // 19 characters. With no break, the oversized length is clamped to the end of the report.
        std::string line = report.substr(description, report.find('\n', description) - description);
        // Searches that one line, so the same words elsewhere in the report do not count.
        EXPECT_NE(line.find(creation.named), std::string::npos) << line;
    }
    EXPECT_EQ(fake().box_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Records, Failed_Allocation,
    testing::Values(
        Failed_Creation{"creature", new_creature, "Failed to allocate memory for the player structure.", ""},
        Failed_Creation{"item", new_item, "Failed to allocate memory for the equipment structure.", ""},
        Failed_Creation{"room", new_room, nullptr, "room structure"},
        Failed_Creation{"spawn", new_spawn, "", ""}),
    [](const testing::TestParamInfo<Failed_Creation>& info) { return std::string(info.param.what); });

} // namespace
