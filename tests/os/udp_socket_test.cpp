/*
 * Checks the UDP calls with real sockets, sending between loopback addresses and reading back what
 * arrived. A new namespace for each test means that fixed ports and added routes can't clash with
 * the machine's own. Open, bind and close return 1 or 0, while the other operations return null
 * for success or an error text. Sockets are closed by the tests themselves, as the fixture has no
 * teardown.
 */
#include "os/udp_socket.h"

#include "tests/support/netns.h"
#include "tests/support/udp_responder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every test here runs in a fresh network namespace: some of them broadcast or join groups.
class UdpSocketTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ENTER_FRESH_NETNS_OR_SKIP();
    }

    // A socket bound to addr on an ephemeral port, whose port is returned through *port.
    int bound(const char *addr, uint16_t *port)
    {
        int fd = -1;
        // Fatal assertions need a void function, so a failure here is recorded and the helper goes
        // on.
        EXPECT_EQ(1, udp_open(&fd));
        uint32_t a = ipv4(addr);
        // Port 0 lets the kernel choose a free port, which getsockname then reports.
        EXPECT_EQ(1, udp_bind(&fd, &a, 0));
        sockaddr_in sa;
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        *port = ntohs(sa.sin_port);
        return fd;
    }
};

// Waits up to 2 seconds for a datagram. A timeout gives 0 and an error -1, and both count as not
// readable.
bool readable(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 2000) == 1;
}

TEST_F(UdpSocketTest, OpensClosesAndTreatsZeroAsNoSocket)
{
    int fd = -2;
    ASSERT_EQ(1, udp_open(&fd));
    // Descriptor 0 would not do, because udp_close takes it for "no socket".
    ASSERT_GT(fd, 0);
    int type = 0;
    socklen_t len = sizeof type;
    ASSERT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len));
    EXPECT_EQ(SOCK_DGRAM, type);
    EXPECT_EQ(1, udp_close(&fd));
    // fcntl fails on a closed number, which proves that the kernel's descriptor is gone.
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));

    // Comparing before and after also works when stdin was closed from the start, as both calls
    // then give -1.
    int stdin_before = fcntl(0, F_GETFD);
    int zero = 0;
    EXPECT_EQ(0, udp_close(&zero));
    EXPECT_EQ(stdin_before, fcntl(0, F_GETFD));
}

TEST_F(UdpSocketTest, OpenFailureLeavesMinusOne)
{
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit none = saved;
    // With a soft limit of 0 no new descriptor can be made, while those already open keep working.
    none.rlim_cur = 0;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
    int fd = 7;
    int opened = udp_open(&fd);
    // The limit is restored before the results are checked, so reporting a failure can open files
    // again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(0, opened);
    EXPECT_EQ(-1, fd);
}

