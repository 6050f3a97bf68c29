// base/time_value.cpp: clock reading, calendar conversions and arithmetic of Time.

#include "base/time_value.h"

#include "base/exception.h"
#include "base/time_internal.h"

#include <cerrno>
#include <climits>
#include <sys/time.h>

using time_detail::wrap_add;
using time_detail::wrap_sub;

// The constants, constant-initialised from their field values before main.
const Time Time::min(0);
// Like min, a value that += saturates to, not a limit on sec: from_double(-5) lies below min, and
// later times than max can be held.
const Time Time::max(2147483647);

namespace {

const char utc_error[] = "Unable to represent time as UTC struct tm.";
const char local_error[] = "Unable to represent Time as Local time struct tm";

// Reports failure, such as a year too large for tm_year, as false, so that the caller chooses:
// to_utc_tm throws, format returns a text.
bool utc_tm(int64_t sec, struct tm &out)
{
    time_t t = static_cast<time_t>(sec);
    return gmtime_r(&t, &out) != nullptr;
}

bool local_tm(int64_t sec, struct tm &out)
{
    time_t t = static_cast<time_t>(sec);
    return localtime_r(&t, &out) != nullptr;
}

} // namespace

time_t timegm_utc(struct tm *tm)
{
    return timegm(tm);
}

Time Time::now()
{
    timeval tv{};
    if (gettimeofday(&tv, nullptr) != 0)
        throw_system_error(errno, "Unable to get time");
    Time t(tv.tv_sec);
    t.usec = tv.tv_usec;
    return t;
}

Time Time::from_double(double x)
{
    Time t;
    time_detail::split_seconds(x, t.sec, t.usec);
    return t;
}

double Time::to_double() const
{
    return static_cast<double>(sec) + static_cast<double>(usec) / 1e6;
}

timespec Time::to_timespec() const
{
    timespec ts{};
    // The floored form carries over directly: half a second before the epoch is (-1, 500000) here
    // and tv_sec -1, tv_nsec 500000000 there.
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(usec * 1000);
    return ts;
}

struct tm Time::to_utc_tm() const
{
    struct tm out {};
    if (!utc_tm(sec, out))
        throw error::ERange(utc_error);
    return out;
}

struct tm Time::to_local_tm() const
{
    struct tm out {};
    if (!local_tm(sec, out))
        throw error::ERange(local_error);
    return out;
}

Time Time::from_utc_tm(const struct tm &tm)
{
    // timegm normalises the structure it is given, so it works on a copy and the caller's tm stays
    // as it was.
    struct tm copy = tm;
    return Time(timegm(&copy));
}

int Time::weekday_utc() const
{
    return to_utc_tm().tm_wday;
}

int Time::weekday_local() const
{
    return to_local_tm().tm_wday;
}

int Time::month_utc() const
{
    return to_utc_tm().tm_mon;
}

int Time::month_local() const
{
    return to_local_tm().tm_mon;
}

int Time::day_of_month_utc() const
{
    return to_utc_tm().tm_mday;
}

int Time::day_of_month_local() const
{
    return to_local_tm().tm_mday;
}

Time Time::add_days_utc(int n) const
{
    struct tm tm = to_utc_tm();
    // Computed in long long because the sum can exceed int. In the usual case timegm sorts out the
    // surplus days: 31 January plus 1 is day 32, which it reads as 1 February. The time of day is
    // kept.
    long long mday = static_cast<long long>(tm.tm_mday) + n;
    if (mday >= INT_MIN && mday <= INT_MAX) {
        tm.tm_mday = static_cast<int>(mday);
        return Time(timegm(&tm));
    }
    // The day of the month would overflow int. UTC days are 86400 seconds each, which is what
    // timegm would have computed.
    tm.tm_mday = 1;
    // mday counts from 1, so the first of the month is mday - 1 days short of the target. Only an
    // n close to INT_MAX leads here: on the 31st, n = 2147483647 gives mday 2147483678.
    return Time(wrap_add(timegm(&tm), (mday - 1) * 86400LL));
}

