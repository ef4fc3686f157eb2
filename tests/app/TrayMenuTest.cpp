// The tray's picture, tip and balloons as hosts fail and recover, and the tray menu's items.
#include "AppFixture.h"

#include "app/StartWithWindows.h"
#include "core/ValueText.h"
#include "platform/WideText.h"
#include "platform/net/IdAntiFreeze.h"
#include "settings/IniFiles.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Shell.h"

#include <commctrl.h>

#include <algorithm>
#include <tuple>

namespace {

const char kAlpha[] = "alpha.dyn.example";
const char kBravo[] = "bravo.dyn.example";
const std::string kTip = kCaption + " - 10.0.0.1";

std::vector<Step> Replies(const std::vector<std::string>& codes) {
    std::vector<Step> steps;
    for (const auto& code : codes) steps.push_back(Step::Reply(HttpReply(200, Page(code))));
    return steps;
}

// The colour pixels of an icon, to tell its pictures apart.
std::vector<unsigned char> Pixels(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return {};
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof(bm), &bm);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<unsigned char> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

std::vector<unsigned char> ResourcePixels(int id) {
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    auto pixels = Pixels(icon);
    DestroyIcon(icon);
    return pixels;
}

class TrayMenuTest : public AppTest {
protected:
    void TwoHosts() {
        AddHostSection(kAlpha);
        AddHostSection(kBravo);
    }
    TPopupMenu* Menu() { return frmORBU->mnuTray; }
    void Choose(int item) { Menu()->Click(item); }
};

// Each request to the shell is a call to another process, and the window does not need the icon:
// a start gives the shell nothing until the window is shown, then the icon in one call with the
// state the start left (its first tick's included), then that tick's balloon.
TEST_F(TrayMenuTest, AStartGivesTheShellTheIconOnceTheWindowIsShownWithTheStateItLeft) {
    TwoHosts();
    ScriptedServer server(Replies({"1015", "1002"}));
    UseCable(server);
    {
        // No messages handled in the start's waits, however long its exchanges take here.
        struct Pumpless {
            Pumpless() { TIdAntiFreeze::Instance()->Active = false; }
            ~Pumpless() { TIdAntiFreeze::Instance()->Active = true; }
        } pumpless;
        StartUntilShown();
    }
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(shellCalls.empty());
    frmORBU->ShowTrayIcon();
    frmORBU->ShowTrayIcon();
    std::vector<DWORD> messages;
    for (const auto& call : shellCalls) messages.push_back(call.message);
    ASSERT_EQ(messages, (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_MODIFY}));
    EXPECT_EQ(std::string(shellCalls[0].data.szTip), kTip + "\n1 of 2 hosts updated");
    EXPECT_EQ(shellCalls[0].data.hIcon, frmORBU->Tray->Icon()->Handle());
    EXPECT_EQ(Pixels(shellCalls[0].data.hIcon), ResourcePixels(2)) << "the warning picture";
    EXPECT_EQ(shellCalls[0].data.uFlags & NIF_INFO, 0u);
    EXPECT_NE(shellCalls[2].data.uFlags & NIF_INFO, 0u);
    EXPECT_EQ(Balloons(), (std::vector<std::pair<std::string, std::string>>{
                              {"ORBU", "bravo.dyn.example not updated:\nIncorrect Password"}}));
}

// A start that waits on the network handles messages meanwhile, and those may be the icon's (a
// click, the menu's Exit): the icon is in the shell before the first of them, and the window's
// show adds it no second time.
TEST_F(TrayMenuTest, AStartThatHandlesMessagesWhileItWaitsHasGivenTheShellItsIconFirst) {
    TwoHosts();
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015"))).Delay(700), Step::Reply(HttpReply(200, Page("1002")))});
    UseCable(server);
    bool handled = false, iconThen = false;
    Later([&] {
        handled = true;
        iconThen = !shellCalls.empty() && shellCalls[0].message == NIM_ADD;
    });
    StartUntilShown();
    ASSERT_TRUE(handled) << "handled in the first exchange's wait";
    EXPECT_TRUE(iconThen);
    frmORBU->ShowTrayIcon();
    EXPECT_EQ(std::count_if(shellCalls.begin(), shellCalls.end(), [](const auto& c) { return c.message == NIM_ADD; }), 1);
    const TNotifyIconData* icon = LastIconRecord();
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::string(icon->szTip), kTip + "\n1 of 2 hosts updated");
    EXPECT_EQ(Balloons(), (std::vector<std::pair<std::string, std::string>>{
                              {"ORBU", "bravo.dyn.example not updated:\nIncorrect Password"}}));
}

