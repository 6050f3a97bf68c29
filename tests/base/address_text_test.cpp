/*
 * Checks the conversions between a 32-bit number and its dotted or colon-separated text, in both
 * directions. One table feeds three parsers that share a signature, and each row expects either a
 * value or an exact error message; a round trip then sends formatted text back through the
 * parsers. A wrong field count for int32_str2ip gets a death test, because there it aborts the
 * process where str2ip throws.
 */
#include "base/address_text.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace {

TEST(AddressTextTest, FormatsTable)
{
    EXPECT_EQ("10.0.0.1", ip2str(0x0A000001));
    EXPECT_EQ("0.0.0.0", ip2str(0));
    EXPECT_EQ("255.255.255.255", ip2str(0xFFFFFFFF));
    EXPECT_EQ("0a:00:00:01", gid2str(0x0A000001));
    EXPECT_EQ("de:ad:be:ef", gid2str(0xDEADBEEF));
    EXPECT_EQ("00:00:00:00", gid2str(0));
}

struct ParseCase {
    const char *name;
    std::function<uint32_t(const std::string &)> parse;
    std::string input;
    uint32_t value;
    const char *error; // exact message; nullptr when the value is expected
};

TEST(AddressTextTest, ParsesTable)
{
    // 300 is 0x12C. str2ip cuts the field to 0x2C, while int32_str2ip lets the 0x100 spill into
    // the third byte and turns its 2 into 3. The spill rows use 2 there because OR-ing the spilled
    // bit into a 3 would change nothing.
    const ParseCase cases[] = {
        {"ip", str2ip, "10.0.0.1", 0x0A000001, nullptr},
        {"ip_empty_fields", str2ip, "1..2.3.4", 0x01020304, nullptr},
        {"ip_outer_dots", str2ip, ".1.2.3.4.", 0x01020304, nullptr},
        {"ip_low_byte_kept", str2ip, "1.2.3.300", 0x0102032C, nullptr},
        {"ip_spill_cut", str2ip, "1.2.2.300", 0x0102022C, nullptr},
        {"ip_leading_space", str2ip, " 1.2.3.4", 0x01020304, nullptr},
        {"ip_three_fields", str2ip, "1.2.3", 0, "Malformed IP address: \"1.2.3\""},
        {"ip_five_fields", str2ip, "1.2.3.4.5", 0, "Malformed IP address: \"1.2.3.4.5\""},
        {"ip_empty", str2ip, "", 0, "Malformed IP address: \"\""},
        {"ip_not_number", str2ip, "1.2.3.x", 0, "Cannot parse j: \"x\""},
        {"ip_trailing_space", str2ip, "1.2.3.4 ", 0, "Trailing data after j: \"4 \""},
        {"int32_spill", int32_str2ip, "1.2.2.300", 0x0102032C, nullptr},
        {"int32_plain", int32_str2ip, "192.168.1.2", 0xC0A80102, nullptr},
        {"int32_wraps", int32_str2ip, "4294967295.0.0.0", 0xFF000000, nullptr},
        {"int32_not_number", int32_str2ip, "1.2.x.4", 0, "Cannot parse j: \"x\""},
        {"gid_mixed_case", str2gid, "DE:ad:BE:ef", 0xDEADBEEF, nullptr},
        {"gid_short_fields", str2gid, "1:2:3:4", 0x01020304, nullptr},
        {"gid_low_byte_kept", str2gid, "1ff:0:0:0", 0xFF000000, nullptr},
        {"gid_empty_fields", str2gid, ":1::2:3:4:", 0x01020304, nullptr},
        {"gid_three_fields", str2gid, "a:b:c", 0, "Malformed GID: \"a:b:c\""},
        {"gid_bad_component", str2gid, "a:b:c:zz", 0,
            "Malformed GID component: Unable to parse 8-bit unsigned integer from string \"zz\""},
        {"gid_trailing_junk", str2gid, "a:b:c:1z", 0,
            "Malformed GID component: Trailing data after 8-bit unsigned integer: \"1z\""},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            uint32_t got = c.parse(c.input);
            EXPECT_EQ(nullptr, c.error);
            EXPECT_EQ(c.value, got);
        } catch (const error::EParseError &e) {
            // An unexpected throw is compared with "(no error)", so the failure report shows the
            // message that arrived.
            EXPECT_EQ(c.error ? c.error : "(no error)", e.message());
        }
    }
}

TEST(AddressTextTest, RoundTrips)
{
    for (uint32_t v : {0u, 1u, 0x0A000001u, 0x7F000001u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(v, str2ip(ip2str(v)));
        EXPECT_EQ(v, int32_str2ip(ip2str(v)));
        EXPECT_EQ(v, str2gid(gid2str(v)));
    }
}

TEST(AddressTextDeathTest, Int32WrongFieldCountEndsTheProcess)
{
    EXPECT_EXIT(int32_str2ip("1.2.3"), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: int32_str2ip invalid \\[1\\.2\\.3\\]\n$");
    // The fourth field is no number, yet the outcome is the abort and not a parse error: the field
    // count is judged before x is parsed.
    EXPECT_EXIT(int32_str2ip("1.2.3.x.5"), testing::KilledBySignal(SIGABRT),
        "^Assertion failed: int32_str2ip invalid \\[1\\.2\\.3\\.x\\.5\\]\n$");
}

} // namespace
