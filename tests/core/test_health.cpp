// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The health report: its three lines, the word bands at their exact edges,
// the separators of the injury sentence and the third-person wording.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "command.h"
#include "fake_platform.h"
#include "main.h"
#include "unsorted.h"

namespace {

// Runs the health command against a fake platform and compares the box text, return value and
// stored vitality with exact expectations. A fixture supplies a creature with every body part and
// its endurance at 100, so a test changes only the values it is about. The starting-player tests
// build the whole starting world instead. Parameterized suites then walk the wording tables for
// vitality, endurance, a single body part and the separators. The fake box keeps its text between
// commands, so use_fake() has to come before a second report within one test.
Output_Box* box()
{
    return platform->output_box();
}

// NaN compares false with every band edge, so it shows which phrase remains when no band applies.
const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
// The nearest float above zero: it must already leave the band that belongs to exactly 0.
const float smallest = std::numeric_limits<float>::denorm_min();

float above(float value)
{
    // Moves by one representable float, so that no value lies untested between an edge and the
    // case just above it.
    return std::nextafterf(value, infinity);
}

float below(float value)
{
    return std::nextafterf(value, -infinity);
}

// Owns the creature under test. The parameterized suites derive from it too, so each of their
// cases also starts from an unhurt, rested creature.
struct Health_Fixture : testing::Test {
    Creature* subject = nullptr;

    void SetUp() override
    {
        use_fake();
        subject = create_creature("subject");
        // At exactly 100 a part is neither counted as injured nor listed, so the third line
        // appears only once a test changes a part.
        for (float& health : subject->body_part_health)
            health = 100.0f;
        subject->max_endurance = 100.0f;
        subject->endurance = 100.0f;
    }
    void TearDown() override { delete subject; }

