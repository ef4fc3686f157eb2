/*
 * Builds a live application and form before each test, frees them after it, and dispatches the
 * thread's queued messages when a test pumps.
 */
#include "UiFixture.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Timer.h"

void UiTest::SetUp() {
    SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT flags) {
        Boxes.push_back({text, caption, flags});
        return BoxAnswer;
    });
    TTimer::SetSystemTimersForTest(false);
    App = new TApplication();
    App->SetTitle("ORBU");
    Form = new TForm(App, "OrbuUiTestForm", TBorderStyle::Sizeable);
    Form->SetBounds(20, 20, 300, 200);
    Form->Handle();
}

void UiTest::TearDown() {
    delete App;
    App = nullptr;
    Form = nullptr;
    TTimer::SetSystemTimersForTest(true);
    // The handler captures this fixture, so it must not outlive it.
    SetMessageBoxHandler({});
}

void UiTest::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool UiTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // Looked at after done(), so a condition that already holds succeeds even with a deadline
        // of 0.
        if (std::chrono::steady_clock::now() >= end) return false;
        Pump();
        // Wakes on new input or after 10 ms, so a silent queue still gets done() and the deadline
        // rechecked without spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}
