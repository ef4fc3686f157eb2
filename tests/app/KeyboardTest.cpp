// The host list's keys and row menu, the detection-method group and the warning row's colours
// under a high-contrast scheme, inside the program's process: a popup menu's items and a row's
// colours cannot be read from outside it under Wine.
#include "AppFixture.h"

#include "platform/ui/Contrast.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/WindowHook.h"

#include <commctrl.h>

#include <tuple>

using namespace std::chrono_literals;
using orbu::test::HttpReply;
using orbu::test::ScriptedServer;
using orbu::test::Step;

namespace {

const char kAlpha[] = "alpha.dyn.example";
const char kBravo[] = "bravo.dyn.example";

// Keys as the dialog navigation and the controls get them from the message loop.
void PostKey(HWND to, WPARAM key) {
    PostMessageA(to, WM_KEYDOWN, key, 1);
    PostMessageA(to, WM_KEYUP, key, 0xC0000001);
}

class KeyboardTest : public AppTest {
protected:
    void TearDown() override {
        SetHighContrastHandler({});
        AppTest::TearDown();
    }
    // Two hosts updated to the address that Cable/DSL finds: a start sends nothing.
    void TwoHosts() {
        for (const char* key : {kAlpha, kBravo}) {
            AddHostSection(key);
            WriteIni(key, "updated", "1");
            WriteIni(key, "ip", "10.0.0.1");
            WriteIni(key, "lasttry", "46000.5");
        }
    }
    TPopupMenu* RowMenu() { return frmORBU->mnuHost; }
    HWND List() { return frmORBU->lvHosts->Handle(); }
    // A right click at a point of the list, as its mouse messages; the key posted after them
    // closes the menu's own loop should one open (and is handled by the window otherwise).
    int RightClickAt(POINT client) {
        const int before = RowMenu()->PopupCount();
        PostMessageA(List(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.x, client.y));
        PostMessageA(List(), WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        PostKey(frmORBU->Handle(), VK_ESCAPE);
        // A menu opens and closes while its click is handled: once the messages are gone, it is known.
        PumpUntil([&] {
            MSG m;
            return !PeekMessageA(&m, List(), WM_RBUTTONDOWN, WM_RBUTTONUP, PM_NOREMOVE) &&
                   !PeekMessageA(&m, frmORBU->Handle(), WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE);
        }, 5s);
        return RowMenu()->PopupCount() - before;
    }
    POINT RowPoint(const char* key) {
        RECT rc{};
        rc.left = LVIR_BOUNDS;
        SendMessageA(List(), LVM_GETITEMRECT, static_cast<WPARAM>(Row(key)->Index()), reinterpret_cast<LPARAM>(&rc));
        return {rc.left + 20, (rc.top + rc.bottom) / 2};
    }
};

TEST_F(KeyboardTest, TheRowMenuOpensOnARowOnlyAndRunsTheButtonsCommandsOnIt) {
    TwoHosts();
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    ASSERT_EQ(server.RequestCount(), 0u);
    ASSERT_EQ(RowMenu()->Count(), 3);
    EXPECT_EQ(RowMenu()->Caption(TfrmORBU::kHostMenuEdit), "&Edit Host");
    EXPECT_EQ(RowMenu()->Caption(TfrmORBU::kHostMenuUpdate), "&Update Now");
    EXPECT_EQ(RowMenu()->Caption(TfrmORBU::kHostMenuDelete), "&Delete Host");
    EXPECT_EQ(GetMenuDefaultItem(RowMenu()->Handle(), TRUE, 0), UINT(TfrmORBU::kHostMenuEdit))
        << "Edit in bold, as Enter and a double click edit";

    // A right click on a row selects it and opens the menu; on empty space it opens nothing.
    EXPECT_EQ(RightClickAt(RowPoint(kBravo)), 1);
    EXPECT_TRUE(Row(kBravo)->Selected());
    RECT client{};
    GetClientRect(List(), &client);
    EXPECT_EQ(RightClickAt({client.right / 2, client.bottom - 5}), 0);
    // The keyboard's menu (Shift+F10, the context-menu key) is for the selected row; none, no menu.
    struct Case {
        const char* what;
        const char* selected;
        int popups;
    };
    const Case cases[] = {{"a row selected", kAlpha, 1}, {"no row selected", nullptr, 0}};
    for (const Case& c : cases) {
        frmORBU->lvHosts->Select(c.selected ? Row(c.selected) : nullptr);
        const int before = RowMenu()->PopupCount();
        PostKey(frmORBU->Handle(), VK_ESCAPE);
        SendMessageA(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), -1);
        EXPECT_EQ(RowMenu()->PopupCount() - before, c.popups) << c.what;
        PumpFor(50ms);
    }

