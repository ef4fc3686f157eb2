/*
 * Tests the tray component through the shell requests the fixture records and through messages
 * sent to the form's window. A tray made in the form's design collects its state first and is
 * added to the shell when loading ends; later changes go out as modifications, and teardown
 * removes the icon. The recorded calls pile up across steps, so the tests clear them before the
 * step they check or count back from the last one. Table-driven tests that need a fresh program
 * stop the application after a round and make a new one at the next.
 */
#include "ComponentsFixture.h"

#include "core/Exception.h"
#include "platform/ui/ObjectInstance.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Shell.h"

#include <cstring>
#include <memory>

namespace {

using TrayTest = ComponentsTest;

// LoadIconA returns a shared icon that must not be destroyed. CopyIcon gives a separate handle at
// each call, which its holder may destroy.
HICON StockIcon() { return CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION))); }

// Changes between BeginUpdate and the outermost EndUpdate reach the shell as one change with
// the last picture and tip; an update that changed nothing makes no call.
TEST_F(TrayTest, AnUpdateSendsItsChangesAsOne) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    TIcon icon;
    icon.SetHandle(StockIcon());
    struct Case {
        const char* what;
        int depth;      // BeginUpdate calls
        bool changes;   // hint, line and picture set inside
    };
    const Case cases[] = {
        {"one update", 1, true},
        {"nested updates", 3, true},
        {"nothing changed", 1, false},
        {"nested, nothing changed", 2, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Takes the picture of the round before away, so that setting the icon inside the update
        // is a real change. The call this makes is dropped by the clear that follows.
        Tray->SetIcon(nullptr);
        Calls.clear();
        // Each round gets its own hint, "hint 1", then "hint 2", so a tip left over from an
        // earlier round can't pass the check.
        const std::string hint = "hint " + std::to_string(++round);
        for (int i = 0; i < c.depth; ++i) Tray->BeginUpdate();
        if (c.changes) {
            // The hint is written twice on purpose: in the first round only "hint 1" may show up
            // in the tip, above "line", and the four setters together must give a single
            // NIM_MODIFY.
            Tray->SetHint("first");
            Tray->SetHintLine("line");
            Tray->SetIcon(&icon);
            Tray->SetHint(hint);
        }
        for (int i = 0; i < c.depth; ++i) {
            // Checked before each end, so at depth 3 the first two EndUpdate calls must stay
            // silent and only the third may send.
            EXPECT_TRUE(ShellMessages().empty()) << c.what << ": before the outermost end";
            Tray->EndUpdate();
        }
        if (!c.changes) {
            EXPECT_TRUE(ShellMessages().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY}) << c.what;
        EXPECT_EQ(std::string(Calls.back().data.szTip), hint + "\nline") << c.what;
        EXPECT_EQ(Calls.back().data.hIcon, Tray->Icon()->Handle()) << c.what;
        EXPECT_NE(Calls.back().data.hIcon, nullptr) << c.what;
        // Outside an update this goes out at once. It leaves the tray without a second line, so
        // the next round has to set it again to get it into the tip.
        Tray->SetHintLine("");
    }
    // Outside an update every change goes at once again, and an unmatched end changes nothing.
    Calls.clear();
    // One end more than there were begins. The SetHint after it must still go out at once, which
    // shows that the extra end did not upset the depth count.
    Tray->EndUpdate();
    EXPECT_TRUE(ShellMessages().empty());
    Tray->SetHint("after");
    EXPECT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY});
}

TEST_F(TrayTest, EachHookReactsAfterTheProceduresBeforeItAndKeepsTheirAnswers) {
    // The window procedure is read before, between and after the two components, so each
    // constructor is seen to replace it with one of its own.
    WNDPROC own = nullptr, afterTray = nullptr, afterSession = nullptr;
    Start([&](TTestForm* form) {
        own = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Tray = new TTray(form);
        afterTray = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Session = new TQueryEndSession(form);
        afterSession = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
    });
    EXPECT_NE(own, afterTray);
    EXPECT_NE(afterTray, afterSession);
    // The component made last is the outermost hook: a message enters at the session hook, goes on
    // to the tray's and ends at the form.
    EXPECT_EQ(CurrentProc(), afterSession);

    Tray->OnLeftClick = [this](TObject*) { Form->Log.push_back("tray"); };
    Session->OnMessage = [this](TObject*) { Form->Log.push_back("session"); };

    // The form logs and answers 5150 first, and the tray's handler runs on the way back, hence
    // "form" before "tray". The answer must come through both hooks unchanged.
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, WM_LBUTTONDOWN), kFormCallbackAnswer);
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"form", "tray"}));
    Form->Log.clear();
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"form", "session"}));

    struct Case {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
    };
    const Case cases[] = {
        {"left click", TTray::CallbackMessage, 0, WM_LBUTTONDOWN, kFormCallbackAnswer},
        {"double click", TTray::CallbackMessage, 0, WM_LBUTTONDBLCLK, kFormCallbackAnswer},
        {"right click", TTray::CallbackMessage, 0, WM_RBUTTONDOWN, kFormCallbackAnswer},
        {"mouse move", TTray::CallbackMessage, 0, WM_MOUSEMOVE, kFormCallbackAnswer},
        {"taskbar created", TaskbarCreated, 0, 0, kFormTaskbarAnswer},
        {"end session", WM_ENDSESSION, 1, 0, kFormEndSessionAnswer},
        {"other message", kEchoMessage, 0, 0, kFormEchoAnswer},
        {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, 0, 0},
    };
    // The two handlers set above are still in place, so the left click runs one of them and yet
    // returns the form's 5150. The double and right clicks have no handler and take their default
    // paths, which must keep the answer as well.
    for (const auto& c : cases) EXPECT_EQ(Send(c.msg, c.wParam, c.lParam), c.answer) << c.what;
}

