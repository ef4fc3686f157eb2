// The host list's keys and row menu, the detection-method group and the warning row's colours
// under a high-contrast scheme, inside the program's process: a popup menu's items and a row's
// colours cannot be read from outside it under Wine.
#include "AppFixture.h"

#include "platform/ui/Contrast.h"
#include "platform/ui/PopupMenu.h"

#include <commctrl.h>

#include <tuple>

using namespace std::chrono_literals;
using orbu::test::Gate;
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
    void TwoHosts() {
        AddHostSection(kAlpha, "updated=1\r\nip=10.0.0.1\r\nlasttry=46000.5\r\n");
        AddHostSection(kBravo, "updated=1\r\nip=10.0.0.1\r\nlasttry=46000.5\r\n");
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
        PumpUntil([&] { return RowMenu()->PopupCount() != before; }, 3s);
        PumpFor(100ms);
        return RowMenu()->PopupCount() - before;
    }
    POINT RowPoint(const char* key) {
        RECT rc{};
        rc.left = LVIR_BOUNDS;
        SendMessageA(List(), LVM_GETITEMRECT, static_cast<WPARAM>(Row(key)->Index()), reinterpret_cast<LPARAM>(&rc));
        return {rc.left + 20, (rc.top + rc.bottom) / 2};
    }
};

TEST_F(KeyboardTest, RightClickOnARowOpensItsMenu) {
    TwoHosts();
    ScriptedServer server;
    StartCable(server);
    EXPECT_EQ(RightClickAt(RowPoint(kBravo)), 1);
    EXPECT_TRUE(Row(kBravo)->Selected());
}

}  // namespace
