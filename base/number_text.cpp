// base/number_text.cpp: the formatters and the strict parsers.
// The parsers read through a default-state string stream, so what counts as a number (sign,
// white space, overflow) is exactly what the standard stream extraction accepts.

#include "base/number_text.h"

#include "base/exception.h"
#include "base/text_util.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <typeinfo>

namespace {

// A field width for "%0*x": the text is cut at 127 bytes anyway.
int width_of(unsigned digits)
{
    // The clamp comes before the conversion to int: a huge unsigned value could turn negative, and
    // printf reads a negative "*" width as a request for left alignment.
    return digits > 127 ? 127 : static_cast<int>(digits);
}

template <typename T>
std::string type_name()
{
    const char *name = typeid(T).name();
    // A leading '*' is a marker that some C++ run-times put in front of a type name, not part of
    // its spelling, so it is kept out of the messages.
    if (*name == '*')
        name++;
    return name;
}

template <typename T>
T strict_parse(const std::string &s)
{
    const std::string type = type_name<T>();
    if (s.empty())
        throw error::EParseEmptyStringError("Cannot parse empty string to " + type);
    std::istringstream in(s);
    T value{};
    // Extraction also fails on overflow, so a number too large for T is reported as "Cannot
    // parse", not as trailing data.
    if (!(in >> value))
        throw error::EParseError("Cannot parse " + type + ": \"" + s + "\"");
    // Extraction stops at the first byte that cannot continue the number. For "12 " it reads 12
    // and leaves the blank, which peek sees, so the text is rejected.
    if (in.peek() != std::istringstream::traits_type::eof())
        throw error::EParseError("Trailing data after " + type + ": \"" + s + "\"");
    return value;
}

std::string size_text(double x)
{
    // A power of two, so multiplying by it changes only the exponent and adds no rounding error of
    // its own.
    const double step = 1.0 / 1024;
    const char *unit = "";
    // Largest unit first, and tested before rounding: 1073741823 stays in the M branch and prints
    // as "1024.00M". Negative values reach no branch and print without a unit.
    if (x >= 1073741824) {
        x = x * step * step * step;
        unit = "G";
    } else if (x >= 1048576) {
        x = x * step * step;
        unit = "M";
    } else if (x >= 1024) {
        x = x * step;
        unit = "k";
    }
    char buf[32];
    snprintf(buf, sizeof buf, "%6.2f%s", x, unit);
    return buf;
}

} // namespace

std::string uint2str(int v)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v));
    return buf;
}

std::string uint2str(unsigned v, bool two_digits)
{
    char buf[128];
    if (two_digits)
        snprintf(buf, sizeof buf, "%02u", v);
    else
        snprintf(buf, sizeof buf, "%u", v);
    return buf;
}

std::string int2str(int v, bool two_digits)
{
    char buf[128];
    if (two_digits)
        snprintf(buf, sizeof buf, "%02i", v);
    else
        snprintf(buf, sizeof buf, "%i", v);
    return buf;
}

std::string long2str(int64_t v)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%" PRId64, v);
    return buf;
}

std::string ulong2str(uint64_t v)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%" PRIu64, v);
    return buf;
}

std::string bool2str(bool v)
{
    return v ? "true" : "false";
}

std::string byte2hex(int v)
{
    char buf[128];
    // Two digits is a minimum, not a cut: -1 gives "ffffffff" with a 32-bit int.
    snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(v));
    return buf;
}

std::string int2hex(int v, unsigned min_digits)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%0*x", width_of(min_digits), static_cast<unsigned>(v));
    return buf;
}

std::string ptr2hex(uint64_t p, unsigned min_digits)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%0*" PRIX64, width_of(min_digits > 16 ? min_digits : 16), p);
    return buf;
}

std::string ptr2hex(uint64_t p)
{
    return ptr2hex(p, 0);
}

std::string size2str(double x)
{
    return size_text(x);
}