    // Its items are the buttons' commands on the selected row.
    SelectRow(kBravo);
    bool shown = false;
    CancelDialogWhenShown(shown);
    RowMenu()->Click(TfrmORBU::kHostMenuEdit);
    EXPECT_TRUE(shown) << "Edit Host opened no dialog";
    EXPECT_EQ(frmAddHost->txtHostname->Text(), "bravo") << "the selected row's host";
    RowMenu()->Click(TfrmORBU::kHostMenuUpdate);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_NE(server.Request(0).find("&hostname=bravo&"), std::string::npos) << server.Request(0);
    answers = {IDNO};
    RowMenu()->Click(TfrmORBU::kHostMenuDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Really Delete Selected Host?");
    EXPECT_EQ(Rows().size(), 2u);
    answers = {IDYES};
    RowMenu()->Click(TfrmORBU::kHostMenuDelete);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{kAlpha, "Updated", ""}}));
    EXPECT_EQ(IniText().find("[bravo.dyn.example]"), std::string::npos);
}

TEST_F(KeyboardTest, DeleteOnTheListIsTheDeleteCommandWithItsQuestion) {
    TwoHosts();
    ScriptedServer server;
    StartCable(server);
    // No row selected: nothing, as the button.
    PostKey(List(), VK_DELETE);
    PumpFor(100ms);
    EXPECT_TRUE(boxes.empty());
    SelectRow(kAlpha);
    answers = {IDNO, IDYES};
    PostKey(List(), VK_DELETE);
    ASSERT_TRUE(PumpUntil([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0].text, "Really Delete Selected Host?");
    EXPECT_EQ(boxes[0].caption, "Please Confirm");
    EXPECT_EQ(Rows().size(), 2u);
    PostKey(List(), VK_DELETE);
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 1; }));
    EXPECT_EQ(Rows()[0].caption, kBravo);
    EXPECT_EQ(IniText().find("[alpha.dyn.example]"), std::string::npos);
    // Other keys are the list's own.
    SelectRow(kBravo);
    PostKey(List(), VK_INSERT);
    PumpFor(100ms);
    EXPECT_EQ(boxes.size(), 2u);
}

// The arrows choose as a click does: IPDetectionChange once per change of the chosen button,
// never for the one already chosen.
TEST_F(KeyboardTest, TheArrowsChooseTheNextOrPreviousMethodRoundTheGroup) {
    SetHostAddress("");   // Cable/DSL finds the placeholder, as Modem does: no address change, no tick
    ScriptedServer server;
    UseUpdateServer(server);
    Start();
    ASSERT_TRUE(frmORBU->rbnModem->Checked());
    struct Case {
        TRadioButton* from;
        WPARAM key;
        TRadioButton* chosen;
        int lookups;   // Cable/DSL detections the key caused
        unsigned interval;
    };
    TfrmORBU* f = frmORBU;
    const Case cases[] = {
        {f->rbnModem, VK_RIGHT, f->rbnCableDSL, 1, 10000}, {f->rbnCableDSL, VK_SPACE, f->rbnCableDSL, 0, 10000},
        {f->rbnCableDSL, VK_DOWN, f->rbnLAN, 0, 300000},   {f->rbnLAN, VK_RIGHT, f->rbnModem, 0, 10000},
        {f->rbnModem, VK_LEFT, f->rbnLAN, 0, 300000},      {f->rbnLAN, VK_UP, f->rbnCableDSL, 1, 10000},
    };
    for (const Case& c : cases) {
        const int before = hostLookups;
        PostKey(c.from->Handle(), c.key);
        ASSERT_TRUE(PumpUntil([&] { return c.chosen->Checked() && GetFocus() == c.chosen->Handle(); }, 5s))
            << c.chosen->Text();
        PumpFor(50ms);
        EXPECT_EQ(hostLookups - before, c.lookups) << c.chosen->Text();
        EXPECT_EQ(f->tmrGetIP->Interval(), c.interval) << c.chosen->Text();
        for (TRadioButton* r : {f->rbnModem, f->rbnCableDSL, f->rbnLAN}) {
            EXPECT_EQ(r->Checked(), r == c.chosen) << r->Text();
            EXPECT_EQ((GetWindowLongA(r->Handle(), GWL_STYLE) & WS_TABSTOP) != 0, r == c.chosen)
                << r->Text() << ": only the chosen button is a tab stop";
        }
    }
}

