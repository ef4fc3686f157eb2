#include "platform/ui/Timer.h"

#include "core/Exception.h"
#include "platform/SystemError.h"
#include "platform/ui/Application.h"

namespace {
const char kTimerClass[] = "TTimerWindow";
constexpr UINT_PTR kTimerId = 1;
bool gSystemTimers = true;
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), kTimerClass, &wc)) {
        wc = WNDCLASSEXA{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &TTimer::TimerWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kTimerClass;
        RegisterClassExA(&wc);
    }
    // A pop-up: for a window of the overlapped style (0) the system also works out a frame and a
    // size on the screen, which a message-only window never has (four times the cost under Wine).
    FWindow = CreateWindowExA(0, kTimerClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    if (!FWindow) {
        ErrorCause cause = LastSystemCause();
        throw Exception("Cannot create timer window", cause);
    }
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A new timer is enabled, so its countdown runs from here.
    UpdateTimer();
}

TTimer::~TTimer() {
    if (FWindow) {
        KillTimer(FWindow, kTimerId);
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
}

void TTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned value) {
    if (value == FInterval) return;
    FInterval = value;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    KillTimer(FWindow, kTimerId);
    if (FEnabled && FInterval != 0) {
        if (gSystemTimers) SetTimer(FWindow, kTimerId, FInterval, nullptr);
        ++FStarts;
    }
}

LRESULT CALLBACK TTimer::TimerWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        // A WM_TIMER still queued after the timer was stopped is not a tick.
        if (timer && timer->FEnabled && timer->OnTimer) {
            try {
                timer->OnTimer(timer);
            } catch (const std::exception& e) {
                HandleEscapedException(e);
            } catch (...) {
                HandleEscapedException(Exception("Unknown error"));
            }
        }
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void TTimer::SetSystemTimersForTest(bool enabled) { gSystemTimers = enabled; }
