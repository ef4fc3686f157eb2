// The real ORBU.exe against endpoints that stall on loopback: one that trickles a byte every
// 5 s, and one that never answers. Each exchange ends at its deadline (update 60 s, echo 15 s)
// in the usual failure, and quitting while one waits ends the program at once, with the
// settings saved and the waiting host's record untouched.
#include "ProgramRun.h"
#include "ScriptedServer.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace orbu::e2e {
namespace {

using namespace std::chrono_literals;
using orbu::test::HttpReply;
using orbu::test::ScriptedServer;
using orbu::test::Step;
using Clock = std::chrono::steady_clock;

constexpr auto kStart = 60s;   // a cold Wine start of the program
// Generous margins over the deadlines: they tell "ends at the deadline" from "runs on for as
// long as the server trickles" (minutes here), not how fast the program is.
constexpr auto kSlack = 30s;
// Ending a program with a notification icon takes about 2 s under Wine whatever it does, so a
// quit during a stall is held against the same quit of an idle program.
constexpr auto kQuitBound = 2s;
constexpr auto kProcessEnd = 15s;

// A byte a second: the whole reply would take minutes.
Step Trickling(const std::string& body) {
    return Step::Reply(HttpReply(200, body + std::string(500, ' '))).Trickle(1000);
}

constexpr UINT kTrayCallback = 32000;

// The main window brought back from the notification area, as a double click does.
void BringBack(HWND main) {
    ASSERT_TRUE(Send(main, kTrayCallback, 0, WM_LBUTTONDBLCLK).has_value());
    ASSERT_TRUE(PollUntil([&] { return IsWindowVisible(main) != FALSE; }, 20s)) << "main window not back";
}

// Today as a whole day count of the settings file: recent enough that no host is due for a
// retry or a refresh.
std::string Today() { return std::to_string(static_cast<long>(std::time(nullptr) / 86400 + 25569)); }

// LAN, each host recorded as updated to the echo's first address, so nothing is exchanged
// until the echo endpoint says otherwise.
std::string Ini(const ScriptedServer& update, const ScriptedServer& echo, const std::vector<std::string>& hosts) {
    std::string ini = "[config]\r\nupdatehost=" + update.HostPort() + "\r\nechohost=" + echo.HostPort() +
                      "\r\nrbnmodem=0\r\nrbncabledsl=0\r\nrbnlan=1\r\n";
    for (const std::string& h : hosts)
        ini += "\r\n[" + h + ".stall.example]\r\naccount=a\r\npassword=p\r\nhostname=" + h +
               "\r\ndomain=stall.example\r\nupdated=1\r\nip=203.0.113.7\r\nlasttry=" + Today() + "\r\n";
    return ini;
}

std::vector<std::string> Record(const IniReader& ini, const std::string& section) {
    std::vector<std::string> values;
    for (const char* key : {"ip", "lasttry", "message", "updated"}) values.push_back(ini.Get(section, key));
    return values;
}

HWND MainWindow(const ProgramRun& run) { return WaitTopWindow(run.Pid(), "TfrmORBU", kCaption, kStart); }

// Quits as asked and times it from the first message to the end of the process.
Clock::duration QuitAndTime(const ProgramRun& run, HWND main, bool sessionEnd) {
    const Clock::time_point start = Clock::now();
    if (sessionEnd) {
        EXPECT_EQ(Send(main, WM_QUERYENDSESSION, 0, 0).value_or(-1), 1);
        EXPECT_TRUE(Send(main, WM_ENDSESSION, TRUE, 0).has_value());
    } else {
        EXPECT_TRUE(PostMessageA(main, WM_CLOSE, 0, 0));
    }
    EXPECT_TRUE(run.WaitExit(kProcessEnd)) << "the program did not end";
    EXPECT_EQ(run.ExitCode(), 0u);
    return Clock::now() - start;
}

// The same quit of the program when nothing waits, its window shown as that of the quit it is
// held against: what Wine's tray costs on this machine, and Wine's unmapping of a shown window
// on a display without a window manager (about 2 s more under Xvfb).
Clock::duration IdleQuit(bool sessionEnd) {
    TempFolder folder;
    ProgramRun run(folder, "[config]\r\nrbnmodem=1\r\n");
    HWND main = MainWindow(run);
    EXPECT_TRUE(main);
    // Idle once the first paint has sent it to the notification area.
    EXPECT_TRUE(main && WaitInTray(run.Pid(), main, kStart));
    BringBack(main);
    return QuitAndTime(run, main, sessionEnd);
}

std::string Seconds(Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0) + " s";
}

