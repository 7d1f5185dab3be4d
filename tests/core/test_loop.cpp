// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The main loop through the fake window layer: start-up and its failure
// reports, the Enter path, the stop and its one last idle turn, the focus,
// and the time the idle turns hand to the spawner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "command.h"
#include "fake_platform.h"

namespace {

const std::string introduction =
    "[Whistling Wind Tavern, Alcove]\r\n"
    "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the\n"
    "corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.\r\n"
    "Obvious exits: none\r\n";
// The box gets "\r\n" where standard output gets a line feed at the break.
const std::string introduction_in_box =
    "[Whistling Wind Tavern, Alcove]\r\n"
    "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the\r\n"
    "corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.\r\n"
    "Obvious exits: none\r\n";
const std::string closing_prompt = "\nPress Enter to quit...";
const std::string goblin_arrives = "An ugly goblin wanders into the room.\r\n";

// Standard output between the introduction and the closing prompt.
std::string played()
{
    const std::string& out = fake().standard_output;
    if (out.size() < introduction.size() + closing_prompt.size() ||
        out.compare(0, introduction.size(), introduction) != 0 ||
        out.compare(out.size() - closing_prompt.size(), closing_prompt.size(), closing_prompt) != 0) {
        ADD_FAILURE() << "standard output is not introduction, play, closing prompt:\n" << out;
        return out;
    }
    return out.substr(introduction.size(), out.size() - introduction.size() - closing_prompt.size());
}

int run()
{
    return run_game(fake_platform());
}

size_t count(const std::vector<std::string>& calls, const std::string& call, size_t from = 0,
             size_t to = SIZE_MAX)
{
    to = std::min(to, calls.size());
    return static_cast<size_t>(std::count(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                                          calls.begin() + static_cast<std::ptrdiff_t>(to), call));
}

size_t find_call(const std::vector<std::string>& calls, const std::string& call, size_t from = 0)
{
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i] == call)
            return i;
    return calls.size();
}

// Up to n calls from index on.
std::vector<std::string> calls_at(size_t index, size_t n)
{
    const std::vector<std::string>& calls = fake().calls;
    index = std::min(index, calls.size());
    n = std::min(n, calls.size() - index);
    return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(index),
                                    calls.begin() + static_cast<std::ptrdiff_t>(index + n));
}

// The index of the n-th (from 1) next_event call.
size_t nth_event(size_t n)
{
    const std::vector<std::string>& calls = fake().calls;
    size_t found = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "next_event" && ++found == n)
            return i;
    return calls.size();
}

TEST(Start_Up, StepsInOrderThenTheWorld)
{
    reset_fake();
    EXPECT_EQ(run(), 0);
    const std::vector<std::string>& calls = fake().calls;
    const std::vector<std::string> start_up = {
        "window_step 0",     "window_step 1", "window_step 2", "window_step 3",
        "window_step 4",     "window_step 5", "window_step 6", "window_step 7",
        "counter_frequency", "counter_now",   "focus_input",   "box_append",
    };
    EXPECT_EQ(calls_at(0, start_up.size()), start_up);
    // The introduction is written before the first message is taken.
    EXPECT_EQ(played(), "");
    EXPECT_EQ(count(calls, "console_write", find_call(calls, "next_event")), 1u) << "only the closing prompt";
    EXPECT_TRUE(fake().message_boxes.empty());
}

