// tests/support/loopback_peer.cpp: the scripted TCP peer.
// Failures to set up the listener abort: a test cannot go on without its peer.

#include "tests/support/loopback_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Plays a scripted conversation with one TCP client on a loopback port chosen by the kernel. The
// constructor already listens, so a client can connect before start(); the builder calls queue
// steps, and run() accepts one connection on its thread and passes them to run_step until one
// fails. The results are plain members written by that thread, so they are to be read only after
// finish() has joined it. Waits for input and pauses also watch a stop pipe, which the destructor
// uses to end a running script. ClosedPort shares only the binding helper.
int64_t now_ms()
{
    using namespace std::chrono;
    // The steady clock keeps deadlines unmoved when the wall clock is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void die(const char *what)
{
    fprintf(stderr, "LoopbackPeer: %s: %s\n", what, strerror(errno));
    abort();
}

// Binds a TCP socket to 127.0.0.1:0 and reports the port it got.
int bind_loopback(uint16_t *port, uint32_t *address)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        die("socket");
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        die("bind");
    // Port 0 asked the kernel to choose, so the real number is known only by reading the address
    // back.
    socklen_t size = sizeof at;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0)
        die("getsockname");
    *port = ntohs(at.sin_port);
    *address = at.sin_addr.s_addr;
    return fd;
}

} // namespace

LoopbackPeer::LoopbackPeer(int receive_buffer) : receive_buffer_(receive_buffer)
{
    listener_ = bind_loopback(&port_, &address_);
    // Set before listen() because accepted sockets inherit the size from the listener, and the TCP
    // window is settled during the handshake.
    if (receive_buffer_ > 0 &&
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof receive_buffer_) != 0)
        die("SO_RCVBUF");
    if (listen(listener_, 4) != 0)
        die("listen");
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0)
        die("pipe");
}

