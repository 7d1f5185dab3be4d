// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The run: start-up, the main loop, the starting world, the spawner and teardown.
#include "main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "command.h"
#include "error.h"
#include "platform/platform.h"
#include "unsorted.h"

const Platform* platform = nullptr;

// The window procedure is the Windows layer's, yet its report of a failed
// DestroyWindow belongs to the run, and names this file and line.
void report_window_not_destroyed()
{
    win_error("Failed to destroy the window.", "src/main", __LINE__);
}

namespace {

constexpr size_t LINE_BUFFER_SIZE = INPUT_CAPACITY + 1;

void push_worn(Creature* player, Item* item)
{
    if (!item)
        return;
    if (!player) {
        delete item; // nobody to wear it
        return;
    }
    item->next = player->equipment;
    player->equipment = item;
}

void set_up_player(Creature* player)
{
    player->attributes[strength] = 8;
    player->attributes[dexterity] = 8;
    player->attributes[2] = 8;
    player->max_endurance = 80.0f;
    player->endurance = 80.0f;
    for (float& health : player->body_part_health)
        health = 100.0f;
    player->body_part_health[FOREHEAD] = 80.0f;
    player->body_part_health[CHEST] = 30.0f;
    player->body_part_health[RIGHT_HAND] = 85.0f;
    player->body_part_health[LEFT_FOOT] = 70.0f;
    player->vitality = static_cast<float>(calculate_vitality(player));
}

} // namespace

World build_starting_world(Output_Box* box)
{
    World world{};

    Creature* player = create_creature("Orvel");
    if (player)
        set_up_player(player);
    world.player = player;

    push_worn(player, create_armor("mail", "Dark-forged Plate Mail"));
    push_worn(player, create_armor("helmet", "really long-winded description of a helmet"));
    Item* boots = create_armor("boots", "a pair of moccassin boots");
    if (player)
        player->right_hand = boots;
    else
        delete boots;

    Room* room = create_room("Whistling Wind Tavern, Alcove",
                             "A large mahogany table sits in the center of the room.  Two dwarves are "
                             "arguing about metals in the corner.  You notice a person shrouded in dark "
                             "cloth, clearly not wanting to be seen.");
    world.first_room = room;
    if (room) {
        room->next = nullptr;
        if (player)
            player->room = room;
        output(box, "[%s]\r\n", room->name);
        output(box, "%s", room->description);
        output(box, "\r\n");
        output(box, "Obvious exits: none\r\n");
    }

    Spawn* spawn = create_spawn("goblin", 5.0, 60.0, 25.0f, 95.0f);
    world.spawn = spawn;
    if (spawn && room) {
        spawn->next = room->spawns;
        room->spawns = spawn;
    }
    return world;
}

void spawner_pass(Room* first_room, double elapsed_milliseconds, Output_Box* box, Random_Source random)
{
    for (Room* room = first_room; room; room = room->next) {
        for (Spawn* spawn = room->spawns; spawn; spawn = spawn->next) {
            double gathered = static_cast<double>(elapsed_milliseconds / 1000.0L + spawn->elapsed);
            // Written so that a NaN on either side also just gathers.
            if (!(gathered >= spawn->interval)) {
                spawn->elapsed = gathered;
                continue;
            }
            // One attempt per pass; time beyond the interval is dropped.
            spawn->elapsed = 0.0;
            int roll = random() % 100 + 1;
            if (!(static_cast<float>(roll) >= spawn->threshold))
                continue;
            if (room->creature_count >= room->max_creatures)
                continue;

            Creature* goblin = create_creature("goblin");
            if (!goblin)
                continue;
            snprintf(goblin->description, sizeof goblin->description, "%s", "an ugly goblin");
            goblin->room = room;
            ++room->creature_count;
            goblin->next = room->wanderers;
            room->wanderers = goblin;
            output(box, "%s wanders into the room.\r\n", goblin->description);
        }
    }
}

