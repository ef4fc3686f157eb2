// The real ORBU.exe worked as a keyboard user and a screen reader work it: keys and clicks as real
// input (SendInput), the shell's tray events as its callback message, and the outcome read from
// outside the process (focus, check states, boxes, menus, styles, accessible names). Real input
// goes to the foreground window, so the suite runs on a display of its own.
#include "ProgramRun.h"
#include "WindowDriver.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orbu::e2e {
namespace {

constexpr auto kStart = 60s;   // a cold Wine start of the program
constexpr auto kStep = 20s;    // one window change
constexpr UINT kTrayCallback = 32000;
const std::string kCaption = "ORBU v3.07.28";

// Two hosts, detected by Modem: the address is the placeholder, so nothing is ever sent.
std::string Ini(const char* method = "rbnmodem=1\r\nrbncabledsl=0\r\nrbnlan=0\r\n") {
    std::string ini = std::string("[config]\r\nupdatehost=127.0.0.1:9\r\nechohost=127.0.0.1:9\r\n") +
                      "domains=dyn.example,home.example\r\n" + method;
    for (const char* name : {"alpha", "bravo"})
        ini += std::string("\r\n[") + name + ".dyn.example]\r\naccount=acct-" + name + "\r\npassword=pw\r\nhostname=" +
               name + "\r\ndomain=dyn.example\r\nupdated=1\r\nip=127.0.0.1\r\nlasttry=46000\r\n";
    return ini;
}

struct Program {
    HWND main = nullptr, list = nullptr;
    HWND update = nullptr, add = nullptr, del = nullptr;
    HWND modem = nullptr, cable = nullptr, lan = nullptr;

    static Program Find(const ProgramRun& run) {
        Program p;
        p.main = WaitTopWindow(run.Pid(), "TfrmORBU", kCaption, kStart);
        if (!p.main) return p;
        const auto lists = Children(p.main, "SysListView32");
        if (!lists.empty()) p.list = lists.front();
        p.update = ChildByText(p.main, "&Update Selected Host(s) Now");
        p.add = ChildByText(p.main, "&Add Host");
        p.del = ChildByText(p.main, "&Delete Host(s)");
        p.modem = ChildByText(p.main, "Modem");
        p.cable = ChildByText(p.main, "Cable/DSL");
        p.lan = ChildByText(p.main, "LAN");
        return p;
    }
    bool Complete() const { return main && list && update && add && del && modem && cable && lan; }
};

std::string Describe(HWND window) {
    return window ? ClassOf(window) + " \"" + TextOf(window) + "\"" : std::string("no window");
}

testing::AssertionResult WaitFocus(HWND main, HWND want) {
    if (PollUntil([&] { return FocusOf(main) == want; }, kStep)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "focus on " << Describe(FocusOf(main)) << ", not on " << Describe(want);
}

// Hidden in the notification area after the first paint, then back through the keyboard's tray
// event and in the foreground, where real input reaches it.
void StartShown(const ProgramRun& run, Program& p) {
    p = Program::Find(run);
    ASSERT_TRUE(p.Complete()) << "windows of the program not found";
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(p.main); }, kStart)) << "not hidden at its first paint";
    ASSERT_TRUE(Send(p.main, kTrayCallback, 0, NIN_KEYSELECT).has_value());
    ASSERT_TRUE(PollUntil([&] { return IsWindowVisible(p.main) && GetForegroundWindow() == p.main; }, kStep))
        << "not back in the foreground";
}

void CloseAndWait(const ProgramRun& run, HWND main) {
    ASSERT_TRUE(PostMessageA(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep)) << "the program did not end after WM_CLOSE";
}

bool Checked(HWND radio) { return Send(radio, BM_GETCHECK, 0, 0).value_or(-1) == BST_CHECKED; }
LONG StyleOf(HWND window) { return GetWindowLongA(window, GWL_STYLE); }