TEST_F(TrayTest, FillIconDataWritesTheRecordTheShellExpects) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    // The tip field ends with a terminator at index 127, so 127 characters fit: long127 passes
    // whole, long127 + "b" loses its last character, and 300 'c' come out as 127.
    const std::string long127(127, 'a');
    struct Case {
        std::string hint;
        std::string tip;
    };
    const Case cases[] = {
        {"", ""},
        {"Tilvask", "Tilvask"},
        {long127, long127},
        {long127 + "b", long127},
        {std::string(300, 'c'), std::string(127, 'c')},
    };
    for (const auto& c : cases) {
        Calls.clear();
        // The first case writes an empty hint to a tray whose design set none, and a change is
        // expected all the same: outside an update a setter sends its call without asking whether
        // the text differs.
        Tray->SetHint(c.hint);
        ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY}) << c.hint.size();
        const TNotifyIconData& d = Calls.back().data;
        EXPECT_EQ(d.cbSize, 488u) << "Wine's shell32 is version 6";
        EXPECT_EQ(d.hWnd, Form->Handle());
        EXPECT_EQ(d.uID, 0u);
        // The value is NIF_MESSAGE, NIF_ICON and NIF_TIP together, 1 + 2 + 4. The icon flag is set
        // even though the icon is empty, so the record also tells the shell that there is no
        // picture.
        EXPECT_EQ(d.uFlags, 7u);
        EXPECT_EQ(d.uCallbackMessage, 32000u);
        EXPECT_EQ(d.hIcon, nullptr) << "the icon is empty";
        EXPECT_EQ(d.szTip[127], '\0');
        EXPECT_EQ(std::string(d.szTip), c.tip) << c.hint.size();
        // Everything from dwState to the end must be zero. The whole record is handed over by its
        // cbSize, so stray bytes in the fields behind the tip would be passed to the shell too.
        const auto* tail = reinterpret_cast<const unsigned char*>(&d) + offsetof(TNotifyIconData, dwState);
        for (size_t i = 0; i < sizeof(TNotifyIconData) - offsetof(TNotifyIconData, dwState); ++i)
            ASSERT_EQ(tail[i], 0) << "byte " << i << " after the tip";
    }

    Calls.clear();
    TIcon icon;
    icon.SetHandle(StockIcon());
    Tray->SetIcon(&icon);
    ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY});
    EXPECT_NE(Calls.back().data.hIcon, nullptr);
    EXPECT_EQ(Calls.back().data.hIcon, Tray->Icon()->Handle());
    EXPECT_NE(Tray->Icon()->Handle(), icon.Handle()) << "the tray keeps a copy";
    // Null empties the tray's icon and sends one more change. Calls is not cleared in between, so
    // back() is now this newer record with the null handle.
    Tray->SetIcon(nullptr);
    EXPECT_TRUE(Tray->Icon()->Empty());
    EXPECT_EQ(Calls.back().data.hIcon, nullptr);
}

// The second line goes under the hint; the tip as a whole keeps the 127-character cut.
TEST_F(TrayTest, TheTipIsTheHintAndItsSecondLineCutTo127) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    const std::string hint120(120, 'h');
    struct Case {
        std::string hint, line, tip;
    };
    // The line break counts towards the 127 characters: after 120 'h' and the break there is room
    // for 6, so "0 of 1 hosts updated" ends as "0 of 1". A hint of 200 fills the tip and leaves
    // nothing of the second line. An empty second line adds no break, while an empty hint still
    // leaves the break at the front.
    const Case cases[] = {
        {"ORBU - 10.0.0.1", "", "ORBU - 10.0.0.1"},
        {"ORBU - 10.0.0.1", "2 of 3 hosts updated", "ORBU - 10.0.0.1\n2 of 3 hosts updated"},
        {"", "1 of 1 hosts updated", "\n1 of 1 hosts updated"},
        {hint120, "0 of 1 hosts updated", hint120 + "\n0 of 1"},
        {std::string(200, 'h'), "x", std::string(127, 'h')},
    };
    for (const auto& c : cases) {
        // This sends the new hint with the second line of the round before, and the clear drops
        // that call. The one change checked below comes from SetHintLine, even in the last case,
        // where the hint already fills the tip and the line alters nothing in it.
        Tray->SetHint(c.hint);
        Calls.clear();
        Tray->SetHintLine(c.line);
        ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY}) << c.tip;
        EXPECT_EQ(std::string(Calls.back().data.szTip), c.tip);
        EXPECT_EQ(Tray->TipText(), c.tip);
        EXPECT_EQ(Tray->Hint(), c.hint) << "the hint keeps its own text";
    }
}