TEST(Start_Up, FailingStepsAreReportedAndStartUpGoesOn)
{
    struct Case {
        Window_Step step;
        const char* report; // null: the step's result is not looked at
    };
    const Case cases[] = {
        {STEP_CREATE_MAIN_WINDOW, "Failed to create the window."},
        {STEP_SHOW_WINDOW, nullptr},
        {STEP_UPDATE_WINDOW, "Failed to update the window."},
        {STEP_CREATE_INPUT_BOX, "Failed to create the player input edit box."},
        {STEP_CREATE_OUTPUT_BOX, "Failed to create the output static box."},
        {STEP_CREATE_FONT, "Failed to create the font."},
        {STEP_SET_FONT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        reset_fake();
        fake().failing_steps = {c.step};
        fake().error_code = 1400;
        fake().enter("sit");
        run();
        if (c.report) {
            ASSERT_EQ(fake().message_boxes.size(), 1u);
            const std::string& box = fake().message_boxes[0];
            EXPECT_EQ(box.substr(0, box.find("--Microsoft")),
                      std::string("--Description--\nerror 1400: ") + c.report + "\n\n");
            EXPECT_NE(box.find("\n\nFILE: src/main\nLINE: "), std::string::npos);
        } else {
            EXPECT_TRUE(fake().message_boxes.empty());
        }
        EXPECT_EQ(count(fake().calls, "window_step 7"), 1u);
        EXPECT_EQ(played(), ">sit\r\nWhat?\r\n");
    }
}

TEST(Start_Up, FailedRegistrationEndsAtOnceWithZero)
{
    reset_fake();
    fake().failing_steps = {STEP_REGISTER_CLASS};
    fake().exit_code = 9;
    fake().enter("sit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"window_step 0", "last_error", "system_error_text",
                                                      "message_box", "release_error_text"}));
    ASSERT_EQ(fake().message_boxes.size(), 1u);
    EXPECT_EQ(fake().message_boxes[0].substr(0, fake().message_boxes[0].find("--Microsoft")),
              "--Description--\nerror 0: Failed to register the window class.\n\n");
    EXPECT_EQ(fake().standard_output, "");
}

// The framed report's text up to its line number.
std::string framed(const std::string& description)
{
    return "\n\n   ----------------------------------------\n   Error!\n   Description:  " + description +
           "\n   File:  src/main\n   Line:  ";
}

const std::string frequency_failure =
    "Failed to retrieve the frequency from the high resolution timer.  It may not be supported.";
const std::string value_failure =
    "Failed to retrieve a value from the high resolution timer.  It may not be supported.";

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(Start_Up, CounterFailuresAreReportedOnStandardError)
{
    reset_fake();
    fake().frequency_fails = true;
    fake().enter("sit");
    testing::internal::CaptureStderr();
    run();
    std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.substr(0, framed(frequency_failure).size()), framed(frequency_failure));
    EXPECT_EQ(occurrences(reports, "   Error!\n"), 1u);
    EXPECT_TRUE(fake().message_boxes.empty());
    EXPECT_EQ(played(), ">sit\r\nWhat?\r\n");

    // At start-up and at every idle turn: here three idle turns.
    reset_fake();
    fake().counter_fails = true;
    fake().push(EVENT_NONE);
    fake().push(EVENT_NONE);
    testing::internal::CaptureStderr();
    run();
    reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.substr(0, framed(value_failure).size()), framed(value_failure));
    EXPECT_EQ(occurrences(reports, framed(value_failure)), 4u);
    EXPECT_EQ(occurrences(reports, "   Error!\n"), 4u);
    EXPECT_TRUE(fake().message_boxes.empty());
    EXPECT_EQ(played(), "");
}

TEST(Start_Up, FailingFocusIsReportedAtStartAndOnAKey)
{
    reset_fake();
    fake().focus_succeeds = false;
    fake().input_focused = false;
    fake().push(EVENT_OTHER_KEY);
    fake().enter("sit");
    run();
    ASSERT_EQ(fake().message_boxes.size(), 2u);
    for (const std::string& box : fake().message_boxes)
        EXPECT_EQ(box.substr(0, box.find("--Microsoft")),
                  "--Description--\nerror 0: Failed to set focus to the edit box.\n\n");
    EXPECT_EQ(played(), ">sit\r\nWhat?\r\n");
    // Each names its own place, so the player can tell the two apart.
    const std::vector<std::string>& boxes = fake().message_boxes;
    EXPECT_NE(boxes[0].substr(boxes[0].find("LINE: ")), boxes[1].substr(boxes[1].find("LINE: ")));
}