// An error box at the start may stay up for long, with the window not shown yet: the icon is in
// the shell by the time it shows.
TEST_F(TrayMenuTest, AnErrorBoxAtTheStartComesAfterTheIcon) {
    TwoHosts();
    HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    bool iconFirst = false;
    onBox = [&](const BoxCall&) { iconFirst = !shellCalls.empty() && shellCalls[0].message == NIM_ADD; };
    StartUntilShown();
    CloseHandle(hold);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(iconFirst);
}

// Rounds of exchanges for two hosts: the first at start-up, the others through Update All Now.
// The picture warns while a row is not updated, the tip counts the updated rows, and a balloon
// comes only for hosts that newly fail, one for all of them.
TEST_F(TrayMenuTest, PictureTipAndBalloonsFollowFailingAndRecoveringHosts) {
    using BalloonList = std::vector<std::pair<std::string, std::string>>;
    struct Round {
        std::vector<std::string> codes;   // alpha, bravo
        bool warning;
        std::string line;
        BalloonList balloons;
    };
    const Round rounds[] = {
        {{"1015", "1002"}, true, "1 of 2 hosts updated", {{"ORBU", "bravo.dyn.example not updated:\nIncorrect Password"}}},
        {{"1002", "1002"}, true, "0 of 2 hosts updated", {{"ORBU", "alpha.dyn.example not updated:\nIncorrect Password"}}},
        {{"1015", "1015"}, false, "2 of 2 hosts updated", {}},
        {{"1014", "1025"}, true, "0 of 2 hosts updated",
         {{"ORBU", "2 hosts not updated, first alpha.dyn.example:\nInvalid Hostname"}}},
        {{"1015", "1002"}, true, "1 of 2 hosts updated", {}},
        {{"1015", "1015"}, false, "2 of 2 hosts updated", {}},
    };
    const auto normal = ResourcePixels(1), warning = ResourcePixels(2);
    ASSERT_FALSE(normal.empty());
    ASSERT_NE(normal, warning);
    TwoHosts();
    ScriptedServer server(Replies(rounds[0].codes));
    size_t requests = 0;
    for (size_t i = 0; i < std::size(rounds); ++i) {
        const Round& r = rounds[i];
        SCOPED_TRACE("round " + std::to_string(i));
        if (i == 0) {
            StartCable(server);
        } else {
            server.Add(Replies(r.codes));
            shellCalls.clear();
            Choose(TfrmORBU::kMenuUpdateAll);
        }
        requests += 2;
        ASSERT_EQ(server.RequestCount(), requests);
        EXPECT_EQ(frmORBU->TrayWarning(), r.warning);
        EXPECT_EQ(Pixels(frmORBU->Tray->Icon()->Handle()), r.warning ? warning : normal);
        const TNotifyIconData* icon = LastIconRecord();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->hIcon, frmORBU->Tray->Icon()->Handle());
        EXPECT_EQ(std::string(icon->szTip), kTip + "\n" + r.line);
        EXPECT_EQ(Balloons(), r.balloons);
        for (const auto& call : shellCalls)
            if (call.data.uFlags & NIF_INFO) {
                EXPECT_EQ(call.data.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
            }
        if (i > 0) {
            // The command's new state reaches the shell once, whatever the number of exchanges,
            // and before its balloon.
            size_t records = 0, lastRecord = 0, firstBalloon = shellCalls.size();
            for (size_t k = 0; k < shellCalls.size(); ++k) {
                if (shellCalls[k].data.uFlags & NIF_INFO) {
                    firstBalloon = std::min(firstBalloon, k);
                } else {
                    ++records;
                    lastRecord = k;
                }
            }
            EXPECT_EQ(records, 1u);
            if (firstBalloon < shellCalls.size()) {
                EXPECT_LT(lastRecord, firstBalloon);
            }
        }
    }
    // Only what changed goes to the shell: a round with the same outcome changes nothing.
    server.Add(Replies({"1015", "1015"}));
    shellCalls.clear();
    Choose(TfrmORBU::kMenuUpdateAll);
    EXPECT_TRUE(shellCalls.empty());
}

