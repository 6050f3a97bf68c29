#pragma once
// base/time_span.h: a signed duration with microsecond resolution.
// sec is the largest whole number of seconds not above the span and usec is always 0 to 999999,
// also for negative spans: -1.5 s is (-2, 500000). A plain value; nothing allocates.

#include "base/exception.h"

#include <cstdint>
#include <ostream>
#include <string>

class TimeSpan {
public:
    int64_t sec = 0;
    int64_t usec = 0;

    constexpr TimeSpan() = default;

    // Normalising: usec of 1000000 or more is carried into sec. A negative usec is a broken
    // invariant and ends the process.
    constexpr TimeSpan(int64_t seconds, int64_t microseconds) : sec(seconds), usec(microseconds)
    {
        if (usec < 0)
            assertion_failed("Cannot normalize negative microseconds");
        if (usec >= 1000000) {
            sec = static_cast<int64_t>(static_cast<uint64_t>(sec) +
                                       static_cast<uint64_t>(usec / 1000000));
            usec %= 1000000;
        }
    }

    // The clock as a span from the epoch; throws through throw_system_error "Unable to get time".
    static TimeSpan since_epoch();

    // sec = floor(x), usec = the fraction in microseconds, truncated; a fraction that reaches a
    // whole second is carried (-1e-17 gives (0, 0)).
    static TimeSpan from_double(double x);
    double to_double() const;

    TimeSpan operator-() const;
    // Seconds wrap in 64 bits; a positive or zero addend that wraps them saturates at max.
    TimeSpan &operator+=(const TimeSpan &other);
    TimeSpan &operator-=(const TimeSpan &other);

    // A negative span becomes (0, 0).
    void clamp_to_zero();

    // "1.500000", "-1.500000", "-2.000000": seconds, a dot and six digits of microseconds.
    std::string to_string() const;
    // "1 days 1 hours 1 minutes 1 seconds" by truncating division; microseconds not shown.
    std::string to_long_string() const;

    static const TimeSpan second;
    static const TimeSpan minute;
    static const TimeSpan hour;
    static const TimeSpan day;
    static const TimeSpan millisecond;
    static const TimeSpan microsecond;
    static const TimeSpan max;
};

TimeSpan operator+(const TimeSpan &a, const TimeSpan &b);
TimeSpan operator-(const TimeSpan &a, const TimeSpan &b);
// The product of to_double() and the factor, made as from_double makes it.
TimeSpan operator*(const TimeSpan &span, double factor);
TimeSpan operator*(double factor, const TimeSpan &span);

// Ordering compares to_double(); equality compares both fields exactly.
bool operator<(const TimeSpan &a, const TimeSpan &b);
bool operator>(const TimeSpan &a, const TimeSpan &b);
bool operator<=(const TimeSpan &a, const TimeSpan &b);
bool operator>=(const TimeSpan &a, const TimeSpan &b);
bool operator==(const TimeSpan &a, const TimeSpan &b);
bool operator!=(const TimeSpan &a, const TimeSpan &b);

// Writes to_string().
std::ostream &operator<<(std::ostream &out, const TimeSpan &span);
