// The real ORBU.exe under Wine, pointed at the stand-in service, worked from outside through its
// windows. Each scenario is one start of the program: starts cost seconds, so related checks
// share a run.
#include "ProgramRun.h"
#include "RunValue.h"
#include "StandIn.h"
#include "WindowDriver.h"
#include "TempFolder.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbu::e2e {
namespace {

using standin::Endpoint;
using standin::StandIn;

constexpr auto kStart = 60s;    // a cold Wine start of the program
constexpr auto kStep = 20s;     // one exchange or window change
constexpr UINT kTrayCallback = 32000;
const std::string kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

struct Host {
    std::string key, account, password, hostname, domain;
    std::string accountSent, passwordSent;   // as percent-encoded in the query
};

std::string IniText(const StandIn& service, const std::string& domains, const std::vector<Host>& hosts) {
    std::string ini = "[config]\r\nupdatehost=" + service.UpdateHost() + "\r\nechohost=" + service.EchoHost() +
                      "\r\ndomains=" + domains + "\r\nrbnmodem=0\r\nrbncabledsl=0\r\nrbnlan=1\r\n";
    for (const Host& h : hosts)
        ini += "\r\n[" + h.key + "]\r\naccount=" + h.account + "\r\npassword=" + h.password +
               "\r\nhostname=" + h.hostname + "\r\ndomain=" + h.domain + "\r\nupdated=0\r\n";
    return ini;
}

std::string UpdateHead(const StandIn& service, const std::string& account, const std::string& password,
                       const std::string& hostname, const std::string& domain, const std::string& ip) {
    return "GET /cgi-bin/cgi_updateip.exe?accountname=" + account + "&password=" + password + "&hostname=" +
           hostname + "&domainname=" + domain + "&ipaddress=" + ip + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " +
           service.UpdateHost() + "\r\nAccept: text/html, */*\r\n" + kUserAgent + "\r\n";
}

std::string UpdateHead(const StandIn& service, const Host& h, const std::string& ip) {
    return UpdateHead(service, h.accountSent, h.passwordSent, h.hostname, h.domain, ip);
}

std::vector<std::string> Heads(const std::vector<standin::Request>& requests) {
    std::vector<std::string> heads;
    for (const auto& r : requests) heads.push_back(r.head);
    return heads;
}

using Rows = std::vector<std::vector<std::string>>;

using Windows = ProgramWindows;

Rows WaitRows(const RemoteListView& list, const Rows& want) {
    Rows got;
    PollUntil([&] { got = list.Rows(3); return got == want; }, kStep);
    return got;
}

void BringBack(HWND main) {
    ASSERT_TRUE(Send(main, kTrayCallback, 0, WM_LBUTTONDBLCLK).has_value());
    EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(main) != FALSE; }, kStep)) << "main window not back";
}