// A balloon goes out as a change that carries only the balloon; the icon's record is untouched,
// so the next change of the icon shows no balloon again.
TEST_F(TrayTest, ABalloonCarriesItsTextsAndWarningIconInACopyOfTheRecord) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    Tray->SetHint("ORBU - 10.0.0.1");
    struct Case {
        std::string title, text, titleSent, textSent;
    };
    // Title and text are cut separately, each leaving room for a terminator: 80 't' become 63, and
    // 300 'x' become 255.
    const Case cases[] = {
        {"Host Not Updated", "mike.dyn.example: Incorrect Password", "Host Not Updated",
         "mike.dyn.example: Incorrect Password"},
        {std::string(80, 't'), std::string(300, 'x'), std::string(63, 't'), std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        Calls.clear();
        Tray->ShowBalloon(c.title, c.text);
        ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY});
        const TNotifyIconData& d = Calls.back().data;
        EXPECT_EQ(d.cbSize, 488u);
        EXPECT_EQ(d.hWnd, Form->Handle());
        EXPECT_EQ(d.uID, 0u);
        // Only NIF_INFO is set, so the shell leaves icon, tip and callback as they are, although
        // the copied record still holds the tip, as the last check in this loop shows.
        EXPECT_EQ(d.uFlags, static_cast<std::uint32_t>(NIF_INFO));
        EXPECT_EQ(d.dwInfoFlags, static_cast<std::uint32_t>(NIIF_WARNING));
        EXPECT_EQ(std::string(d.szInfoTitle), c.titleSent);
        EXPECT_EQ(std::string(d.szInfo), c.textSent);
        EXPECT_STREQ(d.szTip, "ORBU - 10.0.0.1");
    }
    Calls.clear();
    Tray->SetHint("after");
    const TNotifyIconData& d = Calls.back().data;
    EXPECT_EQ(d.uFlags, 7u);
    EXPECT_EQ(d.szInfo[0], '\0');
    EXPECT_EQ(d.dwInfoFlags, 0u);

    int clicks = 0;
    TObject* sender = nullptr;
    // The first balloon click comes before a handler is set and must pass without effect. Of the
    // two events after it only the click counts, not the time-out, so clicks ends at 1.
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, NIN_BALLOONUSERCLICK), kFormCallbackAnswer);
    Tray->OnBalloonClick = [&](TObject* s) { ++clicks, sender = s; };
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, NIN_BALLOONUSERCLICK), kFormCallbackAnswer);
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, NIN_BALLOONTIMEOUT), kFormCallbackAnswer);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, Tray);
}

// The set menu comes up through the right click: its items show the state of the moment, the
// default item is bold, and the item chosen in the menu's own loop runs.
TEST_F(TrayTest, TheMenuShowsTheStateOfTheMomentAndRunsTheChosenItem) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    TPopupMenu menu(nullptr);
    std::vector<std::string> ran;
    bool state = false;
    const int show = menu.Add("Show", [&](TObject*) { ran.push_back("show"); });
    menu.AddSeparator();
    // The push comes before the switch, so the log names the state the item was chosen in: the
    // first run adds "off" and leaves state true.
    const int toggle = menu.Add("Toggle", [&](TObject*) { ran.push_back(state ? "on" : "off"), state = !state; });
    menu.SetDefault(show);
    menu.OnPopup = [&](TObject*) { menu.SetChecked(toggle, state); };
    Tray->PopupMenu = &menu;
    // TRUE asks Windows for the position of the default item and not for its command id, so the
    // value Add returned for Show has to be its position. The separator takes a place too, which
    // makes the count 3.
    EXPECT_EQ(GetMenuDefaultItem(menu.Handle(), TRUE, 0), static_cast<UINT>(show));
    EXPECT_EQ(menu.Count(), 3);
    EXPECT_EQ(menu.Caption(toggle), "Toggle");

    struct Case {
        std::vector<WPARAM> keys;
        std::vector<std::string> ran;
        bool checkedWhenShown;
    };
    // The list ran is not cleared between cases, so each row holds everything run so far. The
    // check mark is the one OnPopup set from state before a key chose anything: the second case
    // switches state on but was shown unchecked, and the third opens checked and runs nothing
    // because of Escape. In the fourth, Up picks the last item, which logs "on" and switches state
    // off again.
    const Case cases[] = {
        {{VK_DOWN, VK_RETURN}, {"show"}, false},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, {"show", "off"}, false},
        {{VK_ESCAPE}, {"show", "off"}, true},
        {{VK_UP, VK_RETURN}, {"show", "off", "on"}, true},
        // Home goes to the first item whatever is selected: Show, then Down skips the separator.
        {{VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}, {"show", "off", "on", "show"}, false},
        {{VK_END, VK_RETURN}, {"show", "off", "on", "show", "off"}, false},
    };
    for (const auto& c : cases) {
        // The keys are posted before the menu opens, because the Send below returns only once the
        // menu's own loop has ended, and that loop takes them from the queue.
        for (WPARAM key : c.keys) PostMessageA(Form->Handle(), WM_KEYDOWN, key, 0);
        EXPECT_EQ(Send(TTray::CallbackMessage, 0, WM_RBUTTONDOWN), kFormCallbackAnswer);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(menu.Checked(toggle), c.checkedWhenShown);
        MSG msg;
        // Empties the window's queue, so that a key left over from this menu can't steer the next
        // one.
        while (PeekMessageA(&msg, Form->Handle(), 0, 0, PM_REMOVE)) {
        }
    }
    // The tray lives on until TearDown, but the menu is a local of this test, so the tray must
    // drop its pointer before the menu goes.
    Tray->PopupMenu = nullptr;
}

