// fuzz/numbers.cpp: the strict number parsers, and the formatters whose text they read back.
// The first byte picks the parser, the rest is its text. Each integer parser must accept
// exactly what a standard stream reads in full (white space first, a sign, decimal digits, no
// overflow, nothing after), with its exact error texts; an unsigned parser given a minus sign
// takes the negated value, as the stream does. The hexadecimal and floating parsers are held to
// the strtoul and strtod readings. error::EParseError is the only exception allowed out.

#include "base/exception.h"
#include "base/number_text.h"
#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The values index the first input byte modulo PARSERS, so a byte of 11 picks ULONG (11 % 8 = 3).
// PARSERS must stay last as the count, and reordering the others changes which parser a stored
// input exercises.
enum Parser { INT, UINT, LONG, ULONG, DOUBLE, HEX_BYTE, HEX_UINT, FORMAT, PARSERS };

// Reduces a call to one comparable string: the message of the parse error it threw, or "" when it
// returned. Exceptions of other types are not caught and end the run.
template <typename Call> std::string error_of(Call call)
{
    try {
        call();
    } catch (const error::EParseEmptyStringError &e) {
        // The prefix makes the exception's type part of the comparison; stream_integer puts the
        // same prefix on its text for empty input.
        return "empty: " + e.message();
    } catch (const error::EParseError &e) {
        std::string message = e.message();
        // An empty message would look the same as success to the callers.
        FUZZ_CHECK(!message.empty());
        return message;
    }
    return "";
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a default stream reads for an integer of the given width: the error text ("" for none)
// and the value's bits.
std::string stream_integer(const std::string &s, const char *type, bool is_signed, int bits,
                           uint64_t *value)
{
    if (s.empty())
        return std::string("empty: Cannot parse empty string to ") + type;
    const std::string cannot = std::string("Cannot parse ") + type + ": \"" + s + "\"";
    size_t i = 0;
    while (i < s.size() && is_space(s[i]))
        i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    size_t digits = i;
    unsigned __int128 magnitude = 0;
    // 2^65 lies above every limit for widths up to 64 bits, so clamping there keeps an overflow
    // visible, while the next step of times ten plus a digit still fits in 128 bits however long
    // the text is.
    const unsigned __int128 cap = static_cast<unsigned __int128>(1) << 65;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        magnitude = magnitude * 10 + static_cast<unsigned>(s[i] - '0');
        if (magnitude > cap)
            magnitude = cap;
        i++;
    }
    // Reached for white space alone, a lone sign, or a sign followed by a non-digit such as "+-1".
    if (i == digits)
        return cannot;
    unsigned __int128 limit;
    // For 32 bits the signed limit is 2147483647, or 2147483648 after a minus sign; the unsigned
    // limit is 4294967295 with either sign.
    if (is_signed)
        limit = (static_cast<unsigned __int128>(1) << (bits - 1)) - (negative ? 0 : 1);
    else
        limit = (static_cast<unsigned __int128>(1) << bits) - 1;
    // Overflow is decided before trailing data, so "99999999999x" at 32 bits expects the "Cannot
    // parse" text.
    if (magnitude > limit)
        return cannot;
    uint64_t v = static_cast<uint64_t>(magnitude);
    // Two's complement negation: "-1" gives sixty-four one bits, which the mask below cuts to
    // 0xFFFFFFFF for a 32-bit type.
    if (negative)
        v = ~v + 1;
    // Shifting a 64-bit value by 64 is undefined, so the full width skips the mask.
    if (bits < 64)
        v &= (uint64_t(1) << bits) - 1;
    *value = v;
    // White space after the digits counts as trailing data too: "5 " is refused.
    if (i < s.size())
        return std::string("Trailing data after ") + type + ": \"" + s + "\"";
    return "";
}

// Signedness and width are taken from T, so T must match what parse returns, or the wrong limits
// are applied.
template <typename T, typename Parse>
void integer(const std::string &s, const char *type, Parse parse)
{
    uint64_t expected = 0;
    std::string expected_error =
        stream_integer(s, type, static_cast<T>(-1) < 0, 8 * sizeof(T), &expected);
    T got = 0;
    FUZZ_CHECK(error_of([&] { got = parse(s); }) == expected_error);
    if (expected_error.empty()) {
        uint64_t bits = static_cast<uint64_t>(got);
        // Converting a negative int32_t to uint64_t extends its sign; the mask drops those upper
        // bits so that -1 compares as 0xFFFFFFFF, the form stream_integer yields.
        if (sizeof(T) < 8)
            bits &= (uint64_t(1) << (8 * sizeof(T))) - 1;
        FUZZ_CHECK(bits == expected);
    }
}

