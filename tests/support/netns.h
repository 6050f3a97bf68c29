#pragma once
// tests/support/netns.h: private network namespaces for tests that broadcast or send discovery
// datagrams. Such a test first enters a fresh namespace (only lo, brought up); every helper that
// changes or uses the network refuses to act in the namespace the process started in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum netns_result {
    NETNS_READY,       // in a fresh private namespace with lo up
    NETNS_UNAVAILABLE, // namespaces cannot be made here (not root, no support): skip
    NETNS_BROKEN       // a namespace was made but is not what it must be: fail
};

// Moves the calling thread (and so every process and thread it starts later) into a new network
// namespace, checks that it holds nothing but a down lo without addresses, and brings lo up.
// *why explains anything but NETNS_READY.
netns_result enter_fresh_netns(std::string *why);

// True when the calling thread's network namespace is neither the one the process started in nor
// the one of process 1.
bool in_private_netns();

// Runs the ip tool (iproute2) with args in the calling thread's namespace, refusing outside a
// private one. Returns "" on success, else the command and its error output.
std::string run_ip(const std::vector<std::string> &args);

// run_ip that also hands back what the tool printed (standard output and error together).
std::string run_ip_output(const std::vector<std::string> &args, std::string *output);

// Waits until a link in the calling thread's namespace is up with its queue in place, so that
// the first datagram sent through it is not dropped. "" when ready, else why not.
std::string wait_link_ready(const std::string &name);

// Whether the ip tool can be found; tests that need veth links skip without it.
bool have_ip_tool();

// A second private namespace with lo up, kept open by descriptor; the calling thread stays where
// it is. Threads and sockets created inside a NetnsScope for it stay in it.
class Netns {
  public:
    Netns();
    ~Netns();
    Netns(const Netns &) = delete;
    Netns &operator=(const Netns &) = delete;

    bool ok() const
    {
        return fd_ >= 0;
    }
    const std::string &error() const
    {
        return error_;
    }
    // A path the ip tool accepts after "netns", e.g. to move a link here.
    std::string path() const;
    int fd() const
    {
        return fd_;
    }

  private:
    int fd_ = -1;
    std::string error_;
};

// Switches the calling thread into a namespace for the scope's lifetime.
class NetnsScope {
  public:
    explicit NetnsScope(const Netns &target);
    ~NetnsScope();
    NetnsScope(const NetnsScope &) = delete;
    NetnsScope &operator=(const NetnsScope &) = delete;
    bool ok() const
    {
        return ok_;
    }

  private:
    int saved_ = -1;
    bool ok_ = false;
};

// Enters a fresh namespace or ends the test: skipped where namespaces cannot be made, failed where
// the namespace is not fresh. For TEST bodies and SetUp().
#define ENTER_FRESH_NETNS_OR_SKIP()                                                                \
    do {                                                                                           \
        std::string netns_why_;                                                                    \
        netns_result netns_result_ = enter_fresh_netns(&netns_why_);                               \
        if (netns_result_ == NETNS_UNAVAILABLE)                                                    \
            GTEST_SKIP() << "network namespaces unavailable (" << netns_why_                       \
                         << "); this test sends datagrams and runs only in a private namespace";   \
        if (netns_result_ == NETNS_BROKEN)                                                         \
            FAIL() << netns_why_;                                                                  \
        ASSERT_TRUE(in_private_netns());                                                           \
    } while (0)

// Ends the test as skipped when the ip tool is missing.
#define REQUIRE_IP_TOOL_OR_SKIP()                                                                  \
    do {                                                                                           \
        if (!have_ip_tool())                                                                       \
            GTEST_SKIP() << "the ip tool (iproute2) is not installed; this test needs veth links"; \
    } while (0)