TEST_F(TrayTest, HintWrittenBeforeTheAddIsCarriedByTheAddWithTheIconFallBacks) {
    struct Case {
        const char* what;
        bool trayIcon, formIcon, appIcon;
        std::vector<DWORD> messages;
        bool iconInAdd;
    };
    // The SetHint in the design gives the first NIM_MODIFY, before the icon has been added at all.
    // Each fall-back adds one more: without an icon of its own the tray takes the form's, and if
    // that is empty too the application's. That makes one, two or three changes before the add,
    // and three also when no icon is found.
    const Case cases[] = {
        {"tray's own icon", true, true, true, {NIM_MODIFY, NIM_ADD, NIM_SETVERSION}, true},
        {"form's icon", false, true, true, {NIM_MODIFY, NIM_MODIFY, NIM_ADD, NIM_SETVERSION}, true},
        {"application's icon", false, false, true, {NIM_MODIFY, NIM_MODIFY, NIM_MODIFY, NIM_ADD, NIM_SETVERSION}, true},
        {"no icon anywhere", false, false, false, {NIM_MODIFY, NIM_MODIFY, NIM_MODIFY, NIM_ADD, NIM_SETVERSION}, false},
    };
    for (const auto& c : cases) {
        if (!App) App = new TApplication();
        Calls.clear();
        if (c.appIcon) App->Icon()->SetHandle(StockIcon());
        Start([&](TTestForm* form) {
            Tray = new TTray(form);
            Tray->SetHint("Tilvask");
            // Written straight into the icon object and not through SetIcon. This makes no shell
            // call, so the first case has just the one NIM_MODIFY of the hint.
            if (c.trayIcon) Tray->Icon()->SetHandle(StockIcon());
            if (c.formIcon) form->Icon()->SetHandle(StockIcon());
        });
        EXPECT_EQ(ShellMessages(), c.messages) << c.what;
        ASSERT_GE(Calls.size(), 2u) << c.what;
        // The add is the last call but one, since the version request follows it.
        const TNotifyIconData& add = Calls[Calls.size() - 2].data;
        EXPECT_STREQ(add.szTip, "Tilvask") << c.what;
        EXPECT_EQ(add.hIcon != nullptr, c.iconInAdd) << c.what;
        EXPECT_EQ(add.hIcon, Tray->Icon()->Handle()) << c.what;
        // When the picture came from the form, the tray must hold a copy: the record carries the
        // tray's own handle, not the form's.
        if (c.formIcon && !c.trayIcon) {
            EXPECT_NE(add.hIcon, Form->Icon()->Handle()) << c.what;
        }
        StopApplication();
    }
}

TEST_F(TrayTest, OnlyAPlainMinimiseHidesTheTaskbarButton) {
    struct Case {
        const char* what;
        std::function<void()> minimise;
        bool buttonHidden;
    };
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so SC_MINIMIZE | 1 is still
    // a minimise and the program is minimised in every case. The button is hidden only for the
    // exact value SC_MINIMIZE sent as a message, not for a direct call of Minimize.
    const Case cases[] = {
        {"SC_MINIMIZE", [this]() { Send(WM_SYSCOMMAND, SC_MINIMIZE); }, true},
        {"SC_MINIMIZE | 1", [this]() { Send(WM_SYSCOMMAND, SC_MINIMIZE | 1); }, false},
        {"SC_MINIMIZE | 15", [this]() { Send(WM_SYSCOMMAND, SC_MINIMIZE | 15); }, false},
        {"Minimize called directly", [this]() { App->Minimize(); }, false},
    };
    for (const auto& c : cases) {
        if (!App) App = new TApplication();
        Start([this](TTestForm* form) { Tray = new TTray(form); });
        // The application's window stands for the taskbar button here. It must be visible first,
        // or finding it hidden after the minimise would prove nothing.
        ShowWindow(App->Handle(), SW_SHOWNORMAL);
        Form->Show();
        ASSERT_TRUE(IsWindowVisible(App->Handle()));
        c.minimise();
        EXPECT_TRUE(App->Minimized()) << c.what;
        EXPECT_FALSE(Form->Visible()) << c.what;
        EXPECT_EQ(!IsWindowVisible(App->Handle()), c.buttonHidden) << c.what;
        StopApplication();
    }
}