LoopbackPeer::~LoopbackPeer()
{
    if (thread_.joinable()) {
        // Skipped when the thread never started or finish() has joined it. The byte is not read
        // back, so each later poll sees it too.
        ssize_t ignored = write(stop_pipe_[1], "x", 1);
        (void)ignored;
        thread_.join();
    }
    if (connection_ >= 0)
        close(connection_);
    close(listener_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

LoopbackPeer &LoopbackPeer::expect(const Bytes &wanted)
{
    script_.push_back({Step::EXPECT, wanted, 0, 0});
    return *this;
}

LoopbackPeer &LoopbackPeer::send(const Bytes &data, size_t piece, int pause_ms)
{
    script_.push_back({Step::SEND, data, piece, pause_ms});
    return *this;
}

LoopbackPeer &LoopbackPeer::pause(int ms)
{
    script_.push_back({Step::PAUSE, {}, 0, ms});
    return *this;
}

LoopbackPeer &LoopbackPeer::receive_until_close()
{
    script_.push_back({Step::RECEIVE_UNTIL_CLOSE, {}, 0, 0});
    return *this;
}

void LoopbackPeer::start()
{
    thread_ = std::thread([this] { run(); });
}

// Returns false as well when start() was never called, since finished_ is then still false.
bool LoopbackPeer::finish()
{
    if (thread_.joinable())
        thread_.join();
    return finished_ && ok_;
}

bool LoopbackPeer::wait(int fd, short events, int64_t deadline_ms)
{
    for (;;) {
        // The time left is worked out anew each round, so interrupted polls do not stretch the
        // deadline. A deadline 3 ms past gives -3, raised to 0: poll then looks once without
        // waiting, where a negative value would wait forever.
        int64_t left = deadline_ms - now_ms();
        if (left < 0)
            left = 0;
        pollfd watch[2] = {{stop_pipe_[0], POLLIN, 0}, {fd, events, 0}};
        int result = poll(watch, fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        // A stop wins even if fd is ready too. Otherwise a hang-up or error on fd also counts as
        // ready, and the caller's accept or recv then reports it.
        if (watch[0].revents)
            return false;
        return true;
    }
}

void LoopbackPeer::run()
{
    ok_ = false;
    if (!wait(listener_, POLLIN, now_ms() + step_limit_ms_)) {
        error_ = "no connection accepted in time";
        finished_ = true;
        return;
    }
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) {
        error_ = std::string("accept: ") + strerror(errno);
        finished_ = true;
        return;
    }
    ok_ = true;
    for (const Step &step : script_) {
        if (!run_step(step)) {
            ok_ = false;
            break;
        }
    }
    // Reached after a failed step too, so the client sees the connection end instead of waiting
    // for a peer that has given up.
    close(connection_);
    connection_ = -1;
    finished_ = true;
}

bool LoopbackPeer::run_step(const Step &step)
{
    switch (step.kind) {
    case Step::EXPECT: {
        // One deadline covers the whole step, however many reads it takes.
        const int64_t deadline = now_ms() + step_limit_ms_;
        Bytes got;
        while (got.size() < step.data.size()) {
            if (!wait(connection_, POLLIN, deadline)) {
                error_ = "expected " + hex(step.data) + ", got only " + hex(got) + " in time";
                return false;
            }
            uint8_t buf[4096];
            // Asks for no more than is missing, so bytes beyond this step stay in the socket for
            // the next one: with 10 wanted and 4 here, at most 6 are read.
            size_t want = std::min(sizeof buf, step.data.size() - got.size());
            ssize_t n = recv(connection_, buf, want, 0);
            if (n <= 0) {
                error_ = "expected " + hex(step.data) + ", connection ended after " + hex(got);
                return false;
            }
            got.insert(got.end(), buf, buf + n);
            received_.insert(received_.end(), buf, buf + n);
        }
        // Compared only at full length, so a wrong first byte shows up once all the bytes have
        // come.
        if (got != step.data) {
            error_ = "expected " + hex(step.data) + ", got " + hex(got);
            return false;
        }
        return true;
    }
    case Step::SEND: {
        // Piece 0 means all at once. Ten bytes with piece 4 go out as 4, 4 and 2, with a pause
        // before the second and third; empty data sends nothing and succeeds.
        size_t piece = step.piece ? step.piece : step.data.size();
        for (size_t at = 0; at < step.data.size(); at += piece) {
            if (at && step.ms && !step_pause(step.ms))
                return false;
            size_t n = std::min(piece, step.data.size() - at);
            // The :: is needed because the member send() hides the socket call. MSG_NOSIGNAL turns
            // a vanished client into an error return instead of a SIGPIPE that would end the test
            // process.
            if (::send(connection_, step.data.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
                error_ = std::string("send: ") + strerror(errno);
                return false;
            }
        }
        return true;
    }
    case Step::PAUSE:
        return step_pause(step.ms);
    case Step::RECEIVE_UNTIL_CLOSE: {
        const int64_t deadline = now_ms() + step_limit_ms_;
        for (;;) {
            if (!wait(connection_, POLLIN, deadline)) {
                error_ = "client did not close in time";
                return false;
            }
            uint8_t buf[4096];
            ssize_t n = recv(connection_, buf, sizeof buf, 0);
            // Zero means the client closed its sending side, the only successful end of this step.
            if (n == 0)
                return true;
            if (n < 0) {
                error_ = std::string("recv: ") + strerror(errno);
                return false;
            }
            received_.insert(received_.end(), buf, buf + n);
        }
    }
    }
    return false;
}

bool LoopbackPeer::step_pause(int ms)
{
    // Time-out is the normal end; only the stop pipe cuts a pause short.
    pollfd watch{stop_pipe_[0], POLLIN, 0};
    const int64_t deadline = now_ms() + ms;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return true;
        int result = poll(&watch, 1, static_cast<int>(left));
        if (result < 0 && errno == EINTR)
            continue;
        // Non-zero is the stop byte or a poll error; a time-out gives 0 and loops back to the
        // deadline test.
        if (result != 0) {
            error_ = "stopped";
            return false;
        }
    }
}

ClosedPort::ClosedPort()
{
    fd_ = bind_loopback(&port_, &address_);
}

ClosedPort::~ClosedPort()
{
    close(fd_);
}
