/*
 * Checks the dotted text of a Version and its five-byte serial form. The text shows the four
 * numbers in full, but the bytes keep only the low bits: one byte for each of the first three
 * numbers, then two for the last, high byte first. Larger numbers are cut without an error, so
 * reading back need not give the version that was written.
 */
#include "base/version.h"

#include "base/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct SerialCase {
    const char *name;
    Version version;
    std::string text;
    Bytes bytes;
    // Differs from version once a number exceeds its bytes: 0x12345 is stored as 23 45 and returns
    // as 0x2345.
    Version back; // what the five bytes read back as
};

TEST(VersionTest, TextAndSerialFormTable)
{
    const SerialCase cases[] = {
        {"plain", {1, 2, 3, 4}, "1.2.3.4", {1, 2, 3, 0, 4}, {1, 2, 3, 4}},
        {"build_two_bytes", {1, 2, 3, 258}, "1.2.3.258", {1, 2, 3, 1, 2}, {1, 2, 3, 258}},
        {"all_cut", {256, 0, 0, 65536}, "256.0.0.65536", {0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {"low_bits_kept", {0x1FF, 0x100 + 7, 0xFFFFFFFF, 0x12345}, "511.263.4294967295.74565",
            {0xFF, 7, 0xFF, 0x23, 0x45}, {255, 7, 255, 0x2345}},
        {"largest_serial", {255, 255, 255, 65535}, "255.255.255.65535",
            {255, 255, 255, 255, 255}, {255, 255, 255, 65535}},
        {"zero", {}, "0.0.0.0", {0, 0, 0, 0, 0}, {}},
    };
    for (const SerialCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, version2str(c.version));
        EXPECT_EQ(c.bytes, serialize_version(c.version));
        EXPECT_EQ(c.back, deserialize_version(c.bytes));
    }
    EXPECT_EQ("3.1.0.12", version2str({3, 1, 0, 12}));
}

TEST(VersionTest, OnlyFiveBytesDeserialize)
{
    // Includes the empty input and both neighbours of five, so neither a short nor a longer buffer
    // passes.
    for (size_t length : {0u, 1u, 4u, 6u, 100u}) {
        SCOPED_TRACE(length);
        try {
            deserialize_version(Bytes(length, 1));
            ADD_FAILURE() << "no error";
        } catch (const error::EParseError &e) {
            EXPECT_EQ("Wrong length - not a serialized version", e.message());
        }
    }
}

} // namespace
