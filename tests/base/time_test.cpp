/*
 * Checks TimeSpan and Time, which both hold whole seconds plus microseconds. The value is sec +
 * usec / 1000000 with usec kept in 0..999999, so negative values have a seconds field rounded down
 * and a positive fraction. Most tests compare the two raw fields, because a denormal pair could
 * hide behind a comparison of derived values. Calendar tests first pin the process time zone with
 * ZoneGuard, and the last tests feed in pairs that break the range to reach the assertions.
 */
#include "base/time_value.h"

#include "base/exception.h"

#include "probe_runner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

// Sets TZ for one test and restores it afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone)
    {
        const char *old = getenv("TZ");
        // An unset TZ and an empty one are different settings, so the flag is kept apart from the
        // text.
        had_ = old != nullptr;
        // The text is copied before setenv, which may invalidate the pointer that getenv returned.
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        // The C library caches zone data; tzset makes it reread TZ, both here and after the
        // restore.
        tzset();
    }
    // Because this is a destructor, the old zone also comes back when a test returns early. The
    // environment belongs to the whole process, so a leaked zone would alter later tests.
    ~ZoneGuard()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// usec is assigned after construction and is not normalised, so a pair such as (1, 2000000) can be
// built for the death tests.
Time at(int64_t sec, int64_t usec)
{
    Time t(sec);
    t.usec = usec;
    return t;
}

// A span with raw fields, bypassing the normalising constructor.
TimeSpan raw(int64_t sec, int64_t usec)
{
    TimeSpan s;
    s.sec = sec;
    s.usec = usec;
    return s;
}

// The expected seconds and microseconds follow the value under test, and the fields are read
// directly so that the check does not depend on operator==.
void expect_span(const TimeSpan &s, int64_t sec, int64_t usec)
{
    EXPECT_EQ(sec, s.sec);
    EXPECT_EQ(usec, s.usec);
}

void expect_time(const Time &t, int64_t sec, int64_t usec)
{
    EXPECT_EQ(sec, t.sec);
    EXPECT_EQ(usec, t.usec);
}

TEST(TimeSpanTest, NormalisingConstructorAndConstants)
{
    expect_span(TimeSpan(0, 2500000), 2, 500000);
    expect_span(TimeSpan(1, 1000000), 2, 0);
    // This pair means -2.000001 seconds: the fraction counts upwards from -3.
    expect_span(TimeSpan(-3, 999999), -3, 999999);
    expect_span(TimeSpan::second, 1, 0);
    expect_span(TimeSpan::minute, 60, 0);
    expect_span(TimeSpan::hour, 3600, 0);
    expect_span(TimeSpan::day, 86400, 0);
    expect_span(TimeSpan::millisecond, 0, 1000);
    expect_span(TimeSpan::microsecond, 0, 1);
    expect_span(TimeSpan::max, 2147483647, 0);
    expect_time(Time::min, 0, 0);
    expect_time(Time::max, 2147483647, 0);
}

TEST(TimeSpanTest, ConstantsAreReadyForOtherStaticInitialisers)
{
    ProbeResult r = run_probe({"constants"});
    // A failed run stops the test here and shows the probe's error output, since comparing its
    // standard output would then say little.
    ASSERT_TRUE(r.exited_ok()) << r.err;
    EXPECT_EQ("1.000000 60.000000 3600.000000 86400.000000 0.001000 0.000001 2147483647.000000 "
              "2038\n",
        r.out);
}

TEST(TimeSpanTest, Negation)
{
    expect_span(-TimeSpan(5, 0), -5, 0);
    // Minus 5.25 is stored as -6 + 0.75, so negation borrows a second whenever the fraction is not
    // zero.
    expect_span(-TimeSpan(5, 250000), -6, 750000);
    expect_span(-(-TimeSpan(5, 250000)), 5, 250000);
    expect_span(-TimeSpan(0, 0), 0, 0);
    // Negating LLONG_MIN alone would overflow, but the borrowed second brings the result back to
    // exactly LLONG_MAX.
    expect_span(-raw(LLONG_MIN, 1), LLONG_MAX, 999999);
}