void CloseAndWait(const ProgramRun& run, HWND main) {
    ASSERT_TRUE(PostMessageA(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep)) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The notification icon's tip, as the notification area shows it.
testing::AssertionResult WaitTip(const std::string& tip) {
    std::vector<std::string> tips;
    if (PollUntil([&] {
            tips = AllToolTips();
            return std::find(tips.begin(), tips.end(), tip) != tips.end();
        }, kStep))
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "no notification icon with the tip \"" << tip << "\"; tips:";
    for (const auto& t : tips) failure << " \"" << t << "\"";
    return failure;
}

void ExpectWindowSettings(const IniReader& ini, const char* modem, const char* cable, const char* lan) {
    for (const char* key : {"frmheight", "frmwidth", "c0width", "c1width", "c2width", "c3width"}) {
        const std::string v = ini.Get("config", key);
        EXPECT_TRUE(!v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            << key << " = " << v;
    }
    EXPECT_EQ(ini.Get("config", "rbnmodem"), modem);
    EXPECT_EQ(ini.Get("config", "rbncabledsl"), cable);
    EXPECT_EQ(ini.Get("config", "rbnlan"), lan);
}

TEST(EndToEnd, StartTrayTickEchoChangeAndSessionEnd) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    options.codes["mike.dyn.example"] = "1002";
    StandIn service(options);

    // In the file out of key order, so the order of the updates shows the sorting.
    const std::vector<Host> hosts = {
        {"zulu.dyn.example", "acct-z", "zz top", "zulu", "dyn.example", "acct-z", "zz%20top"},
        {"alpha.home.example", "me@alpha", "p&w=1", "alpha", "home.example", "me%40alpha", "p%26w%3D1"},
        {"mike.dyn.example", "mike", "wrong", "mike", "dyn.example", "mike", "wrong"},
    };
    const Host& alpha = hosts[1];
    const Host& mike = hosts[2];
    const Host& zulu = hosts[0];

    TempFolder folder;
    ProgramRun run(folder, IniText(service, "dyn.example,home.example", hosts));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main && w.app && w.list && w.address) << "windows of the program not found";

    // The first tick: one echo request, then one update per host in host-key order.
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 3, kStart));
    const auto echo = service.Requests(Endpoint::Echo);
    ASSERT_FALSE(echo.empty());
    EXPECT_EQ(echo.front().head, "GET /api/getip.cfm HTTP/1.1\r\nHost: " + service.EchoHost() +
                                     "\r\nAccept: text/html, */*\r\n" + kUserAgent + "\r\n");
    EXPECT_EQ(Heads(service.Requests(Endpoint::Update)),
              (std::vector<std::string>{UpdateHead(service, alpha, "203.0.113.7"),
                                        UpdateHead(service, mike, "203.0.113.7"),
                                        UpdateHead(service, zulu, "203.0.113.7")}));

    RemoteListView list(run.Process(), w.list);
    EXPECT_EQ(WaitRows(list, {{alpha.key, "Updated", "Host Now Points To 203.0.113.7"},
                              {mike.key, "Not Updated", "Incorrect Password"},
                              {zulu.key, "Updated", "Host Now Points To 203.0.113.7"}}),
              (Rows{{alpha.key, "Updated", "Host Now Points To 203.0.113.7"},
                    {mike.key, "Not Updated", "Incorrect Password"},
                    {zulu.key, "Updated", "Host Now Points To 203.0.113.7"}}));

    // The first paint sends it into the notification area: neither the window nor the taskbar
    // button stays. The application is minimised, which tells this apart from a window not yet shown.
    EXPECT_TRUE(WaitInTray(run.Pid(), w.main, kStep))
        << "still on the taskbar: main " << IsWindowVisible(w.main) << ", application " << IsWindowVisible(w.app)
        << ", minimised " << IsIconic(w.app);
    // Its icon is in the notification area, with the caption and the address as its tip.
    // The second line counts the updated hosts.
    EXPECT_TRUE(WaitTip(kCaption + " - 203.0.113.7\n2 of 3 hosts updated"));
    BringBack(w.main);
    EXPECT_EQ(TextOf(w.address), "203.0.113.7");

    // A new address at the echo endpoint, seen by the next LAN detection: one update per host that
    // stands updated, none for the one the service refused.
    service.SetEchoIp("198.51.100.23");
    ASSERT_TRUE(Click(ChildByText(w.main, "Modem")));
    ASSERT_TRUE(Click(ChildByText(w.main, "LAN")));
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 5, kStep));
    const auto updates = Heads(service.Requests(Endpoint::Update));
    EXPECT_EQ(std::vector<std::string>(updates.begin() + 3, updates.end()),
              (std::vector<std::string>{UpdateHead(service, alpha, "198.51.100.23"),
                                        UpdateHead(service, zulu, "198.51.100.23")}));
    EXPECT_TRUE(PollUntil([&] { return TextOf(w.address) == "198.51.100.23"; }, kStep));
    WaitRows(list, {{alpha.key, "Updated", "Host Now Points To 198.51.100.23"},
                    {mike.key, "Not Updated", "Incorrect Password"},
                    {zulu.key, "Updated", "Host Now Points To 198.51.100.23"}});
    EXPECT_EQ(list.Text(0, 2), "Host Now Points To 198.51.100.23");
    EXPECT_EQ(list.Text(2, 2), "Host Now Points To 198.51.100.23");

    // The session-end query: answered yes, window settings written, and the program goes on.
    const auto answer = Send(w.main, WM_QUERYENDSESSION, 0, 0);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 1);
    ExpectWindowSettings(run.Ini(), "0", "0", "1");
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(Send(w.main, WM_NULL, 0, 0).has_value());

    // Still working after it: Modem finds no dial-up connection and falls back to loopback, for
    // which the hosts are recorded without a request.
    ASSERT_TRUE(Click(ChildByText(w.main, "Modem")));
    EXPECT_TRUE(PollUntil([&] { return TextOf(w.address) == "127.0.0.1"; }, kStep));
    EXPECT_TRUE(PollUntil([&] { return run.Ini().Get(alpha.key, "ip") == "127.0.0.1"; }, kStep));

    CloseAndWait(run, w.main);
    const IniReader ini = run.Ini();
    ExpectWindowSettings(ini, "1", "0", "0");   // written again at the close, with the new method
    EXPECT_EQ(service.Count(Endpoint::Update), 5u);

    struct Expect { const Host* host; const char* updated; const char* ip; const char* message; };
    for (const Expect& e : {Expect{&alpha, "1", "127.0.0.1", "Host Now Points To 198.51.100.23"},
                            Expect{&mike, "0", "203.0.113.7", "Incorrect Password"},
                            Expect{&zulu, "1", "127.0.0.1", "Host Now Points To 198.51.100.23"}}) {
        SCOPED_TRACE(e.host->key);
        EXPECT_EQ(ini.Get(e.host->key, "updated"), e.updated);
        EXPECT_EQ(ini.Get(e.host->key, "ip"), e.ip);
        EXPECT_EQ(ini.Get(e.host->key, "message"), e.message);
        EXPECT_EQ(ini.Get(e.host->key, "password"), e.host->password);   // a plain password stays as it was
        EXPECT_TRUE(ini.Has(e.host->key, "lasttry"));
    }
}

