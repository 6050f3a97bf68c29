#pragma once
// base/address_text.h: text forms of IPv4 addresses (dotted quads) and GIDs (four hexadecimal
// bytes joined by ":"). Values are 32-bit in host order, the first byte written being the most
// significant: 10.0.0.1 and 0a:00:00:01 are both 0x0A000001.

#include <cstdint>
#include <string>

// Decimal bytes joined by ".": 0x0A000001 gives "10.0.0.1".
std::string ip2str(uint32_t v);

// A dotted quad. Empty fields are dropped ("1..2.3.4" and ".1.2.3.4." are 1.2.3.4); any count of
// fields but four throws error::EParseError "Malformed IP address: \"<s>\"", a field that is not
// a number throws str2uint's error. Each field is cut to its low byte: "1.2.3.300" gives 1.2.3.44.
uint32_t str2ip(const std::string &s);

// The same text combined without cutting the fields: ((a * 256 | b) * 256 | c) * 256 | d in 32
// bits, so a field above 255 spills into the next higher byte ("1.2.2.300" gives 0x0102032C).
// The caller must pass four fields: any other count is a broken invariant that writes
// "Assertion failed: int32_str2ip invalid [<s>]" to standard error and ends the process. A field
// that is not a number throws str2uint's error.
uint32_t int32_str2ip(const std::string &s);

// Two lower-case hexadecimal digits per byte joined by ":": 0xDEADBEEF gives "de:ad:be:ef".
std::string gid2str(uint32_t v);

// Four hexadecimal fields joined by ":" (empty fields dropped, either case, each cut to its low
// byte: "1ff:0:0:0" gives 0xFF000000). Another field count throws error::EParseError
// "Malformed GID: \"<s>\""; a field that is not hexadecimal throws error::EParseError
// "Malformed GID component: " followed by the field's own error text.
uint32_t str2gid(const std::string &s);
