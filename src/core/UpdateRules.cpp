#include "core/UpdateRules.h"

#include <cmath>

namespace {

// A last try later than now by more than this slack means the clock was set back, or the file
// holds nonsense; such a host would otherwise never be tried again, so it counts as tried
// long ago.
constexpr double kClockSlackDays = 1.0 / (24 * 60);

double DaysSinceLastTry(double lastTry, double now) {
    if (!std::isfinite(lastTry) || lastTry > now + kClockSlackDays) return HUGE_VAL;
    return now - lastTry;
}

}  // namespace

bool RetryRule(bool updated, double lastTry, double now)
{
    return !updated && DaysSinceLastTry(lastTry, now) * 24 > 1;
}

bool RefreshRule(bool updated, double lastTry, double now)
{
    // Whole days, truncated toward zero; compared in floating point, so no day count can
    // overflow an integer.
    return updated && std::trunc(DaysSinceLastTry(lastTry, now)) > 7;
}

bool ChangedRule(bool updated, const std::string& ip, const std::string& current)
{
    return updated && ip != current;
}