TEST(Enter, EmptyBoxDoesNothing)
{
    reset_fake();
    fake().enter("");
    fake().push(EVENT_NONE);
    run();
    EXPECT_EQ(played(), "");
    EXPECT_EQ(fake().box_text(), introduction_in_box);
    size_t enter = nth_event(1);
    EXPECT_EQ(calls_at(enter, 4),
              (std::vector<std::string>{"next_event", "input_text", "pass_on_event", "next_event"}));
    // Nothing was stopped by it: the idle turn after it did not end the run.
    EXPECT_EQ(count(fake().calls, "next_event"), 4u);
}

TEST(Enter, EchoAnswerLineEndThenClearAndPassOn)
{
    reset_fake();
    fake().enter("sit");
    run();
    EXPECT_EQ(played(), ">sit\r\nWhat?\r\n");
    EXPECT_EQ(fake().input_box, "");

    const std::vector<std::string>& calls = fake().calls;
    size_t enter = nth_event(1);
    size_t next = nth_event(2);
    ASSERT_LT(next, calls.size());
    EXPECT_EQ(calls[enter + 1], "input_text");
    EXPECT_EQ(calls[next - 2], "input_clear");
    EXPECT_EQ(calls[next - 1], "pass_on_event");
    EXPECT_EQ(count(calls, "input_clear", enter, next), 1u);
    EXPECT_EQ(fake().box_text().substr(fake().box_text().size() - 13), ">sit\r\nWhat?\r\n");
}

TEST(Enter, LinesAreEchoedAsTypedAndAnswered)
{
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"sit", ">sit\r\nWhat?\r\n"},
        {"h", ">h\r\nWhat?\r\n"},
        {"Look", ">Look\r\nWhat?\r\n"},
        {"100%", ">100%\r\nWhat?\r\n"},
        {"%s %d %n %%", ">%s %d %n %%\r\n"
                        "What?\r\n"},
        {"stand %s", ">stand %s\r\nWhat?\r\n"},
        {"   ", ">   \r\nWhat?\r\n"},
        {"\tsit", ">\tsit\r\nWhat?\r\n"},
        {"quit", ">quit\r\n\r\n"},
        {"q now", ">q now\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        reset_fake();
        fake().enter(c.line);
        run();
        EXPECT_EQ(played(), c.shown);
    }
}

TEST(Enter, LongestLineIsReadEchoedAndInterpretedWhole)
{
    for (size_t typed : {INPUT_CAPACITY, INPUT_CAPACITY + 1, size_t{20000}}) {
        SCOPED_TRACE("typed " + std::to_string(typed));
        reset_fake();
        fake().enter(std::string(typed, 'x'));
        run();
        EXPECT_EQ(played(), ">\r\n" + std::string(INPUT_CAPACITY, 'x') + "\r\nWhat?\r\n");
    }
    // A longest line of words: the echo wraps at its blanks, every line
    // short of column 100, and the command word before them is found.
    reset_fake();
    std::string line = "sit";
    while (line.size() < INPUT_CAPACITY)
        line += " abcdefghi";
    ASSERT_EQ(line.size(), INPUT_CAPACITY);
    fake().enter(line);
    run();
    std::string shown = played();
    const std::string answer = "\r\nWhat?\r\n";
    ASSERT_GT(shown.size(), 1 + answer.size());
    EXPECT_EQ(shown.substr(0, 4), ">sit");
    EXPECT_EQ(shown.substr(shown.size() - answer.size()), answer);
    std::string echoed = shown.substr(1, shown.size() - 1 - answer.size());
    size_t start_column = 1;
    for (size_t begin = 0, end; begin <= echoed.size(); begin = end + 1, start_column = 0) {
        end = std::min(echoed.find('\n', begin), echoed.size());
        EXPECT_LE(start_column + end - begin, 99u) << "line at " << begin;
        if (end < echoed.size()) {
            EXPECT_GE(start_column + end - begin, 90u) << "line at " << begin;
        }
    }
    std::replace(echoed.begin(), echoed.end(), '\n', ' ');
    EXPECT_EQ(echoed, line);
}