TEST_F(TrayTest, DoubleClickRestoresUnlessHandled) {
    struct Case {
        const char* what;
        bool minimised;
        bool handler;
        bool minimisedAfter;
        bool formVisibleAfter;
    };
    const Case cases[] = {
        {"minimised, default", true, false, false, true},
        // Restore does nothing for a program that is not minimised: the hidden form stays hidden.
        {"not minimised, default", false, false, false, false},
        {"minimised, handler", true, true, true, false},
    };
    for (const auto& c : cases) {
        if (!App) App = new TApplication();
        Start([this](TTestForm* form) { Tray = new TTray(form); });
        ShowWindow(App->Handle(), SW_SHOWNORMAL);
        Form->Show();
        // Either way the form is hidden before the double click, so its visibility afterwards
        // tells whether a restore took place. With a handler set, the default restore is left out
        // and the program stays minimised.
        if (c.minimised)
            Send(WM_SYSCOMMAND, SC_MINIMIZE);
        else
            Form->Hide();
        std::vector<TObject*> senders;
        if (c.handler) Tray->OnDoubleClick = [&](TObject* sender) { senders.push_back(sender); };
        EXPECT_EQ(Send(TTray::CallbackMessage, 0, WM_LBUTTONDBLCLK), kFormCallbackAnswer) << c.what;
        EXPECT_EQ(App->Minimized(), c.minimisedAfter) << c.what;
        EXPECT_EQ(Form->Visible(), c.formVisibleAfter) << c.what;
        EXPECT_EQ(senders, c.handler ? std::vector<TObject*>{Tray} : std::vector<TObject*>{}) << c.what;
        StopApplication();
    }
}

TEST_F(TrayTest, ClicksCallTheirHandlersOrTheDefaults) {
    struct Case {
        const char* what;
        LPARAM mouse;
        bool handlers;
        bool menu;
        int left, dbl, right, popups;
    };
    // A right-click handler wins over the menu, which comes up only when there is none. A left
    // click without a handler does nothing, even with a menu set, and the release of the right
    // button starts nothing by itself.
    const Case cases[] = {
        {"left, handler", WM_LBUTTONDOWN, true, true, 1, 0, 0, 0},
        {"left, none", WM_LBUTTONDOWN, false, true, 0, 0, 0, 0},
        {"right, handler beats menu", WM_RBUTTONDOWN, true, true, 0, 0, 1, 0},
        {"right, no handler, menu", WM_RBUTTONDOWN, false, true, 0, 0, 0, 1},
        {"right, no handler, no menu", WM_RBUTTONDOWN, false, false, 0, 0, 0, 0},
        {"other mouse message", WM_RBUTTONUP, true, true, 0, 0, 0, 0},
        {"double click, handler", WM_LBUTTONDBLCLK, true, true, 0, 1, 0, 0},
    };
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    TPopupMenu menu(nullptr);
    // An item without a handler is enough, as Escape closes the menu before anything is chosen.
    menu.Add("Item", {});
    for (const auto& c : cases) {
        int left = 0, dbl = 0, right = 0;
        std::vector<TObject*> senders;
        // One tray serves all the rounds, and the handlers of the round before refer to counters
        // that no longer exist, so they are dropped before anything is sent.
        Tray->OnLeftClick = Tray->OnDoubleClick = Tray->OnRightClick = nullptr;
        if (c.handlers) {
            Tray->OnLeftClick = [&](TObject* s) { ++left, senders.push_back(s); };
            Tray->OnDoubleClick = [&](TObject* s) { ++dbl, senders.push_back(s); };
            Tray->OnRightClick = [&](TObject* s) { ++right, senders.push_back(s); };
        }
        Tray->PopupMenu = c.menu ? &menu : nullptr;
        const int popupsBefore = menu.PopupCount();
        // Closes the menu's own loop should the menu come up, expected or not.
        if (c.menu) PostMessageA(Form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(Send(TTray::CallbackMessage, 0, c.mouse), kFormCallbackAnswer) << c.what;
        MSG key;
        // The Escape posted above is still in the queue only if no menu loop ran, so finding it
        // shows that the menu stayed closed. Taking it out also keeps it from closing a menu of a
        // later round. In the case without a menu no key was posted and none may be found.
        const bool keyLeft = PeekMessageA(&key, Form->Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) != FALSE;
        EXPECT_EQ(keyLeft, c.menu && c.popups == 0) << c.what << ": only a menu's loop takes the key";
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(dbl, c.dbl) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        EXPECT_EQ(menu.PopupCount() - popupsBefore, c.popups) << c.what;
        for (TObject* s : senders) EXPECT_EQ(s, Tray) << c.what;
        if (c.popups) {
            MSG msg;
            EXPECT_TRUE(PeekMessageA(&msg, Form->Handle(), WM_NULL, WM_NULL, PM_REMOVE))
                << "the menu is followed by a posted WM_NULL";
        }
    }
    Tray->PopupMenu = nullptr;
}

TEST_F(TrayTest, TaskbarCreatedAddsTheIconAgainWithTheCurrentValues) {
    Start([this](TTestForm* form) { Tray = new TTray(form); });
    ASSERT_EQ(ShellMessages(), (std::vector<DWORD>{NIM_MODIFY, NIM_MODIFY, NIM_ADD, NIM_SETVERSION}))
        << "fall-backs, then add";
    Tray->SetHint("caption - 10.0.0.1");
    Calls.clear();
    EXPECT_EQ(Send(TaskbarCreated), kFormTaskbarAnswer);
    EXPECT_EQ(Send(TaskbarCreated), kFormTaskbarAnswer);
    // A new taskbar knows no version of the icon: it is asked for again with each add.
    ASSERT_EQ(ShellMessages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_ADD, NIM_SETVERSION}));
    // The four calls alternate between add and version request, so index 2 is the second add. It
    // must carry the hint set after the first add at loading.
    EXPECT_STREQ(Calls[2].data.szTip, "caption - 10.0.0.1");
    EXPECT_EQ(Calls[2].data.hWnd, Form->Handle());
}

