#pragma once
// Now as a time stamp: days since 30 December 1899 in local time, the time of day as the
// fraction. Tests set the clock.
#include "platform/Win.h"

#include <cstdint>
#include <functional>

double Now();
// Replaces the clock (an empty function puts the real one back).
void SetClockForTest(std::function<double()> clock);
// The time stamp of a local date and time.
double EncodeTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The local date and time of a time stamp, to the millisecond; false for a stamp before
// 30 December 1899 or beyond the year 9999.
bool DecodeTimeStamp(double stamp, SYSTEMTIME& time);

// Milliseconds that only go forward (GetTickCount64), for what falls due after a wait: a change
// of the wall clock or a sleep of the machine does not move it backwards. Tests set it.
std::uint64_t MonotonicMs();
// Replaces it (an empty function puts the real one back).
void SetMonotonicClockForTest(std::function<std::uint64_t()> clock);
