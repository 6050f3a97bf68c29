/*
 * Pins the exact text produced by the number formatting functions, and the values, exception types
 * and messages of the parsers. Formatting results go through one table of strings. Failing parses
 * are stored as callables and run one by one inside a try block, so that type and message can both
 * be compared. Several rows sit on a limit, such as the ends of an integer type, a unit boundary
 * or the longest result.
 */
#include "base/number_text.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// got is computed while the table is being built, so a formatter that throws ends the test before
// the loop can name the case.
struct FormatCase {
    const char *name;
    std::string got;
    std::string want;
};

TEST(NumberTextTest, FormatsTable)
{
    // Infinity and NaN come out as bare words: the rows below ask for widths of 8 and 20 and still
    // expect no padding.
    const double inf = std::numeric_limits<double>::infinity();
    // The size rows show that the width of six is a minimum and that the unit is chosen before
    // rounding: 1536 / 1024 gives "  1.50k", whereas 1048575 is below 1048576, stays in k and
    // rounds up to "1024.00k". The hex widths are minimums too: 291 is 0x123 and keeps three
    // digits in byte2hex. For times, 3723 is 3600 + 2 * 60 + 3, and hours are not folded into
    // days, so 90000 seconds give 25 hours.
    const FormatCase cases[] = {
        {"uint2str_minus_one", uint2str(-1), "4294967295"},
        {"uint2str_plain", uint2str(7u, false), "7"},
        {"uint2str_two_digits", uint2str(7u, true), "07"},
        {"uint2str_two_digits_wide", uint2str(123u, true), "123"},
        {"int2str_two_digits", int2str(7, true), "07"},
        {"int2str_negative_two_digits", int2str(-7, true), "-7"},
        {"int2str_plain", int2str(-2147483647 - 1, false), "-2147483648"},
        {"long2str_min", long2str(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"ulong2str_max", ulong2str(std::numeric_limits<uint64_t>::max()),
            "18446744073709551615"},
        {"bool_true", bool2str(true), "true"},
        {"bool_false", bool2str(false), "false"},
        {"byte2hex_pads", byte2hex(5), "05"},
        {"byte2hex_lower", byte2hex(171), "ab"},
        {"byte2hex_wider", byte2hex(291), "123"},
        {"byte2hex_negative", byte2hex(-1), "ffffffff"},
        {"int2hex_pads", int2hex(255, 4), "00ff"},
        {"int2hex_no_cut", int2hex(4096, 2), "1000"},
        {"int2hex_zero_digits", int2hex(0, 0), "0"},
        {"ptr2hex_sixteen", ptr2hex(255), "00000000000000FF"},
        {"ptr2hex_eighteen", ptr2hex(255, 18), "0000000000000000FF"},
        {"ptr2hex_fewer_ignored", ptr2hex(0xABCDEFu, 4), "0000000000ABCDEF"},
        {"ptr2hex_huge_width_cut", ptr2hex(1, 4000000000u), std::string(126, '0') + "1"},
        {"size_bytes", size2str(100), "100.00"},
        {"size_below_k", size2str(1023), "1023.00"},
        {"size_k", size2str(1536), "  1.50k"},
        {"size_exact_k", size2str(1024), "  1.00k"},
        {"size_below_m", size2str(1048575), "1024.00k"},
        {"size_exact_m", size2str(1048576), "  1.00M"},
        {"size_g", size2str(1073741824.0 * 3.5), "  3.50G"},
        {"size_small", size2str(0.5), "  0.50"},
        {"bytes_exact_k", bytes2str(1024), "  1.00k"},
        {"bytes_exact_m", bytes2str(1048576), "  1.00M"},
        {"bytes_exact_g", bytes2str(1073741824), "  1.00G"},
        {"bytes_other", bytes2str(1048575), "1024.00k"},
        {"double_width_precision", double2str(8, 3, 3.14159), "   3.142"},
        {"double_precision_only", double2str(-1, 2, 2.5), "2.50"},
        {"double_width_only", double2str(10, -1, 2.5), "  2.500000"},
        {"double_default", double2str(-1, -1, 2.5), "2.500000"},
        {"double_nan", double2str(8, 3, std::nan("")), "nan"},
        {"double_inf", double2str(20, 5, inf), "inf"},
        {"double_minus_inf", double2str(-1, -1, -inf), "-inf"},
        {"double_cut_at_127", double2str(-1, 0, 1e200), double2str(-1, 0, 1e200).substr(0, 127)},
        {"hms", secs2hms(3723, false), "01:02:03"},
        {"hms_units", secs2hms(3723, true), "01h 02m 03s "},
        {"hms_seconds", secs2hms(59, false), "00:00:59"},
        {"hms_no_days", secs2hms(90000, false), "25:00:00"},
        {"hms_negative", secs2hms(-61, false), "00:-1:-1"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.want, c.got);
    }
    // The double_cut_at_127 row compares the function with its own result cut to 127, which a
    // shorter result would also satisfy. This line fixes the length: 1e200 has 201 digits before
    // the point, of which 127 remain.
    EXPECT_EQ(127u, double2str(-1, 0, 1e200).size());
}

TEST(NumberTextTest, StrictParsersReadValues)
{
    // Leading blanks are accepted, while the failure table below shows that a trailing one is an
    // error.
    EXPECT_EQ(42, str2int(" 42"));
    EXPECT_EQ(-42, str2int("-42"));
    EXPECT_EQ(42, str2int("+42"));
    // The most negative value has no positive counterpart in int32_t, so a parser that read the
    // digits first and negated afterwards could fail here.
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), str2int("-2147483648"));
    EXPECT_EQ(4294967295u, str2uint("4294967295"));
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), str2long("9223372036854775807"));
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), str2ulong("18446744073709551615"));
    // Leading zeros are decimal, not octal.
    EXPECT_EQ(10u, str2uint("010"));
    // The stream extraction takes a sign for unsigned targets and wraps it.
    EXPECT_EQ(4294967295u, str2uint("-1"));
}

