#pragma once
// Which hosts each update pass exchanges. Time stamps are day counts; "now" is passed in so that
// the rules can be tested without a clock.
#include <string>

// A last try more than a minute in the future (a clock set back, a wild value in the file)
// counts as a try long ago for both time rules.

// A failed host is tried again once more than one hour has passed since its last try.
bool RetryRule(bool updated, double lastTry, double now);
// An updated host is refreshed once at least 8 whole days have passed since its last try.
bool RefreshRule(bool updated, double lastTry, double now);
// An updated host whose recorded address is not the current one (exact, case-sensitive).
bool ChangedRule(bool updated, const std::string& ip, const std::string& current);