TEST(EndToEnd, HostAddedThroughDialogThenOneDeletedAfterConfirmation) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    StandIn service(options);
    const Host keep{"keep.dyn.example", "k", "kpw", "keep", "dyn.example", "k", "kpw"};

    TempFolder folder;
    ProgramRun run(folder, IniText(service, "dyn.example,home.example,work.example", {keep}));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main && w.list) << "windows of the program not found";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    RemoteListView list(run.Process(), w.list);
    ASSERT_TRUE(PollUntil([&] { return list.Text(0, 1) == "Updated"; }, kStep));
    EXPECT_TRUE(WaitInTray(run.Pid(), w.main, kStep));
    BringBack(w.main);

    // Add through the real dialog.
    ASSERT_TRUE(PostClick(ChildByText(w.main, "&Add Host")));
    HWND dialog = WaitTopWindow(run.Pid(), "TfrmAddHost", "ORBU - Add Host", kStep);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(PollUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kStep));
    const auto edits = Children(dialog, "Edit");
    const auto combos = Children(dialog, "ComboBox");
    ASSERT_EQ(edits.size(), 3u);
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(Send(combos[0], CB_GETCOUNT, 0, 0), 3);
    ASSERT_TRUE(SetText(edits[0], "new acct"));
    ASSERT_TRUE(SetText(edits[1], "s3cret+pw!"));
    ASSERT_TRUE(SetText(edits[2], "newhost"));
    ASSERT_EQ(Send(combos[0], CB_SETCURSEL, 1, 0), 1);
    ASSERT_TRUE(PostClick(ChildByText(dialog, "&Save")));
    EXPECT_TRUE(PollUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kStep));

    // Updated at once, with the plain password in the query.
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, kStep));
    EXPECT_EQ(service.Requests(Endpoint::Update)[1].head,
              UpdateHead(service, "new%20acct", "s3cret%2Bpw%21", "newhost", "home.example", "203.0.113.7"));
    EXPECT_EQ(WaitRows(list, {{keep.key, "Updated", "Host Now Points To 203.0.113.7"},
                              {"newhost.home.example", "Updated", "Host Now Points To 203.0.113.7"}}),
              (Rows{{keep.key, "Updated", "Host Now Points To 203.0.113.7"},
                    {"newhost.home.example", "Updated", "Host Now Points To 203.0.113.7"}}));

    // Delete the first host, confirmed in the real box.
    const int row = list.Find(keep.key);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(list.Select(row));
    EXPECT_EQ(list.Selected(), row);
    ASSERT_TRUE(PostClick(ChildByText(w.main, "&Delete Host(s)")));
    HWND box = WaitTopWindow(run.Pid(), "#32770", "Please Confirm", kStep);
    ASSERT_TRUE(box);
    EXPECT_TRUE(ChildByText(box, "Really Delete Selected Host?")) << "the question is not in the box";
    ASSERT_TRUE(PollUntil([&] { return ChildByText(box, "&Yes") != nullptr; }, kStep));
    ASSERT_TRUE(PostClick(ChildByText(box, "&Yes")));
    EXPECT_TRUE(PollUntil([&] { return list.Count() == 1 && list.Find(keep.key) < 0; }, kStep));
    EXPECT_EQ(list.Text(0, 0), "newhost.home.example");

    CloseAndWait(run, w.main);
    const IniReader ini = run.Ini();
    const auto sections = ini.Sections();
    EXPECT_EQ(std::count(sections.begin(), sections.end(), keep.key), 0) << "deleted section still there";
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "newhost.home.example"), 1);
    EXPECT_EQ(ini.Get("newhost.home.example", "account"), "new acct");
    EXPECT_EQ(ini.Get("newhost.home.example", "hostname"), "newhost");
    EXPECT_EQ(ini.Get("newhost.home.example", "domain"), "home.example");
    EXPECT_EQ(ini.Get("newhost.home.example", "updated"), "1");
    EXPECT_EQ(ini.Get("newhost.home.example", "password").rfind("dpapi:", 0), 0u)
        << ini.Get("newhost.home.example", "password");
    EXPECT_EQ(ini.Text().find("s3cret+pw!"), std::string::npos) << "the plain password is in the file";
    EXPECT_EQ(service.Count(Endpoint::Update), 2u);
}

