#include "discovery/discover.h"

#include "discovery/probe_packet.h"
#include "tests/support/netns.h"
#include "tests/support/udp_responder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Each discovery lasts at least three seconds (three passes, each ending after a second of
// silence), so every test below makes one discovery and checks all it can of it.

namespace {

const uint16_t PORT = 3241;

std::vector<std::string> names_of(const char *list)
{
    std::vector<std::string> names;
    for (const char *p = list; *p; p += strlen(p) + 1)
        names.push_back(p);
    return names;
}

struct Discovery {
    const char *error = nullptr;
    std::vector<std::string> found;
    size_t list_bytes = 0; // through the final empty name
    bool got_list = false;
    double seconds = 0;
};

// Runs discover_servers, but never outside a private network namespace.
Discovery discover(uint16_t port = PORT)
{
    Discovery d;
    if (!in_private_netns()) {
        ADD_FAILURE() << "discovery refused outside a private network namespace";
        return d;
    }
    char *list = reinterpret_cast<char *>(1);
    auto start = std::chrono::steady_clock::now();
    d.error = discover_servers(port, &list);
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (d.error) {
        EXPECT_EQ(nullptr, list) << "the result pointer is cleared on failure";
        return d;
    }
    EXPECT_NE(nullptr, list);
    if (!list)
        return d;
    d.got_list = true;
    d.found = names_of(list);
    for (const std::string &name : d.found)
        d.list_bytes += name.size() + 1;
    d.list_bytes++;
    EXPECT_EQ('\0', list[d.list_bytes - 1]);
    free(list);
    return d;
}

std::vector<uint8_t> request_bytes()
{
    uint8_t request[PROBE_REQUEST_SIZE];
    probe_build_request(request);
    return std::vector<uint8_t>(request, request + sizeof request);
}

void expect_requests(const UdpResponder &responder, size_t count, const char *destination)
{
    std::vector<ReceivedRequest> requests = responder.requests();
    ASSERT_EQ(count, requests.size());
    for (const ReceivedRequest &r : requests) {
        EXPECT_EQ(request_bytes(), r.bytes);
        EXPECT_EQ(ipv4(destination), r.destination);
    }
}

class DiscoverTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ENTER_FRESH_NETNS_OR_SKIP();
    }
    void ip(const std::vector<std::string> &args)
    {
        ASSERT_EQ("", run_ip(args));
    }
};

TEST(DiscoverArgumentsTest, NullResultPointer)
{
    EXPECT_STREQ("found_servers must not be NULL", discover_servers(PORT, nullptr));
}

TEST_F(DiscoverTest, RepliesOverLoopbackAreCheckedAndListedOnceInFirstReplyOrder)
{
    std::vector<uint8_t> wrong_magic = discovery_reply(20);
    wrong_magic[0] = 0x13;
    std::vector<uint8_t> wrong_length_word = discovery_reply(20);
    wrong_length_word[11] = 4;
    std::vector<uint8_t> other_fixed_word = discovery_reply(24);
    other_fixed_word[4] = 0xFF;
    std::vector<ScriptedReply> replies = {
        {ipv4("127.0.0.5"), discovery_reply(20)},
        {ipv4("127.0.0.9"), discovery_reply(15)},    // too short
        {ipv4("127.0.0.3"), discovery_reply(16)},    // shortest accepted
        {ipv4("127.0.0.7"), discovery_reply(20, 1)}, // an echo of a request
        {ipv4("127.0.0.8"), wrong_magic},
        {ipv4("127.0.0.6"), wrong_length_word},
        {ipv4("127.0.0.5"), discovery_reply(20)}, // again within the pass
    };
    for (int host = 10; host <= 15; host++)
        replies.push_back({ipv4(("127.0.0." + std::to_string(host)).c_str()), discovery_reply()});
    // A text that starts another one already listed is still a server of its own.
    replies.push_back({ipv4("127.0.0.1"), discovery_reply()});
    replies.push_back({ipv4("127.0.0.4"), other_fixed_word});
    ScriptedReply late = {ipv4("127.0.0.100"), discovery_reply(), 2}; // from the second pass on
    replies.push_back(late);
    // A short pause before each reply keeps their arrival order beyond doubt.
    for (ScriptedReply &r : replies)
        r.delay_ms = 2;
    UdpResponder responder(PORT, replies);
    ASSERT_EQ("", responder.error());

    Discovery d = discover();
    ASSERT_EQ(nullptr, d.error);
    const std::vector<std::string> expected = {
        "127.0.0.5",  "127.0.0.3",  "127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13",
        "127.0.0.14", "127.0.0.15", "127.0.0.1",  "127.0.0.4",  "127.0.0.100"};
    EXPECT_EQ(expected, d.found);
    EXPECT_GT(d.list_bytes, 64u); // past the first result buffer
    EXPECT_GE(d.seconds, 3.0);
    // One request per pass, to the broadcast address derived for lo.
    expect_requests(responder, 3, "127.255.255.255");
}

