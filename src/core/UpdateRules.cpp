#include "core/UpdateRules.h"

#include <cmath>
#include <cstdint>

bool RetryRule(bool updated, double lastTry, double now)
{
    return !updated && (now - lastTry) * 24 > 1;
}

bool RefreshRule(bool updated, double lastTry, double now)
{
    // A future last try gives a negative count and so never qualifies.
    return updated && static_cast<int64_t>(std::trunc(now - lastTry)) > 7;
}

bool ChangedRule(bool updated, const std::string& ip, const std::string& current)
{
    return updated && ip != current;
}