TEST(Keyboard, TabVisitsTheMethodsAsOneGroupWhoseArrowsChooseAMethod) {
    TempFolder folder;
    ProgramRun run(folder, Ini());
    Program p;
    StartShown(run, p);
    ASSERT_TRUE(WaitFocus(p.main, p.list)) << "the list comes first";

    // The group as the accessibility layer and the dialog manager see it: the first button starts
    // it, the control after it starts the next, and the label before it names it.
    EXPECT_TRUE(StyleOf(p.modem) & WS_GROUP);
    EXPECT_FALSE(StyleOf(p.cable) & WS_GROUP);
    EXPECT_FALSE(StyleOf(p.lan) & WS_GROUP);
    EXPECT_TRUE(StyleOf(p.add) & WS_GROUP);
    EXPECT_EQ(TextOf(GetWindow(p.modem, GW_HWNDPREV)), "IP Detection Method");

    // The keyboard order, forwards and back: the methods are one stop, at the chosen one.
    const std::vector<HWND> order = {p.list, p.update, p.modem, p.add, p.del, p.list};
    for (size_t i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(PressKeys({VK_TAB}));
        ASSERT_TRUE(WaitFocus(p.main, order[i])) << "Tab number " << i;
    }
    for (size_t i = order.size() - 1; i > 0; --i) {
        ASSERT_TRUE(PressKeys({VK_SHIFT, VK_TAB}));
        ASSERT_TRUE(WaitFocus(p.main, order[i - 1])) << "Shift+Tab to number " << i - 1;
    }

    // Into the group, then round it with the arrows: each moves and chooses, wrapping at the ends.
    ASSERT_TRUE(PressKeys({VK_TAB}));
    ASSERT_TRUE(PressKeys({VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.modem));
    struct Step {
        WORD key;
        HWND chosen;
    };
    const Step steps[] = {{VK_RIGHT, p.cable}, {VK_DOWN, p.lan}, {VK_DOWN, p.modem},
                          {VK_UP, p.lan},      {VK_LEFT, p.cable}};
    for (const Step& s : steps) {
        ASSERT_TRUE(PressKeys({s.key}));
        ASSERT_TRUE(WaitFocus(p.main, s.chosen)) << "key " << s.key;
        EXPECT_TRUE(PollUntil([&] { return Checked(s.chosen); }, kStep)) << Describe(s.chosen) << " not chosen";
        for (HWND radio : {p.modem, p.cable, p.lan})
            if (radio != s.chosen) {
                EXPECT_FALSE(Checked(radio)) << Describe(radio) << " still chosen";
            }
    }

    // Tab leaves the group and Shift+Tab comes back to the chosen button, not the first.
    ASSERT_TRUE(PressKeys({VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.add));
    ASSERT_TRUE(PressKeys({VK_SHIFT, VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.cable));
    EXPECT_TRUE(StyleOf(p.cable) & WS_TABSTOP);
    EXPECT_FALSE(StyleOf(p.modem) & WS_TABSTOP);
    EXPECT_FALSE(StyleOf(p.lan) & WS_TABSTOP);

    CloseAndWait(run, p.main);
    const IniReader ini = run.Ini();
    EXPECT_EQ(ini.Get("config", "rbnmodem"), "0");
    EXPECT_EQ(ini.Get("config", "rbncabledsl"), "1") << "the method chosen by the keys is the one kept";
    EXPECT_EQ(ini.Get("config", "rbnlan"), "0");
}

TEST(Keyboard, TheListsDeleteKeyAndRowMenuRunTheCommands) {
    TempFolder folder;
    ProgramRun run(folder, Ini());
    Program p;
    StartShown(run, p);
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    RemoteListView list(run.Process(), p.list);
    ASSERT_TRUE(PollUntil([&] { return list.Count() == 2; }, kStep));

    // Home selects the first row; Delete asks the Delete command's question, and No keeps it.
    ASSERT_TRUE(PressKeys({VK_HOME}));
    ASSERT_TRUE(PollUntil([&] { return list.Selected() == 0; }, kStep));
    ASSERT_TRUE(PressKeys({VK_DELETE}));
    HWND box = WaitTopWindow(run.Pid(), "#32770", "Please Confirm", kStep);
    ASSERT_TRUE(box) << "Delete asked nothing";
    EXPECT_TRUE(ChildByText(box, "Really Delete Selected Host?"));
    ASSERT_TRUE(PollUntil([&] { return GetForegroundWindow() == box; }, kStep));
    ASSERT_TRUE(PressKeys({'N'}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindow(box); }, kStep));
    EXPECT_EQ(list.Count(), 2);

    // The context-menu key and Shift+F10 open the row's menu; Esc closes it, E edits the row.
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    ASSERT_TRUE(PressKeys({VK_APPS}));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).size() == 1; }, kStep)) << "the menu key opened no menu";
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).empty(); }, kStep));
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    ASSERT_TRUE(PressKeys({VK_SHIFT, VK_F10}));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).size() == 1; }, kStep)) << "Shift+F10 opened no menu";
    ASSERT_TRUE(PressKeys({'E'}));
    HWND dialog = WaitTopWindow(run.Pid(), "TfrmAddHost", "ORBU - Edit Host", kStep);
    ASSERT_TRUE(dialog && PollUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kStep)) << "Edit Host opened no dialog";
    const auto edits = Children(dialog, "Edit");
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(TextOf(edits[0]), "acct-alpha") << "the dialog edits the selected row";
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(dialog); }, kStep));

    // A right click on the second row selects it and opens the menu; D is Delete Host.
    const auto second = RowRect(run.Process(), p.list, 1);
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(PostRightClick(p.list, {second->left + 20, (second->top + second->bottom) / 2}));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).size() == 1; }, kStep)) << "a right click opened no menu";
    EXPECT_EQ(list.Selected(), 1);
    ASSERT_TRUE(PressKeys({'D'}));
    box = WaitTopWindow(run.Pid(), "#32770", "Please Confirm", kStep);
    ASSERT_TRUE(box) << "Delete Host asked nothing";
    ASSERT_TRUE(PollUntil([&] { return GetForegroundWindow() == box; }, kStep));
    ASSERT_TRUE(PressKeys({'Y'}));
    ASSERT_TRUE(PollUntil([&] { return list.Count() == 1; }, kStep));
    EXPECT_EQ(list.Text(0, 0), "alpha.dyn.example");

    // A right click on empty space opens nothing: the Tab after it moves the focus, which it
    // could not do with a menu open.
    RECT client{};
    ASSERT_TRUE(GetClientRect(p.list, &client));
    ASSERT_TRUE(PostRightClick(p.list, {client.right / 2, client.bottom - 5}));
    ASSERT_TRUE(PressKeys({VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.update));
    EXPECT_TRUE(OpenMenus(run.Pid()).empty());

    CloseAndWait(run, p.main);
    const auto sections = run.Ini().Sections();
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "bravo.dyn.example"), 0) << "the deleted host's section";
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "alpha.dyn.example"), 1);
}

