#include "app/WakeTicks.h"

#include "platform/net/AddressWatch.h"
#include "platform/ui/Clock.h"

#include <algorithm>

TWakeTicks::TWakeTicks(TComponent* AOwner, HWND window) : TComponent(AOwner), FWindow(window) {
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this](TObject*) { TimerFired(); };
    TAddressWatch::Start(FWindow, kAddressesChanged);
}

TWakeTicks::~TWakeTicks() { TAddressWatch::Stop(FWindow); }

void TWakeTicks::Message(const TMessage& message) {
    const bool resume = message.Msg == WM_POWERBROADCAST &&
                        (message.WParam == PBT_APMRESUMEAUTOMATIC || message.WParam == PBT_APMRESUMESUSPEND);
    if (!resume && message.Msg != kAddressesChanged) return;
    FSchedule.Event(MonotonicMs());
    Arm();
}

void TWakeTicks::TickStarted() {
    FSchedule.TickStarted(MonotonicMs());
    Arm();
}

void TWakeTicks::TickEnded(bool addressFound) {
    FSchedule.TickEnded(MonotonicMs(), addressFound);
    Arm();
}

void TWakeTicks::UpdateEnded() { Arm(); }

// The countdown runs from now to the due time; a tick already due goes at the next turn of the
// message loop (a window timer's interval is at least 1 ms; 0 would stop it).
void TWakeTicks::Arm() {
    FTimer->SetEnabled(false);
    const auto wait = FSchedule.Wait(MonotonicMs());
    if (!wait) return;
    FTimer->SetInterval(static_cast<unsigned>(std::clamp<EventTicks::Ms>(*wait, 1, EventTicks::kRetryFor)));
    FTimer->SetEnabled(true);
}

void TWakeTicks::TimerFired() {
    FTimer->SetEnabled(false);
    const auto wait = FSchedule.Wait(MonotonicMs());
    if (!wait) return;
    if (*wait > 0) {
        Arm();
        return;
    }
    // Held back: the end of the tick or update in progress arms the timer again.
    if (!CanTick || !CanTick()) return;
    if (OnTick) OnTick(this);
}
