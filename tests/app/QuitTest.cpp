// Quitting while the network holds the program up: the close box, the end of the session and
// Exit abandon the waiting exchange or echo request at once; the settings are saved, the
// host's last record stands, and nothing is left running.
#include "AppFixture.h"

#include "core/ValueText.h"
#include "platform/net/IdHTTP.h"
#include "platform/ui/Application.h"
#include "settings/IniFiles.h"

using Clock = std::chrono::steady_clock;

namespace {
const char kKey[] = "home.dns.example";
std::string Stamp(double t) { return FormatTimeStamp(t, SettingsDecimalSeparator()); }
}  // namespace

class QuitTest : public AppTest {
protected:
    // Runs the action from the message loop once the server holds the request.
    void WhenRequested(const ScriptedServer& server, std::function<void()> action, int triesLeft = 500) {
        Later([this, &server, action, triesLeft] {
            if (server.RequestCount() > 0 || triesLeft == 0)
                action();
            else
                WhenRequested(server, action, triesLeft - 1);
        }, 10);
    }
    std::vector<std::string> Record() {
        std::vector<std::string> values;
        for (const char* key : {"ip", "lasttry", "message", "updated"}) values.push_back(ReadIni(kKey, key));
        return values;
    }
};

TEST_F(QuitTest, QuittingWhileTheNetworkWaitsAbandonsTheWaitAndSavesTheSettings) {
    enum class Wait { Update, Echo };
    enum class Way { CloseBox, SessionEnd, Exit };
    struct Case {
        const char* name;
        Wait wait;
        Way way;
    } cases[] = {
        {"close box while the update exchange waits", Wait::Update, Way::CloseBox},
        {"session end while the update exchange waits", Wait::Update, Way::SessionEnd},
        {"Exit while the update exchange waits", Wait::Update, Way::Exit},
        {"close box while the echo request waits", Wait::Echo, Way::CloseBox},
        {"session end while the echo request waits", Wait::Echo, Way::SessionEnd},
        {"Exit while the echo request waits", Wait::Echo, Way::Exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Up to date at start (Cable/DSL gives 10.0.0.1), so the first tick sends nothing.
        AddHostSection(kKey);
        WriteIni(kKey, "updated", "1");
        WriteIni(kKey, "ip", "10.0.0.1");
        WriteIni(kKey, "lasttry", Stamp(now));
        WriteIni(kKey, "message", "the last message");
        ScriptedServer server({Step::NeverAnswer(), Step::NeverAnswer()});
        WriteIni("config", "echohost", server.HostPort());
        StartCable(server);
        ASSERT_EQ(server.RequestCount(), 0u);
        SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 530, 270, SWP_NOMOVE | SWP_NOZORDER);
        // Due now: a failed last try, more than an hour ago.
        WriteIni(kKey, "updated", "0");
        WriteIni(kKey, "lasttry", Stamp(now - 1));
        const auto before = Record();
        const auto rowsBefore = Rows();

        Clock::time_point quitAt{};
        WhenRequested(server, [&] {
            quitAt = Clock::now();
            switch (c.way) {
            case Way::CloseBox: PostMessageA(frmORBU->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case Way::SessionEnd:
                EXPECT_EQ(SendMessageA(frmORBU->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
                SendMessageA(frmORBU->Handle(), WM_ENDSESSION, TRUE, 0);
                break;
            case Way::Exit: frmORBU->Quit(); break;
            }
        });
        if (c.wait == Wait::Update)
            Tick();
        else
            Click(frmORBU->rbnLAN);   // detects at once: the echo request
        const auto took = Clock::now() - quitAt;

        ASSERT_NE(quitAt, Clock::time_point{}) << "the request never came";
        EXPECT_LT(took, 2s);
        EXPECT_TRUE(Application->Terminated()) << "the message loop goes on";
        EXPECT_EQ(server.RequestCount(), 1u) << "nothing more was sent";
        EXPECT_TRUE(server.WaitForClientClosed(1, 2s)) << "the connection was left open";
        EXPECT_TRUE(TIdHTTP::WaitForConnectThreads(2000));
        EXPECT_EQ(Record(), before);
        EXPECT_EQ(Rows(), rowsBefore);
        EXPECT_EQ(frmORBU->txtLocalIP->Text(), "10.0.0.1");
        EXPECT_TRUE(boxes.empty());

        Stop();   // the windows' destruction, as after the message loop
        EXPECT_EQ(ReadIni("config", "frmwidth"), "530");
        EXPECT_EQ(ReadIni("config", "frmheight"), "270");
        EXPECT_EQ(Record(), before);
        DeleteFileA(iniPath.c_str());
    }
}

// The session-end query alone gives the wait up too, but the session may go on: the next tick
// exchanges as usual.
TEST_F(QuitTest, SessionEndQueryAbandonsTheWaitAndTheProgramGoesOn) {
    AddHostSection(kKey);
    WriteIni(kKey, "updated", "1");
    WriteIni(kKey, "ip", "10.0.0.1");
    WriteIni(kKey, "lasttry", Stamp(now));
    ScriptedServer server({Step::NeverAnswer(), Step::Reply(orbu::test::HttpReply(200, Page("1015")))});
    StartCable(server);
    WriteIni(kKey, "updated", "0");
    WriteIni(kKey, "lasttry", Stamp(now - 1));
    const auto before = Record();
    WhenRequested(server, [&] { SendMessageA(frmORBU->Handle(), WM_QUERYENDSESSION, 0, 0); });
    const auto start = Clock::now();
    Tick();
    EXPECT_LT(Clock::now() - start, 10s);   // far below the 60 s deadline
    EXPECT_EQ(Record(), before);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    Tick();
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    EXPECT_EQ(ReadIni(kKey, "updated"), "1");
    EXPECT_EQ(Rows()[0].message, "Host Now Points To 10.0.0.1");
}
