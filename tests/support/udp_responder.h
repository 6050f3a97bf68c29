#pragma once
// tests/support/udp_responder.h: a scripted discovery responder. It listens on a UDP port in the
// calling thread's private namespace and answers every datagram with a list of replies, each sent
// from an address of its own, so that one responder stands for many servers.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The 4-byte network-order form of a dotted quad ("127.0.0.2").
uint32_t ipv4(const char *dotted);

// A reply of the given length: magic, fixed word, 5, the type, then bytes of the check value and
// filler; shorter lengths cut it.
std::vector<uint8_t> discovery_reply(size_t length = 20, uint32_t type = 2);

struct ScriptedReply {
    uint32_t from;              // source address, local to the responder's namespace
    std::vector<uint8_t> bytes; // the datagram
    int from_request = 1;       // answer the N-th request received and every later one
    int delay_ms = 0;           // pause before sending this reply
};

struct ReceivedRequest {
    std::vector<uint8_t> bytes;
    uint32_t source = 0;
    uint16_t source_port = 0;
    uint32_t destination = 0; // the address the datagram was sent to, e.g. a broadcast address
};

class UdpResponder {
  public:
    // Binds 0.0.0.0:port (shared with other responders) and starts answering; refuses outside a
    // private network namespace. The worker stops when the object goes, or after 60 seconds.
    UdpResponder(uint16_t port, std::vector<ScriptedReply> replies);
    ~UdpResponder();
    UdpResponder(const UdpResponder &) = delete;
    UdpResponder &operator=(const UdpResponder &) = delete;

    // "" while listening, else why it could not start.
    const std::string &error() const
    {
        return error_;
    }
    std::vector<ReceivedRequest> requests() const;

  private:
    void serve();

    int fd_ = -1;
    std::vector<int> reply_fds_; // one per reply, bound to its source address
    std::vector<ScriptedReply> replies_;
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};