TEST_F(DiscoverTest, NoAnswerGivesTheEmptyList)
{
    Discovery d = discover();
    ASSERT_EQ(nullptr, d.error);
    EXPECT_TRUE(d.got_list);
    EXPECT_TRUE(d.found.empty());
    EXPECT_EQ(1u, d.list_bytes);
    EXPECT_GE(d.seconds, 3.0);
}

TEST_F(DiscoverTest, ServersBehindARealInterfaceAnswerItsBroadcast)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    Netns peer;
    ASSERT_TRUE(peer.ok()) << peer.error();
    ip({"link", "add", "name", "va", "type", "veth", "peer", "name", "vb"});
    ip({"link", "set", "vb", "netns", peer.path()});
    ip({"addr", "add", "198.51.100.1/24", "dev", "va"}); // no broadcast: it is derived
    ip({"link", "set", "va", "up"});
    std::vector<ScriptedReply> first;
    std::vector<ScriptedReply> second;
    std::unique_ptr<UdpResponder> one;
    std::unique_ptr<UdpResponder> two;
    {
        NetnsScope in_peer(peer);
        ASSERT_TRUE(in_peer.ok());
        for (const char *a : {"198.51.100.2/24", "198.51.100.3/24", "198.51.100.4/24"})
            ip({"addr", "add", a, "dev", "vb"});
        ip({"link", "set", "vb", "up"});
        ASSERT_EQ("", wait_link_ready("vb"));
        // Two responders on the same port; the second answers later, so the order is fixed.
        one.reset(new UdpResponder(PORT, {{ipv4("198.51.100.4"), discovery_reply()},
                                          {ipv4("198.51.100.2"), discovery_reply(16)}}));
        ASSERT_EQ("", one->error());
        two.reset(new UdpResponder(PORT, {{ipv4("198.51.100.3"), discovery_reply(), 1, 200},
                                          {ipv4("198.51.100.4"), discovery_reply()}}));
        ASSERT_EQ("", two->error());
    }
    ASSERT_EQ("", wait_link_ready("va"));
    Discovery d = discover();
    ASSERT_EQ(nullptr, d.error);
    EXPECT_EQ((std::vector<std::string>{"198.51.100.4", "198.51.100.2", "198.51.100.3"}), d.found);
    expect_requests(*one, 3, "198.51.100.255");
    expect_requests(*two, 3, "198.51.100.255");
    for (const ReceivedRequest &r : one->requests())
        EXPECT_EQ(ipv4("198.51.100.1"), r.source);
}

TEST_F(DiscoverTest, WithNoInterfaceUpTheRequestGoesToTheLimitedBroadcast)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    // lo is down and va has no IPv4 address, so the list is empty; a default route through va
    // lets the limited broadcast leave, and a listener behind it counts what arrives.
    Netns peer;
    ASSERT_TRUE(peer.ok()) << peer.error();
    ip({"link", "set", "lo", "down"});
    ip({"link", "add", "name", "va", "type", "veth", "peer", "name", "vb"});
    ip({"link", "set", "vb", "netns", peer.path()});
    ip({"link", "set", "va", "up"});
    ip({"route", "add", "default", "dev", "va"});
    std::unique_ptr<UdpResponder> listener;
    {
        NetnsScope in_peer(peer);
        ASSERT_TRUE(in_peer.ok());
        ip({"addr", "add", "198.51.100.2/24", "dev", "vb"});
        ip({"link", "set", "vb", "up"});
        ASSERT_EQ("", wait_link_ready("vb"));
        listener.reset(new UdpResponder(PORT, {}));
        ASSERT_EQ("", listener->error());
    }
    ASSERT_EQ("", wait_link_ready("va"));
    Discovery d = discover();
    ASSERT_EQ(nullptr, d.error);
    EXPECT_TRUE(d.found.empty());
    expect_requests(*listener, 3, "255.255.255.255");
}

TEST_F(DiscoverTest, WithNoRouteAtAllTheSendFails)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    ip({"link", "set", "lo", "down"});
    Discovery d = discover();
    EXPECT_STREQ("UDP send failed (Network is unreachable)", d.error);
}

} // namespace
