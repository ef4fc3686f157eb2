/*
 * Converts between calendar dates and time stamps and supplies two clocks, one of wall time and
 * one that only counts forward. Both conversions go through a day count, so leap years are dealt
 * with in one pair of functions. Each clock first asks a replaceable function and reads the system
 * only when that is empty.
 */
#include "platform/ui/Clock.h"

#include "platform/Win.h"

#include <utility>

namespace {
std::function<double()>& ClockSeam() {
    static std::function<double()> clock;
    return clock;
}

// Days from 1 January 0001 to the given date in the proleptic Gregorian calendar.
long long DaysFromCivil(int y, int m, int d) {
    // The year is taken to start in March, which puts the leap day last: January and February
    // belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days since 1 March: for 1 January, m + 9 is 10 and the result is 1532 / 5 = 306.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}
// The date of a day count since 1970-01-01 (the inverse of DaysFromCivil).
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes the leap days out before dividing: the last day of an era, 146096, gives 145999 / 365
    // = 399 and not 400.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

bool DecodeTimeStamp(double stamp, SYSTEMTIME& time) {
    // Written as a negation so that NaN is refused too.
    if (!(stamp >= 0) || stamp >= 2958466) return false;
    // Rounded to whole milliseconds before the split, so that the fields agree: 1.25 gives
    // 108000000 ms, which is day 1 and 06:00.
    long long ms = static_cast<long long>(stamp * 86400000.0 + 0.5);
    const long long days = ms / 86400000;
    ms %= 86400000;
    int y = 0, m = 0, d = 0;
    CivilFromDays(days + DaysFromCivil(1899, 12, 30), y, m, d);
    time = SYSTEMTIME{};
    time.wYear = static_cast<WORD>(y);
    time.wMonth = static_cast<WORD>(m);
    time.wDay = static_cast<WORD>(d);
    // 1899-12-30 was a Saturday.
    time.wDayOfWeek = static_cast<WORD>((days + 6) % 7);
    time.wHour = static_cast<WORD>(ms / 3600000);
    time.wMinute = static_cast<WORD>(ms / 60000 % 60);
    time.wSecond = static_cast<WORD>(ms / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

double EncodeTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const long long base = DaysFromCivil(1899, 12, 30);
    double days = static_cast<double>(DaysFromCivil(year, month, day) - base);
    double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before the base date the time of day is subtracted, so that the fraction's size still tells
    // it: 29 December 1899, 06:00 is -1.25.
    return days >= 0 ? days + time : days - time;
}

double Now() {
    if (ClockSeam()) return ClockSeam()();
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeTimeStamp(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

void SetClockForTest(std::function<double()> clock) { ClockSeam() = std::move(clock); }

namespace {
std::function<std::uint64_t()>& MonotonicSeam() {
    static std::function<std::uint64_t()> clock;
    return clock;
}

// GetTickCount64 from Vista on, looked up so that the program starts on Windows before it; there
// the 32-bit count is carried past its wrap (every 49.7 days). Read on the UI thread only.
std::uint64_t SystemMs() {
    using TickCount64 = ULONGLONG(WINAPI*)();
    static const auto tickCount64 = reinterpret_cast<TickCount64>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    if (tickCount64) return tickCount64();
    static DWORD last = 0;
    static std::uint64_t wraps = 0;
    const DWORD now = GetTickCount();
    // A reading below the last one counts as one wrap, so the count must be read at least once in
    // each wrap period.
    if (now < last) wraps += std::uint64_t(1) << 32;
    last = now;
    return wraps + now;
}
}  // namespace

std::uint64_t MonotonicMs() { return MonotonicSeam() ? MonotonicSeam()() : SystemMs(); }

void SetMonotonicClockForTest(std::function<std::uint64_t()> clock) { MonotonicSeam() = std::move(clock); }