TEST(Stop, EscapeWritesNothing)
{
    reset_fake();
    fake().push(EVENT_STOP);
    fake().push(EVENT_NONE);
    fake().enter("sit"); // never reached: the idle turn ended the run
    run();
    EXPECT_EQ(played(), "");
    EXPECT_EQ(fake().events.size(), 1u);
}

// After a stop the loop takes exactly one more idle turn, then tears down.
TEST(Stop, OneMoreIdleTurnThenTeardown)
{
    for (bool by_quit : {true, false}) {
        SCOPED_TRACE(by_quit ? "quit" : "escape");
        reset_fake();
        if (by_quit)
            fake().enter("quit");
        else
            fake().push(EVENT_STOP);
        fake().push(EVENT_NONE);
        fake().push(EVENT_NONE);
        fake().exit_code = 3;
        EXPECT_EQ(run(), 3);
        const std::vector<std::string>& calls = fake().calls;
        size_t after_stop = find_call(calls, "pass_on_event", nth_event(1)) + 1;
        EXPECT_EQ(calls_at(after_stop, calls.size()),
                  (std::vector<std::string>{"next_event", "counter_now", "console_write", "console_read_char",
                                            "exit_code"}));
        EXPECT_EQ(fake().events.size(), 1u);
    }
}

// The focus is elsewhere whenever the loop asks; the call is recorded as
// the fake's own are.
bool focus_elsewhere()
{
    fake().calls.push_back("input_has_focus");
    return false;
}

TEST(Stop, MessagesQueuedAfterQuitAreStillHandled)
{
    reset_fake();
    Platform layer = *fake_platform();
    layer.input_has_focus = focus_elsewhere;
    fake().enter("quit");
    fake().enter("sit");
    fake().push(EVENT_OTHER_KEY);
    fake().push(EVENT_STOP);
    fake().enter("h");
    fake().push(EVENT_NONE);
    fake().enter("never");
    run_game(&layer);
    EXPECT_EQ(played(), ">quit\r\n\r\n>sit\r\nWhat?\r\n>h\r\nWhat?\r\n");
    size_t quit = nth_event(1);
    EXPECT_EQ(count(fake().calls, "focus_input", quit), 1u);
    EXPECT_EQ(count(fake().calls, "counter_now", quit), 1u);
    EXPECT_EQ(count(fake().calls, "pass_on_event", quit), 5u);
}

TEST(Other_Key, MovesTheFocusOnlyWhenItIsElsewhere)
{
    reset_fake();
    fake().push(EVENT_OTHER_KEY);
    run();
    size_t key = nth_event(1);
    EXPECT_EQ(calls_at(key, 4),
              (std::vector<std::string>{"next_event", "input_has_focus", "pass_on_event", "next_event"}));

    reset_fake();
    Platform layer = *fake_platform();
    layer.input_has_focus = focus_elsewhere;
    fake().push(EVENT_OTHER_KEY);
    run_game(&layer);
    key = nth_event(1);
    EXPECT_EQ(calls_at(key, 5), (std::vector<std::string>{"next_event", "input_has_focus", "focus_input",
                                                          "pass_on_event", "next_event"}));
    EXPECT_TRUE(fake().message_boxes.empty());
    EXPECT_EQ(played(), "");
}

// The game seeds rand() with the calendar time in seconds, so seeding it the
// same way tells which rolls its spawner draws in this second. run_seeded
// prepares a run with the rolls to come and repeats it if the second
// changed while it ran.
struct Rolls {
    time_t second;
    std::vector<int> values;
    size_t first_passing() const // the starting spawn point needs 25
    {
        size_t i = 0;
        while (values[i] < 25)
            ++i;
        return i;
    }
};

