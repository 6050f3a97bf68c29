#pragma once
// tests/support/loopback_peer.h: a scripted TCP peer on 127.0.0.1 and an ephemeral port.
// The script runs on a thread against the first connection accepted; every wait in it is
// bounded, and the destructor interrupts whatever is still running.

#include "tests/support/bytes.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class LoopbackPeer {
public:
    // Listens on 127.0.0.1:0. A receive_buffer above 0 shrinks the accepted socket's receive
    // buffer (SO_RCVBUF), so that a client's sends stall early when the script does not read.
    explicit LoopbackPeer(int receive_buffer = 0);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    uint16_t port() const { return port_; }
    // 127.0.0.1 in network order, as socket_connect takes it.
    const uint32_t *address() const { return &address_; }

    // Script steps, run in order once start() is called. After the last step the peer closes
    // the connection (a plain close: FIN, or RST if the client's data was left unread).
    LoopbackPeer &expect(const Bytes &wanted);  // reads exactly these bytes, else fails
    LoopbackPeer &send(const Bytes &data, size_t piece = 0, int pause_ms = 0); // in pieces
    LoopbackPeer &pause(int ms);                 // sits still, reading nothing
    LoopbackPeer &receive_until_close();         // reads until the client closes its side

    // Bound on accepting and on each expect or receive step; default 10 seconds.
    void set_step_limit_ms(int ms) { step_limit_ms_ = ms; }

    void start();
    // Waits for the script to end; true when every step succeeded. Then received() holds all
    // bytes read from the client and error() says what failed.
    bool finish();
    const Bytes &received() const { return received_; }
    const std::string &error() const { return error_; }

private:
    struct Step {
        enum Kind { EXPECT, SEND, PAUSE, RECEIVE_UNTIL_CLOSE } kind;
        Bytes data;
        size_t piece;
        int ms;
    };

    void run();
    bool run_step(const Step &step);
    // Polls fd (and the stop pipe) for events until deadline_ms; false on stop or time-out.
    bool wait(int fd, short events, int64_t deadline_ms);
    // Sleeps ms unless the peer is being stopped; false when stopped.
    bool step_pause(int ms);

    int listener_ = -1;
    int connection_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int receive_buffer_;
    int step_limit_ms_ = 10000;
    uint16_t port_ = 0;
    uint32_t address_ = 0;
    std::vector<Step> script_;
    std::thread thread_;
    bool finished_ = false;
    bool ok_ = false;
    Bytes received_;
    std::string error_;
};

// A port on 127.0.0.1 that is bound but not listening, held for the object's life so that no
// one else takes it: connections to it are refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    uint16_t port() const { return port_; }
    const uint32_t *address() const { return &address_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    uint32_t address_ = 0;
};
