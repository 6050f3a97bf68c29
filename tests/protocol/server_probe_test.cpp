/*
 * Runs probe_server against a scripted peer on the loopback address and checks four things: the
 * returned text, the status, the reported local address and the exact bytes the peer received.
 * Each test first scripts the peer with what to expect and what to answer, starts it, makes the
 * call, and then uses finish() to learn whether the script was followed. The table covers one
 * exchange with many answers; the other tests cover an empty name, null outputs and a port where
 * nobody listens.
 */
#include "protocol/server_probe.h"

#include "os/tcp_socket.h"
#include "tests/support/bytes.h"
#include "tests/support/loopback_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What the agent sends for the name "a" and the domain ".".
const Bytes kRequest = bytes("60 80 02 02 02 03 A1 80 04 01 61 04 01 2E 04 00 01 01 01 01 01 01"
                             "01 01 01 00 00 00 00");
// An empty negotiate_ack, identifier 62. It follows the request on the same connection once the
// offer has been accepted.
const Bytes kAck = bytes("62 80 00 00");

// Sockets must be started before a peer or a probe can use them, so this runs ahead of each test
// and stops it on failure.
class ServerProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, socket_subsystem_start());
    }
};

struct AnswerCase {
    const char *name;
    const char *answer;
    const char *result; // null: accepted
    // 0 for an accepted offer, 1 when the server refuses with a reason of its own, 2 for every
    // other failure in these tests.
    int status;
    // Defaults to false, so only rows in which the peer hangs up need to give it.
    bool peer_closes = false; // the peer ends the connection after its answer
};

const char kNoKey[] = "Halvek Server does not support private key authentication.  Upgrade the "
                      "Halvek Server.";
const char kVersion[] = "Halvek Server does not support our protocol version. Upgrade the Halvek "
                        "Server, or downgrade the Halvek Agent.";

// The version rows mark the edges of the accepted range: 02 00 (512) to 02 FF (767) pass, 511 and
// 768 do not. The row with extras puts unknown elements after the known fields at both nesting
// levels, and they are skipped. The percent row shows that a reason is copied as it is and never
// used as a format.
const AnswerCase kAnswers[] = {
    {"offer_515", "61 80 02 02 02 03 A1 80 01 01 01 01 01 00 00 00 00 00", nullptr, 0},
    {"offer_512", "61 80 02 02 02 00 A1 80 01 01 01 01 01 00 00 00 00 00", nullptr, 0},
    {"offer_767", "61 80 02 02 02 FF A1 80 01 01 01 01 01 00 00 00 00 00", nullptr, 0},
    {"offer_511", "61 80 02 02 01 FF A1 80 01 01 01 01 01 00 00 00 00 00", kVersion, 2},
    {"offer_768", "61 80 02 02 03 00 A1 80 01 01 01 01 01 00 00 00 00 00", kVersion, 2},
    {"offer_with_extras",
     "61 80 02 02 02 03 A1 80 01 01 01 01 01 00 04 01 78 00 00 02 01 05 30 80 00 00 00 00", nullptr,
     0},
    {"refused", "63 80 04 03 77 68 79 00 00", "Halvek Server rejected us: why", 1},
    {"refused_empty_reason", "63 80 04 00 00 00", "Halvek Server rejected us: ", 1},
    {"refused_percent_reason", "63 80 04 02 25 73 00 00", "Halvek Server rejected us: %s", 1},
    {"ack_first", "62 80 00 00", "Halvek Server using incompatible protocol", 2},
    {"no_private_key", "61 80 02 02 02 03 A0 80 00 00 00 00", kNoKey, 2},
    {"definite_offer", "61 04 02 02 02 03", "Definite length read in read_server_offers_incomplete",
     2},
    {"offer_version_too_big", "61 80 02 03 01 00 00",
     "server_offers.version: data out of range in read_signed_int", 2},
    {"key_truncated_then_closed", "61 80 02 02 02 03 A1 80 01 01",
     "server_private_key.hasMasterKey: Peer closed connection unexpectedly", 2, true},
    {"closed_without_answer", "", "Peer closed connection unexpectedly", 2, true},
};

TEST_F(ServerProbeTest, AnswersTable)
{
    for (const AnswerCase &c : kAnswers) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        peer.expect(kRequest).send(bytes(c.answer));
        // Without this step the peer would end the connection after its answer, and an
        // acknowledgement would not be recorded.
        if (!c.peer_closes)
            peer.receive_until_close();
        peer.start();
        // Neither start value is a valid result, so the checks below prove that the probe sets
        // both outputs, on errors too.
        char *ip_name = reinterpret_cast<char *>(1);
        int status = -1;
        const char *e = probe_server("127.0.0.1", peer.port(), "a", ".", &ip_name, &status);
        EXPECT_TRUE(peer.finish()) << peer.error();
        if (c.result)
            EXPECT_STREQ(c.result, e);
        else
            EXPECT_EQ(nullptr, e);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(nullptr, ip_name);
        // The acknowledgement goes out only for a compatible offer.
        EXPECT_EQ(c.status == 0 ? kRequest + kAck : kRequest, peer.received());
    }
}

TEST_F(ServerProbeTest, EmptyNameSendsTheLocalAddress)
{
    // The cast gives both list elements the same type; a bare nullptr would leave the loop's
    // element type undeducible.
    for (const char *name : {"", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name ? "empty" : "null");
        LoopbackPeer peer;
        Bytes request = bytes("60 80 02 02 02 03 A1 80 04 09") + Bytes{'1', '2', '7', '.', '0',
                                                                      '.', '0', '.', '1'} +
                        bytes("04 00 04 00 01 01 01 01 01 01 01 01 01 00 00 00 00");
        peer.expect(request)
            .send(bytes("61 80 02 02 02 03 A1 80 01 01 01 01 01 00 00 00 00 00"))
            .receive_until_close();
        peer.start();
        char *ip_name = nullptr;
        int status = -1;
        EXPECT_EQ(nullptr, probe_server("127.0.0.1", peer.port(), name, nullptr, &ip_name, &status));
        EXPECT_TRUE(peer.finish()) << peer.error();
        EXPECT_EQ(0, status);
        ASSERT_NE(nullptr, ip_name);
        EXPECT_STREQ("127.0.0.1", ip_name);
        // The caller owns the address string and releases it with free.
        free(ip_name);
    }
}

TEST_F(ServerProbeTest, OutputsAreOptional)
{
    LoopbackPeer peer;
    peer.expect(kRequest).send(bytes("63 80 04 01 6E 00 00")).receive_until_close();
    peer.start();
    EXPECT_STREQ("Halvek Server rejected us: n",
                 probe_server("127.0.0.1", peer.port(), "a", ".", nullptr, nullptr));
    EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(ServerProbeTest, RefusedConnection)
{
    ClosedPort closed;
    char *ip_name = reinterpret_cast<char *>(1);
    int status = -1;
    // The system's wording differs between platforms, so the expected text is built at run time.
    std::string expected = std::string("Error connecting: ") + strerror(ECONNREFUSED);
    EXPECT_EQ(expected, probe_server("127.0.0.1", closed.port(), "", ".", &ip_name, &status));
    EXPECT_EQ(2, status);
    // The name is empty here as well, but without a connection there is no local address to
    // report.
    EXPECT_EQ(nullptr, ip_name);
}

} // namespace