// A tick's failures make one balloon; the balloon's click brings the window back.
TEST_F(TrayMenuTest, ATickMakesOneBalloonAndItsClickShowsTheWindow) {
    TwoHosts();
    for (const char* key : {kAlpha, kBravo}) {
        WriteIni(key, "updated", "1");
        WriteIni(key, "ip", "10.0.0.1");
        WriteIni(key, "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
    }
    ScriptedServer server(Replies({"1002", "1014"}));
    StartCable(server);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(frmORBU->TrayWarning());
    EXPECT_EQ(std::string(LastIconRecord()->szTip), kTip + "\n2 of 2 hosts updated");
    frmORBU->Show();
    SendMessageA(frmORBU->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(frmORBU->Visible());
    // Both hosts move to another address: one tick updates both, and both fail.
    SetHostAddress("10.0.0.2");
    Tick();
    ASSERT_EQ(server.RequestCount(), 2u);
    using BalloonList = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Balloons(), (BalloonList{{"ORBU", "2 hosts not updated, first alpha.dyn.example:\nIncorrect Password"}}));
    EXPECT_TRUE(frmORBU->TrayWarning());
    SendMessageA(frmORBU->Handle(), TTray::CallbackMessage, 0, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(frmORBU->Visible());
    EXPECT_FALSE(Application->Minimized());
}

TEST_F(TrayMenuTest, TheMenuIsTheTraysWithShowAsTheBoldDefault) {
    ScriptedServer server;
    StartCable(server);
    EXPECT_EQ(frmORBU->Tray->PopupMenu, Menu());
    std::vector<std::string> captions;
    for (int i = 0; i < Menu()->Count(); ++i) captions.push_back(Menu()->Caption(i));
    EXPECT_EQ(captions, (std::vector<std::string>{"Show ORBU", "Update All Now", "Start With Windows",
                                                  "View Update Log", "", "Exit"}));
    EXPECT_EQ(Menu()->Caption(TfrmORBU::kMenuExit), "Exit");
    EXPECT_EQ(GetMenuDefaultItem(Menu()->Handle(), TRUE, 0), static_cast<UINT>(TfrmORBU::kMenuShow));

    // Through the icon's right click and the menu's own loop: the first item shows the window.
    SendMessageA(frmORBU->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(frmORBU->Visible());
    PostMessageA(frmORBU->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(frmORBU->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageA(frmORBU->Handle(), TTray::CallbackMessage, 0, WM_RBUTTONDOWN);
    EXPECT_EQ(Menu()->PopupCount(), 1);
    EXPECT_TRUE(frmORBU->Visible());
    // A left click still does nothing.
    SendMessageA(frmORBU->Handle(), TTray::CallbackMessage, 0, WM_LBUTTONDOWN);
    EXPECT_EQ(Menu()->PopupCount(), 1);
}

// Every host in list order, whatever its state, with the timer stopped throughout. (Its refusal
// while an update is under way is the busy table's, BusyTest.)
TEST_F(TrayMenuTest, UpdateAllNowRunsEveryHostInListOrder) {
    TwoHosts();
    WriteIni(kBravo, "updated", "1");
    WriteIni(kBravo, "ip", "10.0.0.1");
    WriteIni(kBravo, "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1002")))});
    StartCable(server);   // the first tick retries alpha
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(boxes.empty());

    server.Add(Replies({"1015", "1015"}));
    bool timerStopped = true;
    Later([&] { timerStopped = timerStopped && !frmORBU->tmrGetIP->Enabled(); }, 1);
    const int starts = frmORBU->tmrGetIP->Starts();
    Choose(TfrmORBU::kMenuUpdateAll);
    ASSERT_EQ(server.RequestCount(), 3u);
    EXPECT_NE(server.Request(1).find("&hostname=alpha&"), std::string::npos);
    EXPECT_NE(server.Request(2).find("&hostname=bravo&"), std::string::npos);
    EXPECT_EQ(Rows()[0].status, "Updated");
    EXPECT_EQ(Rows()[1].status, "Updated");
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    EXPECT_EQ(frmORBU->tmrGetIP->Starts(), starts + 1);
    EXPECT_TRUE(boxes.empty());
}

// The check mirrors the registry each time the menu comes up; choosing it writes or removes
// the value that holds the quoted path of the program.
TEST_F(TrayMenuTest, StartWithWindowsWritesAndRemovesTheRunValue) {
    ScriptedServer server;
    StartCable(server);
    // The program file the fixture gave the program, in the test's folder.
    const std::wstring quoted = L"\"" + WideFromAnsi(dir) + L"\\ORBU.exe\"";
    auto popup = [&] {
        PostMessageA(frmORBU->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        SendMessageA(frmORBU->Handle(), TTray::CallbackMessage, 0, WM_RBUTTONDOWN);
        return Menu()->Checked(TfrmORBU::kMenuStartWithWindows);
    };
    ASSERT_EQ(RunValue(), L"<absent>");
    EXPECT_FALSE(popup());
    Choose(TfrmORBU::kMenuStartWithWindows);
    EXPECT_EQ(RunValue(), quoted);
    EXPECT_TRUE(popup());
    Choose(TfrmORBU::kMenuStartWithWindows);
    EXPECT_EQ(RunValue(), L"<absent>");
    EXPECT_FALSE(popup());
    // Set or removed by someone else, the check follows; a value for another copy does not count.
    SetStartWithWindows(true);
    EXPECT_TRUE(popup());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                            &key),
              ERROR_SUCCESS);
    const char other[] = "\"C:\\elsewhere\\ORBU.exe\"";
    RegSetValueExA(key, RunValueName().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof(other));
    RegCloseKey(key);
    EXPECT_FALSE(popup());
    Choose(TfrmORBU::kMenuStartWithWindows);
    EXPECT_EQ(RunValue(), quoted);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TrayMenuTest, ViewUpdateLogOpensTheLogWithTheShell) {
    ScriptedServer server;
    StartCable(server);
    Choose(TfrmORBU::kMenuViewLog);
    EXPECT_EQ(opened, std::vector<std::wstring>{WideFromAnsi(logPath)});
    EXPECT_TRUE(boxes.empty());
    SetShellOpenHandler([](const std::wstring&) { return false; });
    Choose(TfrmORBU::kMenuViewLog);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to open " + logPath);
}

