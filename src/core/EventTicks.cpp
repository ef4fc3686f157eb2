#include "core/EventTicks.h"

#include <algorithm>

void EventTicks::Event(Ms now) {
    FDue = FDue ? std::min(*FDue, now + kGather) : now + kGather;
    // A new event starts the tries again: it may be the network coming back, or going.
    FEventAt = now;
    FSpacing = kFirstRetry;
    if (FInTick) FEventInTick = true;
}

void EventTicks::TickStarted(Ms) {
    // The tick detects anew: whatever happened before it is seen by it.
    FDue.reset();
    FInTick = true;
    FEventInTick = false;
}

void EventTicks::TickEnded(Ms now, bool addressFound) {
    const bool eventInTick = FEventInTick;
    FInTick = false;
    FEventInTick = false;
    // What this tick found predates the event that came during it; that event's tick is due.
    if (eventInTick || !FEventAt) return;
    const Ms until = *FEventAt + kRetryFor;
    if (addressFound || now >= until) {
        FEventAt.reset();
        FDue.reset();
        return;
    }
    FDue = std::min(now + FSpacing, until);
    FSpacing *= 2;
}

std::optional<EventTicks::Ms> EventTicks::Wait(Ms now) const {
    if (!FDue) return std::nullopt;
    return *FDue > now ? *FDue - now : 0;
}
