#pragma once
// When the ticks are due that a resume from sleep or a change of the machine's addresses asks
// for. Time is a millisecond count of a monotonic clock, passed in; the window owns the timer.
//
// An event asks for a tick kGather after it; later events before that tick share it. A tick
// serves every event before its start; an event during a tick (or while an update keeps ticks
// back) gives its own tick after that one. While a tick after an event finds no address (the
// network is often not back right after a wake), the tick is tried again, kFirstRetry after the
// end of the previous one and twice as long each time, until kRetryFor after the event, the
// last try at that moment at the latest; then the method's interval alone goes on.
#include <cstdint>
#include <optional>

class EventTicks {
public:
    using Ms = std::uint64_t;
    static constexpr Ms kGather = 1000;
    static constexpr Ms kFirstRetry = 5000;
    static constexpr Ms kRetryFor = 120000;

    // Windows reported a resume or a change of the addresses.
    void Event(Ms now);
    // Every tick, timed or not, reports its start and its end.
    void TickStarted(Ms now);
    void TickEnded(Ms now, bool addressFound);

    // When the next tick is due; none when no event waits for one.
    std::optional<Ms> Due() const { return FDue; }
    // How long until it is due, 0 when it is due already.
    std::optional<Ms> Wait(Ms now) const;
    // The ticks after an event are still being tried again.
    bool Retrying() const { return FEventAt.has_value(); }

private:
    std::optional<Ms> FDue;
    std::optional<Ms> FEventAt;   // the last event, while its tick has found no address
    Ms FSpacing = kFirstRetry;
    bool FInTick = false;
    bool FEventInTick = false;
};
