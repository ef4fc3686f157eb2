#pragma once
// The ticks that a resume from sleep or a change of the machine's IPv4 addresses asks for, on a
// timer of their own, when core/EventTicks says they are due. Such a tick is the check timer's
// own tick and runs only while that timer runs: never inside another tick or while an update is
// in progress, whose end it then follows.
#include "core/EventTicks.h"
#include "platform/ui/Component.h"
#include "platform/ui/ObjectInstance.h"
#include "platform/ui/Timer.h"

class TWakeTicks : public TComponent {
public:
    // Posted to the main window by the address watch.
    static constexpr UINT kAddressesChanged = WM_APP + 1;

    // window: the main window, which hears of resumes (a top-level window gets the broadcast)
    // and, from the address watch, of address changes.
    TWakeTicks(TComponent* AOwner, HWND window);
    ~TWakeTicks() override;

    // A message of the main window; a resume or an address change asks for a tick.
    void Message(const TMessage& message);
    // Every tick tells its start and its end; the end of a command's exchanges lets a tick that
    // was held back run.
    void TickStarted();
    void TickEnded(bool addressFound);
    void UpdateEnded();

    // True while a tick may start (the check timer runs); the tick itself.
    std::function<bool()> CanTick;
    TNotifyEvent OnTick;

    // Its timer, whose WM_TIMER tests deliver as the system would.
    TTimer* Timer() const { return FTimer; }
    const EventTicks& Schedule() const { return FSchedule; }

private:
    void Arm();
    void TimerFired();

    HWND FWindow;
    EventTicks FSchedule;
    TTimer* FTimer;
};
