/*
 * Takes window-procedure hooks off in three situations: still the window's procedure, covered by a
 * later hook, or left over after the window is destroyed. The first test makes its own child
 * windows and drives one hook directly; the second frees the fixture's tray and session-end
 * components out of order. Both judge the outcome by sending messages through the chain and by
 * comparing ObjectInstancesInUse with a count taken beforehand, so a slot that is kept too long or
 * freed too soon shows as a wrong number.
 */
#include "ComponentsFixture.h"

#include "platform/ui/ObjectInstance.h"
#include "platform/ui/WindowHook.h"

#include <memory>

namespace {

using WindowHookTest = ComponentsTest;

constexpr UINT kForeignMessage = WM_APP + 9;
constexpr LRESULT kForeignAnswer = 99;
// Must be set before ForeignProc is installed, because ForeignProc passes on everything except
// kForeignMessage through it. One variable is enough as each case destroys its window before the
// next one starts.
WNDPROC gForeignPrevious = nullptr;

// A hook of another party's, made with the bare calls.
LRESULT CALLBACK ForeignProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Answered here without calling further down, so getting 99 back shows that this procedure is
    // still the window's first.
    if (msg == kForeignMessage) return kForeignAnswer;
    return CallWindowProcA(gForeignPrevious, wnd, msg, wParam, lParam);
}

WNDPROC ProcOf(HWND wnd) { return reinterpret_cast<WNDPROC>(GetWindowLongA(wnd, GWL_WNDPROC)); }

// A hook put back while it is the window's procedure restores the one before it; one that a later
// hook calls stays in the chain; one whose window is gone touches nothing. Each frees its slot
// once nothing can call it any more.
TEST_F(WindowHookTest, RestoresOnlyWhileItIsTheWindowsProcedure) {
    enum class After { Nothing, ForeignHook, WindowDestroyed };
    struct Case {
        const char* what;
        After after;
        bool restored;
        // Counted after the hook object is freed and before the window is destroyed. It is 1 when
        // ForeignProc still holds the hook's procedure as its previous one, so that procedure must
        // stay callable.
        int slotsLeftWhileWindowLives;
    };
    const Case cases[] = {
        {"still the procedure", After::Nothing, true, 0},
        {"hooked after us", After::ForeignHook, false, 1},
        {"window gone", After::WindowDestroyed, false, 0},
    };
    Start(nullptr);
    for (const auto& c : cases) {
        const int before = ObjectInstancesInUse();
        HWND wnd = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, Form->Handle(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(wnd) << c.what;
        // Read before hooking: this is the procedure that must be back in place if the hook
        // restores it.
        const WNDPROC own = ProcOf(wnd);
        int reactions = 0;
        auto hook = std::make_unique<TWindowHook>(wnd, [&](TMessage& m) {
            // The window has already answered 0 for its empty text, so the sum is 100. Adding
            // instead of assigning keeps the window's own answer visible in the result.
            if (m.Msg == WM_GETTEXTLENGTH) ++reactions, m.Result += 100;
        });
        EXPECT_EQ(ProcOf(wnd), hook->Procedure()) << c.what;
        EXPECT_EQ(hook->Previous(), own) << c.what;
        EXPECT_EQ(SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0), 100) << c.what << ": the window answers first";
        if (c.after == After::ForeignHook) {
            // What is saved here is the hook's procedure, so from now on the hook is reached
            // through ForeignProc and is no longer what the window reports.
            gForeignPrevious = ProcOf(wnd);
            SetWindowLongA(wnd, GWL_WNDPROC, reinterpret_cast<LONG>(&ForeignProc));
        }
        // Destroyed while the hook object is alive, so the reset below has to cope with a handle
        // that is no longer valid.
        if (c.after == After::WindowDestroyed) DestroyWindow(wnd);
        hook.reset();
        EXPECT_EQ(ObjectInstancesInUse() - before, c.slotsLeftWhileWindowLives) << c.what;
        if (c.after != After::WindowDestroyed) {
            EXPECT_EQ(ProcOf(wnd) == own, c.restored) << c.what;
            EXPECT_EQ(SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0), 0) << c.what << ": the reaction is gone";
            EXPECT_EQ(SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc")), TRUE) << c.what;
            EXPECT_EQ(SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0), 3) << c.what << ": the window still answers";
            if (c.after == After::ForeignHook) {
                EXPECT_EQ(ProcOf(wnd), &ForeignProc) << c.what;
                EXPECT_EQ(SendMessageA(wnd, kForeignMessage, 0, 0), kForeignAnswer) << c.what;
            }
            DestroyWindow(wnd);
        }
        // One length query reached the reaction before the reset; queries sent after it must not
        // add to the count.
        EXPECT_EQ(reactions, 1) << c.what;
        EXPECT_EQ(ObjectInstancesInUse(), before) << c.what << ": every slot free once the window is gone";
    }
}

// The tray freed while the session-end component, hooked after it, still calls it: the form and
// the session-end component go on getting every message.
TEST_F(WindowHookTest, ComponentFreedOutOfOrderLeavesTheChainWhole) {
    StartWithBoth();
    // The procedure of the component hooked last. It has to stay put when the tray beneath it is
    // freed.
    const WNDPROC top = CurrentProc();
    int clicks = 0;
    Tray->OnLeftClick = [&](TObject*) { ++clicks; };
    Session->OnMessage = [this](TObject*) { Form->Log.push_back("session"); };
    TComponent::Free(Tray);
    Tray = nullptr;
    EXPECT_EQ(CurrentProc(), top);
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore + 2) << "the tray's slot passes messages on";
    EXPECT_EQ(Send(kEchoMessage), kFormEchoAnswer);
    EXPECT_EQ(Send(TTray::CallbackMessage, 0, WM_LBUTTONDOWN), kFormCallbackAnswer);
    // The callback message still got the form's answer, yet the freed tray's click handler did not
    // run on the way.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"form", "form", "session"}));

    TComponent::Free(Session);
    Session = nullptr;
    EXPECT_NE(CurrentProc(), top);
    // The answer drops from 1 to 0, which shows that the 1 above came from the session-end
    // component.
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 0) << "the form's own answer again";
    EXPECT_EQ(Send(kEchoMessage), kFormEchoAnswer);
    StopApplication();
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore);
}

}  // namespace
