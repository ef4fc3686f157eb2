/*
 * Drives the schedule that says when an extra tick is due after an event. Times are passed in as
 * numbers, so nothing here waits for a real clock. Event asks for a tick one second later, and
 * TickStarted clears the due time. TickEnded stops the tries if an address was found, and
 * otherwise sets the next one at a growing distance until two minutes after the event. Due gives
 * an absolute time and Wait the time left, both empty when nothing is due.
 */
#include "core/EventTicks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Ms = EventTicks::Ms;
constexpr Ms T0 = 1'000'000;   // a monotonic clock is far from zero
constexpr std::optional<Ms> kNone = std::nullopt;

// One thing that happens, at a time relative to T0, and the due time (relative) expected after it.
struct Step {
    // EndFound and EndNone both stand for TickEnded, called with true and false.
    enum Kind { Event, Start, EndFound, EndNone } kind;
    Ms at;
    std::optional<Ms> due;
};

struct Scenario {
    const char* what;
    std::vector<Step> steps;
};

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new kind; the last return covers a value outside the enum.
std::string Name(Step::Kind k) {
    switch (k) {
    case Step::Event: return "event";
    case Step::Start: return "tick start";
    case Step::EndFound: return "tick end, address";
    case Step::EndNone: return "tick end, no address";
    }
    return "?";
}

