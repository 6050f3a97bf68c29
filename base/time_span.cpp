// base/time_span.cpp: span arithmetic, text forms and the constants.

#include "base/time_span.h"

#include "base/time_internal.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

using time_detail::wrap_add;

// The constants. The normalising constructor is constexpr, so these are constant-initialised:
// they hold their values before main and before any other unit's static initialisers run.
const TimeSpan TimeSpan::second(1, 0);
const TimeSpan TimeSpan::minute(60, 0);
const TimeSpan TimeSpan::hour(3600, 0);
const TimeSpan TimeSpan::day(86400, 0);
const TimeSpan TimeSpan::millisecond(0, 1000);
const TimeSpan TimeSpan::microsecond(0, 1);
// The value += saturates to, the largest signed 32-bit number, and not a bound on sec: from_double
// and the constructor can give longer spans.
const TimeSpan TimeSpan::max(2147483647, 0);

void time_detail::split_seconds(double x, int64_t &sec, int64_t &usec)
{
    // 2^63: the first double beyond the signed 64-bit range.
    const double limit = 9223372036854775808.0;
    usec = 0;
    if (std::isnan(x)) {
        sec = 0;
        return;
    }
    // Rounding down, not towards zero, keeps the fraction non-negative: -1.5 gives whole -2 and a
    // fraction of 0.5, so usec is 500000.
    double whole = std::floor(x);
    // Both range checks must come before the cast, since converting a double outside the 64-bit
    // range is undefined. 2^63 itself is one too large, hence >= here, while -2^63 still fits,
    // hence < below.
    if (whole >= limit) {
        sec = INT64_MAX;
        return;
    }
    if (whole < -limit) {
        sec = INT64_MIN;
        return;
    }
    sec = static_cast<int64_t>(whole);
    usec = static_cast<int64_t>((x - whole) * 1000000);
    // x just below a whole number: the fraction rounds to 1.0 in double precision.
    if (usec >= 1000000) {
        // For x = -1e-17, whole is -1 and x - whole rounds to 1.0, giving usec 1000000; the carry
        // makes that (0, 0).
        usec -= 1000000;
        sec = wrap_add(sec, 1);
    }
}

TimeSpan TimeSpan::since_epoch()
{
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0)
        throw_system_error(errno, "Unable to get time");
    return TimeSpan(now.tv_sec, now.tv_usec);
}

TimeSpan TimeSpan::from_double(double x)
{
    TimeSpan span;
    time_detail::split_seconds(x, span.sec, span.usec);
    return span;
}

double TimeSpan::to_double() const
{
    return static_cast<double>(sec) + static_cast<double>(usec) / 1e6;
}

// Since usec counts upwards from sec, a span with a fraction loses one more second when negated:
// (1, 500000) becomes (-2, 500000), and negating that gives (1, 500000) again.
TimeSpan TimeSpan::operator-() const
{
    TimeSpan negated;
    if (usec == 0) {
        negated.sec = time_detail::wrap_sub(0, sec);
    } else {
        negated.sec = ~sec; // -sec - 1, without overflow
        negated.usec = 1000000 - usec;
    }
    return negated;
}

TimeSpan &TimeSpan::operator+=(const TimeSpan &other)
{
    // The sums stay in locals until the saturation test is done: it needs the old sec, and other
    // may be this very object. Two normalised usec values add up to at most 1999998, so one carry
    // is enough; more means a field was out of range beforehand.
    int64_t new_usec = wrap_add(usec, other.usec);
    int64_t new_sec = wrap_add(sec, other.sec);
    if (new_usec > 999999) {
        new_usec -= 1000000;
        new_sec = wrap_add(new_sec, 1);
        if (new_usec > 999999)
            assertion_failed("Too big usec");
    }
    if (other.sec >= 0 && new_sec < sec) {
        *this = max;
        return *this;
    }
    sec = new_sec;
    usec = new_usec;
    return *this;
}

TimeSpan &TimeSpan::operator-=(const TimeSpan &other)
{
    // Carry and saturation are those of +=. For (1, 0) minus (0, 1), the negated span is (-1,
    // 999999) and the sum (0, 999999).
    return *this += -other;
}

void TimeSpan::clamp_to_zero()
{
    if (to_double() < 0) {
        sec = 0;
        usec = 0;
    }
}

std::string TimeSpan::to_string() const
{
    char buf[64];
    // A negative span with a fraction is turned back into sign and magnitude: (-2, 500000) has the
    // whole part -(-2 + 1) = 1 and the fraction 500000, so "-1.500000". The minus is literal
    // because (-1, 500000) has the whole part 0, which would print without a sign. Adding 1 before
    // negating keeps INT64_MIN from overflowing.
    if (sec >= 0)
        snprintf(buf, sizeof buf, "%" PRId64 ".%06" PRId64, sec, usec);
    else if (usec == 0)
        snprintf(buf, sizeof buf, "%" PRId64 ".000000", sec);
    else
        snprintf(buf, sizeof buf, "-%" PRId64 ".%06" PRId64, -(sec + 1), 1000000 - usec);
    return buf;
}

std::string TimeSpan::to_long_string() const
{
    const int64_t s = sec;
    // 90061 seconds give 1 day, 25 - 24 = 1 hour, 1501 - 1500 = 1 minute and 1 second. For a
    // negative sec no part is positive: -90061 gives -1 four times.
    const int64_t days = s / 86400;
    const int64_t hours = s / 3600 - days * 24;
    const int64_t minutes = s / 60 - (s / 3600) * 60;
    const int64_t seconds = s % 60;
    char buf[128];
    snprintf(buf, sizeof buf,
        "%" PRId64 " days %" PRId64 " hours %" PRId64 " minutes %" PRId64 " seconds", days, hours,
        minutes, seconds);
    return buf;
}

TimeSpan operator+(const TimeSpan &a, const TimeSpan &b)
{
    TimeSpan sum = a;
    return sum += b;
}

TimeSpan operator-(const TimeSpan &a, const TimeSpan &b)
{
    TimeSpan difference = a;
    return difference -= b;
}

TimeSpan operator*(const TimeSpan &span, double factor)
{
    return TimeSpan::from_double(span.to_double() * factor);
}

TimeSpan operator*(double factor, const TimeSpan &span)
{
    return span * factor;
}

// From 2^33 seconds on, neighbouring doubles are more than a microsecond apart, so two unequal
// spans can compare as neither less nor greater.
bool operator<(const TimeSpan &a, const TimeSpan &b)
{
    return a.to_double() < b.to_double();
}

bool operator>(const TimeSpan &a, const TimeSpan &b)
{
    return a.to_double() > b.to_double();
}

bool operator<=(const TimeSpan &a, const TimeSpan &b)
{
    return a.to_double() <= b.to_double();
}

bool operator>=(const TimeSpan &a, const TimeSpan &b)
{
    return a.to_double() >= b.to_double();
}

bool operator==(const TimeSpan &a, const TimeSpan &b)
{
    return a.sec == b.sec && a.usec == b.usec;
}

bool operator!=(const TimeSpan &a, const TimeSpan &b)
{
    return !(a == b);
}

std::ostream &operator<<(std::ostream &out, const TimeSpan &span)
{
    return out << span.to_string();
}
