// Start-up, window settings and the host list as read from the settings file.
#include "AppFixture.h"

#include "components/Tray.h"
#include "detect/GetIPUnit.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonControls.h"

#include <commctrl.h>

#include <cwctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The version resource and the manifest that go into the program carry the caption's version.
TEST(Resources, CarryTheVersionOfTheCaption) {
    char path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_NE(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The numbers without leading zeros: "07" is 7.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(ORBU_VERSION_MINOR, ORBU_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, ORBU_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(ORBU_VERSION_MINOR, ORBU_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, ORBU_VERSION_PATCH));
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        char* text = nullptr;
        std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << name;
        EXPECT_STREQ(text, ORBU_VERSION_TEXT) << name;
    }

    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    const std::string identity = "<assemblyIdentity version=\"" + std::to_string(ORBU_VERSION_MAJOR) + "." +
                                 std::to_string(ORBU_VERSION_MINOR) + "." + std::to_string(ORBU_VERSION_PATCH) +
                                 ".0\" processorArchitecture=\"x86\" name=\"ORBU\"";
    EXPECT_NE(manifest.find(identity), std::string::npos)
        << manifest;
}

// The common controls the program loads are version 6, the side-by-side one the manifest names,
// not the system folder's version 5 (unthemed controls): loaded by name, not by path.
TEST(Resources, TheCommonControlsLoadedAreTheManifestsVersion) {
    ASSERT_TRUE(LoadCommonControls());
    HMODULE module = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    std::wstring lower(path);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << Utf8FromWide(path);
}

TEST_F(AppTest, FirstStartWithoutSettingsFile) {
    Start();
    EXPECT_EQ(frmORBU->Caption(), kCaption);
    EXPECT_EQ(frmORBU->Width(), 462);
    EXPECT_EQ(frmORBU->Height(), 220);
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(0), 150);
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(1), 100);
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(2), 200);
    EXPECT_TRUE(frmORBU->rbnModem->Checked());
    EXPECT_FALSE(frmORBU->rbnCableDSL->Checked());
    EXPECT_FALSE(frmORBU->rbnLAN->Checked());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(frmORBU->txtLocalIP->Text(), "127.0.0.1");  // no dial-up connection
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    EXPECT_EQ(frmORBU->tmrGetIP->Interval(), 10000u);

    frmORBU->Show();
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT rc;
    GetWindowRect(frmORBU->Handle(), &rc);
    EXPECT_EQ(rc.right - rc.left, 462);
    EXPECT_EQ(rc.left, work.left + ((work.right - work.left) - 462) / 2);
    EXPECT_EQ(rc.top, work.top + ((work.bottom - work.top) - 220) / 2);

    Stop();
    EXPECT_EQ(ReadIni("config", "frmwidth"), "462");
    EXPECT_EQ(ReadIni("config", "frmheight"), "220");
    EXPECT_EQ(ReadIni("config", "c2width"), "200");
    EXPECT_EQ(ReadIni("config", "rbnmodem"), "1");
    EXPECT_EQ(ReadIni("config", "rbnlan"), "0");
}

TEST_F(AppTest, StoredSizeBelowTheMinimumOpensAtTheMinimum) {
    WriteIni("config", "frmwidth", "300");
    WriteIni("config", "frmheight", "100");
    Start();
    EXPECT_EQ(frmORBU->Width(), 462);
    EXPECT_EQ(frmORBU->Height(), 220);
    // The minimum holds for sizes set from outside too.
    SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 200, 90, SWP_NOMOVE | SWP_NOZORDER);
    RECT rc;
    GetWindowRect(frmORBU->Handle(), &rc);
    EXPECT_EQ(rc.right - rc.left, 462);
    EXPECT_EQ(rc.bottom - rc.top, 220);
}