// Under a high-contrast scheme the warning row keeps the system's colours; the scheme is read at
// the start and again when the system's colours or settings change, which repaint the list.
TEST_F(KeyboardTest, TheWarningRowTakesTheSystemsColoursUnderHighContrast) {
    bool contrast = true;
    SetHighContrastHandler([&] { return contrast; });
    AddHostSection(kAlpha);   // never updated: its retry fails at the first tick
    AddHostSection(kBravo);
    WriteIni(kBravo, "updated", "1");
    WriteIni(kBravo, "ip", "10.0.0.1");
    WriteIni(kBravo, "lasttry", "46000.5");
    ScriptedServer server;
    StartCable(server);
    ASSERT_EQ(Row(kAlpha)->SubItem(0), "Not Updated");
    ASSERT_EQ(Row(kBravo)->SubItem(0), "Updated");
    // Shown as the program shows it (its first paint sends it to the tray), then brought back: a
    // hidden window draws nothing.
    frmORBU->Show();
    ASSERT_TRUE(PumpUntil([] { return !IsWindowVisible(frmORBU->Handle()); }));
    frmORBU->mnuShowClick(nullptr);
    ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(frmORBU->lvHosts->Handle()) != FALSE; }));
    // The list's paints, counted as they come.
    int paints = 0;
    TWindowHook countPaints(List(), [&](TMessage& m) {
        if (m.Msg == WM_PAINT) ++paints;
    });

    // The list asks its parent how to draw each row, as it does when it paints.
    auto draw = [&](const char* key) {
        NMLVCUSTOMDRAW cd{};
        cd.nmcd.hdr.hwndFrom = List();
        cd.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(List()));
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(Row(key)->Index());
        cd.nmcd.lItemlParam = reinterpret_cast<LPARAM>(Row(key));
        cd.clrText = RGB(1, 2, 3);
        cd.clrTextBk = RGB(4, 5, 6);
        SendMessageA(frmORBU->Handle(), WM_NOTIFY, cd.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd));
        return std::make_pair(cd.clrText, cd.clrTextBk);
    };
    const auto system = std::make_pair(RGB(1, 2, 3), RGB(4, 5, 6));
    const auto warning = std::make_pair(RGB(160, 0, 0), RGB(255, 228, 228));
    EXPECT_EQ(draw(kAlpha), system) << "high contrast from the start";
    EXPECT_EQ(draw(kBravo), system);

    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool contrast;
    };
    const Case cases[] = {
        {"colours changed, scheme off", WM_SYSCOLORCHANGE, 0, false},
        {"setting changed, scheme on", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, true},
        {"setting changed, scheme off", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, false},
        {"colours changed, scheme on", WM_SYSCOLORCHANGE, 0, true},
    };
    for (const Case& c : cases) {
        contrast = c.contrast;
        PumpFor(50ms);
        ValidateRect(List(), nullptr);
        const int before = paints;
        SendMessageA(frmORBU->Handle(), c.message, c.wParam, 0);
        EXPECT_TRUE(PumpUntil([&] { return paints > before; }, 5s)) << c.what << ": the list is not drawn again";
        EXPECT_EQ(draw(kAlpha), c.contrast ? system : warning) << c.what;
        EXPECT_EQ(draw(kBravo), system) << c.what;
    }
}

}  // namespace