// Exit closes the window as its close box does: the loop ends and the window settings are saved.
TEST_F(TrayMenuTest, ExitEndsTheProgramAndSavesTheSettings) {
    ScriptedServer server;
    StartCable(server);
    frmORBU->SetWidth(600);
    frmORBU->lvHosts->SetColumnWidth(3, 140);
    Choose(TfrmORBU::kMenuExit);
    EXPECT_TRUE(frmORBU) << "posted, so that the menu closes first";
    bool quit = false;
    PumpUntil([&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) quit = true;
            DispatchMessageA(&msg);
        }
        return quit;
    });
    ASSERT_TRUE(quit);
    Stop();   // what the program entry does once its loop has ended
    EXPECT_EQ(ReadIni("config", "frmwidth"), "600");
    EXPECT_EQ(ReadIni("config", "c3width"), "140");
    EXPECT_EQ(ReadIni("config", "rbncabledsl"), "1");
}

// Each row loaded at the start shows its own last try, also where the row before it in the file
// was tried in the same minute, a second later, or at the same time on another day or hour.
TEST_F(TrayMenuTest, RowsLoadedAtTheStartShowEachItsOwnLastTry) {
    struct Host {
        const char* key;
        WORD day, hour, minute, second;
    };
    const Host hosts[] = {
        {"a.dyn.example", 20, 5, 6, 7},  {"b.dyn.example", 20, 5, 6, 59}, {"c.dyn.example", 20, 5, 7, 0},
        {"d.dyn.example", 21, 5, 7, 0},  {"e.dyn.example", 21, 6, 7, 0},  {"f.dyn.example", 21, 6, 7, 30},
        {"g.dyn.example", 21, 6, 8, 30}, {"h.dyn.example", 20, 5, 6, 7},
    };
    for (const Host& h : hosts) {
        AddHostSection(h.key);
        WriteIni(h.key, "updated", "1");
        WriteIni(h.key, "ip", "10.0.0.1");
        WriteIni(h.key, "lasttry", FormatTimeStamp(EncodeTimeStamp(2026, 12, h.day, h.hour, h.minute, h.second, 0),
                                                   SettingsDecimalSeparator()));
    }
    now = EncodeTimeStamp(2026, 12, 22, 8, 40, 0, 0);   // none is due for a refresh
    ScriptedServer server(Replies({}));
    StartCable(server);
    ASSERT_EQ(server.RequestCount(), 0u);
    for (const Host& h : hosts) {
        SYSTEMTIME t{};
        t.wYear = 2026, t.wMonth = 12, t.wDay = h.day, t.wHour = h.hour, t.wMinute = h.minute;
        char date[80], clock[80];
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof(date));
        GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, clock, sizeof(clock));
        EXPECT_EQ(Row(h.key)->SubItem(2), std::string(date) + " " + clock) << h.key;
    }
}

