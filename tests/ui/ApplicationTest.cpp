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