// The stored method decides which button is on and how often the address is detected at start.
TEST_F(AppTest, StoredDetectionMethodTable) {
    struct Case {
        const char *modem, *cable, *lan;
        bool modemOn, cableOn, lanOn;
        int resolverCalls, echoRequests;
        unsigned interval;
    };
    const Case cases[] = {
        {"1", "0", "0", true, false, false, 0, 0, 10000},
        {"1", "1", "0", false, true, false, 2, 0, 10000},   // once when restored, once in the first tick
        {"0", "0", "1", false, false, true, 0, 2, 300000},
        {"1", "1", "1", false, false, true, 1, 2, 300000},  // Cable/DSL, then LAN
        {"0", "0", "0", false, false, false, 0, 0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modem) + c.cable + c.lan);
        ScriptedServer echo({Step::Reply(HttpReply(200, "127.0.0.1")), Step::Reply(HttpReply(200, "127.0.0.1"))});
        WriteIni("config", "echohost", echo.HostPort());
        WriteIni("config", "rbnmodem", c.modem);
        WriteIni("config", "rbncabledsl", c.cable);
        WriteIni("config", "rbnlan", c.lan);
        int resolverCalls = 0;
        SetHostResolverForTest([&]() -> std::optional<std::vector<std::string>> {
            ++resolverCalls;
            return std::vector<std::string>{"127.0.0.1"};
        });
        Start();
        EXPECT_EQ(frmORBU->rbnModem->Checked(), c.modemOn);
        EXPECT_EQ(frmORBU->rbnCableDSL->Checked(), c.cableOn);
        EXPECT_EQ(frmORBU->rbnLAN->Checked(), c.lanOn);
        EXPECT_EQ(resolverCalls, c.resolverCalls);
        EXPECT_EQ(echo.RequestCount(), static_cast<size_t>(c.echoRequests));
        EXPECT_EQ(frmORBU->tmrGetIP->Interval(), c.interval);
        Stop();
        if (!c.modemOn && !c.cableOn && !c.lanOn) {
            EXPECT_EQ(ReadIni("config", "rbnmodem"), "0");
            EXPECT_EQ(ReadIni("config", "rbncabledsl"), "0");
            EXPECT_EQ(ReadIni("config", "rbnlan"), "0");
        }
        DeleteFileA(iniPath.c_str());
    }
}