TEST_F(UdpSocketTest, SendsAndReceivesWithSenderCutToTheBuffer)
{
    uint16_t receiver_port = 0;
    uint16_t sender_port = 0;
    int receiver = bound("127.0.0.1", &receiver_port);
    // A second loopback address lets the check on from tell the sender from the receiver.
    int sender = bound("127.0.0.2", &sender_port);
    const uint8_t datagram[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    uint32_t to = ipv4("127.0.0.1");
    ASSERT_EQ(nullptr, udp_send_to(&sender, &to, receiver_port, datagram, sizeof datagram));
    ASSERT_TRUE(readable(receiver));

    uint8_t buf[16] = {};
    // len carries the buffer size in and the byte count out, so it must be set again before the
    // next call. Here 16 goes in, and 16 of the 20 bytes come out.
    ssize_t len = sizeof buf;
    uint32_t from = 0;
    uint16_t from_port = 0;
    ASSERT_EQ(nullptr, udp_receive_from(&receiver, &from, &from_port, buf, &len));
    EXPECT_EQ(16, len);
    EXPECT_EQ(0, memcmp(datagram, buf, 16));
    EXPECT_EQ(ipv4("127.0.0.2"), from);
    EXPECT_EQ(sender_port, from_port);

    // The cut datagram is gone; an empty one reports 0 bytes.
    ASSERT_EQ(nullptr, udp_send_to(&sender, &to, receiver_port, datagram, 0));
    ASSERT_TRUE(readable(receiver));
    len = sizeof buf;
    ASSERT_EQ(nullptr, udp_receive_from(&receiver, &from, &from_port, buf, &len));
    EXPECT_EQ(0, len);
    udp_close(&sender);
    udp_close(&receiver);
}

TEST_F(UdpSocketTest, BindFailsOnATakenPortOrAForeignAddress)
{
    uint16_t port = 0;
    int first = bound("127.0.0.1", &port);
    int second = -1;
    ASSERT_EQ(1, udp_open(&second));
    uint32_t loopback = ipv4("127.0.0.1");
    EXPECT_EQ(0, udp_bind(&second, &loopback, port));
    // No interface in the namespace has this address.
    uint32_t foreign = ipv4("198.51.100.77");
    EXPECT_EQ(0, udp_bind(&second, &foreign, 0));
    // Address 0 means any interface. The two failed binds left the socket unbound, so the same
    // descriptor can still be bound.
    uint32_t any = 0;
    EXPECT_EQ(1, udp_bind(&second, &any, 0));
    udp_close(&first);
    udp_close(&second);
}

TEST_F(UdpSocketTest, BroadcastNeedsPermission)
{
    REQUIRE_IP_TOOL_OR_SKIP();
    // A default route lets the limited broadcast leave through lo and come back to us.
    ASSERT_EQ("", run_ip({"route", "add", "default", "dev", "lo"}));
    int listener = -1;
    ASSERT_EQ(1, udp_open(&listener));
    uint32_t any = 0;
    // Binding to any address lets the listener receive both broadcast forms.
    ASSERT_EQ(1, udp_bind(&listener, &any, 3241));

    int fd = -1;
    ASSERT_EQ(1, udp_open(&fd));
    const char payload[] = "hello";
    const uint32_t destinations[] = {ipv4("255.255.255.255"), ipv4("127.255.255.255")};
    for (uint32_t to : destinations) {
        SCOPED_TRACE(to);
        // Linux refuses broadcast destinations until the socket has SO_BROADCAST set.
        EXPECT_STREQ("UDP send failed (Permission denied)",
                     udp_send_to(&fd, &to, 3241, payload, sizeof payload));
    }
    ASSERT_EQ(nullptr, udp_allow_broadcast(&fd));
    for (uint32_t to : destinations) {
        SCOPED_TRACE(to);
        ASSERT_EQ(nullptr, udp_send_to(&fd, &to, 3241, payload, sizeof payload));
        ASSERT_TRUE(readable(listener));
        char buf[16];
        ssize_t len = sizeof buf;
        uint32_t from = 0;
        uint16_t from_port = 0;
        ASSERT_EQ(nullptr, udp_receive_from(&listener, &from, &from_port, buf, &len));
        // The size counts the terminator, 6 bytes for "hello", which is why buf can be compared as
        // a string below.
        EXPECT_EQ(static_cast<ssize_t>(sizeof payload), len);
        EXPECT_STREQ(payload, buf);
    }
    udp_close(&fd);
    udp_close(&listener);
}

TEST_F(UdpSocketTest, FailuresUseOneStaticBufferPerOperation)
{
    int bad = -1;
    uint32_t to = ipv4("127.0.0.1");
    const char *send_text = udp_send_to(&bad, &to, 9, "x", 1);
    EXPECT_STREQ("UDP send failed (Bad file descriptor)", send_text);

    char buf[4];
    ssize_t len = sizeof buf;
    uint32_t from = 0;
    uint16_t from_port = 0;
    const char *receive_text = udp_receive_from(&bad, &from, &from_port, buf, &len);
    // The receive text gives the error number, 9 for EBADF here, where the send text gives its
    // description.
    EXPECT_STREQ("UDP receive failed (9).", receive_text);
    // A failure turns len into -1, so it must not be used as a size afterwards.
    EXPECT_EQ(-1, len);

    EXPECT_STREQ("UDP set allow broadcast failed", udp_allow_broadcast(&bad));

    // A later failure of the same operation reuses its buffer; other operations leave it alone.
    int fd = -1;
    ASSERT_EQ(1, udp_open(&fd));
    // The new namespace has no route to this address, which gives an error other than EBADF.
    uint32_t unreachable = ipv4("198.51.100.1");
    const char *again = udp_send_to(&fd, &unreachable, 9, "x", 1);
    // Equal pointers mean that send_text now reads as the newer message, so a caller that keeps a
    // text must copy it.
    EXPECT_EQ(send_text, again);
    EXPECT_STREQ("UDP send failed (Network is unreachable)", again);
    EXPECT_STREQ("UDP receive failed (9).", receive_text);
    udp_close(&fd);
}

TEST_F(UdpSocketTest, MulticastMembershipJoinsLeavesAndSwitchesLoopbackOff)
{
    int fd = -1;
    ASSERT_EQ(1, udp_open(&fd));
    ip_mreq request;
    request.imr_multiaddr.s_addr = ipv4("239.1.2.3");
    request.imr_interface.s_addr = ipv4("127.0.0.1");
    EXPECT_EQ(nullptr, udp_multicast_membership(&fd, &request, 1));
    // Starting from 1 shows that the 0 checked below came from the kernel.
    unsigned char loop = 1;
    socklen_t len = sizeof loop;
    ASSERT_EQ(0, getsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &len));
    EXPECT_EQ(0, loop);
    EXPECT_EQ(nullptr, udp_multicast_membership(&fd, &request, 0));
    // The socket has already left the group, so leaving again fails.
    EXPECT_STREQ("UDP unset multicast membership failed.",
                 udp_multicast_membership(&fd, &request, 0));

    ip_mreq not_a_group = request;
    not_a_group.imr_multiaddr.s_addr = ipv4("127.0.0.5");
    EXPECT_STREQ("UDP set multicast membership failed.",
                 udp_multicast_membership(&fd, &not_a_group, 1));
    udp_close(&fd);

    int bad = -1;
    // A bad descriptor would fail at the join as well, so this text shows that loopback is
    // switched off before the join.
    EXPECT_STREQ("UDP set multicast no loop mode failed.",
                 udp_multicast_membership(&bad, &request, 1));
}

} // namespace
