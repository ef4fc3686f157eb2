/*
 * Runs the program's real windows inside the test and puts hooks where it would reach the clock,
 * the resolver, the shell, dial-up or a message box. Most hooks capture the fixture, so TearDown
 * must take them out before it goes. A test writes its settings before Start, because creating the
 * main window already runs the first tick. Scripts queued with Later or WhenDialogShown are run by
 * timer messages, in whichever loop is handling messages at the time, the program's own waits
 * included.
 */
#include "AppFixture.h"

#include "IniReader.h"
#include "RunValue.h"

#include "detect/GetIPUnit.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "app/StartWithWindows.h"
#include "platform/ui/Timer.h"
#include "settings/SettingsKeys.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace std::chrono_literals;

// googletest finds this by its name and argument type and prints a row with it when a comparison
// fails.
void PrintTo(const RowText& row, std::ostream* os) {
    *os << "{" << row.caption << " | " << row.status << " | " << row.message << "}";
}

namespace {
// Keyed by timer id, the only thing LaterProc is given to find its function by.
std::map<UINT_PTR, std::function<void()>>& LaterActions() {
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

void CALLBACK LaterProc(HWND, UINT, UINT_PTR id, DWORD) {
    // A system timer repeats until it is killed; this makes it fire once.
    KillTimer(nullptr, id);
    auto it = LaterActions().find(id);
    // A WM_TIMER already under way when TearDown emptied the map finds no action and is dropped.
    if (it == LaterActions().end()) return;
    // Moved out and erased before the call, since the action may queue another one or handle
    // messages that run a further one.
    auto action = std::move(it->second);
    LaterActions().erase(it);
    action();
}

DWORD WINAPI NoRasConnections(ras::RASCONN*, LPDWORD, LPDWORD count) {
    *count = 0;
    // Success with a count of zero: no dial-up connection is open.
    return 0;
}
DWORD WINAPI NoProjection(ras::HRASCONN, int, LPVOID, LPDWORD) { return 1; }
const RasApi kNoDialUp{&NoRasConnections, &NoProjection};
}  // namespace

void AppTest::SetUp() {
    // The program's file in the test's folder: its settings and its log are named after it.
    SetProgramFileForTest(WideFromAnsi(dir + "\\ORBU.exe"));
    // Must be the name that SettingsFileName derives from the program file set above, or the tests
    // and the program would use different files.
    iniPath = dir + "\\ORBU.INI";
    logPath = dir + "\\ORBU.log";
    // A value of this run's own, so that suites side by side in one prefix keep apart.
    SetRunValueNameForTest("ORBU-app-test-" + std::to_string(GetCurrentProcessId()));
    SetShellNotifyIconHandler([this](DWORD message, PNOTIFYICONDATAA data) {
        // Zeroed first, then filled with no more than cbSize bytes, so a caller with a shorter
        // record leaves the rest zero and is not read past its end.
        ShellRecord call{message, {}};
        std::memcpy(&call.data, data, std::min<size_t>(sizeof(call.data), data->cbSize));
        shellCalls.push_back(call);
        return TRUE;
    });
    SetShellOpenHandler([this](const std::wstring& path) {
        opened.push_back(path);
        return true;
    });
    // Read anew at each call, so a test moves the time by assigning to now.
    SetClockForTest([this] { return now; });
    TTimer::SetSystemTimersForTest(false);
    SetRasApiForTest(&kNoDialUp);
    SetHostResolverForTest([this]() -> std::optional<std::vector<std::string>> {
        // Counted before the outcome is known, so failed lookups count too.
        ++hostLookups;
        if (hostAddress.empty()) return std::nullopt;
        return std::vector<std::string>{hostAddress};
    });
    // Nothing in a test may reach past loopback: both endpoints refuse until a test names a server.
    const std::string nowhere = "127.0.0.1:" + std::to_string(orbu::test::RefusingPort());
    WriteIni("config", "updatehost", nowhere);
    WriteIni("config", "echohost", nowhere);
    SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT flags) {
        BoxCall call{text, caption, flags};
        boxes.push_back(call);
        // Called before the answer is taken, so onBox can still put one in the queue for this very
        // box.
        if (onBox) onBox(call);
        if (answers.empty()) return IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

void AppTest::TearDown() {
    // A script that never ran must not run in the next test.
    for (auto& [id, action] : LaterActions()) KillTimer(nullptr, id);
    LaterActions().clear();
    // The windows go while the hooks are still in place; whatever they ask for while closing is
    // recorded and does not reach the real shell or clock.
    Stop();
    SetMessageBoxHandler({});
    SetClockForTest({});
    SetHostResolverForTest({});
    SetRasApiForTest(nullptr);
    SetProgramFileForTest(L"");
    // Has to come before the name is reset, so that it acts on this run's own value and not on the
    // program's.
    SetStartWithWindows(false);
    SetRunValueNameForTest("");
    SetShellNotifyIconHandler({});
    SetShellOpenHandler({});
}

void AppTest::WriteIni(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), iniPath.c_str()));
    // With all three names null the call writes out the system's cached copy of the file, so that
    // other readers see the change.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath.c_str());
}

