// The check timer's ticks, the three passes and how updates are kept apart.
#include "AppFixture.h"

#include "components/Tray.h"
#include "core/ValueText.h"
#include "settings/IniFiles.h"

namespace {
std::string Stamp(double t) { return FormatTimeStamp(t, SettingsDecimalSeparator()); }

// The host names the service was asked to update, in order.
std::vector<std::string> UpdatedHosts(const ScriptedServer& server) {
    std::vector<std::string> hosts;
    for (const std::string& request : server.Requests()) {
        size_t from = request.find("&hostname=") + 10;
        hosts.push_back(request.substr(from, request.find('&', from) - from));
    }
    return hosts;
}

std::vector<Step> Replies(int n, const std::string& code = "1015") {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) steps.push_back(Step::Reply(HttpReply(200, Page(code))));
    return steps;
}
}  // namespace

// Cable/DSL, with the address from the resolver seam: 10.0.0.1 unless a test changes it.
class PassesTest : public AppTest {
protected:
    void Host(const std::string& name, const char* updated, std::optional<double> lastTry,
              const char* ip = "10.0.0.1") {
        std::string key = name + ".dns.example";
        AddHostSection(key);
        WriteIni(key, "updated", updated);
        if (lastTry) WriteIni(key, "lasttry", Stamp(*lastTry));
        if (ip) WriteIni(key, "ip", ip);
    }
    // A tick whose first exchange is answered once the address has become 10.0.0.7; the
    // replies after it come at once.
    void TickWithTheAddressChangedInTheFirstWait(ScriptedServer& server, int repliesAfter) {
        auto gate = std::make_shared<Gate>();
        server.Add(Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate));
        for (int i = 0; i < repliesAfter; ++i) server.Add(Step::Reply(HttpReply(200, Page("1015"))));
        Later([&] {
            SetAddress("10.0.0.7");
            gate->Open();
        }, 50);
        Tick();
    }
};

TEST_F(PassesTest, RulesAtTheirEdgesInRowOrder) {
    const double hour = 1.0 / 24, minute = hour / 60;
    Host("a-never-tried", "0", std::nullopt);
    Host("b-59-minutes", "0", now - 59 * minute);
    Host("c-61-minutes", "0", now - 61 * minute);
    Host("d-future", "0", now + hour);
    Host("e-7-days-23-hours", "1", now - 7 - 23 * hour);
    Host("f-8-days", "1", now - 8);
    Host("g-updated-future", "1", now + 9);
    Host("h-updated-no-ip", "1", now, nullptr);
    Host("i-same-ip", "1", now);
    Host("j-30-seconds-ahead", "0", now + 30 * minute / 60);
    ScriptedServer server(Replies(6));
    StartCable(server);  // the first tick
    // A last try beyond a minute in the future counts as long ago; within the minute, as now.
    EXPECT_EQ(UpdatedHosts(server), (std::vector<std::string>{"a-never-tried", "c-61-minutes", "d-future", "f-8-days",
                                                               "g-updated-future", "h-updated-no-ip"}));
}

TEST_F(PassesTest, UpdatedHostWithoutIpAtThePlaceholder) {
    Host("a", "1", now, nullptr);
    ScriptedServer server(Replies(1));
    UseUpdateServer(server);
    Start();  // Modem without a connection: the placeholder
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(ReadIni("a.dns.example", "lasttry"), Stamp(now));  // untouched: no exchange ran
}