// The value under the Run key of the prefix's current user; "<absent>" when there is none.
std::string RunValue() {
    HKEY key = nullptr;
    std::string value = "<absent>";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return value;
    char data[2048] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    if (RegQueryValueExA(key, "ORBU", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        value = data;
    RegCloseKey(key);
    return value;
}

// Opens the tray menu with a right click on the icon and chooses an item with the keyboard, as a
// user would: the menu's own loop takes the keys. The menu's items cannot be read from outside.
// Home and End go to the first and last item whatever the pointer has selected, since the menu
// opens under the pointer.
testing::AssertionResult ChooseFromTrayMenu(const ProgramRun& run, HWND main, const std::vector<WPARAM>& keys) {
    if (!PostMessageA(main, kTrayCallback, 0, WM_RBUTTONDOWN)) return testing::AssertionFailure() << "not posted";
    auto menuShown = [&] {
        for (HWND menu : TopWindows(run.Pid(), "#32768"))
            if (IsWindowVisible(menu)) return true;
        return false;
    };
    if (!PollUntil(menuShown, kStep)) return testing::AssertionFailure() << "the tray menu did not come up";
    // Return goes as the character the menu acts on: a key press would also leave its translated
    // character behind, which would end the next menu at once.
    for (WPARAM key : keys)
        PostMessageA(main, key == VK_RETURN ? WM_CHAR : WM_KEYDOWN, key == VK_RETURN ? '\r' : key, 0);
    if (!PollUntil([&] { return !menuShown(); }, kStep)) return testing::AssertionFailure() << "the menu stayed";
    return testing::AssertionSuccess();
}

// The tray menu of the real program: Start With Windows writes and removes the Run value of the
// prefix's registry, Update All Now brings a recovered host back into the tip's count, Exit ends
// the program with its settings saved; the update log beside the program tells every exchange.
TEST(EndToEnd, TrayMenuStartWithWindowsUpdateAllExitAndTheLog) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    options.codes["mike.dyn.example"] = "1002";
    StandIn service(options);
    const std::vector<Host> hosts = {
        {"alpha.home.example", "me", "alpha-pw", "alpha", "home.example", "me", "alpha-pw"},
        {"mike.dyn.example", "mike", "mike-pw", "mike", "dyn.example", "mike", "mike-pw"},
    };
    HKEY runKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                      &runKey) == ERROR_SUCCESS) {
        RegDeleteValueA(runKey, "ORBU");
        RegCloseKey(runKey);
    }
    TempFolder folder;
    ProgramRun run(folder, IniText(service, "dyn.example,home.example", hosts));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main && w.list) << "windows of the program not found";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, kStart));
    EXPECT_TRUE(WaitTip(kCaption + " - 203.0.113.7\n1 of 2 hosts updated"));
    RemoteListView list(run.Process(), w.list);
    EXPECT_TRUE(PollUntil([&] { return list.Text(1, 3) != ""; }, kStep)) << "no last try shown";

    // Start With Windows is the third item; choosing it again takes the value away.
    ASSERT_EQ(RunValue(), "<absent>");
    ASSERT_TRUE(ChooseFromTrayMenu(run, w.main, {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}));
    std::string value;
    EXPECT_TRUE(PollUntil([&] { value = RunValue(); return value != "<absent>"; }, kStep));
    EXPECT_EQ(lstrcmpiA(value.c_str(), ("\"" + folder.File("ORBU.exe") + "\"").c_str()), 0) << value;
    ASSERT_TRUE(ChooseFromTrayMenu(run, w.main, {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(PollUntil([&] { return RunValue() == "<absent>"; }, kStep)) << RunValue();

    // The service takes mike's password now; Update All Now, the second item, sends both.
    service.SetCode("mike.dyn.example", "1015");
    ASSERT_TRUE(ChooseFromTrayMenu(run, w.main, {VK_HOME, VK_DOWN, VK_RETURN}));
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 4, kStep));
    EXPECT_TRUE(WaitTip(kCaption + " - 203.0.113.7\n2 of 2 hosts updated"));

    // Exit, the last item: the program ends as its close box ends it.
    ASSERT_TRUE(ChooseFromTrayMenu(run, w.main, {VK_END, VK_RETURN}));
    ASSERT_TRUE(run.WaitExit(kStep)) << "the program did not end after Exit";
    EXPECT_EQ(run.ExitCode(), 0u);
    ExpectWindowSettings(run.Ini(), "0", "0", "1");
    EXPECT_EQ(service.Count(Endpoint::Update), 4u);

    const std::string log = orbu::test::ReadBytes(folder.File("ORBU.log"));
    for (const char* line : {
             R"( update alpha.home.example address=203.0.113.7 reply="1015" message="Host Now Points To 203.0.113.7" updated)",
             R"( update mike.dyn.example address=203.0.113.7 reply="1002" message="Incorrect Password" not updated)",
             R"( update mike.dyn.example address=203.0.113.7 reply="1015" message="Host Now Points To 203.0.113.7" updated)",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("-pw"), std::string::npos) << "a password in the log";
}


// The program's Run value.
std::wstring RunValueW() { return orbu::test::ReadRunValue(L"ORBU"); }

void RemoveRunValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                      &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"ORBU");
        RegCloseKey(key);
    }
}