// Tells which of the two catch blocks in the loop below a failure has to arrive in.
enum class Thrown { parse, empty };

// The parse is wrapped in a callable so that it throws inside the loop's try block and not while
// the table is being built.
struct ParseFailure {
    const char *name;
    std::function<void()> call;
    Thrown type;
    const char *message;
};

TEST(NumberTextTest, ParsersFailWithExactTypesAndMessages)
{
    // The letters i, j, l and m in the messages are the names GCC and Clang give int, unsigned
    // int, long and unsigned long in typeid. The overflow rows for uint and ulong are one above
    // the largest value. Control characters differ by parser: str2ulong quotes the newline raw,
    // while hexstr2uint writes a tab as a backslash and a t. The uint_hex_range input has 17
    // digits and equals 2^64, the first value too big for 64 bits.
    const ParseFailure cases[] = {
        {"int_empty", [] { str2int(""); }, Thrown::empty, "Cannot parse empty string to i"},
        {"uint_empty", [] { str2uint(""); }, Thrown::empty, "Cannot parse empty string to j"},
        {"long_empty", [] { str2long(""); }, Thrown::empty, "Cannot parse empty string to l"},
        {"ulong_empty", [] { str2ulong(""); }, Thrown::empty, "Cannot parse empty string to m"},
        {"int_trailing_space", [] { str2int("42 "); }, Thrown::parse,
            "Trailing data after i: \"42 \""},
        {"uint_trailing", [] { str2uint("12x"); }, Thrown::parse,
            "Trailing data after j: \"12x\""},
        {"long_trailing_dot", [] { str2long("1.5"); }, Thrown::parse,
            "Trailing data after l: \"1.5\""},
        {"ulong_trailing_newline", [] { str2ulong("7\n"); }, Thrown::parse,
            "Trailing data after m: \"7\n\""},
        {"int_overflow", [] { str2int("99999999999"); }, Thrown::parse,
            "Cannot parse i: \"99999999999\""},
        {"uint_overflow", [] { str2uint("4294967296"); }, Thrown::parse,
            "Cannot parse j: \"4294967296\""},
        {"ulong_overflow", [] { str2ulong("18446744073709551616"); }, Thrown::parse,
            "Cannot parse m: \"18446744073709551616\""},
        {"int_letters", [] { str2int("abc"); }, Thrown::parse, "Cannot parse i: \"abc\""},
        {"int_blank_only", [] { str2int("  "); }, Thrown::parse, "Cannot parse i: \"  \""},
        {"long_sign_only", [] { str2long("-"); }, Thrown::parse, "Cannot parse l: \"-\""},
        {"double_letters", [] { str2double("abc"); }, Thrown::parse, "Error parsing: \"abc\""},
        {"double_trailing", [] { str2double("1.5 "); }, Thrown::parse,
            "Error parsing: \"1.5 \""},
        {"byte_empty", [] { hexstr2byte(""); }, Thrown::parse,
            "Unable to parse 8-bit unsigned integer from string \"\""},
        {"byte_not_hex", [] { hexstr2byte("zz"); }, Thrown::parse,
            "Unable to parse 8-bit unsigned integer from string \"zz\""},
        {"byte_trailing", [] { hexstr2byte("f g"); }, Thrown::parse,
            "Trailing data after 8-bit unsigned integer: \"f g\""},
        {"uint_hex_bad", [] { hexstr2uint("1g"); }, Thrown::parse,
            "Unexpected character: \"g\" in hex string \"1g\""},
        {"uint_hex_control", [] { hexstr2uint("1\t"); }, Thrown::parse,
            "Unexpected character: \"\\t\" in hex string \"1\\t\""},
        {"uint_hex_range", [] { hexstr2uint("10000000000000000"); }, Thrown::parse,
            "Value \"10000000000000000\" out of range"},
    };
    for (const ParseFailure &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached when the call returns normally; it records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "did not throw";
        } catch (const error::EParseEmptyStringError &e) {
            // Handlers are tried in order, so the more specific type has to be caught ahead of
            // EParseError for the two to be told apart.
            EXPECT_EQ(Thrown::empty, c.type);
            EXPECT_EQ(c.message, e.message());
        } catch (const error::EParseError &e) {
            EXPECT_EQ(Thrown::parse, c.type);
            EXPECT_EQ(c.message, e.message());
        }
    }
}