TEST_F(PassesTest, OneExchangePerHostAndTick) {
    // Retried with success: neither refreshed (old lasttry is gone) nor changed (ip is now current).
    Host("a", "0", std::nullopt, "10.9.9.9");
    ScriptedServer server(Replies(2));
    StartCable(server);
    EXPECT_EQ(UpdatedHosts(server), std::vector<std::string>{"a"});
    Tick();
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(PassesTest, FailedRefreshIsRetriedAfterAnHour) {
    Host("a", "1", now - 8);
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1002"))), Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(ReadIni("a.dns.example", "updated"), "0");
    now += 30.0 / 1440;
    Tick();
    EXPECT_EQ(server.RequestCount(), 1u);
    now += 31.0 / 1440;
    Tick();
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(Rows()[0].status, "Updated");
}

TEST_F(PassesTest, FallBackToThePlaceholderAndBack) {
    Host("a", "1", now);
    Host("b", "1", now);
    ScriptedServer server(Replies(2));
    StartCable(server);
    ASSERT_EQ(server.RequestCount(), 0u);
    hostAddress = "";  // the lookup fails: the placeholder
    Tick();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "127.0.0.1");
    EXPECT_EQ(ReadIni("b.dns.example", "ip"), "127.0.0.1");
    EXPECT_EQ(ReadIni("b.dns.example", "updated"), "1");
    hostAddress = "10.0.0.2";
    Tick();
    EXPECT_EQ(UpdatedHosts(server), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(server.Request(1).find("&ipaddress=10.0.0.2 "), std::string::npos);
}

TEST_F(PassesTest, IntervalsFollowTheMethod) {
    // Every method finds the same address, so no change runs a tick in between.
    hostAddress = "127.0.0.1";
    ScriptedServer echo({Step::Reply(HttpReply(200, "127.0.0.1")), Step::Reply(HttpReply(200, "127.0.0.1"))});
    WriteIni("config", "echohost", echo.HostPort());
    Start();
    TTimer* timer = frmORBU->tmrGetIP;
    int starts = timer->Starts();
    Click(frmORBU->rbnLAN);
    EXPECT_EQ(timer->Interval(), 300000u);
    EXPECT_EQ(timer->Starts(), starts + 1);  // the countdown begins anew
    Click(frmORBU->rbnModem);
    EXPECT_EQ(timer->Interval(), 10000u);
    EXPECT_EQ(timer->Starts(), starts + 2);
    Click(frmORBU->rbnCableDSL);
    EXPECT_EQ(timer->Interval(), 10000u);
    EXPECT_EQ(timer->Starts(), starts + 2);  // same interval: the countdown goes on
    Click(frmORBU->rbnCableDSL);             // already selected: nothing runs
    EXPECT_EQ(echo.RequestCount(), 1u);
    EXPECT_TRUE(timer->Enabled());
}

TEST_F(PassesTest, AddressChangeRunsATickThenSetsTheHint) {
    Host("a", "1", now);
    ScriptedServer server(Replies(2));
    StartCable(server);
    EXPECT_EQ(frmORBU->Tray->Hint(), kCaption + " - 10.0.0.1");
    int starts = frmORBU->tmrGetIP->Starts();
    hostAddress = "10.0.0.2";
    frmORBU->DetectIP();  // as a change of method would
    EXPECT_EQ(server.RequestCount(), 1u);  // one whole tick, and no nested one
    EXPECT_EQ(frmORBU->tmrGetIP->Starts(), starts + 1);
    EXPECT_EQ(frmORBU->Tray->Hint(), kCaption + " - 10.0.0.2");

    // A change found by the tick itself only sets the hint.
    hostAddress = "10.0.0.3";
    Tick();
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(frmORBU->Tray->Hint(), kCaption + " - 10.0.0.3");
}

TEST_F(PassesTest, NothingStartsASecondExchangeWhileOneWaits) {
    Host("a", "1", now);
    ScriptedServer server;
    StartCable(server);  // nothing to do at the first tick
    auto gate = std::make_shared<Gate>();
    server.Add(Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate));
    WriteIni("a.dns.example", "updated", "0");
    WritePrivateProfileStringA("a.dns.example", "lasttry", nullptr, iniPath.c_str());
    SelectRow("a.dns.example");
    std::string hintDuringWait;
    Later([&] {
        // All of these fall due while the reply is held back.
        SendMessageA(frmORBU->tmrGetIP->Handle(), WM_TIMER, 1, 0);
        SetAddress("10.0.0.7");
        hintDuringWait = frmORBU->Tray->Hint();
        SetAddress("10.0.0.1");
        gate->Open();
    }, 100);
    Tick();
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(hintDuringWait, kCaption + " - 10.0.0.7");
    // The commands' refusal while an update runs is the busy table's (BusyTest).
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Rows()[0].status, "Updated");
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
}

// The pass decides for each row with the address the box shows when it comes to the row: one
// that changes while an exchange waits counts for the rows after it.
TEST_F(PassesTest, AnAddressChangedInAnExchangesWaitCountsForTheRowsAfterIt) {
    Host("a", "1", now);
    Host("b", "1", now, "10.0.0.7");
    Host("c", "1", now);
    ScriptedServer server;
    StartCable(server);  // a and c up to date; b is updated at the first tick
    ASSERT_EQ(UpdatedHosts(server), std::vector<std::string>{"b"});
    WriteIni("a.dns.example", "ip", "10.0.0.9");
    WriteIni("b.dns.example", "ip", "10.0.0.7");
    TickWithTheAddressChangedInTheFirstWait(server, 1);
    EXPECT_EQ(UpdatedHosts(server), (std::vector<std::string>{"b", "a", "c"}));
}

// A pass that found no row before the tick's first exchange is walked after it all the same: the
// exchange's wait may change what the rules read.
TEST_F(PassesTest, AnAddressChangedInAnEarlierPassesWaitCountsForTheLaterPasses) {
    Host("a", "1", now);
    Host("b", "1", now);
    ScriptedServer server;
    StartCable(server);  // both up to date
    ASSERT_EQ(server.RequestCount(), 0u);
    // a failed an hour and a half ago, so the first pass retries it; b has nothing to do yet.
    WriteIni("a.dns.example", "updated", "0");
    WriteIni("a.dns.example", "lasttry", Stamp(now - 1.5 / 24));
    TickWithTheAddressChangedInTheFirstWait(server, 2);
    // The last pass finds both with the old address now: a, just retried, and b.
    EXPECT_EQ(UpdatedHosts(server), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(ReadIni("b.dns.example", "ip"), "10.0.0.7");
}

TEST_F(PassesTest, ErrorInATickIsShownOnceAndTheTimerRunsAgain) {
    Host("a", "1", now);
    ScriptedServer server;
    StartCable(server);
    hostAddress = "10.0.0.5";
    auto gate = std::make_shared<Gate>();
    server.Add(Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate));
    HANDLE hold = INVALID_HANDLE_VALUE;
    bool timerStoppedDuringBox = false;
    onBox = [&](const BoxCall&) { timerStoppedDuringBox = !frmORBU->tmrGetIP->Enabled(); };
    Later([&] {
        hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        gate->Open();
    }, 50);
    Tick();
    CloseHandle(hold);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Unable to write to ", 0), 0u);
    EXPECT_EQ(boxes[0].caption, "ORBU");
    EXPECT_TRUE(timerStoppedDuringBox);
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
}
