#include "core/UpdateRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = kHour / 60.0;
constexpr double kNow = 45123.5;  // noon on some day of 2023

// Both time rules over one table of last tries: the hour and eight-day boundaries, and a last
// try in the future, which is due once it lies beyond a minute of clock slack.
TEST(UpdateRules, TimeRulesWithTheirBoundaries)
{
    struct Case {
        const char* what;
        double lastTry;
        bool retry;     // RetryRule for a failed host
        bool refresh;   // RefreshRule for an updated host
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"never tried (lasttry default 0)", 0.0, true, true},
        {"just now", kNow, false, false},
        {"59 minutes ago", kNow - 59 * kMinute, false, false},
        {"61 minutes ago", kNow - 61 * kMinute, true, false},
        {"7 days ago", kNow - 7, true, false},
        {"7 days 23 hours ago", kNow - 7 - 23 * kHour, true, false},
        {"exactly 8 days ago", kNow - 8, true, true},
        {"8 days 1 hour ago", kNow - 8 - kHour, true, true},
        {"far past, beyond any integer day count", -1e308, true, true},
        {"59 seconds ahead: within the slack", kNow + 59 * kMinute / 60, false, false},
        {"61 seconds ahead: beyond the slack", kNow + 61 * kMinute / 60, true, true},
        {"one day ahead", kNow + 1.0, true, true},
        {"a year ahead", kNow + 365, true, true},
        {"1e308", 1e308, true, true},
        {"infinity", inf, true, true},
        {"minus infinity", -inf, true, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RetryRule(false, c.lastTry, kNow), c.retry);
        EXPECT_EQ(RefreshRule(true, c.lastTry, kNow), c.refresh);
        // Each rule leaves the hosts of the other state alone, whatever the time.
        EXPECT_FALSE(RetryRule(true, c.lastTry, kNow));
        EXPECT_FALSE(RefreshRule(false, c.lastTry, kNow));
    }
    // Exactly one hour: a difference whose product with 24 is exactly 1 does not qualify.
    ASSERT_EQ(kHour * 24, 1.0);
    EXPECT_FALSE(RetryRule(false, 0.0, kHour));
    EXPECT_TRUE(RetryRule(false, 0.0, kHour * 1.000001));
}

TEST(UpdateRules, ChangedWhenTheRecordedAddressDiffersExactly)
{
    struct Case {
        bool updated;
        const char* ip;
        const char* current;
        bool expected;
    };
    const Case cases[] = {
        {true, "10.0.0.1", "10.0.0.1", false},
        {true, "10.0.0.1", "10.0.0.2", true},
        {true, "127.0.0.1", "10.0.0.2", true},   // "ip" missing reads as the placeholder
        {true, "127.0.0.1", "127.0.0.1", false},
        {true, "10.0.0.1", "", true},
        {true, "10.0.0.1 ", "10.0.0.1", true},   // whole text, no trimming
        {true, "abc", "ABC", true},              // case-sensitive
        {false, "10.0.0.1", "10.0.0.2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangedRule(c.updated, c.ip, c.current), c.expected)
            << c.updated << " '" << c.ip << "' vs '" << c.current << "'";
    }
}

} // namespace
