// The ticks that a resume from sleep or a change of the machine's addresses asks for: real
// WM_POWERBROADCAST messages to the main window, the address watch's own entry point from another
// thread (under Wine the system never reports a change), the window's own timer for them
// delivered as the system would, and the monotonic clock set by the test.
#include "AppFixture.h"

#include "app/WakeTicks.h"
#include "detect/GetIPUnit.h"
#include "platform/net/AddressWatch.h"
#include "platform/ui/Clock.h"

#include <thread>

using namespace std::chrono_literals;
using orbu::test::Gate;
using orbu::test::HttpReply;
using orbu::test::ScriptedServer;
using orbu::test::Step;

namespace {

// Cable/DSL, its detections counted; the address from the resolver seam.
class WakeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetMonotonicClockForTest([this] { return ms; });
        SetHostResolverForTest([this]() -> std::optional<std::vector<std::string>> {
            ++detections;
            if (hostAddress.empty()) return std::nullopt;
            return std::vector<std::string>{hostAddress};
        });
    }
    void TearDown() override {
        AppTest::TearDown();
        SetMonotonicClockForTest({});
    }

    TTimer* WakeTimer() { return frmORBU->WakeTicks->Timer(); }
    void Resume(WPARAM code) { SendMessageA(frmORBU->Handle(), WM_POWERBROADCAST, code, 0); }
    // As the watch's thread does at a change; the message it posts arrives through the loop.
    void AddressesChanged() {
        std::thread([] { TAddressWatch::Changed(); }).join();
        PumpUntil([this] { return WakeTimer()->Enabled(); }, 5s);
    }
    // The wake timer's countdown runs out: the clock moves on by its interval and WM_TIMER comes.
    void RunWakeTimer() {
        ms += WakeTimer()->Interval();
        SendMessageA(WakeTimer()->Handle(), WM_TIMER, 1, 0);
    }

    std::uint64_t ms = 5'000'000;
    int detections = 0;
};