TEST_F(TrayTest, TrayMadeByCodeShowsNoIconUntilTheTaskbarIsCreated) {
    // Without a design the form has finished loading before the tray exists, so the add that
    // belongs to the end of loading passes this tray by. The taskbar message is then what brings
    // its icon up.
    Start(nullptr);
    Calls.clear();
    Tray = new TTray(Form);
    EXPECT_TRUE(Calls.empty());
    Send(TaskbarCreated);
    EXPECT_EQ(ShellMessages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION}));
}

// A tray loaded inside an update is added at its outermost end, in one call with the record as
// it stands by then, and the last balloon asked for meanwhile follows the icon; a new taskbar
// meanwhile waits for that add, and a tray freed while held removes nothing.
TEST_F(TrayTest, AnIconLoadedInAnUpdateIsAddedAtItsEndWithItsStateThenItsBalloon) {
    TIcon icon;
    icon.SetHandle(StockIcon());
    // Both updates are still open when the design returns, so the end of loading finds the tray
    // held at depth 2 and neither the fall-back changes nor the add reach the shell.
    Start([&](TTestForm* form) {
        Tray = new TTray(form);
        Tray->BeginUpdate();
        Tray->BeginUpdate();
        Tray->SetHint("Tilvask");
    });
    Tray->SetHint("caption - 10.0.0.1");
    Tray->SetHintLine("1 of 2 hosts updated");
    Tray->SetIcon(&icon);
    Tray->ShowBalloon("ORBU", "first");
    Tray->ShowBalloon("ORBU", "alpha not updated:\nIncorrect Password", NIIF_INFO);
    EXPECT_EQ(Send(TaskbarCreated), kFormTaskbarAnswer);
    Tray->EndUpdate();
    EXPECT_TRUE(Calls.empty()) << "nothing before the outermost end";
    Tray->EndUpdate();
    // A single add, although both the end of loading and the taskbar message called for one while
    // the tray was held. The one NIM_MODIFY is the second balloon; the first was replaced before
    // anything was sent.
    ASSERT_EQ(ShellMessages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_MODIFY}));
    EXPECT_STREQ(Calls[0].data.szTip, "caption - 10.0.0.1\n1 of 2 hosts updated");
    EXPECT_EQ(Calls[0].data.hIcon, Tray->Icon()->Handle());
    EXPECT_EQ(Calls[0].data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(Calls[2].data.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_STREQ(Calls[2].data.szInfo, "alpha not updated:\nIncorrect Password");
    EXPECT_EQ(Calls[2].data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    // Added once: what follows is as for any icon.
    Calls.clear();
    // An update without changes must not add the icon a second time, so the only call recorded
    // here is the balloon's.
    Tray->BeginUpdate();
    Tray->EndUpdate();
    Tray->ShowBalloon("ORBU", "later");
    EXPECT_EQ(ShellMessages(), std::vector<DWORD>{NIM_MODIFY});
    StopApplication();

    App = new TApplication();
    Start([&](TTestForm* form) {
        Tray = new TTray(form);
        Tray->BeginUpdate();
    });
    Calls.clear();
    StopApplication();
    EXPECT_TRUE(Calls.empty()) << "an icon never added is not removed";
}

// The icon asks for version 3, which adds the keyboard's events and keeps the mouse messages as
// they are; the request goes in a copy, so the icon's own record keeps its zero time-out field.
TEST_F(TrayTest, TheAddAsksTheShellForTheKeyboardsEventsInACopyOfTheRecord) {
    Start([this](TTestForm* form) {
        Tray = new TTray(form);
        Tray->SetHint("Tilvask");
    });
    ASSERT_GE(Calls.size(), 2u);
    // Both names refer to elements of Calls, so they are good only until the list is cleared or
    // grows. The checks on them have to stay ahead of the clear below.
    const ShellCall& add = Calls[Calls.size() - 2];
    const ShellCall& version = Calls.back();
    ASSERT_EQ(add.message, DWORD(NIM_ADD));
    ASSERT_EQ(version.message, DWORD(NIM_SETVERSION));
    EXPECT_EQ(version.data.cbSize, sizeof(TNotifyIconData)) << "the version field is in the full record only";
    // In the shell's record the time-out and the version share the same storage, so the version
    // asked for is read through uTimeout. The 0 in the add, checked below, shows that the request
    // did not write to the icon's own record.
    EXPECT_EQ(version.data.uTimeout, UINT(NOTIFYICON_VERSION));
    EXPECT_EQ(version.data.hWnd, Form->Handle());
    EXPECT_EQ(version.data.uID, 0u);
    EXPECT_EQ(add.data.uTimeout, 0u);
    Calls.clear();
    StopApplication();
    ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_DELETE});
    EXPECT_EQ(Calls[0].data.uTimeout, 0u) << "the icon's own record";
}

