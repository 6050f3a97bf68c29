/*
 * Checks how doubles are written to and read from a tagged stream. An ordinary number is a form
 * byte 00 followed by decimal text in %e style, the infinities and NaN are single form bytes, and
 * zero has no contents at all. The text keeps seven significant digits, so a round trip yields a
 * rounded value rather than the same double. Reading is stricter about zero: the text form must
 * not produce it.
 */
#include "codec/real_value.h"

#include "codec/tags.h"
#include "tests/support/codec_runs.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string render(double value)
{
    char text[64];
    if (std::isnan(value)) {
        // NaN compares unequal to itself, so its bits are printed instead, which lets the table
        // tell one NaN from another. For the other values 17 digits are enough to identify a
        // double.
        uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        snprintf(text, sizeof text, "nan %016llX", static_cast<unsigned long long>(bits));
    } else {
        snprintf(text, sizeof text, "%.17g", value);
    }
    return text;
}

Bytes text_bytes(const char *text)
{
    // The terminating NUL is left out, as it is not part of the encoded text.
    return Bytes(text, text + strlen(text));
}

TEST(RealValueTest, WriteForms)
{
    // The length counts the form byte too: 0D is 13, one plus the twelve characters of
    // 1.500000e+00. Negative zero is written like zero, so its sign is lost.
    const struct {
        const char *name;
        double value;
        Bytes wire;
    } cases[] = {
        {"one_and_a_half", 1.5, bytes("09 0D 00") + text_bytes("1.500000e+00")},
        {"negative_tiny", -2.5e-300, bytes("09 0F 00") + text_bytes("-2.500000e-300")},
        {"seven_digits", 123456789.0, bytes("09 0D 00") + text_bytes("1.234568e+08")},
        {"largest", DBL_MAX, bytes("09 0E 00") + text_bytes("1.797693e+308")},
        {"zero", 0.0, bytes("09 00")},
        {"negative_zero", -0.0, bytes("09 00")},
        {"infinity", HUGE_VAL, bytes("09 01 40")},
        {"negative_infinity", -HUGE_VAL, bytes("09 01 41")},
        {"nan", std::nan(""), bytes("09 01 60")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream out;
        EXPECT_EQ(nullptr, write_real(out.stream(), c.value));
        EXPECT_EQ(hex(c.wire), hex(out.written()));
        // The count is three for the rows without contents as well, so the number of stream calls
        // does not depend on the value.
        EXPECT_EQ(3, out.writes());
        WriterRuns w = run_writer([&](be_stream *s) { return write_real(s, c.value); });
        EXPECT_EQ("", w.problems);
    }
}

ReaderCall real_reader(int tag = 0)
{
    return [=](be_stream *s) {
        // The odd start value would show up in the outcome if a read reported success without
        // storing anything.
        double value = -1234.0;
        const char *e = read_real(s, &value, tag);
        return outcome(e, render(value));
    };
}

TEST(RealValueTest, ReadTable)
{
    const std::string range = "error: data out of range in read_bool";
    // 3B is 59: the form byte and 58 characters, a one followed by 57 zeros. One character more is
    // refused straight after the two header bytes.
    const Bytes longest = bytes("09 3B 00 31") + Bytes(57, '0');
    const Bytes too_long = bytes("09 3C 00 31") + Bytes(58, '0');
    // The mismatch rows have the texts "0", nothing and "ab". They all convert to zero, which the
    // text form does not allow, so bad text needs no error of its own.
    const struct {
        const char *name;
        ReaderCall read;
        Bytes wire;
        std::string outcome;
        size_t consumed;
    } cases[] = {
        {"one_and_a_half", real_reader(), bytes("09 0D 00") + text_bytes("1.500000e+00"),
            "ok: 1.5", 15},
        {"plain_text", real_reader(), bytes("09 05 00") + text_bytes("-2.5"), "ok: -2.5", 7},
        {"zero", real_reader(), bytes("09 00"), "ok: 0", 2},
        {"tag_given", real_reader(BE_REAL), bytes("00"), "ok: 0", 1},
        {"infinity", real_reader(), bytes("09 01 40"), "ok: inf", 3},
        {"negative_infinity", real_reader(), bytes("09 01 41"), "ok: -inf", 3},
        {"nan_is_the_quiet_nan", real_reader(), bytes("09 01 60"), "ok: nan 7FF8000000000000", 3},
        {"longest", real_reader(), longest, "ok: 1e+57", 61},
        {"too_long", real_reader(), too_long, range, 2},
        {"indefinite", real_reader(), bytes("09 80"), range, 2},
        {"text_zero", real_reader(), bytes("09 02 00 30"), "error: Zero/non-zero real mismatch", 4},
        {"no_text", real_reader(), bytes("09 01 00"), "error: Zero/non-zero real mismatch", 3},
        {"not_a_number_text", real_reader(), bytes("09 03 00 61 62"),
            "error: Zero/non-zero real mismatch", 5},
        {"unknown_form", real_reader(), bytes("09 01 42"),
            "error: Unsupported real number format revceived", 3},
        {"wrong_tag", real_reader(), bytes("02 00"), "error: Wrong tag, expected BE_REAL", 1},
        {"bad_length", real_reader(), bytes("09 85"), "error: data out of range in read_length",
            2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(c.wire, c.read);
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }
}

TEST(RealValueTest, FailedFormsStoreOrNot)
{
    // An unknown form leaves the caller's value alone, but a zero in text form is stored before
    // the mismatch is reported. After an error the value therefore cannot be relied on to be the
    // old one.
    double value = 7.0;
    MemoryStream unknown(bytes("09 01 42"));
    EXPECT_NE(nullptr, read_real(unknown.stream(), &value, 0));
    EXPECT_EQ(7.0, value);
    MemoryStream zero_text(bytes("09 02 00 30"));
    EXPECT_NE(nullptr, read_real(zero_text.stream(), &value, 0));
    EXPECT_EQ(0.0, value);
}

TEST(RealValueTest, RoundTripKeepsSevenDigits)
{
    // The last two sit at the edges of the range: the smallest denormal, and a value whose seven
    // digits, -1.797693e+308, still round towards zero and so do not overflow.
    const double values[] = {1.0, -1.0, 0.1, 3.14159265358979, 6.02214076e23, 4.9e-324, -DBL_MAX};
    for (double v : values) {
        SCOPED_TRACE(v);
        MemoryStream out;
        ASSERT_EQ(nullptr, write_real(out.stream(), v));
        MemoryStream in(out.written());
        double back = 0;
        ASSERT_EQ(nullptr, read_real(in.stream(), &back, 0));
        char seven[32];
        snprintf(seven, sizeof seven, "%e", v);
        // The comparison is with v after rounding to seven digits, not with v: 3.14159265358979
        // comes back as 3.141593.
        EXPECT_EQ(strtod(seven, nullptr), back);
    }
}

} // namespace
