#include "UiFixture.h"

namespace {

HWND gWatched = nullptr;
int gHides = 0;

LRESULT CALLBACK CountHides(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->hwnd == gWatched) {
        if (m->message == WM_SHOWWINDOW && !m->wParam) ++gHides;
        if (m->message == WM_WINDOWPOSCHANGING &&
            (reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_HIDEWINDOW))
            ++gHides;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The application window has no size and carries only the taskbar button. At the end it goes
// without a hide first: Wine charges the hide of a shown window as much for it as for a window
// with content, seconds at every Exit.
TEST_F(UiTest, ApplicationWindowGoesWithoutAHide) {
    HWND app = App->Handle();
    ShowWindow(app, SW_SHOWNORMAL);
    Pump();
    ASSERT_TRUE(IsWindowVisible(app));
    // A hide is seen as such.
    gWatched = app;
    gHides = 0;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &CountHides, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    ShowWindow(app, SW_HIDE);
    ShowWindow(app, SW_SHOWNORMAL);
    Pump();
    EXPECT_GT(gHides, 0);

    gHides = 0;
    delete App;
    App = nullptr;
    Form = nullptr;
    UnhookWindowsHookEx(hook);
    gWatched = nullptr;
    EXPECT_FALSE(IsWindow(app));
    EXPECT_EQ(gHides, 0);
}

namespace {
struct TRunTestForm : TForm {
    explicit TRunTestForm(TComponent* owner) : TForm(owner, "OrbuRunTestForm", TBorderStyle::Sizeable) {}
    // Whether the taskbar button's window was visible when this window was shown.
    bool appVisibleAtShow = false;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_SHOWWINDOW && message.WParam && Application)
            appVisibleAtShow = IsWindowVisible(Application->Handle()) != FALSE;
        TForm::WndProc(message);
    }
};
}  // namespace

// What the window does not need before it is seen runs once it is shown, before the loop
// handles a message; a program told to end before its window showed runs none of it.
TEST_F(UiTest, RunDoesTheLaterWorkOnceTheWindowIsShown) {
    struct Case {
        const char* what;
        bool endedBefore;
    };
    const Case cases[] = {{"a normal start", false}, {"ended during the main form's creation", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delete App;
        App = new TApplication();
        Form = nullptr;
        TRunTestForm* main = nullptr;
        App->CreateForm(main);
        if (c.endedBefore) {
            App->Terminate();
            App->ProcessMessages();
            ASSERT_TRUE(App->Terminated());
        }
        bool posted = PostMessageA(main->Handle(), WM_USER + 7, 0, 0);
        ASSERT_TRUE(posted);
        int calls = 0;
        bool shown = false, messagePending = false, mainActive = false;
        App->Run([&] {
            ++calls;
            shown = IsWindowVisible(main->Handle()) && IsWindowVisible(App->Handle());
            mainActive = GetActiveWindow() == main->Handle();
            MSG m;
            messagePending = PeekMessageA(&m, main->Handle(), WM_USER + 7, WM_USER + 7, PM_NOREMOVE);
            App->Terminate();
        });
        EXPECT_EQ(calls, c.endedBefore ? 0 : 1);
        if (!c.endedBefore) {
            EXPECT_TRUE(shown);
            // The window comes first (it is what the user waits for) and keeps the activation
            // when the taskbar button's window follows.
            EXPECT_FALSE(main->appVisibleAtShow);
            EXPECT_TRUE(mainActive);
            EXPECT_TRUE(messagePending) << "ran before the loop handled a message";
        }
    }
}
