/*
 * Drives the TCP socket calls against a scripted peer on the loopback interface. A typical test
 * writes the peer's script, starts it, connects, exchanges bytes and then asks the peer whether
 * the script went as planned. Connect, send, receive, flush and close return null for success or
 * an error text, while the wait and address calls return numbers. The descriptor and the timeout
 * are shared state, which the fixture puts back after a test.
 */
#include "os/tcp_socket.h"

#include "os/error_text.h"
#include "os/resolve.h"
#include "tests/support/loopback_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string connection_refused()
{
    // strerror supplies the platform's own wording, so the expected text matches whatever the C
    // library says.
    return std::string("Error connecting: ") + strerror(ECONNREFUSED);
}

class TcpSocketTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(nullptr, socket_subsystem_start()); }
    void TearDown() override
    {
        // A successful socket_close sets fd_ to -1, so a socket the test closed itself is not
        // closed twice.
        if (fd_ >= 0)
            socket_close(&fd_);
        // Zero selects the 600 second default, so a short timeout does not carry over into the
        // next test.
        set_socket_timeout(0);
    }

    // Receives until count bytes arrived or the connection ends.
    Bytes receive(uint64_t count)
    {
        Bytes got(count);
        uint64_t have = 0;
        while (have < count) {
            uint64_t n = 0;
            // One call may give less than asked for. With count 4 and 3 bytes read, the next call
            // asks for 1 byte at offset 3.
            const char *e = socket_recv(&fd_, got.data() + have, count - have, &n);
            if (e) {
                ADD_FAILURE() << e;
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        got.resize(have);
        return got;
    }

    int fd_ = -1;
};

TEST_F(TcpSocketTest, ExchangesBytesWithEveryFlagCombination)
{
    // These values cover each mix of the three lowest flag bits; 5, for example, sets the bits
    // worth 1 and 4.
    for (int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(flags);
        LoopbackPeer peer;
        peer.expect(bytes("60 80 02 02 02 03")).send(bytes("61 80 00 00")).start();
        ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, flags));
        ASSERT_GE(fd_, 0);
        // The message goes out as two sends of 3 bytes, while the peer expects one run of 6.
        ASSERT_EQ(nullptr, socket_send(&fd_, bytes("60 80 02").data(), 3));
        ASSERT_EQ(nullptr, socket_send(&fd_, bytes("02 02 03").data(), 3));
        // Corked bytes may wait in the kernel as a partial segment, and the script expects all six
        // before it replies.
        if (flags & SOCKET_CORK) {
            ASSERT_EQ(nullptr, socket_flush(&fd_));
        }
        EXPECT_EQ(bytes("61 80 00 00"), receive(4));
        EXPECT_TRUE(peer.finish()) << peer.error();
        EXPECT_EQ(nullptr, socket_close(&fd_));
        EXPECT_EQ(-1, fd_);
    }
}

TEST_F(TcpSocketTest, RefusedConnectionClosesTheDescriptor)
{
    ClosedPort closed;
    for (int flags : {0, 1, 5}) {
        SCOPED_TRACE(flags);
        // The odd start value shows that a failed connect itself writes -1. A local variable keeps
        // it out of reach of TearDown.
        int fd = 12345;
        const char *e = socket_connect(closed.address(), closed.port(), &fd, flags);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(connection_refused(), e);
        EXPECT_EQ(-1, fd);
    }
}

TEST_F(TcpSocketTest, SubsystemStartIgnoresSigpipe)
{
    struct sigaction current {};
    // With a null new action, sigaction reads the current disposition and changes nothing.
    ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &current));
    EXPECT_EQ(SIG_IGN, current.sa_handler);
}