// Enter or Space on the icon is the double click, the context-menu key the right click. The select
// and the context menu that a versioned shell sends after a button's release belong to that click.
TEST_F(TrayTest, KeyboardEventsAreTheDoubleAndRightClicksAndTheMouseKeepsItsOwn) {
    StartWithBoth();
    int left = 0, dbl = 0, right = 0;
    Tray->OnLeftClick = [&](TObject*) { ++left; };
    Tray->OnDoubleClick = [&](TObject*) { ++dbl; };
    Tray->OnRightClick = [&](TObject*) { ++right; };
    struct Case {
        const char* what;
        std::vector<UINT> events;
        int left, dbl, right;
    };
    // A NIN_SELECT that follows a left press belongs to that click and adds nothing; without such
    // a press it is Enter and counts as a double click. The button has to match: after a right
    // click NIN_SELECT is still Enter, and after a left click WM_CONTEXTMENU is still the menu
    // key. In the double click row the first press counts as left, WM_LBUTTONDBLCLK as double, and
    // neither NIN_SELECT counts.
    const Case cases[] = {
        {"Enter on the icon", {NIN_SELECT}, 0, 1, 0},
        {"Space on the icon", {NIN_KEYSELECT}, 0, 1, 0},
        {"the context-menu key", {WM_CONTEXTMENU}, 0, 0, 1},
        {"a left click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, 1, 0, 0},
        {"a left click, the pointer moving", {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEMOVE, NIN_SELECT}, 1, 0, 0},
        {"a double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT}, 1, 1, 0},
        {"a right click", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, 0, 0, 1},
        {"Enter after a right click", {WM_RBUTTONDOWN, WM_RBUTTONUP, NIN_SELECT}, 0, 1, 1},
        {"the menu key after a left click", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CONTEXTMENU}, 1, 0, 1},
        {"Enter twice", {NIN_KEYSELECT, NIN_KEYSELECT}, 0, 2, 0},
    };
    for (const auto& c : cases) {
        left = dbl = right = 0;
        // One tray serves all the cases, so a press from the case before could otherwise swallow
        // the first keyboard event of this one.
        Send(TTray::CallbackMessage, 0, WM_MBUTTONDOWN);   // no click of the left or right button before
        for (UINT event : c.events) EXPECT_EQ(Send(TTray::CallbackMessage, 0, event), kFormCallbackAnswer) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(dbl, c.dbl) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
    }
}

TEST_F(TrayTest, DesignModeNeitherHooksNorCallsTheShell) {
    WNDPROC own = nullptr, afterTray = nullptr;
    Start([&](TTestForm* form) {
        // Design mode has to be on before the tray is made, because its constructor is where the
        // hook would go in; the procedure is read again right after it to see that none did.
        form->SetDesigning(true);
        own = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Tray = new TTray(form);
        afterTray = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Tray->SetHint("Tilvask");
        Tray->SetIcon(form->Icon());
    });
    EXPECT_TRUE(Tray->Designing());
    EXPECT_EQ(afterTray, own);
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore);
    EXPECT_EQ(Tray->Hint(), "Tilvask");
    Send(TaskbarCreated);
    // Without a hook these messages reach only the form, so neither the taskbar message nor the
    // double click may lead to a shell call.
    Send(TTray::CallbackMessage, 0, WM_LBUTTONDBLCLK);
    StopApplication();
    EXPECT_TRUE(Calls.empty()) << Calls.size() << " shell calls";
}

TEST_F(TrayTest, TeardownReleasesTheThunksAndRemovesTheIconOfTheGoneWindow) {
    StartWithBoth();
    // One instance for each of the two hooks; both must be given back by the time the application
    // is gone.
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore + 2);
    const int windowsBefore = TTestForm::WindowsCreated;
    Tray->SetHint("last");
    const HWND wnd = Form->Handle();
    // A copy and not a reference, since Calls is cleared before the comparison.
    const TNotifyIconData lastFill = Calls.back().data;
    Calls.clear();
    StopApplication();
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore);
    EXPECT_FALSE(IsWindow(wnd));
    ASSERT_EQ(ShellMessages(), std::vector<DWORD>{NIM_DELETE});
    EXPECT_EQ(Calls[0].data.hWnd, wnd);
    EXPECT_EQ(Calls[0].data.uID, 0u);
    // The whole record is compared byte by byte, window handle included, although that window is
    // gone by now. The removal has to use the stored record: asking the form for its handle again
    // could make a new window, which the next check rules out.
    EXPECT_EQ(std::memcmp(&Calls[0].data, &lastFill, sizeof(lastFill)), 0) << "the record as last filled";
    EXPECT_EQ(TTestForm::WindowsCreated, windowsBefore) << "no window made for a form in teardown";
}

