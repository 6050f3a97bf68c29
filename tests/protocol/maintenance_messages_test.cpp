// The key, time and maintenance messages: exact bytes, the two-byte identifiers, the
// microsecond and upgrade bounds, and big numbers at the writers' limit.

#include "protocol/catalogue.h"

#include "codec/tags.h"
#include "tests/support/bytes.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The word count is the byte count divided by four plus one, so a partial last group still has
// room: 141 bytes ask for 36. A failed bn_set_data is only recorded, because gtest's ASSERT macros
// need a function returning void. The caller frees the result with bn_free.
bignum *number_from(const Bytes &magnitude)
{
    bignum *n = bn_new_sized(0, magnitude.size() / 4 + 1);
    EXPECT_EQ(nullptr, bn_set_data(n, magnitude.data(), magnitude.size()));
    return n;
}

TEST(MaintenanceMessagesTest, WritesExactBytes)
{
    char ok[] = "ok";
    downtime_resp done = {1, ok};
    MemoryStream downtime;
    ASSERT_EQ(nullptr, write_downtime_resp(downtime.stream(), &done));
    // Identifier 7F 1F, indefinite length 80, boolean 01 01 01, string 04 02 with "ok", then the
    // two zero bytes that end the message.
    EXPECT_EQ(bytes("7F 1F 80 01 01 01 04 02 6F 6B 00 00"), downtime.written());
    MemoryStream downtime_in(downtime.written());
    downtime_resp got = {};
    EXPECT_EQ(nullptr, read_downtime_resp(downtime_in.stream(), &got, 0));
    EXPECT_EQ(1, got.success);
    EXPECT_STREQ("ok", got.message);
    EXPECT_EQ(0u, downtime_in.remaining());
    // The reader allocated this string; the one that was sent is a local array and must not be
    // freed.
    free(got.message);

    MemoryStream scan;
    ASSERT_EQ(nullptr, write_h_w_scan_req(scan.stream()));
    EXPECT_EQ(bytes("7F 20 80 00 00"), scan.written());
    MemoryStream scan_in(scan.written());
    // The message has no fields, so the reader gets by with a null record.
    EXPECT_EQ(nullptr, read_h_w_scan_req(scan_in.stream(), nullptr, 0));
    EXPECT_EQ(0u, scan_in.remaining());

    MemoryStream rescan;
    h_w_scan_resp nack = 1;
    ASSERT_EQ(nullptr, write_h_w_scan_resp(rescan.stream(), &nack));
    ASSERT_EQ(nullptr, write_rescan_req(rescan.stream()));
    // Two messages share one stream, and the second follows the end bytes of the first with
    // nothing in between.
    EXPECT_EQ(bytes("7F 21 80 01 01 01 00 00 7F 22 80 00 00"), rescan.written());

    // Zero has empty contents; a record's null number is written the same way.
    auth_challenge zero = bn_new(0);
    MemoryStream challenge;
    ASSERT_EQ(nullptr, write_auth_challenge(challenge.stream(), &zero));
    EXPECT_EQ(bytes("66 80 02 00 00 00"), challenge.written());
    bn_free(zero);
    auth_challenge none = nullptr;
    MemoryStream null_challenge;
    ASSERT_EQ(nullptr, write_auth_challenge(null_challenge.stream(), &none));
    EXPECT_EQ(bytes("66 80 02 00 00 00"), null_challenge.written());
    MemoryStream challenge_in(null_challenge.written());
    auth_challenge read_back = nullptr;
    ASSERT_EQ(nullptr, read_auth_challenge(challenge_in.stream(), &read_back, 0));
    // A null number does not survive the trip as null: the reader allocates a number equal to
    // zero, which the caller then owns.
    ASSERT_NE(nullptr, read_back);
    EXPECT_EQ(1, bn_equal_word(read_back, 0));
    bn_free(read_back);

    server_time_req now = {-2, 999999};
    MemoryStream time;
    ASSERT_EQ(nullptr, write_server_time_req(time.stream(), &now));
    // -2 takes the single byte FE. 999999 is 0F 42 3F, whose top bit is clear, so it needs no
    // padding byte to stay positive.
    EXPECT_EQ(bytes("77 80 02 01 FE 02 03 0F 42 3F 00 00"), time.written());
}