double seconds_to_next_attempt(const Room* first_room)
{
    double soonest = HUGE_VAL;
    for (const Room* room = first_room; room; room = room->next) {
        for (const Spawn* spawn = room->spawns; spawn; spawn = spawn->next) {
            // A time that is not a number only ever gathers, and never
            // compares less.
            double left = spawn->interval - spawn->elapsed;
            if (left < soonest)
                soonest = left;
        }
    }
    return soonest;
}

namespace {

void release_contents(Item* item)
{
    // One level deep: nothing ever puts items inside a content item.
    while (Item* inner = item->contents) {
        item->contents = inner->next;
        delete inner;
    }
}

void release_item_list(Item** list)
{
    while (Item* item = *list) {
        release_contents(item);
        *list = item->next;
        delete item;
    }
}

void release_held(Item** hand, const char* broken_invariant, int32_t line)
{
    Item* held = *hand;
    if (!held)
        return;
    if (held->next)
        error(broken_invariant, "src/main", line);
    release_contents(held);
    *hand = nullptr;
    delete held;
}

} // namespace

int shut_down(Creature* player)
{
    if (player) {
        release_held(&player->right_hand,
                     "The player's right hand is holding a list of items.  This shouldn't be possible.",
                     __LINE__);
        release_held(&player->left_hand,
                     "The player's left hand is holding a list of items.  This shouldn't be possible.",
                     __LINE__);
        release_item_list(&player->inventory);
        release_item_list(&player->equipment);
        delete player;
    }
    static const char prompt[] = "\nPress Enter to quit...";
    platform->console_write(prompt, sizeof prompt - 1);
    return platform->console_read_char();
}

void tear_down(World& world)
{
    delete world.spawn;
    world.spawn = nullptr;

    shut_down(world.player);
    world.player = nullptr;

    while (Room* room = world.first_room) {
        while (Creature* wanderer = room->wanderers) {
            room->wanderers = wanderer->next;
            delete wanderer;
        }
        world.first_room = room->next;
        delete room;
    }
}