TEST(Keyboard, TheTrayIconAnswersTheKeyboardAndItsMouseClicksStayAsTheyWere) {
    TempFolder folder;
    ProgramRun run(folder, Ini());
    const Program p = Program::Find(run);
    ASSERT_TRUE(p.Complete()) << "windows of the program not found";
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(p.main); }, kStart));
    auto event = [&](UINT what) { return Send(p.main, kTrayCallback, 0, what).has_value(); };
    auto hide = [&] {
        ASSERT_TRUE(Send(p.main, WM_SYSCOMMAND, SC_MINIMIZE, 0).has_value());
        ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(p.main); }, kStep));
    };

    // A left click (press, release, and the select that a versioned shell sends after it) leaves
    // the window hidden; Enter and Space on the icon bring it back to the front.
    ASSERT_TRUE(event(WM_LBUTTONDOWN) && event(WM_LBUTTONUP) && event(NIN_SELECT));
    EXPECT_FALSE(IsWindowVisible(p.main)) << "a single click showed the window";
    for (UINT key : {NIN_SELECT, NIN_KEYSELECT}) {
        ASSERT_TRUE(event(key));
        EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(p.main) && GetForegroundWindow() == p.main; }, kStep))
            << "event " << key << " did not bring the window back";
        hide();
    }
    // The double click as before.
    ASSERT_TRUE(event(WM_LBUTTONDBLCLK));
    EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(p.main) != FALSE; }, kStep));
    hide();

    // The context-menu key on the icon opens the tray menu, which the keyboard works: Down, Enter
    // chooses its first item, Show ORBU.
    ASSERT_TRUE(PostMessageA(p.main, kTrayCallback, 0, WM_CONTEXTMENU));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).size() == 1; }, kStep)) << "no tray menu";
    ASSERT_TRUE(PressKeys({VK_DOWN}));
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(p.main) && OpenMenus(run.Pid()).empty(); }, kStep))
        << "Show ORBU from the keyboard";
    hide();

    // A right click opens the menu at the press; the release and the context menu that a
    // versioned shell sends after it open no second one (a menu would hold the sent message).
    ASSERT_TRUE(PostMessageA(p.main, kTrayCallback, 0, WM_RBUTTONDOWN));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).size() == 1; }, kStep)) << "no menu on a right click";
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return OpenMenus(run.Pid()).empty(); }, kStep));
    EXPECT_TRUE(event(WM_RBUTTONUP));
    const bool answered = event(WM_CONTEXTMENU);
    EXPECT_TRUE(answered) << "the right click's own context menu opened a second menu";
    if (!answered) PressKeys({VK_ESCAPE});
    EXPECT_TRUE(OpenMenus(run.Pid()).empty());

    CloseAndWait(run, p.main);
}