TEST_F(TcpSocketTest, PeerCloseReadsZeroThenWritesFailWithoutSignal)
{
    LoopbackPeer peer; // empty script: accepts and closes
    peer.start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    ASSERT_TRUE(peer.finish()) << peer.error();
    uint8_t buf[16];
    // A value other than 0 tells a reported end of stream from a count that was left untouched.
    uint64_t got = 99;
    ASSERT_EQ(nullptr, socket_recv(&fd_, buf, sizeof buf, &got));
    EXPECT_EQ(0u, got);
    // Even with the default disposition back, a write must fail instead of ending the process.
    signal(SIGPIPE, SIG_DFL);
    // The first write after the peer's close may still be accepted; the peer's reset then
    // makes the next ones fail.
    const char *e = nullptr;
    // 100 tries with 10 ms between them give the reset about a second to arrive.
    for (int i = 0; i < 100 && !e; i++) {
        e = socket_send(&fd_, "data", 4);
        if (!e)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("Other end closed connection", e);
}

TEST_F(TcpSocketTest, ReceiveReturnsWhatOneReadGives)
{
    LoopbackPeer peer;
    peer.send(bytes("01 02 03 04 05 06 07 08 09 0A"), 3, 40).start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    uint8_t buf[16];
    uint64_t got = 0;
    ASSERT_EQ(nullptr, socket_recv(&fd_, buf, sizeof buf, &got));
    // One call returns what a single read finds, here 1 to 3 bytes rather than all ten. If it
    // gives 3, receive fetches the other 7.
    EXPECT_GE(got, 1u);
    EXPECT_LE(got, 3u);
    Bytes all(buf, buf + got);
    Bytes rest = receive(10 - got);
    EXPECT_EQ(bytes("01 02 03 04 05 06 07 08 09 0A"), all + rest);
    EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(TcpSocketTest, ReceiveTimesOutOnASilentPeer)
{
    LoopbackPeer peer;
    peer.pause(5000).start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    set_socket_timeout(1);
    uint8_t buf[4];
    // The marker must survive, since a timeout leaves the count unchanged.
    uint64_t got = 77;
    auto start = Clock::now();
    EXPECT_STREQ("Timeout in socket_recv()", socket_recv(&fd_, buf, sizeof buf, &got));
    // 900 rather than 1000 leaves room for coarse timers. The upper limit stays below the peer's
    // pause of 5000, so the pause running out can't be what ended the wait.
    EXPECT_GE(ms_since(start), 900);
    EXPECT_LT(ms_since(start), 4000);
    EXPECT_EQ(77u, got);
}

TEST_F(TcpSocketTest, SendTimesOutWhenThePeerNeverReads)
{
    LoopbackPeer peer(4096);
    peer.pause(8000).start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    set_socket_timeout(1);
    // 64 MiB is far more than the socket buffers are expected to take. A smaller block could fit
    // into them and be sent without the peer reading at all.
    Bytes big(64 << 20, 0x5A);
    auto start = Clock::now();
    EXPECT_STREQ("Timeout in socket_send()", socket_send(&fd_, big.data(), big.size()));
    EXPECT_LT(ms_since(start), 6000);
}

TEST_F(TcpSocketTest, TimeoutZeroRestoresTheDefault)
{
    // This holds whatever ran before, because TearDown sets the timeout back.
    EXPECT_EQ(600u, socket_timeout_seconds());
    set_socket_timeout(3);
    EXPECT_EQ(3u, socket_timeout_seconds());
    set_socket_timeout(0);
    EXPECT_EQ(600u, socket_timeout_seconds());
}

TEST_F(TcpSocketTest, WaitReadablePollsAndSeesDataAndClose)
{
    LoopbackPeer peer;
    peer.pause(300).send(bytes("AA")).pause(300).start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    auto start = Clock::now();
    // A wait of 0 seconds is a plain poll. The peer sends after 300 ms, so returning within 200
    // shows that it did not wait for the data.
    EXPECT_EQ(0, socket_wait_readable(&fd_, 0));
    EXPECT_LT(ms_since(start), 200);
    EXPECT_EQ(1, socket_wait_readable(&fd_, 5));
    EXPECT_EQ(bytes("AA"), receive(1));
    // The end of the stream counts as readable too; the receive of 0 bytes below tells it from
    // data.
    EXPECT_EQ(1, socket_wait_readable(&fd_, 5)); // the close
    uint8_t buf[1];
    uint64_t got = 1;
    EXPECT_EQ(nullptr, socket_recv(&fd_, buf, 1, &got));
    EXPECT_EQ(0u, got);
    EXPECT_TRUE(peer.finish()) << peer.error();

    int bad = -1;
    start = Clock::now();
    // A bad descriptor gives the same 0 as no data, but at once instead of after 5 seconds.
    EXPECT_EQ(0, socket_wait_readable(&bad, 5));
    EXPECT_LT(ms_since(start), 1000);
}

TEST_F(TcpSocketTest, CloseAfterSendDeliversTheCorkedBytes)
{
    LoopbackPeer peer;
    peer.receive_until_close().start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_,
        SOCKET_NONBLOCKING | SOCKET_CORK));
    ASSERT_EQ(nullptr, socket_send(&fd_, "abc", 3));
    ASSERT_EQ(nullptr, socket_flush(&fd_));
    // No flush follows these two bytes, so the close itself has to deliver them.
    ASSERT_EQ(nullptr, socket_send(&fd_, "de", 2));
    ASSERT_EQ(nullptr, socket_close(&fd_));
    EXPECT_EQ(-1, fd_);
    ASSERT_TRUE(peer.finish()) << peer.error();
    EXPECT_EQ(bytes("61 62 63 64 65"), peer.received());
}

TEST_F(TcpSocketTest, OperationsOnAClosedDescriptorReportTheSystemText)
{
    const std::string bad = strerror(EBADF);
    int fd = -1;
    EXPECT_EQ("Error setting TCP_CORK: " + bad, socket_flush(&fd));
    EXPECT_EQ("Unknown error in socket_send(): " + bad, socket_send(&fd, "x", 1));
    uint8_t buf[1];
    uint64_t got = 5;
    EXPECT_EQ("Unknown error in socket_recv(): " + bad, socket_recv(&fd, buf, 1, &got));
    EXPECT_EQ(5u, got);
    EXPECT_EQ("Error closing socket: " + bad, socket_close(&fd));
    // No error number may stay behind, or a later caller could report a stale one.
    EXPECT_EQ(0, take_errno());
}

TEST_F(TcpSocketTest, EmptySendSucceeds)
{
    LoopbackPeer peer;
    peer.receive_until_close().start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    EXPECT_EQ(nullptr, socket_send(&fd_, "", 0));
    EXPECT_EQ(nullptr, socket_close(&fd_));
    ASSERT_TRUE(peer.finish()) << peer.error();
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(TcpSocketTest, LocalAddressOfAConnectedSocket)
{
    LoopbackPeer peer;
    peer.receive_until_close().start();
    ASSERT_EQ(nullptr, socket_connect(peer.address(), peer.port(), &fd_, SOCKET_NONBLOCKING));
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_EQ(1, socket_local_address(&fd_, &addr, &port));
    EXPECT_STREQ("127.0.0.1", format_ipv4(&addr));
    EXPECT_NE(0, port);
    EXPECT_NE(peer.port(), port);
    // Either output may be null when the caller does not want it.
    EXPECT_EQ(1, socket_local_address(&fd_, nullptr, nullptr));

    int bad = -1;
    // A failed call must leave both markers as they are.
    addr = 7;
    port = 9;
    EXPECT_EQ(0, socket_local_address(&bad, &addr, &port));
    EXPECT_EQ(7u, addr);
    EXPECT_EQ(9, port);
}

} // namespace