std::string AppTest::ReadIni(const std::string& section, const std::string& key, const std::string& dflt) {
    return orbu::test::IniReader(iniPath).Get(section, key, dflt);
}

std::string AppTest::IniText() { return orbu::test::IniReader(iniPath).Text(); }

void AppTest::AddHostSection(const std::string& key, const std::string& extra) {
    // Split at the first dot: "a.dns.example" gives the host name "a" and the domain
    // "dns.example". Without a dot both get the whole key.
    size_t dot = key.find('.');
    WriteIni(key, "account", "acct");
    WriteIni(key, "password", "secret");
    WriteIni(key, "hostname", key.substr(0, dot));
    WriteIni(key, "domain", key.substr(dot + 1));
    (void)extra;
}

void AppTest::UseUpdateServer(orbu::test::ScriptedServer& server) { WriteIni("config", "updatehost", server.HostPort()); }

void AppTest::UseCable(orbu::test::ScriptedServer& server) {
    UseUpdateServer(server);
    // Turned off explicitly because its default is true.
    WriteIni("config", "rbnmodem", "0");
    WriteIni("config", "rbncabledsl", "1");
}

void AppTest::StartCable(orbu::test::ScriptedServer& server) {
    UseCable(server);
    Start();
}

void AppTest::StartUntilShown() {
    TIdHTTP::SetQuitting(false);   // a test that quit leaves the next one free to exchange
    auto* app = new TApplication();
    (void)app;
    // Lets messages through while an exchange waits, which is how a Later action gets to run in
    // the middle of an update. The hook is not taken out again, hence the check for an
    // application.
    TIdAntiFreeze::ProcessMessagesHook = [] {
        if (Application) Application->ProcessMessages();
    };
    Application->SetTitle("ORBU");
    Application->CreateForm(frmORBU);
}

void AppTest::Start() {
    StartUntilShown();
    // As the program does once the window is shown.
    frmORBU->ShowTrayIcon();
    // Created last, so frmAddHost is still null during the first tick; PollForDialog allows for
    // that.
    Application->CreateForm(frmAddHost);
}

void AppTest::Stop() {
    if (Application) TComponent::Free(Application);
    frmORBU = nullptr;
    frmAddHost = nullptr;
}

// The condition is tested before the deadline, so one that already holds succeeds even with no
// time left. The deadline is looked at only between rounds, so a slow handler can overrun it.
bool AppTest::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG msg;
        // No window filter: the timers of Later belong to no window, and their messages would be
        // missed otherwise.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Waits for a message, but at most 10 ms, so that a condition changed by another thread is
        // noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void AppTest::PumpFor(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    // The extra second keeps the deadline behind the condition, which is what ends the wait.
    PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, span + 1s);
}

// Sent, not posted: the handler has finished when this returns.
void AppTest::Tick() { SendMessageA(frmORBU->tmrGetIP->Handle(), WM_TIMER, 1, 0); }

void AppTest::Later(std::function<void()> action, unsigned afterMs) {
    // Without a window the system chooses the id. Storing the action afterwards is in time, since
    // LaterProc runs only when this thread handles messages.
    UINT_PTR id = SetTimer(nullptr, 0, afterMs, &LaterProc);
    LaterActions()[id] = std::move(action);
}