TEST(TimeSpanTest, AdditionCarriesAndSaturates)
{
    expect_span(TimeSpan(1, 600000) + TimeSpan(1, 600000), 3, 200000);
    // 1.6 - 0.7 is worked out as 1.6 + (-1 + 0.3), and no carry is needed.
    expect_span(TimeSpan(1, 600000) - TimeSpan(0, 700000), 0, 900000);
    expect_span(TimeSpan(0, 0) - TimeSpan(1, 500000), -2, 500000);
    TimeSpan s(10, 0);
    s -= TimeSpan::millisecond;
    expect_span(s, 9, 999000);
    s += TimeSpan::millisecond;
    expect_span(s, 10, 0);
    // A positive addend that wraps the seconds gives max; a negative one just wraps.
    expect_span(TimeSpan(LLONG_MAX, 0) + TimeSpan(1, 0), 2147483647, 0);
    // Here the addend has zero seconds and only the carry of 1100000 microseconds wraps the sum,
    // so the wrap has to be detected after the carry.
    expect_span(TimeSpan(LLONG_MAX, 500000) + TimeSpan(0, 600000), 2147483647, 0);
    expect_span(TimeSpan(LLONG_MIN, 0) + TimeSpan(-1, 0), LLONG_MAX, 0);
}

TEST(TimeSpanTest, DoublesMultiplicationAndComparison)
{
    // The seconds are rounded down, not towards zero: -0.25 becomes -1 + 0.75.
    expect_span(TimeSpan::from_double(-0.25), -1, 750000);
    EXPECT_EQ(-0.25, TimeSpan(-1, 750000).to_double());
    expect_span(TimeSpan::from_double(1.5), 1, 500000);
    expect_span(TimeSpan(1, 500000) * 2.0, 3, 0);
    expect_span(0.5 * TimeSpan(3, 0), 1, 500000);
    expect_span(TimeSpan(2, 0) * -0.25, -1, 500000);

    EXPECT_TRUE(TimeSpan(1, 0) < TimeSpan(1, 1));
    // Comparing seconds and then microseconds also works below zero, because the fraction always
    // counts upwards: -0.000001 is greater than -1.
    EXPECT_TRUE(TimeSpan(-1, 999999) > TimeSpan(-1, 0));
    EXPECT_TRUE(TimeSpan(2, 0) >= TimeSpan(2, 0));
    EXPECT_TRUE(TimeSpan(2, 0) <= TimeSpan(2, 0));
    EXPECT_TRUE(TimeSpan(2, 0) == TimeSpan(1, 1000000));
    EXPECT_TRUE(TimeSpan(2, 0) != TimeSpan(2, 1));
}

TEST(TimeSpanTest, ValuesJustBelowAWholeSecondCarry)
{
    // The fraction of -1e-17 rounds to 1.0: without the carry usec would be 1000000.
    expect_span(TimeSpan::from_double(-1e-17), 0, 0);
    expect_span(TimeSpan::from_double(-1e-300), 0, 0);
    // As a double, 5 - 1e-16 is already exactly 5, so this row needs no carry.
    expect_span(TimeSpan::from_double(5 - 1e-16), 5, 0);
    expect_time(Time::from_double(-1e-17), 0, 0);
    expect_span(TimeSpan(0, 1) * -1e-12, 0, 0);
    // ...so later additions of such values do not end the process.
    expect_span(TimeSpan::from_double(-1e-17) + TimeSpan(0, 999999), 0, 999999);
    expect_time(Time::from_double(-1e-17) + TimeSpan(0, 999999), 0, 999999);
    // Doubles outside the 64-bit range and NaN give defined values.
    expect_span(TimeSpan::from_double(1e300), LLONG_MAX, 0);
    expect_span(TimeSpan::from_double(-1e300), LLONG_MIN, 0);
    expect_span(TimeSpan::from_double(std::nan("")), 0, 0);
}

