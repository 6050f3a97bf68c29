/*
 * Runs a socket-backed be_stream against a scripted loopback peer and checks what crosses the
 * connection, which error texts come back and when buffered writes are pushed out. A write sets
 * write_pending, and a later read or close first goes through the table's flush, which clears the
 * flag when it succeeds. The fixture connects a stream to a peer that is already started, and
 * TearDown closes whatever stream is still open. Where a test calls finish(), it learns whether
 * the peer's side of the script held.
 */
#include "codec/socket_stream.h"

#include "codec/tags.h"
#include "codec/values.h"
#include "os/resolve.h"
#include "os/tcp_socket.h"
#include "tests/support/loopback_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

class SocketStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(nullptr, socket_subsystem_start()); }
    void TearDown() override
    {
        if (stream_)
            stream_->close(stream_);
        // The timeout is set without naming a socket, so a value left by one test would carry over
        // into the next.
        set_socket_timeout(0);
    }

    void open(const LoopbackPeer &peer, int flags = SOCKET_NONBLOCKING)
    {
        ASSERT_EQ(nullptr, open_socket_stream(&stream_, peer.address(), peer.port(), flags));
        ASSERT_NE(nullptr, stream_);
    }

    // The context pointer is the socket_stream block itself, which lets a test see the flag
    // without a call through the table.
    int pending() const { return static_cast<socket_stream *>(stream_->context)->write_pending; }

    void close()
    {
        stream_->close(stream_);
        // Clearing the pointer keeps TearDown from closing the same stream a second time.
        stream_ = nullptr;
    }

    be_stream *stream_ = nullptr;
};

TEST_F(SocketStreamTest, RefusedConnectionLeavesNoStream)
{
    ClosedPort closed;
    for (int flags : {0, 1}) {
        // Starts as a non-null junk pointer, so the null check below proves that the failed open
        // wrote to it.
        be_stream *stream = reinterpret_cast<be_stream *>(0x1);
        const char *e = open_socket_stream(&stream, closed.address(), closed.port(), flags);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(std::string("Error connecting: ") + strerror(ECONNREFUSED), e);
        EXPECT_EQ(nullptr, stream);
    }
}

TEST_F(SocketStreamTest, TableAndContext)
{
    LoopbackPeer peer;
    peer.start();
    open(peer);
    auto *block = static_cast<socket_stream *>(stream_->context);
    // The function table and its context start at the same address, so a be_stream pointer also
    // locates the socket_stream block.
    EXPECT_EQ(static_cast<void *>(stream_), static_cast<void *>(block));
    EXPECT_EQ(0, block->write_pending);
    EXPECT_EQ(&block->socket, socket_stream_descriptor(stream_));
    uint32_t local = 0;
    EXPECT_EQ(1, socket_local_address(socket_stream_descriptor(stream_), &local, nullptr));
    EXPECT_STREQ("127.0.0.1", format_ipv4(&local));
}

