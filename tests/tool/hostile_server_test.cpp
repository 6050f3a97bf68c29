// pravik against hostile servers: lengths and strings that claim gigabytes, values nested without
// end, identifiers that never end, resets and half-closes, answers trickled byte by byte. Each
// run prints the server's text, counts it for nothing and completes with exit 0; the sanitizer
// build and the memcheck pass of these tests show that nothing leaks on the way.

#include "os/tcp_socket.h"
#include "protocol/server_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/run_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kOk = "Connecting to server: OK.\n";
const std::string kAllOk = "\nTest completed successfully. All OK.\n\n";
const std::string kNone = "\nFound no Halvek server willing to accept us, sorry.\n"
                          "You may want to try 'configure' instead of 'test'.\n";
const std::string kPeerClosed = "Peer closed connection unexpectedly\n";
const std::string kRequestHex = "60 80 02 02 02 03 A1 80 04 01 61 04 01 2E 04 00 01 01 01 01 01 "
                                "01 01 01 01 00 00 00 00";
const std::string kAckHex = "62 80 00 00";

struct HostileCase {
    const char *name;
    std::vector<std::string> options; // of the stand-in, after --answer MODE
    std::string line;                 // what pravik prints for the server
    bool accepted;                    // the exchange completes despite the server's manners
};

// Runs pravik test against one stand-in answering as c says; returns its record.
std::string run_hostile(const HostileCase &c)
{
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> options = {"--connections", "1"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Standin server(dir.path("record"), options);
    EXPECT_NE(0, server.port()) << "the stand-in server did not start";
    std::string port = std::to_string(server.port());
    dir.write("agent.conf", "server_list=127.0.0.1\nserver_port=" + port + "\nname=a\ndomain=.\n");
    ProgramRun run = run_program({PRAVIK_BINARY, dir.path("agent.conf"), "test"}, "", 60000);
    std::string trying =
        "Trying to connect to Halvek server \"127.0.0.1\" on port " + port + " ...\n";
    EXPECT_EQ(trying + c.line + (c.accepted ? kAllOk : kNone), run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);
    // The client's side: the request, then the acknowledgement only for a completed offer.
    std::vector<std::string> expected = {kRequestHex};
    if (c.accepted)
        expected.push_back(kAckHex);
    EXPECT_EQ(expected, server.received(1));
    return server.record();
}

// The runs are large but finite, so that each test ends: 256 KiB is more than the kernel's
// socket buffers take without the client reading.
const HostileCase kHostileCases[] = {
    {"length_of_4_GiB_then_close",
     {"--answer", "huge-length", "--count", "262144"},
     kPeerClosed,
     false},
    {"reason_claiming_16_MiB_then_close",
     {"--answer", "long-reason"},
     "negotiate_nack.reason: data out of range in read_string\n",
     false},
    {"100000_nested_values",
     {"--answer", "nested", "--count", "100000"},
     "Values nested more than 64 levels deep in skip_value\n",
     false},
    {"fillers_then_close", {"--answer", "fillers", "--count", "262144"}, kPeerClosed, false},
    {"identifier_that_never_ends",
     {"--answer", "endless-tag", "--count", "262144"},
     kPeerClosed,
     false},
    {"reset_in_the_offer",
     {"--answer", "reset-in-offer"},
     "server_offers.version: Error receiving data: Unknown error in socket_recv(): Connection "
     "reset by peer\n",
     false},
    {"half_close_inside_the_offer", {"--answer", "offer-cut"}, kPeerClosed, false},
    // The server's end of the stream comes after everything the client needs: the
    // acknowledgement still reaches it.
    {"half_close_after_the_offer", {"--answer", "offer-half-close"}, kOk, true},
    // Eighteen bytes 100 ms apart: each receive is well within the time-out.
    {"offer_trickled", {"--answer", "trickle-offer", "--interval", "100"}, kOk, true},
};

TEST(HostileServerTest, EachEndsWithItsTextAndTheRunCompletes)
{
    for (const HostileCase &c : kHostileCases)
        run_hostile(c);
}

// The half-close reaches the client before its acknowledgement goes out.
TEST(HostileServerTest, AcknowledgementFollowsTheServersHalfClose)
{
    const HostileCase *half_close = nullptr;
    for (const HostileCase &c : kHostileCases) {
        if (std::string(c.name) == "half_close_after_the_offer")
            half_close = &c;
    }
    ASSERT_NE(nullptr, half_close);
    std::string record = run_hostile(*half_close);
    EXPECT_NE(std::string::npos, record.find("\nsent 18: 61 80 02 02 02 03 A1 80 01 01 01 01 01 "
                                             "00 00 00 00 00\nrecv 4: " +
                                             kAckHex + "\nclosed\n"))
        << record;
}

// probe_server itself with a short socket time-out: the time-out bounds each receive, not the
// exchange, so a trickle keeps it alive for as long as the bytes keep coming.
class TrickleProbeTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, socket_subsystem_start());
        set_socket_timeout(1);
    }
    void TearDown() override
    {
        set_socket_timeout(0);
    }

    // Probes a stand-in that trickles its offer with the given pause; the time taken in *ms.
    std::string probe(int interval_ms, int *status, int64_t *ms)
    {
        TempDir dir;
        Standin server(dir.path("record"), {"--answer", "trickle-offer", "--interval",
                                            std::to_string(interval_ms), "--connections", "1"});
        EXPECT_NE(0, server.port());
        int64_t start = steady_ms();
        const char *e = probe_server("127.0.0.1", server.port(), "a", ".", nullptr, status);
        *ms = steady_ms() - start;
        return e ? e : "null";
    }
};

TEST_F(TrickleProbeTest, ByteEvery100MsOutlastsTheTimeOut)
{
    int status = -1;
    int64_t ms = 0;
    EXPECT_EQ("null", probe(100, &status, &ms));
    EXPECT_EQ(PROBE_ACCEPTED, status);
    EXPECT_GE(ms, 1500); // seventeen pauses: longer than one time-out
}

TEST_F(TrickleProbeTest, PauseLongerThanTheTimeOutEndsTheExchange)
{
    int status = -1;
    int64_t ms = 0;
    // The identifier arrives, its length octets do not within the second.
    EXPECT_EQ("Error receiving data: Timeout in socket_recv()", probe(2500, &status, &ms));
    EXPECT_EQ(PROBE_FAILED, status);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 2500);
}

} // namespace
