#pragma once
// tests/support/private_network.h: runs test code where no packet can leave the machine.
// The code runs in a forked child inside new user, network and mount namespaces with only lo
// up; resolver files are replaced so that lookups go to 127.0.0.1 inside that namespace.

#include <functional>
#include <string>

struct PrivateNetworkResult {
    bool ran = false;      // false: namespaces are unavailable here, why says so (skip the test)
    std::string why;
    std::string failures;  // what the body reported; empty when it passed
};

struct PrivateNetworkOptions {
    // Replace /etc/resolv.conf, /etc/hosts and /etc/nsswitch.conf in the child's mount
    // namespace by these texts, so that the system resolver asks only 127.0.0.1 port 53
    // (a FakeNameServer) and no resolver daemon outside the namespace.
    bool private_resolver = true;
    std::string resolv_conf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    std::string hosts = "127.0.0.1\tlocalhost\n";
    std::string nsswitch = "hosts: files dns\n";
    int limit_seconds = 60; // the child is killed after this
};

// Runs body in the private network. body returns an empty string on success, or a description
// of what failed; gtest assertions do not reach the parent from there.
PrivateNetworkResult run_in_private_network(const std::function<std::string()> &body,
    const PrivateNetworkOptions &options = PrivateNetworkOptions());
