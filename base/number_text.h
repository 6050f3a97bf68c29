#pragma once
// base/number_text.h: numbers to text and back.
// Formatters go through snprintf into a local buffer (128 bytes, 32 for sizes) and never throw
// beyond the string library's own errors. The strict parsers reject empty input and any trailing
// byte with error::EParseEmptyStringError / error::EParseError; their messages name the target
// type as the run-time type information spells it: "m" (unsigned 64-bit), "l" (signed 64-bit),
// "j" (unsigned 32-bit) and "i" (signed 32-bit).

#include <cstdint>
#include <string>

// "%u": the 32 bits of v shown unsigned (-1 gives 4294967295).
std::string uint2str(int v);
// "%02u" when two_digits, else "%u".
std::string uint2str(unsigned v, bool two_digits);
// "%02i" when two_digits, else "%i" (-7 stays -7 either way).
std::string int2str(int v, bool two_digits);
std::string long2str(int64_t v);
std::string ulong2str(uint64_t v);
// "true" or "false".
std::string bool2str(bool v);

// Lower-case hexadecimal with at least two digits: 5 gives 05, 291 gives 123.
std::string byte2hex(int v);
// Lower-case hexadecimal with zeros in front up to min_digits digits.
std::string int2hex(int v, unsigned min_digits);
// Sixteen upper-case hexadecimal digits, or min_digits when that is more. The one-argument form
// is min_digits 0. Addresses go in as their integer value.
std::string ptr2hex(uint64_t p, unsigned min_digits);
std::string ptr2hex(uint64_t p);

// A size in bytes as "%6.2f" of x in the largest of G, M and k (powers of 1024) that x reaches,
// followed by the unit: 1536 gives "  1.50k", 100 gives "100.00".
std::string size2str(double x);
// The same text for a byte count. At exactly 1024, 1048576 and 1073741824 it also switches to the
// next unit ("  1.00k", "  1.00M", "  1.00G"), so it agrees with size2str for every value.
std::string bytes2str(uint64_t bytes);

// "nan", "inf" or "-inf" for those values, whatever width and precision; otherwise x as "%f"
// with the width and the precision that are 0 or more: (8, 3, 3.14159) gives "   3.142",
// (-1, -1, 2.5) gives "2.500000". Cut at 127 bytes.
std::string double2str(int width, int precision, double x);

// Hours, minutes and seconds, each "%02i", by truncating division; hours are not reduced modulo
// 24. "01:02:03" for 3723, or with units "01h 02m 03s " (trailing space included).
std::string secs2hms(int64_t seconds, bool with_units);

// Strict decimal parsers: leading white space and a sign are accepted, overflow and any trailing
// byte (white space included) are not.
uint64_t str2ulong(const std::string &s);
int32_t str2int(const std::string &s);
uint32_t str2uint(const std::string &s);
int64_t str2long(const std::string &s);

// strtod of the whole text (the empty text gives 0), or the exact words "nan", "inf", "-inf";
// anything else throws error::EParseError "Error parsing: \"<s>\"".
double str2double(const std::string &s);

// A hexadecimal number (leading, but no other, white space; either case), reduced to its low 8
// bits without a range check: "1ff" gives 255. Trailing white space is allowed.
uint8_t hexstr2byte(const std::string &s);

// strtoul base 16 of the whole text (white space, sign and 0x prefix as strtoul takes them),
// reduced to the low 32 bits; the empty text gives 0.
uint32_t hexstr2uint(const std::string &s);