template <typename Prepare>
Rolls run_seeded(Prepare prepare)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        Rolls rolls{time(nullptr), {}};
        srand(static_cast<unsigned>(rolls.second));
        for (int i = 0; i < 200; ++i)
            rolls.values.push_back(rand() % 100 + 1);
        reset_fake();
        prepare(rolls);
        run();
        if (time(nullptr) == rolls.second)
            return rolls;
    }
    ADD_FAILURE() << "the clock's second kept changing during the run";
    return {};
}

// The elapsed milliseconds come from the counter, and a goblin comes only
// at the idle turn that completes 5 s.
TEST(Idle_Turn, GoblinsArriveAsTheCounterGathersFiveSeconds)
{
    struct Case {
        int64_t frequency;
        int64_t counter_step;
        size_t turns_per_attempt;
    };
    const Case cases[] = {
        {1000, 1000, 5},                          // 1 s a turn
        {4, 1, 20},                               // 250 ms a turn
        {1000000000, 2500000000, 2},              // a difference beyond 32 bits
        {2000000000000000, 10000000000000000, 1}, // a difference that 1000 times would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frequency " + std::to_string(c.frequency) + ", step " + std::to_string(c.counter_step));
        size_t idle_turns = 0;
        Rolls rolls = run_seeded([&](const Rolls& r) {
            fake().frequency = c.frequency;
            fake().counter_step = c.counter_step;
            idle_turns = c.turns_per_attempt * (r.first_passing() + 4) + c.turns_per_attempt - 1;
            for (size_t i = 0; i + 1 < idle_turns; ++i)
                fake().push(EVENT_NONE);
            // The fake's closing stop adds the last idle turn.
        });
        if (rolls.values.empty())
            return;

        size_t attempts = idle_turns / c.turns_per_attempt;
        size_t goblins = 0;
        for (size_t i = 0; i < attempts; ++i)
            if (rolls.values[i] >= 25 && goblins < 3)
                ++goblins;
        std::string expected;
        for (size_t i = 0; i < goblins; ++i)
            expected += goblin_arrives;
        EXPECT_EQ(played(), expected);

        // The first goblin comes right after the reading of the idle turn
        // that completed the attempt the first passing roll belongs to.
        const std::vector<std::string>& calls = fake().calls;
        size_t loop = nth_event(1);
        size_t first_goblin = find_call(calls, "box_append", loop);
        EXPECT_EQ(count(calls, "counter_now", loop, first_goblin),
                  c.turns_per_attempt * (rolls.first_passing() + 1));
        EXPECT_EQ(calls[first_goblin - 1], "counter_now");
    }
}

// When the counter cannot be read at start-up, the first good reading only
// starts the count, as a good reading after a failed one covers the wait
// from the good one before it: no attempt comes at once for all the time
// since the counter's zero.
TEST(Idle_Turn, FirstGoodReadingStartsTheCountWhenStartUpCouldNotRead)
{
    testing::internal::CaptureStderr();
    Rolls rolls = run_seeded([&](const Rolls& r) {
        fake().failing_readings = 1;
        fake().counter = 1000000;   // 1000 s since the counter's zero
        fake().counter_step = 1000; // then 1 s a turn
        for (size_t i = 0; i < 5 * (r.first_passing() + 1) + 1; ++i)
            fake().push(EVENT_NONE);
    });
    std::string reports = testing::internal::GetCapturedStderr();
    if (rolls.values.empty())
        return;
    EXPECT_EQ(occurrences(reports, framed(value_failure)), 1u);

    const std::vector<std::string>& calls = fake().calls;
    size_t loop = nth_event(1);
    size_t first_goblin = find_call(calls, "box_append", loop);
    ASSERT_LT(first_goblin, calls.size());
    EXPECT_EQ(count(calls, "counter_now", loop, first_goblin), 1 + 5 * (rolls.first_passing() + 1));
}

