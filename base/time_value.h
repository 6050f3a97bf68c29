#pragma once
// base/time_value.h: a point in time with microsecond resolution, counted from the Unix epoch.
// usec is 0 to 999999. Calendar conversions use the reentrant calls, so any thread may use them;
// local results follow the time zone in force at the call.

#include "base/time_span.h"

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>

class Time {
public:
    int64_t sec = 0;
    int64_t usec = 0;

    constexpr Time() = default;
    constexpr explicit Time(int64_t seconds) : sec(seconds)
    {
    }

    // The system clock as it is; throws through throw_system_error "Unable to get time".
    static Time now();

    // As TimeSpan::from_double: floor for sec, the truncated fraction for usec, a fraction that
    // reaches a whole second carried into sec.
    static Time from_double(double x);
    double to_double() const;
    timespec to_timespec() const;

    // Broken-down time of sec (usec ignored). Throw error::ERange "Unable to represent time as UTC
    // struct tm." / "Unable to represent Time as Local time struct tm" when sec does not convert;
    // so do the calendar queries below, each by its own kind.
    struct tm to_utc_tm() const;
    struct tm to_local_tm() const;
    // timegm of tm, usec 0.
    static Time from_utc_tm(const struct tm &tm);

    int weekday_utc() const;      // 0 (Sunday) to 6
    int weekday_local() const;
    int month_utc() const;        // 0 (January) to 11
    int month_local() const;
    int day_of_month_utc() const; // 1 to 31
    int day_of_month_local() const;

    // n days later (earlier when negative) on the UTC calendar, usec 0.
    Time add_days_utc(int n) const;
    // The midnight that begins the day of the value, usec 0.
    Time start_of_day_utc() const;
    Time start_of_day_local() const;

    // strftime of fmt in local time or UTC into 1024 bytes: "invalid time" when sec does not
    // convert, "" when strftime gives nothing (an empty or too long result). Never throws.
    std::string format(const std::string &fmt, bool local) const;

    // "sunday" to "saturday" for 0 to 6, "" otherwise.
    static std::string weekday_name(int index);

    // Seconds wrap in 64 bits; a non-negative addend that wraps them saturates at max, a negative
    // one at min.
    Time &operator+=(const TimeSpan &span);

    static const Time min;
    static const Time max;
};

// timegm: broken-down UTC time to seconds since the epoch (normalising tm as timegm does).
time_t timegm_utc(struct tm *tm);

Time operator+(const Time &t, const TimeSpan &span);
Time operator-(const Time &t, const TimeSpan &span);
TimeSpan operator-(const Time &a, const Time &b);

// Times compare field by field, seconds first.
bool operator==(const Time &a, const Time &b);
bool operator!=(const Time &a, const Time &b);
bool operator<(const Time &a, const Time &b);
bool operator>(const Time &a, const Time &b);
bool operator<=(const Time &a, const Time &b);
bool operator>=(const Time &a, const Time &b);

// Writes format("%a %b %e %H:%M:%S %Y", false): "Thu Jan  1 00:00:00 1970" for Time(0).
std::ostream &operator<<(std::ostream &out, const Time &t);
