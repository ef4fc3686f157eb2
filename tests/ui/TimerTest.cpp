// The timer: what starts its countdown and what does not, which WM_TIMER is a tick, and a real
// countdown from the system.
#include "UiFixture.h"

#include "core/Exception.h"
#include "platform/ui/Timer.h"

#include <memory>

using namespace std::chrono_literals;

namespace {

struct Op {
    enum { Enable, Interval } what;
    unsigned value;
};
Op Enable(bool on) { return {Op::Enable, on ? 1u : 0u}; }
Op Interval(unsigned ms) { return {Op::Interval, ms}; }

TEST_F(UiTest, TimerStartsOnlyOnARealChange) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        bool enabled;
        unsigned interval;
        int starts;
    } cases[] = {
        {"a new timer runs", {}, true, 1000, 1},
        {"enabling a running timer", {Enable(true)}, true, 1000, 1},
        {"stopping", {Enable(false)}, false, 1000, 1},
        {"stop and start: a full interval again", {Enable(false), Enable(true)}, true, 1000, 2},
        {"the same interval goes on counting", {Interval(1000)}, true, 1000, 1},
        {"a new interval restarts a running timer", {Interval(500)}, true, 500, 2},
        {"a new interval starts no stopped timer", {Enable(false), Interval(500)}, false, 500, 1},
        {"started later, with the new interval", {Enable(false), Interval(500), Enable(true)}, true, 500, 2},
        {"interval 0 counts nothing", {Interval(0), Enable(false), Enable(true)}, true, 0, 1},
        {"from 0 to an interval", {Interval(0), Interval(200)}, true, 200, 2},
    };
    for (const auto& c : cases) {
        auto timer = std::make_unique<TTimer>(nullptr);
        for (const Op& op : c.ops) {
            if (op.what == Op::Enable)
                timer->SetEnabled(op.value != 0);
            else
                timer->SetInterval(op.value);
        }
        EXPECT_EQ(timer->Enabled(), c.enabled) << c.name;
        EXPECT_EQ(timer->Interval(), c.interval) << c.name;
        EXPECT_EQ(timer->Starts(), c.starts) << c.name;
    }
}

TEST_F(UiTest, TimerTicksOnlyWhileEnabledAndShowsItsErrors) {
    TTimer* timer = new TTimer(Form);
    int ticks = 0;
    bool fail = false;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
        if (fail) throw Exception("Unable to write to C:\\ORBU.INI", {32, "Sharing violation."});
    };
    SendMessageA(timer->Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 1);

    // A WM_TIMER that was queued before the timer stopped is no tick.
    PostMessageA(timer->Handle(), WM_TIMER, 1, 0);
    timer->SetEnabled(false);
    Pump();
    EXPECT_EQ(ticks, 1);

    // An error ends the tick in the default error box, with the message alone; the timer goes on.
    timer->SetEnabled(true);
    fail = true;
    SendMessageA(timer->Handle(), WM_TIMER, 1, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, "Unable to write to C:\\ORBU.INI");
    EXPECT_EQ(Boxes[0].caption, "ORBU");
    EXPECT_EQ(Boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONSTOP | MB_OK));
    fail = false;
    SendMessageA(timer->Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->Enabled());
}

// With the system's timers: a new timer counts down without being told to, and a stopped one is
// silent. The deadlines are generous; they bound a wait, not a speed.
TEST_F(UiTest, TimerCountsDownWithTheSystem) {
    TTimer::SetSystemTimersForTest(true);
    auto timer = std::make_unique<TTimer>(nullptr);
    timer->SetInterval(50);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }, 5s));
    timer->SetEnabled(false);
    const int stoppedAt = ticks;
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(ticks, stoppedAt);

    auto fresh = std::make_unique<TTimer>(nullptr);
    int freshTicks = 0;
    fresh->OnTimer = [&](TObject*) { ++freshTicks; };
    EXPECT_TRUE(PumpUntil([&] { return freshTicks >= 1; }, 5s)) << "a new timer is enabled and must run";
}

}  // namespace