// The text of a window of another process through the wide API.
std::wstring WideTextOf(HWND window) {
    wchar_t buffer[4096] = {};
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                             &ignored))
        return {};
    return buffer;
}

// The program started from a folder named with Latin-1, CJK and emoji characters: the hosts
// load, the exchange is recorded, the log lands beside it, Start With Windows names the folder
// rightly, a box that names the settings file shows it whole, and no name anywhere has a "?".
TEST(EndToEnd, AFolderOfAnyNameHoldsTheProgramsFiles) {
    standin::Options options;
    options.echoIp = "203.0.113.9";
    StandIn service(options);
    const Host host = {"uni.home.example", "me", "uni-pw", "uni", "home.example", "me", "uni-pw"};
    RemoveRunValue();
    test::TempFolder folder(test::FolderName::Foreign);
    ProgramRun run(folder.Path(), IniText(service, "home.example", {host}));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main && w.list) << "windows of the program not found";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    EXPECT_EQ(Heads(service.Requests(Endpoint::Update)),
              std::vector<std::string>{UpdateHead(service, host, "203.0.113.9")});
    RemoteListView list(run.Process(), w.list);
    EXPECT_EQ(WaitRows(list, {{host.key, "Updated", "Host Now Points To 203.0.113.9"}}),
              (Rows{{host.key, "Updated", "Host Now Points To 203.0.113.9"}}));
    EXPECT_TRUE(PollUntil([&] {
        return test::FileText(folder.File(L"ORBU.INI")).find("updated=1\r\n") != std::string::npos;
    }, kStep)) << test::FileText(folder.File(L"ORBU.INI"));
    EXPECT_TRUE(TopWindows(run.Pid(), "#32770").empty()) << "a box came up at the start";

    ASSERT_TRUE(ChooseFromTrayMenu(run, w.main, {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}));
    const std::wstring command = L"\"" + folder.File(L"ORBU.exe") + L"\"";
    std::wstring value;
    EXPECT_TRUE(PollUntil([&] { value = RunValueW(); return value != L"<absent>"; }, kStep));
    EXPECT_EQ(lstrcmpiW(value.c_str(), command.c_str()), 0) << Utf8FromWide(value);

    // The settings file held by another program at the close: the box names it whole.
    const std::wstring ini = folder.File(L"ORBU.INI");
    const std::string record = test::FileText(ini);
    const HANDLE held = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(PostMessageA(w.main, WM_CLOSE, 0, 0));
    const HWND box = WaitTopWindow(run.Pid(), "#32770", "ORBU", kStep);
    std::wstring text;
    if (box)
        for (HWND child : Children(box, "Static"))
            if (text.empty()) text = WideTextOf(child);
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    const bool ended = run.WaitExit(kStep);
    CloseHandle(held);
    ASSERT_TRUE(box) << "no error box at the close";
    EXPECT_EQ(text, L"Unable to write to " + ini);
    ASSERT_TRUE(ended) << "the program did not end after the box";
    EXPECT_EQ(test::FileText(ini), record);

    const std::string log = test::FileText(folder.File(L"ORBU.log"));
    EXPECT_NE(log.find(R"( update uni.home.example address=203.0.113.9 reply="1015" message="Host Now Points To 203.0.113.9" updated)"),
              std::string::npos) << log;
    EXPECT_NE(log.find("settings not written: \"Unable to write to "), std::string::npos) << log;
    EXPECT_EQ(log.find('?'), std::string::npos) << log;
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ORBU.INI", L"ORBU.exe", L"ORBU.log"}));
    EXPECT_EQ(test::NamesWithQuestionMarks(folder.Path()), std::vector<std::wstring>{});
    // Nor beside the folder: a name made through the ANSI API would sit next to it.
    const std::wstring parent = folder.Path().substr(0, folder.Path().find_last_of(L'\\'));
    for (const std::wstring& name : test::NamesWithQuestionMarks(parent))
        EXPECT_EQ(name.find(L"\\orbu-" + std::to_wstring(GetCurrentProcessId()) + L"-"), std::wstring::npos)
            << Utf8FromWide(name);
    RemoveRunValue();
}

