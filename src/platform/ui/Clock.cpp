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
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}
}  // namespace

double EncodeTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const long long base = DaysFromCivil(1899, 12, 30);
    double days = static_cast<double>(DaysFromCivil(year, month, day) - base);
    double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    return days >= 0 ? days + time : days - time;
}

double Now() {
    if (ClockSeam()) return ClockSeam()();
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeTimeStamp(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

void SetClockForTest(std::function<double()> clock) { ClockSeam() = std::move(clock); }