// Comparing bytes tells 0.0 from -0.0, which == would not; NaNs match whatever their payload.
bool same_double(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

void parse_double(const std::string &s)
{
    char *end = nullptr;
    double value = strtod(s.c_str(), &end);
    // An empty string counts as whole, since strtod leaves end at the start, and must therefore
    // parse as 0. A NUL inside the text stops strtod early, so such text is not whole.
    bool whole = end == s.c_str() + s.size();
    double got = 0;
    std::string error = error_of([&] { got = str2double(s); });
    if (whole) {
        FUZZ_CHECK(error.empty());
        // errno is not consulted, so "1e999" must be accepted as infinity.
        FUZZ_CHECK(same_double(got, value));
    } else if (s == "nan" || s == "inf" || s == "-inf") {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(same_double(got, s == "nan" ? NAN : s == "inf" ? INFINITY : -INFINITY));
    } else {
        FUZZ_CHECK(error == "Error parsing: \"" + s + "\"");
    }
}

// A hexadecimal number alone between optional white space, as any reading accepts it.
bool plain_hex(const std::string &s, size_t max_digits, uint32_t *value, bool trailing_space)
{
    size_t i = 0;
    while (i < s.size() && is_space(s[i]))
        i++;
    size_t start = i;
    uint32_t v = 0;
    while (i < s.size() && is_hex(s[i])) {
        // Setting bit 0x20 lower-cases letters and leaves digits unchanged: 'B' becomes 'b', at
        // index 11.
        v = v * 16 + static_cast<uint32_t>(strchr("0123456789abcdef", s[i] | 0x20) - "0123456789abcdef");
        i++;
    }
    // Both callers allow 8 digits, which is what fits in v; leading zeros count towards them.
    if (i == start || i - start > max_digits)
        return false;
    while (trailing_space && i < s.size() && is_space(s[i]))
        i++;
    *value = v;
    return i == s.size();
}

void hex_byte(const std::string &s)
{
    uint8_t got = 0;
    std::string error = error_of([&] { got = hexstr2byte(s); });
    uint32_t value = 0;
    if (plain_hex(s, 8, &value, true)) {
        FUZZ_CHECK(error.empty());
        // More than two digits are accepted and only the low byte is kept: "1FF" gives 0xFF.
        FUZZ_CHECK(got == (value & 0xFF));
    }
    // Text that is neither plain nor foreign, such as "0x1F" or "-1", may be accepted or refused;
    // only its error text is then checked.
    bool foreign = false;
    for (char c : s)
        foreign = foreign || !(is_hex(c) || is_space(c) || c == '+' || c == '-' || c == 'x' ||
                               c == 'X');
    if (foreign || s.empty())
        FUZZ_CHECK(!error.empty());
    if (!error.empty())
        FUZZ_CHECK(error == "Unable to parse 8-bit unsigned integer from string \"" + s + "\"" ||
                   error == "Trailing data after 8-bit unsigned integer: \"" + s + "\"");
}

void hex_uint(const std::string &s)
{
    uint32_t got = 0;
    std::string error = error_of([&] { got = hexstr2uint(s); });
    uint32_t value = 0;
    // Unlike in hex_byte, empty text must read as 0, and trailing white space does not count as
    // plain because strtoul would stop before it.
    if (s.empty() || plain_hex(s, 8, &value, false)) {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(got == value);
    }
    char *end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an old ERANGE would be mistaken for a
    // new one.
    errno = 0;
    unsigned long full = strtoul(s.c_str(), &end, 16);
    bool range = errno == ERANGE;
    // Range comes first: digits that overflow and are followed by junk expect the range text.
    if (range)
        FUZZ_CHECK(error == "Value \"" + s + "\" out of range");
    else if (end != s.c_str() + s.size())
        FUZZ_CHECK(error.compare(0, 22, "Unexpected character: ") == 0);
    else
        FUZZ_CHECK(error.empty() && got == static_cast<uint32_t>(full));
}

// Formatted numbers read back as themselves.
void formats(FuzzInput &input)
{
    uint32_t a = input.u32();
    uint32_t b = input.u32();
    int64_t wide = static_cast<int64_t>(uint64_t(a) << 32 | b);
    FUZZ_CHECK(str2int(int2str(static_cast<int32_t>(a), false)) == static_cast<int32_t>(a));
    FUZZ_CHECK(str2int(int2str(static_cast<int32_t>(a), true)) == static_cast<int32_t>(a));
    FUZZ_CHECK(str2uint(uint2str(static_cast<int>(a))) == a);
    FUZZ_CHECK(str2uint(uint2str(a, true)) == a);
    FUZZ_CHECK(str2long(long2str(wide)) == wide);
    FUZZ_CHECK(str2ulong(ulong2str(static_cast<uint64_t>(wide))) == static_cast<uint64_t>(wide));
    FUZZ_CHECK(hexstr2uint(int2hex(static_cast<int>(a), b % 16)) == a);
    FUZZ_CHECK(hexstr2byte(byte2hex(static_cast<int>(a & 0xFF))) == (a & 0xFF));
    double d;
    // Reusing the raw bits as a double reaches NaNs, infinities and subnormals; b is both the low
    // half of those bits and the source of the argument b % 20.
    memcpy(&d, &wide, sizeof d);
    std::string text = double2str(-1, static_cast<int>(b % 20), d);
    if (std::isnan(d))
        FUZZ_CHECK(text == "nan");
    else if (std::isinf(d))
        FUZZ_CHECK(text == (d > 0 ? "inf" : "-inf"));
    else
        FUZZ_CHECK(!text.empty() && text.size() <= 127);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    Parser p = static_cast<Parser>(input.byte() % PARSERS);
    // Handled before rest() because formats draws binary integers from the input instead of text.
    if (p == FORMAT) {
        formats(input);
        return 0;
    }
    std::string s = input.rest();
    switch (p) {
    case INT:
        // The letter is the type name expected inside the parser's error text, so it has to match
        // exactly.
        integer<int32_t>(s, "i", str2int);
        break;
    case UINT:
        integer<uint32_t>(s, "j", str2uint);
        break;
    case LONG:
        integer<int64_t>(s, "l", str2long);
        break;
    case ULONG:
        integer<uint64_t>(s, "m", str2ulong);
        break;
    case DOUBLE:
        parse_double(s);
        break;
    case HEX_BYTE:
        hex_byte(s);
        break;
    case HEX_UINT:
        hex_uint(s);
        break;
    // Neither gets here: FORMAT has returned above and the modulo excludes PARSERS.
    case FORMAT:
    case PARSERS:
        break;
    }
    return 0;
}