TEST(MaintenanceMessagesTest, ReadsEdgeCases)
{
    server_time_resp time = {};
    // 0F 42 40 is 1000000, one more than the largest microsecond value.
    MemoryStream late(bytes("78 80 02 00 02 03 0F 42 40 00 00"));
    EXPECT_STREQ("server_time_resp.serverTimeUSec: data out of range in read_signed_int",
                 read_server_time_resp(late.stream(), &time, 0));
    // The reader stores the value before it checks the range, so after an error the record can
    // hold a number outside the bounds.
    EXPECT_EQ(1000000, time.serverTimeUSec);
    // A lone FF is sign-extended to -1, just below the lower bound.
    MemoryStream negative(bytes("78 80 02 00 02 01 FF 00 00"));
    EXPECT_STREQ("server_time_resp.serverTimeUSec: data out of range in read_signed_int",
                 read_server_time_resp(negative.stream(), &time, 0));

    server_time_req before = {0, -1};
    MemoryStream out;
    EXPECT_STREQ("server_time_req.agentTimeUSec: data out of range in write_signed_int",
                 write_server_time_req(out.stream(), &before));
    // Nothing is rolled back on an error: the header and the zero seconds field, written as 02 00,
    // stay in the stream, while the refused field leaves no byte.
    EXPECT_EQ(bytes("77 80 02 00"), out.written());

    // The tag of g_s_l_nonce handed to the keep-alive reader: refused without reading.
    MemoryStream nonce(bytes("80 02 01 05 00 00"));
    g_s_l_keep_alive interval = 0;
    EXPECT_STREQ("Wrong tag (211) encountered in read_g_s_l_keep_alive",
                 read_g_s_l_keep_alive(nonce.stream(), &interval, 211));
    EXPECT_EQ(0u, nonce.consumed());
    // The refusal consumed nothing, so the same stream can be read again with the matching tag. It
    // starts at the length byte because a given tag means the identifier was already taken.
    EXPECT_EQ(nullptr, read_g_s_l_keep_alive(nonce.stream(), &interval, 235));
    EXPECT_EQ(5, interval);

    // Two-byte identifiers: tag argument 0 reads both bytes, a given tag neither.
    MemoryStream rescan(bytes("7F 23 80 01 01 00 04 00 00 00"));
    rescan_resp result = {};
    EXPECT_EQ(nullptr, read_rescan_resp(rescan.stream(), &result, 0));
    EXPECT_EQ(0u, rescan.remaining());
    free(result.message);
    MemoryStream swapped(bytes("7F 22 80 00 00"));
    EXPECT_STREQ("Wrong tag (275) encountered in read_rescan_resp",
                 read_rescan_resp(swapped.stream(), &result, 0));
    // Length 05 does match the five content bytes, so the form of the length is the sole ground
    // for refusal.
    MemoryStream definite(bytes("7F 1F 05 01 01 01 04 00"));
    downtime_resp down = {};
    EXPECT_STREQ("Definite length read in read_downtime_resp",
                 read_downtime_resp(definite.stream(), &down, 0));
}

// data may carry a whole package: 16 MiB pass both ways, one byte more is refused both ways.
TEST(MaintenanceMessagesTest, UpgradeDataBound)
{
    std::string package(16777216, 'p');
    upgrade_resp sent = {3, &package[0]};
    MemoryStream out;
    ASSERT_EQ(nullptr, write_upgrade_resp(out.stream(), &sent));
    // The header is 11 bytes: two for identifier and length, three for the integer 3, and six for
    // the string's tag and its long-form length 01 00 00 00, which is 16777216.
    EXPECT_EQ(bytes("6D 80 02 01 03 04 84 01 00 00 00"),
              Bytes(out.written().begin(), out.written().begin() + 11));
    MemoryStream in(out.written());
    upgrade_resp got = {};
    EXPECT_EQ(nullptr, read_upgrade_resp(in.stream(), &got, 0));
    EXPECT_EQ(3, got.requiredCaps);
    EXPECT_TRUE(got.data && package == got.data);
    free(got.data);

    package.push_back('p');
    // push_back may have moved the buffer, so the pointer is taken again.
    sent.data = &package[0];
    MemoryStream over;
    EXPECT_STREQ("upgrade_resp.data: data out of range in write_string",
                 write_upgrade_resp(over.stream(), &sent));
    // The string's tag 04 is already out when the length is refused, unlike an integer out of
    // range, which leaves no tag behind.
    EXPECT_EQ(bytes("6D 80 02 01 03 04"), over.written());
    // The reader refuses on the length alone, before any contents arrive.
    MemoryStream claimed(bytes("6D 80 02 01 03 04 84 01 00 00 01"));
    // The old data pointer was freed above; clearing the record makes the null check below speak
    // for this read alone.
    got = {};
    EXPECT_STREQ("upgrade_resp.data: data out of range in read_string",
                 read_upgrade_resp(claimed.stream(), &got, 0));
    EXPECT_EQ(nullptr, got.data);
}

TEST(MaintenanceMessagesTest, ModulusBeyondTheWriterLimit)
{
    // 01 followed by 140 zero bytes makes a 141-byte magnitude, one byte over the limit.
    diffie_hellmann_parameters group = {number_from(bytes("01") + Bytes(140, 0)), bn_new(2)};
    MemoryStream out;
    EXPECT_STREQ("diffie_hellmann_parameters.modulus: Buffer given to bn_get_data is too small",
                 write_diffie_hellmann_parameters(out.stream(), &group));
    EXPECT_EQ(bytes("64 80"), out.written());
    bn_free(group.modulus);

    // 140 bytes is the largest magnitude that goes out.
    group.modulus = number_from(Bytes(140, 0xFF));
    MemoryStream fits;
    ASSERT_EQ(nullptr, write_diffie_hellmann_parameters(fits.stream(), &group));
    // 140 is above 127, so the length takes the long form 81 8C. No zero byte precedes the first
    // FF although its top bit is set: the magnitude goes out unsigned.
    EXPECT_EQ(bytes("64 80 02 81 8C FF"),
              Bytes(fits.written().begin(), fits.written().begin() + 6));
    EXPECT_EQ(bytes("02 01 02 00 00"), Bytes(fits.written().end() - 5, fits.written().end()));
    bn_free(group.modulus);
    bn_free(group.generator);
}

} // namespace