// A second start with the running copy's settings file (by the same path, or the same file in
// other letters, or while the first hangs) shows the first's window and ends at once: nothing
// sent, no file touched, no second icon. A copy in another folder runs beside the first.
TEST(EndToEnd, OneCopyPerSettingsFileAndAnotherFolderBeside) {
    standin::Options options;
    options.echoIp = "203.0.113.20";
    StandIn service(options);
    const Host first = {"one.home.example", "me", "one-pw", "one", "home.example", "me", "one-pw"};
    const Host other = {"two.home.example", "me", "two-pw", "two", "home.example", "me", "two-pw"};
    TempFolder folder;
    ProgramRun run(folder, IniText(service, "home.example", {first}));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main && w.list) << "windows of the program not found";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    const std::string tip = kCaption + " - 203.0.113.20\n1 of 1 hosts updated";
    ASSERT_TRUE(WaitTip(tip));
    // Its first paint has sent it into the notification area.
    ASSERT_TRUE(WaitInTray(run.Pid(), w.main, kStep));
    const auto tipCount = [&] {
        const auto tips = AllToolTips();
        return std::count(tips.begin(), tips.end(), tip);
    };
    EXPECT_EQ(tipCount(), 1);

    std::wstring lower = folder.File(L"orbu.exe");
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    struct Case {
        const char* what;
        std::wstring exe;
        bool hung;
    } cases[] = {
        {"the same path", folder.File(L"ORBU.exe"), false},
        {"the same file in other letters", lower, false},
        {"while the first hangs", folder.File(L"ORBU.exe"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the notification area again, as a user who does not see it would have it.
        ASSERT_TRUE(PostMessageA(w.main, WM_SYSCOMMAND, SC_MINIMIZE, 0));
        ASSERT_TRUE(WaitInTray(run.Pid(), w.main, kStep)) << "the window did not go";
        const std::string ini = run.Ini().Text();
        const std::string log = test::FileText(folder.File(L"ORBU.log"));
        const size_t updates = service.Count(Endpoint::Update), echoes = service.Count(Endpoint::Echo);
        if (c.hung) {
            ASSERT_NE(SuspendThread(run.MainThread()), static_cast<DWORD>(-1));
        }
        ProgramRun second(ProgramRun::StartAgain{}, c.exe);
        const bool ended = second.WaitExit(kStart);
        if (c.hung) ResumeThread(run.MainThread());
        ASSERT_TRUE(ended) << "the second start did not end";
        EXPECT_EQ(second.ExitCode(), 0u);
        EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(w.main) != FALSE; }, kStep)) << "the first's window not shown";
        EXPECT_TRUE(PollUntil([&] { return GetForegroundWindow() == w.main; }, kStep)) << "not in front";
        EXPECT_TRUE(run.Running());
        EXPECT_EQ(service.Count(Endpoint::Update), updates);
        EXPECT_EQ(service.Count(Endpoint::Echo), echoes);
        EXPECT_EQ(run.Ini().Text(), ini);
        EXPECT_EQ(test::FileText(folder.File(L"ORBU.log")), log);
        EXPECT_EQ(tipCount(), 1);
    }

    // Another folder, another settings file: a copy of its own that updates its own host.
    TempFolder elsewhere;
    ProgramRun beside(elsewhere, IniText(service, "home.example", {other}));
    const Windows w2 = Windows::Find(beside);
    ASSERT_TRUE(w2.main) << "the copy in another folder did not come up";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, kStart));
    EXPECT_EQ(Heads(service.Requests(Endpoint::Update)).back(), UpdateHead(service, other, "203.0.113.20"));
    EXPECT_TRUE(PollUntil([&] { return tipCount() == 2; }, kStep)) << "not two icons";
    EXPECT_TRUE(run.Running());
    CloseAndWait(beside, w2.main);
    CloseAndWait(run, w.main);
    EXPECT_EQ(run.Ini().Get(first.key, "updated"), "1");
    EXPECT_EQ(beside.Ini().Get(other.key, "updated"), "1");
}