TEST_F(WakeTest, AResumeOrAnAddressChangeRunsOneTickWithinTwoSeconds) {
    const struct {
        const char* what;
        std::function<void()> event;
        bool tick;
    } cases[] = {
        {"resumed by itself", [this] { Resume(PBT_APMRESUMEAUTOMATIC); }, true},
        {"resumed by the user", [this] { Resume(PBT_APMRESUMESUSPEND); }, true},
        {"the machine's addresses changed", [this] { AddressesChanged(); }, true},
        {"going to sleep", [this] { Resume(PBT_APMSUSPEND); }, false},
        {"the power source changed", [this] { Resume(PBT_APMPOWERSTATUSCHANGE); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server;
        StartCable(server);
        const int before = detections;
        const int starts = frmORBU->tmrGetIP->Starts();
        ASSERT_FALSE(WakeTimer()->Enabled());
        c.event();
        if (!c.tick) {
            EXPECT_FALSE(WakeTimer()->Enabled());
            Stop();
            continue;
        }
        ASSERT_TRUE(WakeTimer()->Enabled());
        EXPECT_GE(WakeTimer()->Interval(), 1u);
        EXPECT_LE(WakeTimer()->Interval(), 2000u);
        EXPECT_EQ(detections, before) << "the tick waits for events that come with this one";
        RunWakeTimer();
        EXPECT_EQ(detections, before + 1);
        // A tick like any: the check timer counts its interval again from the tick's end.
        EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
        EXPECT_EQ(frmORBU->tmrGetIP->Starts(), starts + 1);
        EXPECT_EQ(frmORBU->tmrGetIP->Interval(), 10000u);
        // The address was found: nothing more is due.
        EXPECT_FALSE(WakeTimer()->Enabled());
        EXPECT_TRUE(boxes.empty());
        Stop();
    }
}

TEST_F(WakeTest, WithoutAnAddressTheTickIsTriedAgainAtGrowingSpacingForTwoMinutes) {
    const struct {
        const char* what;
        int foundAtTry;   // the tick (1 = the first after the resume) that finds an address; 0: none
        std::vector<unsigned> intervals;
    } cases[] = {
        {"the network stays away", 0, {1000, 5000, 10000, 20000, 40000, 44000}},
        {"the network is back at once", 1, {1000}},
        {"the network is back at the third try", 3, {1000, 5000, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server;
        hostAddress = "";
        StartCable(server);
        ASSERT_EQ(frmORBU->txtLocalIP->Text(), "127.0.0.1");
        Resume(PBT_APMRESUMEAUTOMATIC);
        std::vector<unsigned> intervals;
        for (int run = 1; run <= 10 && WakeTimer()->Enabled(); ++run) {
            intervals.push_back(WakeTimer()->Interval());
            if (run == c.foundAtTry) hostAddress = "10.0.0.1";
            const int before = detections;
            RunWakeTimer();
            EXPECT_EQ(detections, before + 1) << "try " << run;
        }
        EXPECT_EQ(intervals, c.intervals);
        EXPECT_FALSE(WakeTimer()->Enabled());
        // The method's interval goes on as before.
        EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
        EXPECT_EQ(frmORBU->tmrGetIP->Interval(), 10000u);
        Stop();
        hostAddress = "10.0.0.1";
    }
}

TEST_F(WakeTest, EventsCloseTogetherGiveOneTick) {
    ScriptedServer server;
    StartCable(server);
    const int before = detections;
    Resume(PBT_APMRESUMEAUTOMATIC);
    ms += 300;
    AddressesChanged();
    ms += 300;
    Resume(PBT_APMRESUMESUSPEND);
    ASSERT_TRUE(WakeTimer()->Enabled());
    // Still due a second after the first event.
    EXPECT_EQ(WakeTimer()->Interval(), 400u);
    RunWakeTimer();
    EXPECT_EQ(detections, before + 1);
    EXPECT_FALSE(WakeTimer()->Enabled());
    SendMessageA(WakeTimer()->Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(detections, before + 1);
}

// While a tick or an update-now waits on the service, an event's tick is held back (no nested
// tick, no second exchange, no "Please Wait") and runs once that update has ended.
TEST_F(WakeTest, AnEventDuringAnUpdateGivesItsTickAfterIt) {
    const struct {
        const char* what;
        bool updateNow;   // else a timed tick
    } cases[] = {{"during a tick", false}, {"during an update-now", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = "a.dns.example";
        AddHostSection(key);
        WriteIni(key, "updated", "1");
        WriteIni(key, "lasttry", "46000.4");
        WriteIni(key, "ip", "10.0.0.1");
        ScriptedServer server;
        StartCable(server);   // nothing to do at the first tick when the address is recorded
        ASSERT_EQ(server.RequestCount(), 0u);
        auto gate = std::make_shared<Gate>();
        server.Add(Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate));
        if (!c.updateNow) WriteIni(key, "ip", "10.0.0.9");
        int detectionsDuring = -1, before = detections;
        bool requested = false;
        Later([&] {
            requested = server.WaitForRequests(1, 10s);
            Resume(PBT_APMRESUMEAUTOMATIC);
            RunWakeTimer();
            detectionsDuring = detections;
            gate->Open();
        }, 50);
        if (c.updateNow) {
            SelectRow(key);
            Click(frmORBU->cmdUpdateHost);
        } else {
            Tick();
            ++before;   // the tick's own detection
        }
        EXPECT_TRUE(requested);
        EXPECT_EQ(detectionsDuring, before) << "a tick ran inside the update";
        EXPECT_TRUE(boxes.empty()) << boxes.front().caption;
        ASSERT_TRUE(WakeTimer()->Enabled()) << "the held tick is not due after the update";
        EXPECT_EQ(WakeTimer()->Interval(), 1u);
        RunWakeTimer();
        EXPECT_EQ(detections, before + 1);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
        EXPECT_FALSE(WakeTimer()->Enabled());
        Stop();
        WritePrivateProfileStringA(key.c_str(), nullptr, nullptr, iniPath.c_str());
    }
}

}  // namespace