std::vector<RowText> AppTest::Rows() {
    std::vector<RowText> rows;
    for (int i = 0; i < frmORBU->lvHosts->Count(); ++i) {
        TListItem* item = frmORBU->lvHosts->Item(i);
        rows.push_back({item->Caption(), item->SubItem(0), item->SubItem(1)});
    }
    return rows;
}

TListItem* AppTest::Row(const std::string& caption) {
    for (int i = 0; i < frmORBU->lvHosts->Count(); ++i)
        if (frmORBU->lvHosts->Item(i)->Caption() == caption) return frmORBU->lvHosts->Item(i);
    return nullptr;
}

void AppTest::SelectRow(const std::string& caption) { frmORBU->lvHosts->Select(Row(caption)); }

void AppTest::DoubleClickRow(const std::string& caption) {
    TListItem* row = Row(caption);
    ASSERT_NE(row, nullptr);
    RECT rc{};
    // LVM_GETITEMRECT takes the kind of rectangle wanted in left, then overwrites it with the
    // result.
    rc.left = LVIR_BOUNDS;
    SendMessageA(frmORBU->lvHosts->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(row->Index()),
                 reinterpret_cast<LPARAM>(&rc));
    // A point 20 pixels in from the row's left edge, at half its height: top 40 and bottom 58 give
    // 49.
    LPARAM at = MAKELPARAM(rc.left + 20, (rc.top + rc.bottom) / 2);
    SendMessageA(frmORBU->lvHosts->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(frmORBU->lvHosts->Handle(), WM_LBUTTONUP, 0, at);
}

void AppTest::SetHostAddress(const std::string& address) { hostAddress = address; }

namespace {
// Looks at once, then again from a new one-shot timer every 10 ms until the dialog is up or the
// tries run out; it then gives up without a word, so a test has to check that its script ran. The
// script is shared so that the retries pass on one function and do not copy it.
void PollForDialog(std::shared_ptr<std::function<void(TfrmAddHost*)>> script, int triesLeft) {
    if (frmAddHost && frmAddHost->Modal() && frmAddHost->Visible()) {
        (*script)(frmAddHost);
        return;
    }
    if (triesLeft <= 0) return;
    UINT_PTR id = SetTimer(nullptr, 0, 10, &LaterProc);
    LaterActions()[id] = [script, triesLeft] { PollForDialog(script, triesLeft - 1); };
}
}  // namespace

void WhenDialogShown(std::function<void(TfrmAddHost*)> script) {
    // 1000 retries of 10 ms: about ten seconds at the least.
    PollForDialog(std::make_shared<std::function<void(TfrmAddHost*)>>(std::move(script)), 1000);
}

// The poll keeps a reference to shown, so the variable must live until the dialog has come or the
// test is torn down.
void CancelDialogWhenShown(bool& shown) {
    shown = false;
    WhenDialogShown([&shown](TfrmAddHost* d) {
        shown = true;
        Press(d->cmdCancel);
    });
}

std::vector<std::pair<std::string, std::string>> AppTest::Balloons() const {
    std::vector<std::pair<std::string, std::string>> balloons;
    for (const auto& call : shellCalls)
        if (call.message == NIM_MODIFY && (call.data.uFlags & NIF_INFO))
            balloons.emplace_back(call.data.szInfoTitle, call.data.szInfo);
    return balloons;
}

// Points into shellCalls, so it holds only until the next shell request is recorded.
const TNotifyIconData* AppTest::LastIconRecord() const {
    for (auto it = shellCalls.rbegin(); it != shellCalls.rend(); ++it)
        if (it->message != NIM_DELETE && !(it->data.uFlags & NIF_INFO)) return &it->data;
    return nullptr;
}

std::string AppTest::LogText(const std::string& path) {
    return orbu::test::FileText(path.empty() ? logPath : path);
}

// Reads under the name in force at the call: this run's own between SetUp and TearDown.
std::wstring RunValue() { return orbu::test::ReadRunValue(WideFromAnsi(RunValueName())); }