std::string bytes2str(uint64_t bytes)
{
    return size_text(static_cast<double>(bytes));
}

std::string double2str(int width, int precision, double x)
{
    // Handled before formatting because printf would pad these words to the width and may put a
    // sign on nan. The words returned here are ones str2double accepts.
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    char buf[128];
    // Negative values must not reach the "*" fields: a width of -8 would mean left alignment in 8
    // columns, not "no width".
    if (width >= 0 && precision >= 0)
        snprintf(buf, sizeof buf, "%*.*f", width, precision, x);
    else if (width >= 0)
        snprintf(buf, sizeof buf, "%*f", width, x);
    else if (precision >= 0)
        snprintf(buf, sizeof buf, "%.*f", precision, x);
    else
        snprintf(buf, sizeof buf, "%f", x);
    return buf;
}

std::string secs2hms(int64_t seconds, bool with_units)
{
    int hours = static_cast<int>(seconds / 3600);
    // For 3723 this is 62 - 1 * 60 = 2. Division truncates toward zero, so each nonzero part of a
    // negative time carries its own sign: -3723 gives "-1:-2:-3".
    int minutes = static_cast<int>(seconds / 60 - (seconds / 3600) * 60);
    int secs = static_cast<int>(seconds % 60);
    char buf[128];
    if (with_units)
        snprintf(buf, sizeof buf, "%02ih %02im %02is ", hours, minutes, secs);
    else
        snprintf(buf, sizeof buf, "%02i:%02i:%02i", hours, minutes, secs);
    return buf;
}

uint64_t str2ulong(const std::string &s)
{
    return strict_parse<uint64_t>(s);
}

int32_t str2int(const std::string &s)
{
    return strict_parse<int32_t>(s);
}

uint32_t str2uint(const std::string &s)
{
    return strict_parse<uint32_t>(s);
}

int64_t str2long(const std::string &s)
{
    return strict_parse<int64_t>(s);
}

double str2double(const std::string &s)
{
    const char *begin = s.c_str();
    char *end = nullptr;
    double value = strtod(begin, &end);
    // Comparing with the full size rejects trailing bytes and also a zero byte inside s, where
    // strtod stops. For the empty text both sides are equal, and strtod's 0 is returned.
    if (end == begin + s.size())
        return value;
    if (s == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf")
        return std::numeric_limits<double>::infinity();
    if (s == "-inf")
        return -std::numeric_limits<double>::infinity();
    throw error::EParseError("Error parsing: \"" + s + "\"");
}

uint8_t hexstr2byte(const std::string &s)
{
    std::istringstream in(s);
    // A 32-bit target, because extracting into a uint8_t would read one character instead of a
    // number. Text beyond 32 bits, such as "100000000", fails the extraction.
    uint32_t value = 0;
    if (!(in >> std::hex >> value))
        throw error::EParseError("Unable to parse 8-bit unsigned integer from string \"" + s +
                                 "\"");
    char extra = 0;
    // Extracting a char skips white space first, which is why blanks at the end pass here but not
    // in strict_parse.
    if (in >> extra)
        throw error::EParseError("Trailing data after 8-bit unsigned integer: \"" + s + "\"");
    return static_cast<uint8_t>(value & 0xff);
}

uint32_t hexstr2uint(const std::string &s)
{
    const char *begin = s.c_str();
    char *end = nullptr;
    // strtoul sets errno only on failure, so a value left by an earlier call would otherwise look
    // like an overflow here.
    errno = 0;
    unsigned long value = strtoul(begin, &end, 16);
    if (errno == ERANGE)
        throw error::EParseError("Value \"" + s + "\" out of range");
    // end points at the first unread byte, the "g" in "12g4". Reading it is valid even at the end
    // of the text, since c_str() ends in a zero byte.
    if (end != begin + s.size())
        throw error::EParseError("Unexpected character: " + quote_string(std::string(1, *end)) +
                                 " in hex string " + quote_string(s));
    return static_cast<uint32_t>(value);
}
