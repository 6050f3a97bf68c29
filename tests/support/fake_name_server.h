#pragma once
// tests/support/fake_name_server.h: a DNS responder on 127.0.0.1:53 for a private network.
// Answers A queries from a table (other query types get an empty answer); it must run inside run_in_private_network, where that port
// belongs to the test alone.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

class FakeNameServer {
public:
    enum Rcode { NOERROR = 0, SERVFAIL = 2, NXDOMAIN = 3, NOTIMP = 4, REFUSED = 5 };
    struct Answer {
        Rcode rcode = NXDOMAIN;
        uint32_t address = 0; // network order; used when rcode is NOERROR and has_address
        bool has_address = false;
        bool truncated_record = false; // claims one answer record but sends none of its bytes
    };

    // Unknown names get NXDOMAIN. Names are compared without a trailing dot, case-blind.
    FakeNameServer();
    ~FakeNameServer();
    FakeNameServer(const FakeNameServer &) = delete;
    FakeNameServer &operator=(const FakeNameServer &) = delete;

    // False when the port could not be bound; error() says why.
    bool ok() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }

    // Table entries go in before start(), which begins answering on a thread.
    void add(const std::string &name, Answer answer) { answers_[lower(name)] = answer; }
    void start();
    int queries() const { return queries_.load(); }

private:
    static std::string lower(std::string text);
    void serve();

    int fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::string error_;
    std::map<std::string, Answer> answers_;
    std::atomic<int> queries_{0};
    std::thread thread_;
};