    std::string report()
    {
        command_health(box(), subject);
        return fake().box_text();
    }
    // The text of line n (from 0) of the report, without its "\r\n".
    std::string line(int n)
    {
        // Every call runs the command again and appends another report, while the search below
        // starts at the top of the text.
        std::string text = report();
        size_t begin = 0;
        // Skips n line breaks, so the report must hold at least n of them.
        for (int i = 0; i < n; ++i)
            begin = text.find("\r\n", begin) + 2;
        // When the last line has no break, find gives npos and the length stays larger than the
        // text, so substr takes all that is left.
        return text.substr(begin, text.find("\r\n", begin) - begin);
    }
};

TEST_F(Health_Fixture, StartingPlayerWrapsBeforeBleeding)
{
    use_fake();
    // Writes to the box as well. That text is dropped by the next use_fake(), leaving only the
    // report to compare.
    World world = build_starting_world(box());
    use_fake();                    // a fresh box, from column 0
    world.player->vitality = 0.0f; // recomputed before it is printed
    EXPECT_EQ(command_health(box(), world.player), 0);
    // The third line stands at 97 columns after "left foot is ", and the 9 characters of
    // "bleeding." would bring it to 106. The break therefore falls before that word, and the blank
    // ahead of it stays on the upper line.
    EXPECT_EQ(fake().box_text(), "You are slightly battered.\r\n"
                                 "You are full of energy.\r\n"
                                 "Your forehead is cut, your chest is torn apart, your right hand is "
                                 "bruised and your left foot is \r\n"
                                 "bleeding.\r\n");
    // The vitality is the mean of 52 parts: 5065 / 52 is about 97.4, which lies between 90 and 100
    // and so reads "slightly battered". The comparison is exact, so the mean must round to the
    // same float.
    EXPECT_EQ(world.player->vitality, static_cast<float>(5065.0 / 52));
    EXPECT_EQ(current_column, 0u);
    // Comes last because the expectations above still read the player. They are EXPECT checks, so
    // a failing one does not skip this call.
    tear_down(world);
}

TEST_F(Health_Fixture, StartingPlayerInThirdPerson)
{
    use_fake();
    World world = build_starting_world(box());
    use_fake();
    world.player->third_person = 1;
    command_health(box(), world.player);
    // Only the first entry carries "It's". Later ones have an empty prefix but keep the blank
    // after it, hence two blanks after each separator. The sentence is 94 columns long, so unlike
    // the second-person one it does not wrap.
    EXPECT_EQ(fake().box_text(), "It is slightly battered.\r\n"
                                 "It is full of energy.\r\n"
                                 "It's forehead is cut,  chest is torn apart,  right hand is bruised and  "
                                 "left foot is bleeding.\r\n");
    tear_down(world);
}

TEST_F(Health_Fixture, UnhurtAndRestedHasNoThirdLine)
{
    EXPECT_EQ(report(), "You are at full health.\r\nYou are full of energy.\r\n");
    EXPECT_EQ(subject->vitality, 100.0f);
}

TEST_F(Health_Fixture, OneAndTwoInjuredParts)
{
    subject->body_part_health[15] = 30.0f;
    EXPECT_EQ(line(2), "Your chest is torn apart.");

    use_fake();
    // Healing the chest takes it out of the count again, so that exactly two parts are injured and
    // "and" is the only separator.
    subject->body_part_health[15] = 100.0f;
    subject->body_part_health[1] = 80.0f;
    subject->body_part_health[48] = 70.0f;
    EXPECT_EQ(line(2), "Your forehead is cut and your left foot is bleeding.");
}

TEST_F(Health_Fixture, NullCreatureWritesNothing)
{
    EXPECT_EQ(command_health(box(), nullptr), 0);
    EXPECT_EQ(fake().box_text(), "");
}

TEST_F(Health_Fixture, ReturnsWhatTheRightToesCallReturned)
{
    // Part 51 alone decides the result: injured it gives 1, while an injured part 50 with part 51
    // at 100 gives 0.
    subject->body_part_health[51] = 50.0f;
    EXPECT_EQ(command_health(box(), subject), 1);
    use_fake();
    subject->body_part_health[51] = 100.0f;
    subject->body_part_health[50] = 50.0f;
    EXPECT_EQ(command_health(box(), subject), 0);
}

// Parts not counted as injured are still listed, so the separators run
// out: the sentence ends at the last injured part, and the next entry
// begins a new line of its own.
TEST_F(Health_Fixture, UncountedPartsAreListedWithoutWord)
{
    subject->body_part_health[15] = 30.0f;
    subject->body_part_health[20] = 150.0f;
    subject->body_part_health[48] = nan_value;
    // Only the chest counts as injured, so its entry is the last counted one and ends the line.
    // The bicep then starts at column 0 and gets a capital "Your", while the foot follows on the
    // same line with a small one.
    EXPECT_EQ(report(), "You are \r\n" // a NaN part makes the vitality NaN
                        "You are full of energy.\r\n"
                        "Your chest is torn apart.\r\n"
                        "Your left bicep is your left foot is ");

    use_fake();
    subject->body_part_health[20] = -1.0f; // below 0: counted, but no word
    // The count is now two, chest and bicep, so the bicep closes the sentence. The foot is still
    // NaN and is listed after it, beyond the line read here.
    EXPECT_EQ(line(2), "Your chest is torn apart and your left bicep is .");
}

// Every part at the same value makes the vitality exactly that value.
struct Band_Case {
    // What this is fed to depends on the suite: all body parts at once, the endurance, or the
    // health of one part.
    float value;
    const char* phrase; // "" for none; for a body part, null when it is not listed at all
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Band_Case. The null phrase is replaced because streaming a null char pointer is undefined.
void PrintTo(const Band_Case& band, std::ostream* out)
{
    *out << band.value << " \"" << (band.phrase ? band.phrase : "(not listed)") << "\"";
}

class Condition_Band : public Health_Fixture, public testing::WithParamInterface<Band_Case> {};

TEST_P(Condition_Band, PhraseOfTheVitality)
{
    for (float& health : subject->body_part_health)
        health = GetParam().value;
    EXPECT_EQ(line(0), std::string("You are ") + GetParam().phrase);
}

// A band excludes its lower edge and includes its upper one: 10 is still "at death's door", the
// next float is "in extremely bad shape". Exactly 0 and exactly 100 have phrases of their own, and
// -0 equals 0. Below 0, above 100 and for NaN the line stops after "You are ".
INSTANTIATE_TEST_SUITE_P(
    Health, Condition_Band,
    testing::Values(
        Band_Case{0.0f, "dead."}, Band_Case{-0.0f, "dead."}, Band_Case{smallest, "at death's door."},
        Band_Case{10.0f, "at death's door."}, Band_Case{above(10.0f), "in extremely bad shape."},
        Band_Case{20.0f, "in extremely bad shape."}, Band_Case{above(20.0f), "in very bad shape."},
        Band_Case{30.0f, "in very bad shape."}, Band_Case{above(30.0f), "in bad shape."},
        Band_Case{40.0f, "in bad shape."}, Band_Case{above(40.0f), "extremely beat up."},
        Band_Case{50.0f, "extremely beat up."}, Band_Case{above(50.0f), "very beat up."},
        Band_Case{60.0f, "very beat up."}, Band_Case{above(60.0f), "beat up."}, Band_Case{70.0f, "beat up."},
        Band_Case{above(70.0f), "battered."}, Band_Case{80.0f, "battered."},
        Band_Case{above(80.0f), "somewhat battered."}, Band_Case{90.0f, "somewhat battered."},
        Band_Case{above(90.0f), "slightly battered."}, Band_Case{below(100.0f), "slightly battered."},
        Band_Case{100.0f, "at full health."}, Band_Case{above(100.0f), ""}, Band_Case{150.0f, ""},
        Band_Case{-smallest, ""}, Band_Case{-1.0f, ""}, Band_Case{nan_value, ""}));

class Fatigue_Band : public Health_Fixture, public testing::WithParamInterface<Band_Case> {};

// SetUp leaves the maximum at 100, so the endurance is its own percentage. The calculation must
// keep a value one float above an edge on that side.
TEST_P(Fatigue_Band, PhraseOfTheEndurance)
{
    subject->endurance = GetParam().value; // of 100
    EXPECT_EQ(line(1), std::string("You are ") + GetParam().phrase);
}

// The edges are those of the vitality table, every ten from 10 to 90 with the upper one included;
// only the phrases differ.
INSTANTIATE_TEST_SUITE_P(
    Health, Fatigue_Band,
    testing::Values(Band_Case{0.0f, "completely exhausted and unable to move."},
                    Band_Case{-0.0f, "completely exhausted and unable to move."},
                    Band_Case{smallest, "completely exhausted."}, Band_Case{10.0f, "completely exhausted."},
                    Band_Case{above(10.0f), "on the verge of complete exhaustion."},
                    Band_Case{20.0f, "on the verge of complete exhaustion."},
                    Band_Case{above(20.0f), "extremely fatigued."}, Band_Case{30.0f, "extremely fatigued."},
                    Band_Case{above(30.0f), "extremely tired."}, Band_Case{40.0f, "extremely tired."},
                    Band_Case{above(40.0f), "very fatigued."}, Band_Case{50.0f, "very fatigued."},
                    Band_Case{above(50.0f), "very tired."}, Band_Case{60.0f, "very tired."},
                    Band_Case{above(60.0f), "fatigued."}, Band_Case{70.0f, "fatigued."},
                    Band_Case{above(70.0f), "tired."}, Band_Case{80.0f, "tired."},
                    Band_Case{above(80.0f), "somewhat tired."}, Band_Case{90.0f, "somewhat tired."},
                    Band_Case{above(90.0f), "slightly fatigued."},
                    Band_Case{below(100.0f), "slightly fatigued."}, Band_Case{100.0f, "full of energy."},
                    Band_Case{above(100.0f), ""}, Band_Case{-1.0f, ""}, Band_Case{nan_value, ""}));

TEST_F(Health_Fixture, FatigueIsAPercentageRoundedToFloat)
{
    subject->max_endurance = 80.0f;
    // As a float, 0.1 is about 0.1000000015, and 100 times that exceeds 10 slightly. Left
    // unrounded it would fall into the next band, "on the verge of complete exhaustion"; rounded
    // to float it is exactly 10.
    subject->endurance = 8.0f; // 10 % once rounded, though 8 / 80 is no exact binary fraction
    EXPECT_EQ(line(1), "You are completely exhausted.");

    use_fake();
    subject->endurance = 72.0f; // 90 %
    EXPECT_EQ(line(1), "You are somewhat tired.");
}

TEST_F(Health_Fixture, NoMaximumEnduranceGivesNoFatiguePhrase)
{
    subject->max_endurance = 0.0f;
    // In IEEE arithmetic these divided by 0 give plus infinity, NaN and minus infinity, and none
    // of them may end up in a band.
    for (float endurance : {80.0f, 0.0f, -5.0f}) {
        use_fake();
        subject->endurance = endurance;
        EXPECT_EQ(line(1), "You are ") << "endurance " << endurance;
    }
}

class Injury_Band : public Health_Fixture, public testing::WithParamInterface<Band_Case> {};

TEST_P(Injury_Band, WordOfThePart)
{
    const char* phrase = GetParam().phrase;
    // Position 0 of 1 makes the entry both first and last, so it has the capital and the full
    // stop. The health comes from the argument; the creature's own parts all stay at 100. A null
    // phrase means a return of 0 and no text, an empty one a return of 1 and a sentence without
    // its word.
    EXPECT_EQ(display_body_part_health(box(), subject, "chest", GetParam().value, 0, 1), phrase ? 1 : 0);
    EXPECT_EQ(fake().box_text(), phrase ? std::string("Your chest is ") + phrase + ".\r\n" : "");
}

// The edges are uneven here, at 20, 30, 50, 70, 80 and 90, again with the upper one included. Only
// exactly 100 leaves the part out; values above it, negative ones and NaN are listed without a
// word.
INSTANTIATE_TEST_SUITE_P(
    Health, Injury_Band,
    testing::Values(Band_Case{0.0f, "completely useless"}, Band_Case{-0.0f, "completely useless"},
                    Band_Case{smallest, "nearly useless"}, Band_Case{20.0f, "nearly useless"},
                    Band_Case{above(20.0f), "torn apart"}, Band_Case{30.0f, "torn apart"},
                    Band_Case{above(30.0f), "severely bleeding"}, Band_Case{50.0f, "severely bleeding"},
                    Band_Case{above(50.0f), "bleeding"}, Band_Case{70.0f, "bleeding"},
                    Band_Case{above(70.0f), "cut"}, Band_Case{80.0f, "cut"},
                    Band_Case{above(80.0f), "bruised"}, Band_Case{90.0f, "bruised"},
                    Band_Case{above(90.0f), "scratched"}, Band_Case{below(100.0f), "scratched"},
                    Band_Case{100.0f, nullptr}, Band_Case{above(100.0f), ""}, Band_Case{-1.0f, ""},
                    Band_Case{nan_value, ""}, Band_Case{infinity, ""}));

struct Entry_Case {
    // Counts from 0 the entries listed before this one, so it can reach or pass injured_count.
    int32_t position;
    int32_t injured_count;
    // Any nonzero value selects the third person, which the case with 7 checks.
    int32_t third_person;
    const char* entry;
};

void PrintTo(const Entry_Case& c, std::ostream* out)
{
    *out << "position " << c.position << " of " << c.injured_count << (c.third_person ? ", it" : "");
}

class Entry : public Health_Fixture, public testing::WithParamInterface<Entry_Case> {};

TEST_P(Entry, PrefixAndSeparator)
{
    const Entry_Case& c = GetParam();
    subject->third_person = c.third_person;
    // At column 0 an entry gets the capital "Your" whatever its position. With the bar in front,
    // only position 0 does.
    output(box(), "|"); // so that the entry does not begin a line
    display_body_part_health(box(), subject, "chest", 30.0f, c.position, c.injured_count);
    EXPECT_EQ(fake().box_text(), std::string("|") + c.entry);
}

// The separator follows from how many counted entries remain. Of 3, position 0 has two to come and
// gets a comma, position 1 has one and gets "and", position 2 has none and ends the line. Position
// 3 of 3 and position 0 of 0 lie outside the count and get no separator.
INSTANTIATE_TEST_SUITE_P(Health, Entry,
                         testing::Values(Entry_Case{0, 1, 0, "Your chest is torn apart.\r\n"},
                                         Entry_Case{0, 2, 0, "Your chest is torn apart and "},
                                         Entry_Case{1, 2, 0, "your chest is torn apart.\r\n"},
                                         Entry_Case{0, 3, 0, "Your chest is torn apart, "},
                                         Entry_Case{1, 3, 0, "your chest is torn apart and "},
                                         Entry_Case{2, 3, 0, "your chest is torn apart.\r\n"},
                                         Entry_Case{3, 3, 0, "your chest is torn apart"},
                                         Entry_Case{0, 0, 0, "Your chest is torn apart"},
                                         Entry_Case{0, 3, 1, "It's chest is torn apart, "},
                                         Entry_Case{1, 3, 1, " chest is torn apart and "},
                                         Entry_Case{2, 3, 7, " chest is torn apart.\r\n"}));

} // namespace