TEST(TimeSpanTest, ClampToZero)
{
    TimeSpan zero(0, 0);
    zero.clamp_to_zero();
    expect_span(zero, 0, 0);
    TimeSpan positive(3, 5);
    positive.clamp_to_zero();
    expect_span(positive, 3, 5);
    // This is minus one microsecond, the negative value closest to zero; testing for it shows that
    // the sign of the seconds is enough to decide.
    TimeSpan negative(-1, 999999);
    negative.clamp_to_zero();
    expect_span(negative, 0, 0);
}

TEST(TimeSpanTest, TextForms)
{
    struct Case {
        TimeSpan span;
        const char *short_form, *long_form;
    };
    // The short form prints the signed value, so (-2, 500000) reads -1.500000. The long form
    // splits only the seconds field and ignores the fraction, so the same span reads -2 seconds.
    // Its parts each carry the sign: -61 is -1 minutes -1 seconds.
    const Case cases[] = {
        {TimeSpan(1, 500000), "1.500000", "0 days 0 hours 0 minutes 1 seconds"},
        {TimeSpan(0, 5), "0.000005", "0 days 0 hours 0 minutes 0 seconds"},
        {TimeSpan(-1, 0), "-1.000000", "0 days 0 hours 0 minutes -1 seconds"},
        {TimeSpan(-2, 0), "-2.000000", "0 days 0 hours 0 minutes -2 seconds"},
        {TimeSpan(-2, 500000), "-1.500000", "0 days 0 hours 0 minutes -2 seconds"},
        {TimeSpan(-1, 999999), "-0.000001", "0 days 0 hours 0 minutes -1 seconds"},
        {TimeSpan(59, 999999), "59.999999", "0 days 0 hours 0 minutes 59 seconds"},
        {TimeSpan(90061, 0), "90061.000000", "1 days 1 hours 1 minutes 1 seconds"},
        {TimeSpan(-61, 0), "-61.000000", "0 days 0 hours -1 minutes -1 seconds"},
        {TimeSpan::max, "2147483647.000000", "24855 days 3 hours 14 minutes 7 seconds"},
        // Beyond max the seconds still print in full.
        {TimeSpan(5000000000, 0), "5000000000.000000", "57870 days 8 hours 53 minutes 20 seconds"},
        {raw(LLONG_MIN, 1), "-9223372036854775807.999999",
            "-106751991167300 days -15 hours -30 minutes -8 seconds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.short_form);
        EXPECT_EQ(c.short_form, c.span.to_string());
        EXPECT_EQ(c.long_form, c.span.to_long_string());
        std::ostringstream out;
        out << c.span;
        EXPECT_EQ(c.short_form, out.str());
    }
}

TEST(TimeTest, ArithmeticCarriesAndSaturates)
{
    expect_time(at(1, 600000) + TimeSpan(1, 600000), 3, 200000);
    expect_time(at(3, 0) - TimeSpan(0, 500000), 2, 500000);
    Time t(100);
    t += TimeSpan::minute;
    expect_time(t, 160, 0);
    expect_span(at(10, 100) - at(9, 200), 0, 999900);
    // 9.0002 - 10.0001 is -0.9999, stored as -1 + 0.0001.
    expect_span(at(9, 200) - at(10, 100), -1, 100);

    // Passing the upper end of the 64-bit range gives Time::max.
    expect_time(at(LLONG_MAX - 1, 0) + TimeSpan(5, 0), 2147483647, 0);
    expect_time(at(LLONG_MAX, 500000) + TimeSpan(0, 600000), 2147483647, 0);
    // Wrapping at the lower end gives Time::min, which is zero; a TimeSpan in the same position
    // wraps round to a huge positive value.
    expect_time(at(LLONG_MIN + 1, 0) + TimeSpan(-5, 0), 0, 0);
    expect_time(at(LLONG_MIN + 1, 0) - TimeSpan(5, 0), 0, 0);
    // No wrap, no saturation: times before the epoch and beyond max are kept.
    expect_time(Time(-5) + TimeSpan(-1, 0), -6, 0);
    expect_time(Time(3000000000) + TimeSpan::second, 3000000001, 0);
}

TEST(TimeTest, DoublesAndTimespec)
{
    expect_time(Time::from_double(-0.25), -1, 750000);
    EXPECT_EQ(-0.25, at(-1, 750000).to_double());
    timespec ts = at(12, 345678).to_timespec();
    EXPECT_EQ(12, ts.tv_sec);
    EXPECT_EQ(345678000, ts.tv_nsec);
    EXPECT_TRUE(at(1, 2) < at(1, 3));
    EXPECT_TRUE(at(2, 0) > at(1, 999999));
    EXPECT_TRUE(at(1, 2) <= at(1, 2));
    EXPECT_TRUE(at(1, 2) >= at(1, 2));
    EXPECT_TRUE(at(1, 2) == at(1, 2));
    EXPECT_TRUE(at(1, 2) != at(1, 3));
}

TEST(TimeTest, ClockReadings)
{
    // The span is read between two clock readings, so its seconds must lie between theirs as long
    // as the clock is not set back during the test.
    Time before = Time::now();
    TimeSpan span = TimeSpan::since_epoch();
    Time after = Time::now();
    EXPECT_LE(before.sec, span.sec);
    EXPECT_LE(span.sec, after.sec);
    EXPECT_GT(before.sec, 1600000000);
    EXPECT_GE(before.usec, 0);
    EXPECT_LE(before.usec, 999999);
}

TEST(TimeTest, UtcCalendar)
{
    // With the zone at UTC the local and UTC calendars agree, so start_of_day_local can be checked
    // against the same number below.
    ZoneGuard zone("UTC");
    std::ostringstream out;
    out << Time(0);
    EXPECT_EQ("Thu Jan  1 00:00:00 1970", out.str());

    // 2000-02-28 12:00:00.5 UTC.
    const Time leap_eve = at(951739200, 500000);
    EXPECT_EQ("2000-02-29 12:00:00", leap_eve.add_days_utc(1).format("%Y-%m-%d %H:%M:%S", false));
    // Moving by days keeps the hour, minute and second but drops the half second.
    EXPECT_EQ(0, leap_eve.add_days_utc(1).usec);
    const Time march_first(951868800);
    EXPECT_EQ("2000-02-29", march_first.add_days_utc(-1).format("%Y-%m-%d", false));
    EXPECT_EQ("2001-02-28", march_first.add_days_utc(364).format("%Y-%m-%d", false));
    expect_time(leap_eve.start_of_day_utc(), 951696000, 0);
    expect_time(leap_eve.start_of_day_local(), 951696000, 0);
    // Weekdays count from Sunday as 0 and months from January as 0, so this is a Monday in
    // February; days of the month count from 1.
    EXPECT_EQ(1, leap_eve.weekday_utc());
    EXPECT_EQ(1, leap_eve.month_utc());
    EXPECT_EQ(28, leap_eve.day_of_month_utc());
    EXPECT_EQ(28, leap_eve.day_of_month_local());

    struct tm tm = leap_eve.to_utc_tm();
    EXPECT_EQ(100, tm.tm_year);
    EXPECT_EQ(12, tm.tm_hour);
    // struct tm has no field for fractions, so the way back yields whole seconds.
    expect_time(Time::from_utc_tm(tm), 951739200, 0);
    EXPECT_EQ(951739200, timegm_utc(&tm));

    // Days beyond the range of the day-of-month field still count.
    EXPECT_EQ(INT_MAX * 86400LL, Time(0).add_days_utc(INT_MAX).sec);
}

TEST(TimeTest, LocalCalendarFollowsTheZone)
{
    // In a POSIX zone string the number is what must be added to reach UTC, so EST5 lies five
    // hours behind it and has no daylight saving. The epoch is then Wednesday 31 December 1969,
    // 19:00 local time.
    ZoneGuard zone("EST5");
    const Time epoch(0);
    EXPECT_EQ(3, epoch.weekday_local());
    EXPECT_EQ(4, epoch.weekday_utc());
    EXPECT_EQ(11, epoch.month_local());
    EXPECT_EQ(31, epoch.day_of_month_local());
    EXPECT_EQ(1, epoch.day_of_month_utc());
    EXPECT_EQ(19, epoch.to_local_tm().tm_hour);
    // Local midnight on 31 December is 05:00 UTC that day, or -68400.
    expect_time(epoch.start_of_day_local(), -86400 + 5 * 3600, 0);
    expect_time(epoch.start_of_day_utc(), 0, 0);
    EXPECT_EQ("1969-12-31 19:00", epoch.format("%Y-%m-%d %H:%M", true));
    EXPECT_EQ("1970-01-01 00:00", epoch.format("%Y-%m-%d %H:%M", false));
}

TEST(TimeTest, UnrepresentableTimes)
{
    ZoneGuard zone("UTC");
    // The year of this time does not fit the int field tm_year, so the conversion to calendar
    // fields has to fail.
    const Time far(LLONG_MAX);
    struct Case {
        const char *name;
        // Wrapping the calls in std::function lets one table hold methods with different return
        // types. The lambdas capture far by reference, so it must outlive the table.
        std::function<void()> call;
        const char *message;
    };
    const char utc[] = "Unable to represent time as UTC struct tm.";
    const char local[] = "Unable to represent Time as Local time struct tm";
    const Case cases[] = {
        {"to_utc_tm", [&] { far.to_utc_tm(); }, utc},
        {"weekday_utc", [&] { far.weekday_utc(); }, utc},
        {"month_utc", [&] { far.month_utc(); }, utc},
        {"day_of_month_utc", [&] { far.day_of_month_utc(); }, utc},
        {"add_days_utc", [&] { far.add_days_utc(1); }, utc},
        {"start_of_day_utc", [&] { far.start_of_day_utc(); }, utc},
        {"to_local_tm", [&] { far.to_local_tm(); }, local},
        {"weekday_local", [&] { far.weekday_local(); }, local},
        {"month_local", [&] { far.month_local(); }, local},
        {"day_of_month_local", [&] { far.day_of_month_local(); }, local},
        {"start_of_day_local", [&] { far.start_of_day_local(); }, local},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "did not throw";
        } catch (const error::ERange &e) {
            EXPECT_EQ(c.message, e.message());
        }
    }
    // format reports the same failure as text instead of throwing, so callers that print a time
    // need no handler.
    EXPECT_EQ("invalid time", far.format("%Y", false));
    EXPECT_EQ("invalid time", far.format("%Y", true));
    EXPECT_EQ("", Time(0).format("", false));
    // A result too long for format yields an empty string, not a shortened one: 1023 characters
    // still come out whole, 1100 do not.
    EXPECT_EQ("", Time(0).format(std::string(1100, 'x'), false));
    EXPECT_EQ(std::string(1023, 'x'), Time(0).format(std::string(1023, 'x'), false));
}

TEST(TimeTest, WeekdayNames)
{
    EXPECT_EQ("sunday", Time::weekday_name(0));
    EXPECT_EQ("saturday", Time::weekday_name(6));
    EXPECT_EQ("", Time::weekday_name(7));
    EXPECT_EQ("", Time::weekday_name(-1));
}

TEST(TimeDeathTest, BrokenInvariantsEndTheProcess)
{
    EXPECT_EXIT(TimeSpan(0, -1), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: Cannot normalize negative microseconds\n$");
    // Two valid fractions add up to at most 1999998, so one carry is enough. Here the sum is
    // 2000000, and one carry still leaves 1000000.
    EXPECT_EXIT(raw(0, 1999999) += TimeSpan(0, 1), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: Too big usec\n$");
    EXPECT_EXIT(at(0, 1999999) += TimeSpan(0, 1), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: Too big usec in \\+=\n$");
    // The difference of the fractions is -2000000; borrowing one second leaves it at -1000000,
    // still negative.
    EXPECT_EXIT(at(5, 0) - at(1, 2000000), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: Negative usec\n$");
}

} // namespace