TEST_F(AppTest, HostsListedSortedWithTheirRecordedState) {
    // File order differs from the sorted order; "CONFIG" is the window section, "Config" a host.
    // The current address is the placeholder (Modem, no dial-up connection).
    struct Host {
        const char *key, *updated, *ip;
    };
    const Host hosts[] = {
        {"zeta.dns.example", "1", "127.0.0.1"}, {"alpha.dns.example", "1", "10.0.0.9"},
        {"Config", "true", "127.0.0.1"},        {"mid.dns.example", "0x1", "127.0.0.1"},
        {"beta.dns.example", "1", nullptr},     {"gamma.dns.example", "2", "127.0.0.1 "},
        {"tau.dns.example", "true", "127.0.0.1"},
    };
    // Written as text: the profile functions would merge "Config" into the first "config".
    std::string text = "[CONFIG]\r\nfrmwidth=500\r\nupdatehost=" + ReadIni("config", "updatehost") + "\r\n";
    for (const Host& h : hosts) {
        text += std::string("[") + h.key + "]\r\nupdated=" + h.updated + "\r\n";
        if (h.ip) text += std::string("ip=") + h.ip + "\r\n";
        text += std::string("message=m-") + h.key + "\r\nlasttry=46000.5\r\n";  // fresh: no retry, no refresh
    }
    DeleteFileA(iniPath.c_str());
    {
        std::ofstream out(iniPath, std::ios::binary);
        out << text;
    }
    Start();
    // The first tick only marks alpha again (loopback case), which leaves its row as it was.
    std::vector<RowText> expected = {
        {"alpha.dns.example", "Not Updated", "m-alpha.dns.example"},
        {"beta.dns.example", "Updated", "m-beta.dns.example"},  // no ip reads as the placeholder
        // "Config" is no row: every section named config, in any case, is the window's.
        {"gamma.dns.example", "Updated", "m-gamma.dns.example"},  // blanks around a value are not kept
        {"mid.dns.example", "Updated", "m-mid.dns.example"},
        {"tau.dns.example", "Not Updated", "m-tau.dns.example"},  // "true" is no flag: the default, false
        {"zeta.dns.example", "Updated", "m-zeta.dns.example"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(frmORBU->Width(), 500);
    EXPECT_EQ(ReadIni("alpha.dns.example", "ip"), "127.0.0.1");
}

TEST_F(AppTest, SaveConfigWritesWhatTheUserChanged) {
    ScriptedServer echo({Step::Reply(HttpReply(200, "127.0.0.1"))});
    WriteIni("config", "echohost", echo.HostPort());
    Start();
    SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageA(frmORBU->lvHosts->Handle(), LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(260, 0));
    Click(frmORBU->rbnLAN);
    EXPECT_TRUE(frmORBU->rbnLAN->Checked());
    EXPECT_FALSE(frmORBU->rbnModem->Checked());
    Stop();
    EXPECT_EQ(ReadIni("config", "frmwidth"), "600");
    EXPECT_EQ(ReadIni("config", "frmheight"), "300");
    EXPECT_EQ(ReadIni("config", "c2width"), "260");
    EXPECT_EQ(ReadIni("config", "rbnmodem"), "0");
    EXPECT_EQ(ReadIni("config", "rbnlan"), "1");
}

// Each window setting goes through its own control: written at the close after the keys the file
// already holds, one line each in the order they are applied, and applied at the next start.
TEST_F(AppTest, EachWindowSettingIsWrittenAndAppliedThroughItsOwnControl) {
    const std::vector<std::string> keys = {"frmheight", "frmwidth", "c0width", "c1width", "c2width",
                                           "c3width", "rbnmodem", "rbncabledsl", "rbnlan"};
    // The window's values, in the order of keys: each distinct, so a key bound to another
    // control shows.
    const auto shown = [] {
        std::vector<std::string> values = {std::to_string(frmORBU->Height()), std::to_string(frmORBU->Width())};
        for (int i = 0; i < 4; ++i) values.push_back(std::to_string(frmORBU->lvHosts->ColumnWidth(i)));
        for (TRadioButton* b : {frmORBU->rbnModem, frmORBU->rbnCableDSL, frmORBU->rbnLAN})
            values.push_back(b->Checked() ? "1" : "0");
        return values;
    };
    const auto configLines = [this] {
        std::vector<std::string> lines;
        std::istringstream text(IniText());
        bool inConfig = false;
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') inConfig = line == "[config]";
            else if (inConfig && !line.empty()) lines.push_back(line);
        }
        return lines;
    };

    const std::vector<std::string> before = configLines();
    Start();
    SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 610, 330, SWP_NOMOVE | SWP_NOZORDER);
    const int columns[] = {151, 102, 203, 124};
    for (int i = 0; i < 4; ++i)
        SendMessageA(frmORBU->lvHosts->Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(columns[i], 0));
    Click(frmORBU->rbnCableDSL);
    const std::vector<std::string> values = shown();
    ASSERT_EQ(values, (std::vector<std::string>{"330", "610", "151", "102", "203", "124", "0", "1", "0"}));
    Stop();
    std::vector<std::string> expected = before;
    for (size_t i = 0; i < keys.size(); ++i) expected.push_back(keys[i] + "=" + values[i]);
    EXPECT_EQ(configLines(), expected);

    const std::vector<std::string> stored = {"340", "620", "161", "112", "213", "134", "0", "0", "1"};
    for (size_t i = 0; i < keys.size(); ++i) WriteIni("config", keys[i], stored[i]);
    Start();
    EXPECT_EQ(shown(), stored);
    Stop();
}