// After a wake the LAN method does not wait out its 300 s interval: a resume sent to the window
// detects at once, and while the echo endpoint gives no address the tick is tried again a few
// seconds later, which updates the host once the new address is there.
TEST(EndToEnd, AResumeDetectsAtOnceAndTriesAgainUntilTheAddressIsBack) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    StandIn service(options);
    const Host home{"home.dyn.example", "h", "hpw", "home", "dyn.example", "h", "hpw"};
    TempFolder folder;
    ProgramRun run(folder, IniText(service, "dyn.example", {home}));
    const Windows w = Windows::Find(run);
    ASSERT_TRUE(w.main) << "windows of the program not found";
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    ASSERT_TRUE(WaitInTray(run.Pid(), w.main, kStep));
    const std::size_t echoes = service.Count(Endpoint::Echo);

    // Right after the wake the network is not back: the echo endpoint's reply is no address.
    service.SetEchoIp("no address yet");
    ASSERT_TRUE(Send(w.main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0).has_value());
    ASSERT_TRUE(service.WaitForCount(Endpoint::Echo, echoes + 1, kStep)) << "no detection after the resume";
    // The tick has recorded the placeholder for the host, sending nothing.
    ASSERT_TRUE(PollUntil([&] { return run.Ini().Get(home.key, "ip") == "127.0.0.1"; }, kStep));
    EXPECT_EQ(service.Count(Endpoint::Update), 1u);

    // The network is back: the next try finds the address and the host is updated to it.
    service.SetEchoIp("203.0.113.9");
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, 60s)) << "no try again within a minute";
    EXPECT_EQ(service.Requests(Endpoint::Update).back().head, UpdateHead(service, home, "203.0.113.9"));
    EXPECT_GE(service.Count(Endpoint::Echo), echoes + 2);
    EXPECT_TRUE(PollUntil([&] { return run.Ini().Get(home.key, "ip") == "203.0.113.9"; }, kStep));
    CloseAndWait(run, w.main);
}

}  // namespace
}  // namespace orbu::e2e
