// Each modal loop of the program (a message box, a modal form, a popup menu) is open while it
// runs, timers firing inside it see so, and it is closed once it returns.
#include "UiFixture.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/PopupMenu.h"

#include <functional>

namespace {

// What a thread timer does inside the loop: note whether a loop is open, then end the loop.
std::function<void()> g_inside;

void CALLBACK InsideLoop(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (g_inside) g_inside();
}

TEST_F(UiTest, AModalLoopIsOpenWhileItRunsAndClosedAfter) {
    TForm* dialog = new TForm(App, "OrbuUiTestDialog", TBorderStyle::Single);
    dialog->SetBounds(40, 40, 200, 100);
    TPopupMenu* menu = new TPopupMenu(App);
    menu->Add("Item", [](TObject*) {});

    struct Case {
        const char* name;
        std::function<void()> end;   // ends the loop from inside it
        std::function<void()> run;   // runs the loop until it is ended
    } cases[] = {
        {"message box", [] {}, [] { ShowMessageBox("text", "caption", MB_OK); }},
        {"modal form", [&] { dialog->ModalResult = mrOk; }, [&] { dialog->ShowModal(); }},
        {"popup menu", [&] { EndMenu(); }, [&] { menu->Popup(60, 60, Form->Handle()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TModalLoop::Open());
        int seen = 0;
        bool openInside = false;
        g_inside = [&] {
            ++seen;
            openInside = TModalLoop::Open();
            c.end();
        };
        // The message box of the tests is answered in place: its handler is inside the loop.
        SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
            g_inside();
            return IDOK;
        });
        if (std::string(c.name) != "message box") SetTimer(nullptr, 0, 10, &InsideLoop);
        c.run();
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(openInside);
        EXPECT_FALSE(TModalLoop::Open());
    }
    g_inside = {};
}

}  // namespace
