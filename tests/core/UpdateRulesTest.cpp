#include "core/UpdateRules.h"

#include <gtest/gtest.h>

namespace {

constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = kHour / 60.0;
constexpr double kNow = 45123.5;  // noon on some day of 2023

TEST(UpdateRules, RetryAfterMoreThanOneHourForFailedHostsOnly)
{
    struct Case {
        const char* what;
        bool updated;
        double lastTry;
        bool expected;
    };
    const Case cases[] = {
        {"never tried (lasttry default 0)", false, 0.0, true},
        {"59 minutes ago", false, kNow - 59 * kMinute, false},
        {"61 minutes ago", false, kNow - 61 * kMinute, true},
        {"just now", false, kNow, false},
        {"in the future", false, kNow + 1.0, false},
        {"updated host, long ago", true, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryRule(c.updated, c.lastTry, kNow), c.expected) << c.what;
    }
    // Exactly one hour: a difference whose product with 24 is exactly 1 does not qualify.
    ASSERT_EQ(kHour * 24, 1.0);
    EXPECT_FALSE(RetryRule(false, 0.0, kHour));
    EXPECT_TRUE(RetryRule(false, 0.0, kHour * 1.000001));
}

TEST(UpdateRules, RefreshAfterEightWholeDaysForUpdatedHostsOnly)
{
    struct Case {
        const char* what;
        bool updated;
        double lastTry;
        bool expected;
    };
    const Case cases[] = {
        {"never tried (lasttry default 0)", true, 0.0, true},
        {"7 days 23 hours ago", true, kNow - 7 - 23 * kHour, false},
        {"exactly 8 days ago", true, kNow - 8, true},
        {"8 days 1 hour ago", true, kNow - 8 - kHour, true},
        {"7 days ago", true, kNow - 7, false},
        {"in the future", true, kNow + 9, false},
        {"far in the future", true, kNow + 1e6, false},
        {"failed host, long ago", false, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefreshRule(c.updated, c.lastTry, kNow), c.expected) << c.what;
    }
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