TEST(NumberTextTest, DoubleAndHexParsers)
{
    EXPECT_EQ(1000.0, str2double("1e3"));
    // Empty input reads as zero here, unlike in the integer parsers, which throw
    // EParseEmptyStringError for it.
    EXPECT_EQ(0.0, str2double(""));
    EXPECT_EQ(-0.25, str2double(" -0.25"));
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(str2double("nan")));
    EXPECT_EQ(std::numeric_limits<double>::infinity(), str2double("inf"));
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), str2double("-inf"));

    EXPECT_EQ(254, hexstr2byte("Fe"));
    // A trailing blank is accepted, but anything after it is not: "f g" is a row in the failure
    // table.
    EXPECT_EQ(254, hexstr2byte("fe "));
    EXPECT_EQ(254, hexstr2byte(" fe"));
    // Only the low eight bits are kept: 0x1ff is 511, and 511 - 256 gives 255.
    EXPECT_EQ(255, hexstr2byte("1ff"));

    EXPECT_EQ(255u, hexstr2uint("ff"));
    // Input that fits 64 bits is accepted and cut to its low 32 bits: 0x100000000 is 2^32, which
    // leaves 0. Beyond 64 bits the parser throws instead.
    EXPECT_EQ(0u, hexstr2uint("100000000"));
    // Empty input gives zero, whereas hexstr2byte throws for it.
    EXPECT_EQ(0u, hexstr2uint(""));
    EXPECT_EQ(0x1fu, hexstr2uint(" 0x1F"));
    EXPECT_EQ(0xffffffffu, hexstr2uint("ffffffffffffffff"));
}

} // namespace