namespace {

struct Startup_Step {
    Window_Step step;
    const char* failure; // null: the step's result is not looked at
    int32_t line;
};

// Returns false only when the window class could not be registered.
bool open_window()
{
    static const Startup_Step steps[] = {
        {STEP_REGISTER_CLASS, "Failed to register the window class.", __LINE__},
        {STEP_CREATE_MAIN_WINDOW, "Failed to create the window.", __LINE__},
        {STEP_SHOW_WINDOW, nullptr, 0},
        {STEP_UPDATE_WINDOW, "Failed to update the window.", __LINE__},
        {STEP_CREATE_INPUT_BOX, "Failed to create the player input edit box.", __LINE__},
        {STEP_CREATE_OUTPUT_BOX, "Failed to create the output static box.", __LINE__},
        {STEP_CREATE_FONT, "Failed to create the font.", __LINE__},
        {STEP_SET_FONT, nullptr, 0},
    };
    for (const Startup_Step& step : steps) {
        if (platform->window_step(step.step) || !step.failure)
            continue;
        win_error(step.failure, "src/main", step.line);
        if (step.step == STEP_REGISTER_CLASS)
            return false;
    }
    return true;
}

const char timer_value_failure[] =
    "Failed to retrieve a value from the high resolution timer.  It may not be supported.";

// line: the caller's, so that the report says which focus move failed.
void focus_input_box(int32_t line)
{
    if (!platform->focus_input())
        win_error("Failed to set focus to the edit box.", "src/main", line);
}

// The counter's last good reading; none until the counter has once been read.
struct Last_Reading {
    int64_t count = 0;
    bool taken = false;
};

// The milliseconds since the previous good reading, and that reading moved
// on. When the counter cannot be read no time passes, and the next good
// reading covers the whole wait; the first good one only starts the count.
double measure_elapsed(int64_t frequency, Last_Reading* last_reading)
{
    int64_t reading = 0;
    if (!platform->counter_now(&reading)) {
        error(timer_value_failure, "src/main", __LINE__);
        return 0.0;
    }
    if (!last_reading->taken) {
        last_reading->count = reading;
        last_reading->taken = true;
        return 0.0;
    }
    int64_t difference = reading - last_reading->count;
    last_reading->count = reading;
    if (frequency <= 0)
        return 0.0;
    double counts_times_1000 = static_cast<double>(difference * 1000.0L);
    return static_cast<double>(counts_times_1000 / static_cast<long double>(frequency));
}

// The counter reading at which the spawner's next attempt falls due, for
// the layer's wait. Without a frequency no time can be measured, so no
// attempt can come due: the wait is for a key alone. Without a first good
// reading the spawner's count has not started: the next idle turn is due at
// once (every counter reads at least 0), and takes the reading again.
int64_t attempt_deadline(const Room* first_room, int64_t frequency, const Last_Reading& last_reading)
{
    double seconds = seconds_to_next_attempt(first_room);
    if (frequency <= 0 || !(seconds < HUGE_VAL))
        return DEADLINE_NONE;
    if (!last_reading.taken)
        return 0;
    if (!(seconds > 0))
        return last_reading.count;
    // Rounded up: a wait that ends a count early would only gather.
    long double deadline = last_reading.count + ceill(seconds * static_cast<long double>(frequency));
    if (!(deadline < static_cast<long double>(DEADLINE_NONE)))
        return DEADLINE_NONE;
    return static_cast<int64_t>(deadline);
}

void enter_line(char* line, Output_Box* box, Creature* player, int32_t* running)
{
    if (platform->input_text(line, LINE_BUFFER_SIZE) == 0)
        return;
    output(box, ">");
    output(box, "%s", line);
    output(box, "\r\n");
    int32_t id = process_input(line);
    dispatch_command(id, box, player, line, running);
    output(box, "\r\n");
    platform->input_clear();
}

} // namespace

int run_game(const Platform* layer)
{
    platform = layer;
    int32_t running = 1;
    char line[LINE_BUFFER_SIZE];
    int64_t frequency = 0;
    Last_Reading last_reading;

    srand(static_cast<unsigned>(time(nullptr)));

    if (!open_window())
        return 0;

    if (!platform->counter_frequency(&frequency))
        error("Failed to retrieve the frequency from the high resolution timer.  It may not be supported.",
              "src/main", __LINE__);
    if (platform->counter_now(&last_reading.count))
        last_reading.taken = true;
    else
        error(timer_value_failure, "src/main", __LINE__);
    focus_input_box(__LINE__);

    Output_Box* box = platform->output_box();
    World world = build_starting_world(box);

    // running is looked at only after an idle turn, so queued messages are
    // still handled once it is 0. The layer may wait for a message until
    // the spawner's next attempt falls due, and not at all once the loop is
    // to stop; the loop itself never waits.
    int64_t deadline = attempt_deadline(world.first_room, frequency, last_reading);
    for (;;) {
        Event event = platform->next_event(running == 1 ? deadline : DEADLINE_NOW);
        if (event == EVENT_NONE) {
            double elapsed = measure_elapsed(frequency, &last_reading);
            spawner_pass(world.first_room, elapsed, box, rand);
            if (running != 1)
                break;
            deadline = attempt_deadline(world.first_room, frequency, last_reading);
            continue;
        }
        switch (event) {
        case EVENT_ENTER:
            enter_line(line, box, world.player, &running);
            break;
        case EVENT_STOP:
            running = 0;
            break;
        case EVENT_OTHER_KEY:
            if (!platform->input_has_focus())
                focus_input_box(__LINE__);
            break;
        case EVENT_NONE:
            break;
        }
        platform->pass_on_event();
    }

    tear_down(world);
    return platform->exit_code();
}