// Rows whose host is not updated are drawn in the warning colours; the fourth column shows the
// last try in the user's short date and time format, its width stored with the others.
TEST_F(TrayMenuTest, RowsShowTheirLastTryAndWarnWhenNotUpdated) {
    TwoHosts();
    const double stored = EncodeTimeStamp(2026, 12, 20, 5, 6, 7, 0);   // too recent for a refresh
    WriteIni(kBravo, "updated", "1");
    WriteIni(kBravo, "ip", "10.0.0.1");
    WriteIni(kBravo, "lasttry", FormatTimeStamp(stored, SettingsDecimalSeparator()));
    WriteIni("config", "c3width", "133");
    now = EncodeTimeStamp(2026, 12, 22, 8, 40, 0, 0);
    ScriptedServer server(Replies({"1002"}));
    StartCable(server);
    ASSERT_EQ(server.RequestCount(), 1u) << "alpha's retry";
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(3), 133);
    auto expected = [](WORD y, WORD mo, WORD d, WORD h, WORD mi) {
        SYSTEMTIME t{};
        t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi;
        char date[80], clock[80];
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof(date));
        GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, clock, sizeof(clock));
        return std::string(date) + " " + clock;
    };
    EXPECT_EQ(Row(kAlpha)->SubItem(2), expected(2026, 12, 22, 8, 40));
    EXPECT_EQ(Row(kBravo)->SubItem(2), expected(2026, 12, 20, 5, 6));
    EXPECT_NE(expected(2026, 12, 22, 8, 40), expected(2026, 12, 22, 8, 41)) << "the format shows minutes";
    char cell[128] = {};
    LVITEMA item{};
    item.iSubItem = 3;
    item.pszText = cell;
    item.cchTextMax = sizeof(cell);
    SendMessageA(frmORBU->lvHosts->Handle(), LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::string(cell), expected(2026, 12, 22, 8, 40)) << "shown in the list itself";

    // The list asks its parent how to draw each row, as it does when it paints.
    auto draw = [&](const char* key, DWORD stage) {
        NMLVCUSTOMDRAW cd{};
        cd.nmcd.hdr.hwndFrom = frmORBU->lvHosts->Handle();
        cd.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(frmORBU->lvHosts->Handle()));
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = stage;
        cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(Row(key)->Index());
        cd.nmcd.lItemlParam = reinterpret_cast<LPARAM>(Row(key));
        cd.clrText = RGB(1, 2, 3);
        cd.clrTextBk = RGB(4, 5, 6);
        LRESULT result = SendMessageA(frmORBU->Handle(), WM_NOTIFY, cd.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd));
        return std::make_tuple(result, cd.clrText, cd.clrTextBk);
    };
    EXPECT_EQ(std::get<0>(draw(kAlpha, CDDS_PREPAINT)), CDRF_NOTIFYITEMDRAW);
    EXPECT_EQ(Rows()[0].status, "Not Updated");
    EXPECT_EQ(draw(kAlpha, CDDS_ITEMPREPAINT), std::make_tuple(LRESULT(CDRF_DODEFAULT), RGB(160, 0, 0), RGB(255, 228, 228)));
    EXPECT_EQ(draw(kBravo, CDDS_ITEMPREPAINT), std::make_tuple(LRESULT(CDRF_DODEFAULT), RGB(1, 2, 3), RGB(4, 5, 6)));

    frmORBU->lvHosts->SetColumnWidth(3, 151);
    Stop();
    EXPECT_EQ(ReadIni("config", "c3width"), "151");
}

}  // namespace