TEST_F(SocketStreamTest, ReadFlushesPendingWritesFirst)
{
    LoopbackPeer peer;
    // The reply is scripted after the 8 request bytes. Tag 3 gives 60, the open length 80, 515 is
    // 0x0203 and gives 02 02 02 03, and the end marker is 00 00.
    peer.expect(bytes("60 80 02 02 02 03 00 00")).send(bytes("61 80")).start();
    open(peer);
    ASSERT_EQ(nullptr, write_tag(stream_, 3));
    ASSERT_EQ(nullptr, write_indefinite_length(stream_));
    ASSERT_EQ(nullptr, write_signed_int(stream_, 0, 65535, 515));
    ASSERT_EQ(nullptr, write_end_of_contents(stream_));
    EXPECT_EQ(1, pending());
    int tag = 0;
    ASSERT_EQ(nullptr, read_tag(stream_, &tag));
    // 0x61 holds 3 in its top three bits and 1 in the low five, so the tag is 1 * 8 + 3 = 11. The
    // 80 stays unread.
    EXPECT_EQ(11, tag);
    EXPECT_EQ(0, pending());
    EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(SocketStreamTest, EmptyReadFlushesAndReceivesNothing)
{
    LoopbackPeer peer;
    peer.expect(bytes("01 02")).send(bytes("AA")).start();
    open(peer);
    ASSERT_EQ(nullptr, stream_->write(stream_, bytes("01 02").data(), 2));
    uint8_t buf[1] = {0x55};
    // A length of 0 still flushes but takes nothing from the socket: 0x55 survives, and AA is left
    // for the next read.
    ASSERT_EQ(nullptr, stream_->read(stream_, buf, 0));
    EXPECT_EQ(0, pending());
    EXPECT_EQ(0x55, buf[0]);
    ASSERT_EQ(nullptr, stream_->read(stream_, buf, 1));
    EXPECT_EQ(0xAA, buf[0]);
    EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(SocketStreamTest, EmptyWriteMarksPending)
{
    LoopbackPeer peer;
    peer.start();
    open(peer);
    // The call itself sets the flag, whatever the byte count.
    ASSERT_EQ(nullptr, stream_->write(stream_, "", 0));
    EXPECT_EQ(1, pending());
    ASSERT_EQ(nullptr, stream_->flush(stream_));
    EXPECT_EQ(0, pending());
}

TEST_F(SocketStreamTest, ReadGathersPartialSendsInOrder)
{
    Bytes data;
    // The factor 7 is odd, so all 40 values differ even where the cast wraps (37 * 7 = 259 is
    // stored as 3), and a misplaced byte shows up.
    for (int i = 0; i < 40; i++)
        data.push_back(static_cast<uint8_t>(i * 7));
    LoopbackPeer peer;
    peer.send(data, 3, 15).start();
    open(peer);
    Bytes got(40, 0xEE);
    ASSERT_EQ(nullptr, stream_->read(stream_, got.data(), got.size()));
    EXPECT_EQ(hex(data), hex(got));
    EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(SocketStreamTest, PeerClosingEarlyIsReported)
{
    LoopbackPeer peer;
    peer.send(bytes("01 02 03")).start();
    open(peer);
    uint8_t buf[8];
    EXPECT_STREQ("Peer closed connection unexpectedly", stream_->read(stream_, buf, 8));
    // The failed read already used up the three bytes that came, so even a single byte can no
    // longer be had.
    EXPECT_STREQ("Peer closed connection unexpectedly", stream_->read(stream_, buf, 1));
    EXPECT_TRUE(peer.finish()) << peer.error();
    // Writing on may be accepted once; the peer's reset then fails it without a signal.
    const char *e = nullptr;
    for (int i = 0; i < 100 && !e; i++) {
        e = stream_->write(stream_, "x", 1);
        if (!e)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("socket_send returned error in socket_write_buf: Other end closed connection", e);
}

TEST_F(SocketStreamTest, CloseRightAfterWriteDeliversTheBytes)
{
    LoopbackPeer peer;
    peer.receive_until_close().start();
    open(peer);
    ASSERT_EQ(nullptr, write_tag(stream_, 19));
    ASSERT_EQ(nullptr, write_indefinite_length(stream_));
    ASSERT_EQ(nullptr, write_end_of_contents(stream_));
    // Nothing flushed before this, so close has to send the four bytes. Tag 19 is 2 * 8 + 3 and
    // goes out as 62.
    close();
    ASSERT_TRUE(peer.finish()) << peer.error();
    EXPECT_EQ(hex(bytes("62 80 00 00")), hex(peer.received()));
}

TEST_F(SocketStreamTest, ReceiveTimeoutIsWrapped)
{
    LoopbackPeer peer;
    peer.pause(5000).start();
    open(peer);
    // Set after the stream was opened, so the timeout has to reach existing streams too.
    set_socket_timeout(1);
    uint8_t buf[1];
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ("Error receiving data: Timeout in socket_recv()", stream_->read(stream_, buf, 1));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start).count();
    // The lower bound leaves some slack under one second; the upper one shows that the timeout
    // ended the read, not the end of the peer's long pause.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 4000);
}

TEST_F(SocketStreamTest, WaitReadable)
{
    LoopbackPeer peer;
    peer.pause(200).send(bytes("05 00")).pause(2000).start();
    open(peer);
    EXPECT_EQ(0, stream_->wait_readable(stream_, 0));
    EXPECT_EQ(1, stream_->wait_readable(stream_, 5));
    EXPECT_EQ(nullptr, read_null(stream_, 0));
}

TEST_F(SocketStreamTest, FlushFailureKeepsTheWritePending)
{
    LoopbackPeer peer;
    peer.start();
    open(peer);
    ASSERT_EQ(nullptr, stream_->write(stream_, "a", 1));
    int *fd = socket_stream_descriptor(stream_);
    // The descriptor is reached through a pointer to the live field, so storing -1 makes the
    // following calls fail with EBADF. The real value is put back at the end for TearDown to
    // close.
    int real = *fd;
    *fd = -1;
    EXPECT_EQ(std::string("socket_flush returned error: Error setting TCP_CORK: ") +
            strerror(EBADF),
        stream_->flush(stream_));
    EXPECT_EQ(1, pending());
    EXPECT_EQ(std::string("socket_send returned error in socket_write_buf: ") +
            "Unknown error in socket_send(): " + strerror(EBADF),
        stream_->write(stream_, "b", 1));
    uint8_t buf[1];
    // The receive's own error is expected here, not that of the flush that failed earlier.
    EXPECT_EQ(std::string("Error receiving data: Unknown error in socket_recv(): ") +
            strerror(EBADF),
        stream_->read(stream_, buf, 1));
    *fd = real;
}

int replaced_flushes = 0;

const char *counting_flush(be_stream *stream)
{
    replaced_flushes++;
    // A replacement takes over the whole entry, so it has to clear the flag itself.
    static_cast<socket_stream *>(stream->context)->write_pending = 0;
    return socket_flush(socket_stream_descriptor(stream));
}

// read and close flush through the table entry, so a replacement changes both.
TEST_F(SocketStreamTest, AutomaticFlushGoesThroughTheTable)
{
    LoopbackPeer peer;
    peer.expect(bytes("01")).send(bytes("02")).receive_until_close().start();
    open(peer);
    stream_->flush = counting_flush;
    replaced_flushes = 0;
    ASSERT_EQ(nullptr, stream_->write(stream_, bytes("01").data(), 1));
    uint8_t buf[1];
    ASSERT_EQ(nullptr, stream_->read(stream_, buf, 1));
    EXPECT_EQ(1, replaced_flushes);
    ASSERT_EQ(nullptr, stream_->write(stream_, bytes("03").data(), 1));
    close();
    EXPECT_EQ(2, replaced_flushes);
    ASSERT_TRUE(peer.finish()) << peer.error();
    EXPECT_EQ(hex(bytes("01 03")), hex(peer.received()));
}

} // namespace