// Two hosts up to date. The first one's update, asked for with the update-now command, gets a
// trickled reply, so its exchange ends at the 60 s deadline with the usual failure; the second
// one's reply never comes, and the close box ends the program while it waits.
TEST(Stall, UpdateTrickleEndsAtItsDeadlineAndCloseEndsTheProgramWhileTheNextWaits) {
    ScriptedServer update({Trickling("<title>1015</title>"), Step::NeverAnswer()});
    ScriptedServer echo;
    for (int i = 0; i < 10; ++i) echo.Add(Step::Reply(HttpReply(200, "203.0.113.7")));
    TempFolder folder;
    ProgramRun run(folder, Ini(update, echo, {"a", "b"}));
    HWND main = MainWindow(run);
    ASSERT_TRUE(main);
    ASSERT_TRUE(WaitInTray(run.Pid(), main, kStart));
    BringBack(main);
    const auto lists = Children(main, "SysListView32");
    ASSERT_EQ(lists.size(), 1u);
    RemoteListView list(run.Process(), lists[0]);
    HWND updateNow = ChildByText(main, "&Update Selected Host(s) Now");
    ASSERT_TRUE(updateNow);

    ASSERT_TRUE(list.Select(list.Find("a.stall.example")));
    ASSERT_TRUE(PostClick(updateNow));
    ASSERT_TRUE(update.WaitForRequests(1, 20s));
    const Clock::time_point sent = Clock::now();
    // While the reply trickles, the window goes to the notification area and comes back from it.
    ASSERT_TRUE(Send(main, WM_SYSCOMMAND, SC_MINIMIZE, 0).has_value());
    ASSERT_TRUE(WaitInTray(run.Pid(), main, 20s)) << "not minimised while the exchange waits";
    BringBack(main);
    EXPECT_EQ(update.RequestCount(), 1u);
    EXPECT_EQ(run.Ini().Get("a.stall.example", "message"), "<absent>") << "the trickled exchange ended early";
    ASSERT_TRUE(PollUntil([&] { return run.Ini().Get("a.stall.example", "message") == "Error Connecting To Server"; },
                          60s + kSlack))
        << "the trickled exchange did not end at its deadline; message: " << run.Ini().Get("a.stall.example", "message")
        << ", requests: " << update.RequestCount();
    const auto first = Clock::now() - sent;
    EXPECT_GE(first, 55s) << "ended well before its deadline";
    EXPECT_EQ(run.Ini().Get("a.stall.example", "updated"), "0");

    const auto before = Record(run.Ini(), "b.stall.example");
    ASSERT_TRUE(PollUntil([&] { return list.Select(list.Find("b.stall.example")) && PostClick(updateNow); }, 20s));
    ASSERT_TRUE(update.WaitForRequests(2, 20s));
    ASSERT_TRUE(IsWindowVisible(main));   // as the idle program's below
    const auto took = QuitAndTime(run, main, false);
    const auto idle = IdleQuit(false);
    EXPECT_LT(took, idle + kQuitBound) << "quit " << Seconds(took) << ", idle quit " << Seconds(idle);
    const IniReader ini = run.Ini();
    EXPECT_NE(ini.Get("config", "frmwidth"), "<absent>") << "settings not saved";
    EXPECT_EQ(Record(ini, "b.stall.example"), before);
    EXPECT_EQ(update.RequestCount(), 2u);
}

// The echo reply trickles when LAN is selected again, so that detection ends at the 15 s
// deadline with the placeholder; while the next one waits, the session ends, and so does the
// program.
TEST(Stall, EchoTrickleEndsAtItsDeadlineAndTheSessionEndEndsTheProgramWhileTheNextWaits) {
    ScriptedServer echo({Step::Reply(HttpReply(200, "203.0.113.7")), Step::Reply(HttpReply(200, "203.0.113.7")),
                         Trickling("203.0.113.7"), Step::NeverAnswer()});
    ScriptedServer update({Step::Reply(HttpReply(200, "<title>1015</title>"))});
    TempFolder folder;
    ProgramRun run(folder, Ini(update, echo, {"a"}));
    HWND main = MainWindow(run);
    ASSERT_TRUE(main);
    ASSERT_TRUE(echo.WaitForRequests(2, kStart));
    ASSERT_TRUE(WaitInTray(run.Pid(), main, kStart));
    BringBack(main);
    HWND modem = ChildByText(main, "Modem"), lan = ChildByText(main, "LAN");
    ASSERT_TRUE(modem && lan);

    // Modem finds no dial-up connection: the placeholder, recorded for the host at once.
    ASSERT_TRUE(Click(modem));
    ASSERT_TRUE(PollUntil([&] { return run.Ini().Get("a.stall.example", "ip") == "127.0.0.1"; }, 20s));
    ASSERT_TRUE(PostClick(lan));
    ASSERT_TRUE(echo.WaitForRequests(3, 20s));
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(echo.WaitForClientClosed(1, 15s + kSlack)) << "the trickled echo request did not end at its deadline";
    const auto first = Clock::now() - sent;
    EXPECT_GE(first, 13s) << "ended well before its deadline";

    ASSERT_TRUE(PollUntil([&] { return Click(modem) && PostClick(lan) && echo.WaitForRequests(4, 2s); }, 20s));
    const auto before = Record(run.Ini(), "a.stall.example");
    ASSERT_TRUE(IsWindowVisible(main));   // as the idle program's below
    const auto took = QuitAndTime(run, main, true);
    const auto idle = IdleQuit(true);
    EXPECT_LT(took, idle + kQuitBound) << "quit " << Seconds(took) << ", idle quit " << Seconds(idle);
    const IniReader ini = run.Ini();
    EXPECT_NE(ini.Get("config", "frmwidth"), "<absent>") << "settings not saved";
    EXPECT_EQ(ini.Get("config", "rbnlan"), "1");
    EXPECT_EQ(Record(ini, "a.stall.example"), before);
    EXPECT_EQ(update.RequestCount(), 0u);
}

}  // namespace
}  // namespace orbu::e2e