Time Time::start_of_day_utc() const
{
    // Going through the calendar fields also rounds down before the epoch: sec -1 is 23:59:59 on
    // 31 December 1969 and gives -86400, where a truncating division by 86400 would give 0.
    struct tm tm = to_utc_tm();
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    return Time(timegm(&tm));
}

Time Time::start_of_day_local() const
{
    struct tm tm = to_local_tm();
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    return Time(mktime(&tm));
}

std::string Time::format(const std::string &fmt, bool local) const
{
    struct tm tm {};
    if (!(local ? local_tm(sec, tm) : utc_tm(sec, tm)))
        return "invalid time";
    char buf[1024];
    // The format is the caller's by design. strftime takes no variable arguments, so no format
    // can make it read beyond the broken-down time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    size_t length = strftime(buf, sizeof buf, fmt.c_str(), &tm);
#pragma GCC diagnostic pop
    // The length must come from strftime: when it returns 0 because the result did not fit, the
    // contents of buf are unspecified.
    return std::string(buf, length);
}

std::string Time::weekday_name(int index)
{
    static const char *const names[] = {
        "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    // The order is that of tm_wday, so results of weekday_utc and weekday_local can be passed in
    // directly.
    if (index < 0 || index > 6)
        return "";
    return names[index];
}

Time &Time::operator+=(const TimeSpan &span)
{
    int64_t new_usec = wrap_add(usec, span.usec);
    int64_t new_sec = wrap_add(sec, span.sec);
    if (new_usec > 999999) {
        new_usec -= 1000000;
        new_sec = wrap_add(new_sec, 1);
        if (new_usec > 999999)
            assertion_failed("Too big usec in +=");
    }
    // A wrap shows as seconds moving against the sign of the addend, so sec must still hold its
    // old value here. The carry cannot mislead the test: (5, 700000) plus -0.5 s, stored as (-1,
    // 500000), gives 4 and 1200000, then (5, 200000), and an unchanged sec counts as no wrap.
    if (span.sec >= 0 && new_sec < sec) {
        *this = max;
    } else if (span.sec < 0 && new_sec > sec) {
        *this = min;
    } else {
        sec = new_sec;
        usec = new_usec;
    }
    return *this;
}

Time operator+(const Time &t, const TimeSpan &span)
{
    Time sum = t;
    return sum += span;
}

Time operator-(const Time &t, const TimeSpan &span)
{
    Time difference = t;
    return difference += -span;
}

TimeSpan operator-(const Time &a, const Time &b)
{
    // Seconds wrap here without the saturation of +=. The borrow has to happen before the result
    // is built, because the TimeSpan constructor ends the process on a negative usec: (5, 200000)
    // minus (3, 700000) gives 2 and -500000, then (1, 500000).
    int64_t sec = wrap_sub(a.sec, b.sec);
    int64_t usec = a.usec - b.usec;
    if (usec < 0) {
        usec += 1000000;
        sec = wrap_sub(sec, 1);
        if (usec < 0)
            assertion_failed("Negative usec");
    }
    return TimeSpan(sec, usec);
}

bool operator==(const Time &a, const Time &b)
{
    return a.sec == b.sec && a.usec == b.usec;
}

bool operator!=(const Time &a, const Time &b)
{
    return !(a == b);
}

// Compares integers, so it stays exact for large values, unlike the ordering of TimeSpan. The
// other three orderings are derived from this one and cannot disagree with it.
bool operator<(const Time &a, const Time &b)
{
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

bool operator>(const Time &a, const Time &b)
{
    return b < a;
}

bool operator<=(const Time &a, const Time &b)
{
    return !(b < a);
}

bool operator>=(const Time &a, const Time &b)
{
    return !(a < b);
}

std::ostream &operator<<(std::ostream &out, const Time &t)
{
    // Prints local time, so the text depends on the time zone in force; a value that does not
    // convert prints "invalid time" instead of throwing.
    return out << t.format("%a %b %e %H:%M:%S %Y", false);
}