TEST(Idle_Turn, AGoblinCanStillArriveAfterTheStop)
{
    for (bool by_quit : {true, false}) {
        SCOPED_TRACE(by_quit ? "quit" : "escape");
        Rolls rolls = run_seeded([&](const Rolls& r) {
            fake().counter_step = 5000; // 5 s a turn: an attempt at each
            for (size_t i = 0; i < r.first_passing(); ++i)
                fake().push(EVENT_NONE);
            if (by_quit)
                fake().enter("quit");
            else
                fake().push(EVENT_STOP);
            fake().push(EVENT_NONE);
        });
        if (rolls.values.empty())
            return;
        EXPECT_EQ(played(), (by_quit ? ">quit\r\n\r\n" : "") + goblin_arrives);
    }
}

// The layer is told how long it may wait: until the counter reaches the
// reading at which the spawner's next attempt falls due (unchanged by a
// key, moved on by every idle turn), and not at all once the loop is to
// stop.
TEST(Idle_Turn, LayerMayWaitUntilTheNextAttemptFallsDue)
{
    reset_fake();
    fake().counter = 100;
    fake().counter_step = 2000; // 2 s a turn, in counts of a millisecond
    fake().push(EVENT_NONE);
    fake().push(EVENT_NONE);
    fake().push(EVENT_OTHER_KEY);
    fake().push(EVENT_NONE); // 6 s gathered: an attempt
    fake().push(EVENT_STOP);
    run();
    EXPECT_EQ(fake().deadlines,
              (std::vector<int64_t>{5100, 5100, 5100, 5100, 11100, DEADLINE_NOW, DEADLINE_NOW}));
}

// Without a frequency no time can be measured and no attempt can fall due:
// the wait is for a key.
TEST(Idle_Turn, NoDeadlineWithoutAFrequency)
{
    testing::internal::CaptureStderr();
    reset_fake();
    fake().frequency_fails = true;
    fake().push(EVENT_NONE);
    run();
    EXPECT_EQ(fake().deadlines, (std::vector<int64_t>{DEADLINE_NONE, DEADLINE_NONE, DEADLINE_NOW}));
    testing::internal::GetCapturedStderr();
}

// A failed reading never leaves the wait without a deadline: before the
// counter has once been read, the next idle turn is due at once and reads
// it again, and the spawner counts from the first good reading. Each
// failure is reported.
TEST(Idle_Turn, FailedReadingsBeforeTheFirstGoodOneMakeTheIdleTurnDueAtOnce)
{
    for (int failing : {1, 3}) {
        SCOPED_TRACE("failing readings " + std::to_string(failing));
        testing::internal::CaptureStderr();
        reset_fake();
        fake().failing_readings = failing; // the start-up reading, and the idle turns' after it
        fake().counter = 7;
        for (int turn = 0; turn < failing; ++turn)
            fake().push(EVENT_NONE);
        run();
        std::vector<int64_t> expected(static_cast<size_t>(failing), 0);
        expected.push_back(5007);
        expected.push_back(DEADLINE_NOW);
        EXPECT_EQ(fake().deadlines, expected);
        EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), framed(value_failure)),
                  static_cast<size_t>(failing));
    }
}

// A layer that wakes exactly at its deadline finds the attempt due, however
// the counter's frequency divides the time left after a turn of one count:
// each such idle turn makes one, so the next deadline is a whole interval
// later.
TEST(Idle_Turn, WakingAtTheDeadlineMakesTheAttempt)
{
    for (int64_t frequency : {int64_t{3}, int64_t{5}, int64_t{7}, int64_t{1000}, int64_t{999999937}}) {
        SCOPED_TRACE("frequency " + std::to_string(frequency));
        reset_fake();
        fake().frequency = frequency;
        fake().counter = 12345;
        fake().counter_step = 1;
        fake().push(EVENT_NONE); // a turn of one count
        for (int i = 0; i < 3; ++i)
            fake().wait_out();
        run();
        const std::vector<int64_t>& deadlines = fake().deadlines;
        ASSERT_GE(deadlines.size(), 5u);
        for (size_t i = 2; i < 5; ++i)
            EXPECT_EQ(deadlines[i] - deadlines[i - 1], 5 * frequency) << "after wait " << i - 1;
    }
}

} // namespace