// Each scenario runs from a fresh schedule; after each step the next due time is checked.
TEST(EventTicks, WhenTheTicksAfterAResumeOrAnAddressChangeAreDue) {
    // The gaps after failed tries are 5, 10, 20 and 40 seconds, each counted from the end of the
    // tick: an end at 36000 gives 76000. The next gap would be 80 seconds and lead to 156000, so
    // it is cut to 120000, two minutes after the event. A failure at or beyond that point sets
    // nothing more. In the last scenario a second event at 10000 moves the limit to 130000 and
    // starts the gaps again at 5 seconds.
    const Scenario scenarios[] = {
        {"nothing happened: nothing is due", {{Step::Start, 0, kNone}, {Step::EndNone, 10, kNone}}},
        {"an event: a tick a second later, and no more once it finds an address",
         {{Step::Event, 0, 1000}, {Step::Start, 1000, kNone}, {Step::EndFound, 1200, kNone}}},
        {"a burst of events: one tick, due a second after the first",
         {{Step::Event, 0, 1000},
          {Step::Event, 300, 1000},
          {Step::Event, 999, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndFound, 1100, kNone}}},
        {"no address after the event: tries at growing spacing from each end, the last at two minutes",
         {{Step::Event, 0, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndNone, 1000, 6000},
          {Step::Start, 6000, kNone},
          {Step::EndNone, 6000, 16000},
          {Step::Start, 16000, kNone},
          {Step::EndNone, 16000, 36000},
          {Step::Start, 36000, kNone},
          {Step::EndNone, 36000, 76000},
          {Step::Start, 76000, kNone},
          {Step::EndNone, 76000, 120000},
          {Step::Start, 120000, kNone},
          {Step::EndNone, 120000, kNone},
          // The method's interval alone from here on.
          {Step::Start, 420000, kNone},
          {Step::EndNone, 420000, kNone}}},
        {"the spacing counts from the end of a slow tick",
         {{Step::Event, 0, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndNone, 16000, 21000},
          {Step::Start, 21000, kNone},
          {Step::EndNone, 36000, 46000}}},
        {"a tick that ends beyond two minutes ends the tries",
         {{Step::Event, 0, 1000}, {Step::Start, 1000, kNone}, {Step::EndNone, 121000, kNone}}},
        {"the address found on a retry ends the tries",
         {{Step::Event, 0, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndNone, 1000, 6000},
          {Step::Start, 6000, kNone},
          {Step::EndFound, 6100, kNone},
          {Step::Start, 16000, kNone},
          {Step::EndNone, 16000, kNone}}},
        {"a timed tick before the event's tick serves the event",
         {{Step::Event, 0, 1000}, {Step::Start, 500, kNone}, {Step::EndFound, 600, kNone}}},
        {"a timed tick during the tries counts as a try",
         {{Step::Event, 0, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndNone, 1000, 6000},
          {Step::Start, 3000, kNone},
          {Step::EndNone, 3000, 13000}}},
        {"an event during a tick: its own tick after that one, whatever that one found",
         {{Step::Start, 0, kNone},
          {Step::Event, 100, 1100},
          {Step::EndFound, 200, 1100},
          {Step::Start, 1100, kNone},
          {Step::EndFound, 1200, kNone}}},
        {"an event during a tick that outlasts the gathering: due at once when it ends",
         {{Step::Start, 0, kNone}, {Step::Event, 100, 1100}, {Step::EndNone, 5000, 1100}, {Step::Start, 5000, kNone},
          {Step::EndNone, 5000, 10000}}},
        {"an event held back by an update stays due until a tick starts",
         {{Step::Event, 0, 1000}, {Step::Event, 2500, 1000}, {Step::Start, 4000, kNone}, {Step::EndNone, 4000, 9000}}},
        {"an event during the tries: a tick a second later, and the tries start again",
         {{Step::Event, 0, 1000},
          {Step::Start, 1000, kNone},
          {Step::EndNone, 1000, 6000},
          {Step::Start, 6000, kNone},
          {Step::EndNone, 6000, 16000},
          {Step::Event, 10000, 11000},
          {Step::Start, 11000, kNone},
          {Step::EndNone, 11000, 16000},
          {Step::Start, 16000, kNone},
          {Step::EndNone, 16000, 26000},
          {Step::Start, 26000, kNone},
          {Step::EndNone, 26000, 46000},
          {Step::Start, 46000, kNone},
          {Step::EndNone, 46000, 86000},
          {Step::Start, 86000, kNone},
          {Step::EndNone, 86000, 130000}}},
    };
    // While an event waits for its tick, further events leave the due time alone, so a steady
    // burst can't put the tick off. An event that comes during a tick survives the end of that
    // tick, even if an address was found, because the tick may have looked before the change. Its
    // due time may then already lie in the past, as with 1100 when the tick ends at 5000.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        EventTicks ticks;
        for (const Step& step : s.steps) {
            SCOPED_TRACE(Name(step.kind) + " at " + std::to_string(step.at));
            const Ms now = T0 + step.at;
            switch (step.kind) {
            case Step::Event: ticks.Event(now); break;
            case Step::Start: ticks.TickStarted(now); break;
            case Step::EndFound: ticks.TickEnded(now, true); break;
            case Step::EndNone: ticks.TickEnded(now, false); break;
            }
            const std::optional<Ms> due = ticks.Due();
            // Due is absolute and the table is relative, so T0 is taken off first. An empty due
            // time is compared as kNone and never dereferenced.
            EXPECT_EQ(due.has_value() ? std::optional<Ms>(*due - T0) : kNone, step.due);
        }
    }
}

TEST(EventTicks, WaitIsTheTimeLeftAndNothingWhenNothingIsDue) {
    EventTicks ticks;
    EXPECT_EQ(ticks.Wait(T0), kNone);
    EXPECT_FALSE(ticks.Retrying());
    ticks.Event(T0);
    // True from the event itself, before a tick has run or failed; a tick that ends with an
    // address turns it back to false.
    EXPECT_TRUE(ticks.Retrying());
    // The tick is due at 1000, so the wait at 999 is 1. From 1000 on it stays at 0: at 5000 it
    // must not become -4000.
    const struct {
        Ms at;
        Ms wait;
    } cases[] = {{0, 1000}, {1, 999}, {999, 1}, {1000, 0}, {5000, 0}};
    for (const auto& c : cases) EXPECT_EQ(ticks.Wait(T0 + c.at), std::optional<Ms>(c.wait)) << "at " << c.at;
    ticks.TickStarted(T0 + 1000);
    // The started tick has used up the due time, so there is nothing left to wait for while it
    // runs.
    EXPECT_EQ(ticks.Wait(T0 + 1000), kNone);
    ticks.TickEnded(T0 + 1000, true);
    EXPECT_FALSE(ticks.Retrying());
}

}  // namespace
