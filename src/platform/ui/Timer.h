#pragma once
// A window timer, enabled and counting down from its creation. Setting the running state or the
// interval to the value it already has does nothing; changing the interval of a running timer
// restarts its countdown; every start begins a full interval.
#include "platform/Win.h"

#include "platform/ui/Component.h"

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned value);
    TNotifyEvent OnTimer;

    // The window that receives WM_TIMER; tests post to it to make the timer fire.
    HWND Handle() const { return FWindow; }
    // How often the countdown has been (re)started.
    int Starts() const { return FStarts; }
    // Tests deliver every tick themselves (WM_TIMER to Handle()), so that no real countdown
    // fires in the middle of a test; the running state and restarts are kept as usual.
    static void SetSystemTimersForTest(bool enabled);

private:
    void UpdateTimer();
    static LRESULT CALLBACK TimerWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND FWindow = nullptr;
    bool FEnabled = true;
    unsigned FInterval = 1000;
    int FStarts = 0;
};