TEST_F(TrayTest, FreedInReverseOrderTheHooksPutBackTheirProcedures) {
    WNDPROC own = nullptr, afterTray = nullptr;
    Start([&](TTestForm* form) {
        own = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Tray = new TTray(form);
        afterTray = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Session = new TQueryEndSession(form);
    });
    // The session hook was put in on top of the tray's, so the procedure it puts back is the
    // tray's, and the tray then puts back the form's own. Both checks on CurrentProc depend on
    // this order.
    TComponent::Free(Session);
    Session = nullptr;
    EXPECT_EQ(CurrentProc(), afterTray);
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 0) << "the form's own answer again";
    Calls.clear();
    TComponent::Free(Tray);
    Tray = nullptr;
    EXPECT_EQ(CurrentProc(), own);
    EXPECT_EQ(ShellMessages(), std::vector<DWORD>{NIM_DELETE});
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore);
    EXPECT_EQ(Send(kEchoMessage), kFormEchoAnswer);
    EXPECT_EQ(Form->ComponentCount(), 0);
}

// The misuse errors of both components: the half-built one leaves its owner as it was, and an
// earlier one on the form keeps working.
TEST_F(TrayTest, MisuseIsRefusedAndTheFirstComponentKeepsWorking) {
    StartWithBoth();
    int leftClicks = 0, queries = 0;
    Tray->OnLeftClick = [&](TObject*) { ++leftClicks; };
    Session->OnMessage = [&](TObject*) { ++queries; };
    const WNDPROC hooked = CurrentProc();

    enum class Owner { None, NotAForm, SameForm };
    struct Case {
        const char* what;
        std::function<void(TComponent*)> make;
        Owner owner;
        std::string error;
        bool invalidCast;
    };
    // The pointer is not kept, because each construction in the table is expected to throw, and
    // C++ frees the storage of an object whose constructor throws.
    auto tray = [](TComponent* owner) { new TTray(owner); };
    auto session = [](TComponent* owner) { new TQueryEndSession(owner); };
    const Case cases[] = {
        {"tray without owner", tray, Owner::None, "Owner Must Be TForm", false},
        {"tray on a non-form", tray, Owner::NotAForm, "Invalid class typecast", true},
        {"second tray", tray, Owner::SameForm, "Only 1 TTray Per Form", false},
        {"session without owner", session, Owner::None, "Owner Must Be TForm", false},
        {"session on a non-form", session, Owner::NotAForm, "Invalid class typecast", true},
        {"second session", session, Owner::SameForm, "Only 1 TQueryEndSession Per Form", false},
    };
    TComponent plain(nullptr);
    for (const auto& c : cases) {
        TComponent* owner = c.owner == Owner::None ? nullptr : c.owner == Owner::NotAForm ? &plain : Form;
        const int formComponents = Form->ComponentCount();
        Calls.clear();
        // The cast error is caught apart from the other errors, so a case fails when the text is
        // right but the kind of error is not.
        try {
            c.make(owner);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInvalidCast& e) {
            EXPECT_TRUE(c.invalidCast) << c.what;
            EXPECT_EQ(e.Message(), c.error) << c.what;
        } catch (const Exception& e) {
            EXPECT_FALSE(c.invalidCast) << c.what;
            EXPECT_EQ(e.Message(), c.error) << c.what;
        }
        EXPECT_EQ(plain.ComponentCount(), 0) << c.what;
        // A refused component must leave nothing behind: the component count, the window procedure
        // and the number of instances in use are all as they were, the +2 being the hooks of the
        // two components made first.
        EXPECT_EQ(Form->ComponentCount(), formComponents) << c.what;
        EXPECT_EQ(CurrentProc(), hooked) << c.what;
        EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore + 2) << c.what;
    }
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, WM_LBUTTONDOWN), kFormCallbackAnswer);
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
    EXPECT_EQ(leftClicks, 1);
    EXPECT_EQ(queries, 1);
}

// The default seam is the real shell, which under Xvfb has Wine's own notification area.
TEST_F(TrayTest, WithoutAHandlerTheRealShellTakesTheRequests) {
    // Takes the fixture's recorder out, so that requests go on to the shell. Start is given no
    // design and no tray is made, so the only icon involved is the one added by hand below.
    SetShellNotifyIconHandler({});
    Start(nullptr);
    NOTIFYICONDATAA data{};
    // The size tells the shell which layout of the record the caller filled in; the fields not set
    // here stay zero.
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = Form->Handle();
    // The shell knows an icon by its window and this id together. The first delete uses the pair
    // up, so the second finds nothing and fails.
    data.uID = 7;
    data.uFlags = NIF_TIP;
    EXPECT_TRUE(ShellNotifyIcon(NIM_ADD, &data));
    EXPECT_TRUE(ShellNotifyIcon(NIM_DELETE, &data));
    EXPECT_FALSE(ShellNotifyIcon(NIM_DELETE, &data)) << "an icon the shell does not hold";
}

}  // namespace