TEST(Keyboard, TheDialogsFieldsAreNamedAndItsButtonsKeepTheirRoles) {
    TempFolder folder;
    ProgramRun run(folder, Ini());
    Program p;
    StartShown(run, p);
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    EXPECT_EQ(AccessibleName(p.list).value_or("<none>"), "Hosts") << "the list's name";
    RemoteListView list(run.Process(), p.list);
    ASSERT_TRUE(PollUntil([&] { return list.Count() == 2; }, kStep));

    const std::vector<std::string> labels = {"Account", "Password", "Hostname", "Domain"};
    auto expectNames = [&](HWND dialog) {
        std::vector<HWND> fields = Children(dialog, "Edit");
        for (HWND combo : Children(dialog, "ComboBox")) fields.push_back(combo);
        ASSERT_EQ(fields.size(), labels.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            HWND before = GetWindow(fields[i], GW_HWNDPREV);
            EXPECT_EQ(ClassOf(before), "Static") << labels[i];
            EXPECT_EQ(TextOf(before), labels[i]) << "the label just before the field";
            // Wine's accessibility layer names an edit by that label; a combo box it names by its
            // selected entry, as it names every other window by its text, so there the rule stands.
            if (ClassOf(fields[i]) == "Edit") {
                EXPECT_EQ(AccessibleName(fields[i]).value_or("<none>"), labels[i]) << "the accessible name";
            }
        }
    };
    // The default button's look, which is what Enter presses, both as the style and as the
    // dialog manager asks for it.
    auto looksDefault = [](HWND button) {
        const bool style = (StyleOf(button) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        const bool code = (Send(button, WM_GETDLGCODE, 0, 0).value_or(0) & DLGC_DEFPUSHBUTTON) != 0;
        return style || code;
    };
    // Every button of the window but the one given (if any) without the default look.
    auto onlyDefault = [&](HWND window, HWND focused) {
        for (HWND button : Children(window, "Button")) {
            if ((StyleOf(button) & BS_TYPEMASK) > BS_DEFPUSHBUTTON) continue;  // the method buttons
            if (button == focused)
                EXPECT_TRUE(looksDefault(button)) << TextOf(button) << " has the focus but not the default look";
            else
                EXPECT_FALSE(looksDefault(button)) << TextOf(button) << " has the default look";
        }
    };
    // Valid fields, so that a Save pressed by mistake would close the dialog and add a host.
    auto fill = [](HWND dialog) {
        const auto edits = Children(dialog, "Edit");
        const auto combos = Children(dialog, "ComboBox");
        ASSERT_EQ(edits.size(), 3u);
        ASSERT_EQ(combos.size(), 1u);
        ASSERT_TRUE(SetText(edits[0], "acct-charlie") && SetText(edits[1], "pw") && SetText(edits[2], "charlie"));
        ASSERT_EQ(Send(combos[0], CB_SETCURSEL, 0, 0).value_or(-1), 0);
    };
    auto tabs = [](int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(PressKeys({VK_TAB}));
    };

    // Alt+A opens the Add dialog with the focus in the account field.
    ASSERT_TRUE(PressKeys({VK_MENU, 'A'}));
    HWND dialog = WaitTopWindow(run.Pid(), "TfrmAddHost", "ORBU - Add Host", kStep);
    ASSERT_TRUE(dialog && PollUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kStep));
    const auto edits = Children(dialog, "Edit");
    ASSERT_EQ(edits.size(), 3u);
    ASSERT_TRUE(WaitFocus(dialog, edits[0]));
    expectNames(dialog);
    HWND save = ChildByText(dialog, "&Save"), cancel = ChildByText(dialog, "&Cancel");
    ASSERT_TRUE(save && cancel);
    onlyDefault(dialog, nullptr);
    fill(dialog);

    // Enter in a field presses nothing: the dialog stays and the next Tab goes on.
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    tabs(1);
    ASSERT_TRUE(WaitFocus(dialog, edits[1]));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "Enter in a field closed the dialog";

    // Enter on Save presses nothing either: Save never takes the default look, not even when it
    // is asked for as the dialog manager asks for it; the next Tab goes on to Cancel.
    tabs(3);
    ASSERT_TRUE(WaitFocus(dialog, save));
    onlyDefault(dialog, nullptr);
    ASSERT_TRUE(Send(save, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE).has_value());
    onlyDefault(dialog, nullptr);
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    tabs(1);
    ASSERT_TRUE(WaitFocus(dialog, cancel));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "Enter on Save closed the dialog";
    // Cancel with the focus looks like the default button, as a focused button does on Windows.
    onlyDefault(dialog, cancel);

    // Esc is Cancel, which puts the focus back in the account field: the look goes with it, and
    // the dialog opens again with no button looking like a default one.
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(dialog); }, kStep));
    onlyDefault(dialog, nullptr);
    ASSERT_TRUE(WaitFocus(p.main, p.add)) << "Alt+A pressed the button, which keeps the focus";
    ASSERT_TRUE(PressKeys({VK_MENU, 'A'}));
    ASSERT_TRUE(PollUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kStep));
    ASSERT_TRUE(WaitFocus(dialog, edits[0]));
    onlyDefault(dialog, nullptr);

    // Enter on the focused Cancel presses it: the dialog closes and nothing is added.
    fill(dialog);
    tabs(5);
    ASSERT_TRUE(WaitFocus(dialog, cancel));
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(dialog); }, kStep)) << "Enter on Cancel";
    ASSERT_TRUE(WaitFocus(p.main, p.add));
    EXPECT_EQ(list.Count(), 2) << "Enter on Cancel saved the host";

    // In the main window Enter presses the focused button: Tab from the list to Add Host opens the
    // dialog, Tab on to Delete Host(s) asks its question.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PressKeys({VK_SHIFT, VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    ASSERT_TRUE(PressKeys({VK_HOME}));
    ASSERT_TRUE(PollUntil([&] { return list.Selected() == 0; }, kStep));
    tabs(3);
    ASSERT_TRUE(WaitFocus(p.main, p.add));
    onlyDefault(p.main, p.add);
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    ASSERT_TRUE(PollUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kStep)) << "Enter on Add Host";
    EXPECT_EQ(TextOf(dialog), "ORBU - Add Host");
    ASSERT_TRUE(WaitFocus(dialog, edits[0]));
    onlyDefault(p.main, nullptr);
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(dialog); }, kStep));
    ASSERT_TRUE(WaitFocus(p.main, p.add));
    tabs(1);
    ASSERT_TRUE(WaitFocus(p.main, p.del));
    onlyDefault(p.main, p.del);
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    HWND box = WaitTopWindow(run.Pid(), "#32770", "Please Confirm", kStep);
    ASSERT_TRUE(box) << "Enter on Delete Host(s) asked nothing";
    ASSERT_TRUE(PollUntil([&] { return GetForegroundWindow() == box; }, kStep));
    ASSERT_TRUE(PressKeys({'N'}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindow(box); }, kStep));
    EXPECT_EQ(list.Count(), 2);

    // The same names in the Edit dialog, opened by Enter on a row; the list is no button, so
    // when the focus goes there no button keeps the look.
    ASSERT_TRUE(WaitFocus(p.main, p.del));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(PressKeys({VK_SHIFT, VK_TAB}));
    ASSERT_TRUE(WaitFocus(p.main, p.list));
    onlyDefault(p.main, nullptr);
    ASSERT_TRUE(PressKeys({VK_HOME}));
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    HWND edit = WaitTopWindow(run.Pid(), "TfrmAddHost", "ORBU - Edit Host", kStep);
    ASSERT_TRUE(edit && PollUntil([&] { return IsWindowVisible(edit) != FALSE; }, kStep));
    expectNames(edit);
    onlyDefault(edit, nullptr);
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(edit); }, kStep));

    CloseAndWait(run, p.main);
    const auto sections = run.Ini().Sections();
    for (const char* host : {"alpha.dyn.example", "bravo.dyn.example"})
        EXPECT_EQ(std::count(sections.begin(), sections.end(), host), 1) << host;
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "charlie.dyn.example"), 0) << "a host saved by Enter";
}

}  // namespace
}  // namespace orbu::e2e
