/*
 * Pins down the discovery datagrams byte by byte: the checksum function, the fixed request that
 * uses it, and the test that tells replies from other datagrams. The same sixteen bytes appear in
 * the first two tests, so a wrong checksum can be told from a wrong request layout.
 */
#include "discovery/probe_packet.h"

#include "tests/support/bytes.h"
#include "tests/support/udp_responder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ProbePacketTest, Crc32KnownAnswers)
{
    EXPECT_EQ(0xCBF43926u, crc32("123456789", 9));
    EXPECT_EQ(0u, crc32("", 0));
    EXPECT_EQ(0xE8B7BE43u, crc32("a", 1));
    // The request without its last four bytes. Its checksum 0x99D72A48 ends the request in the
    // next test, most significant byte first.
    Bytes head = bytes("12 34 56 78 00 00 18 27 00 00 00 05 00 00 00 01");
    EXPECT_EQ(0x99D72A48u, crc32(head.data(), head.size()));
}

TEST(ProbePacketTest, RequestIsTheFixedTwentyBytes)
{
    // Filled with 0xEE so that a byte the builder leaves unwritten shows up.
    Bytes request(PROBE_REQUEST_SIZE, 0xEE);
    probe_build_request(request.data());
    EXPECT_EQ(hex(bytes("12 34 56 78 00 00 18 27 00 00 00 05 00 00 00 01 99 D7 2A 48")),
              hex(request));
}

TEST(ProbePacketTest, RecognisesReplies)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        int is_reply;
    };
    std::vector<uint8_t> other_fixed_word = discovery_reply(20);
    other_fixed_word[6] = 0x99;
    std::vector<uint8_t> wrong_magic = discovery_reply(20);
    wrong_magic[3] = 0x79;
    std::vector<uint8_t> wrong_length_word = discovery_reply(20);
    wrong_length_word[11] = 6;
    // Byte 12 is the top byte of the type word; a check of the low byte alone would accept this
    // datagram.
    std::vector<uint8_t> high_type_byte = discovery_reply(20);
    high_type_byte[12] = 1;
    const Case cases[] = {
        {"twenty_bytes", discovery_reply(20), 1},
        {"sixteen_bytes", discovery_reply(16), 1},
        {"longer", discovery_reply(100), 1},
        {"fifteen_bytes", discovery_reply(15), 0},
        {"empty", {}, 0},
        {"request_echo", discovery_reply(20, 1), 0},
        {"type_three", discovery_reply(20, 3), 0},
        {"fixed_word_not_examined", other_fixed_word, 1},
        {"wrong_magic", wrong_magic, 0},
        {"wrong_length_word", wrong_length_word, 0},
        {"type_is_a_whole_word", high_type_byte, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.is_reply, probe_is_reply(c.datagram.data(), c.datagram.size()));
    }
    uint8_t request[PROBE_REQUEST_SIZE];
    probe_build_request(request);
    EXPECT_EQ(0, probe_is_reply(request, sizeof request));
}

} // namespace