TEST_F(AppTest, RefusedWriteAtCloseShowsTheErrorAndGoesOn) {
    Start();
    HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    Stop();
    CloseHandle(hold);
    ASSERT_EQ(boxes.size(), 1u);
    char full[MAX_PATH];
    GetFullPathNameA(iniPath.c_str(), MAX_PATH, full, nullptr);
    EXPECT_EQ(boxes[0].text, std::string("Unable to write to ") + full);
    EXPECT_EQ(boxes[0].caption, "ORBU");
    EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONSTOP | MB_OK));
}

// The window's caption, its taskbar entry and the task switcher show the program's icon: each
// size from its own image of the resource, asked for the way the shell asks (the window's, else
// its class's).
TEST_F(AppTest, TheMainWindowHasTheProgramsIconInBothSizes) {
    Start();
    struct Size {
        HWND wnd;
        WPARAM which;
        int index;
        int pixels;
    };
    const HWND wnd = frmORBU->Handle();
    // The application's window carries the taskbar button: its large icon.
    for (const Size& size : {Size{wnd, ICON_BIG, GCLP_HICON, 32}, Size{wnd, ICON_SMALL, GCLP_HICONSM, 16},
                             Size{Application->Handle(), ICON_BIG, GCLP_HICON, 32}}) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(size.wnd, WM_GETICON, size.which, 0));
        if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrA(size.wnd, size.index));
        ASSERT_NE(icon, nullptr) << size.pixels;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size.pixels;
        BITMAP mask{};
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_EQ(mask.bmWidth, size.pixels);
    }
}

TEST_F(AppTest, FirstPaintSendsTheProgramToTheTray) {
    Start();
    ShowWindow(Application->Handle(), SW_SHOWNORMAL);
    frmORBU->Show();
    UpdateWindow(frmORBU->Handle());
    ASSERT_TRUE(PumpUntil([] { return !IsWindowVisible(frmORBU->Handle()); }, 5s));
    EXPECT_FALSE(IsWindowVisible(Application->Handle()));
    EXPECT_EQ(frmORBU->Tray->Hint(), kCaption + " - 127.0.0.1");
    // A double click on the icon brings it back, and later paints leave it shown.
    SendMessageA(frmORBU->Handle(), 32000, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(frmORBU->Handle()));
    InvalidateRect(frmORBU->Handle(), nullptr, TRUE);
    UpdateWindow(frmORBU->Handle());
    PumpFor(100ms);
    EXPECT_TRUE(IsWindowVisible(frmORBU->Handle()));
}

// The session-end query saves and releases the settings; when the session goes on, the program
// keeps working on settings opened again, and closing saves once more.
TEST_F(AppTest, SessionEndQueryThenTheSessionGoesOn) {
    ScriptedServer server({Step::Reply(HttpReply(200, "<title>1015</title>"))});
    StartCable(server);
    SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 520, 260, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(SendMessageA(frmORBU->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(ReadIni("config", "frmwidth"), "520");
    EXPECT_FALSE(frmORBU->SettingsOpen());

    WhenDialogShown([](TfrmAddHost* d) {
        SendMessageA(d->txtAccount->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("me"));
        SendMessageA(d->txtPassword->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("pw"));
        SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("late"));
        SendMessageA(d->cboDomain->Handle(), CB_SETCURSEL, 0, 0);
        SendMessageA(d->cmdSave->Handle(), BM_CLICK, 0, 0);
    });
    Click(frmORBU->cmdAddHost);
    const std::string key = "late." + frmAddHost->cboDomain->Item(0);
    EXPECT_EQ(ReadIni(key, "updated"), "1");
    hostAddress = "";  // the next tick falls back to the placeholder and records it
    Tick();
    EXPECT_EQ(ReadIni(key, "ip"), "127.0.0.1");
    EXPECT_TRUE(boxes.empty());

    SetWindowPos(frmORBU->Handle(), nullptr, 0, 0, 540, 270, SWP_NOMOVE | SWP_NOZORDER);
    Stop();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadIni("config", "frmwidth"), "540");
}
