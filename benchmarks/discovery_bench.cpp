// benchmarks/discovery_bench.cpp: how long one full discovery takes with N servers answering,
// against its floor of three one-second passes. Runs only in a private network namespace that
// holds nothing but lo (benchmarks/discovery_bench.sh starts it under unshare -n).
//
// Each server is a listener of its own on 0.0.0.0:port that answers every request from its own
// loopback address (127.0.0.2 onwards), so N servers mean N sockets receiving each broadcast.

#include "discovery/discover.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the listeners and by the discover_servers call, which must use the same port to meet.
const uint16_t PORT = 3241;

enum namespace_relation { SAME, DIFFERENT, UNKNOWN };

// Two paths name the same namespace when both device and inode agree, since an inode number is
// unique only within its device. A path that can't be examined gives UNKNOWN rather than
// DIFFERENT, so the caller decides what lack of proof means.
namespace_relation compare_namespaces(const std::string &a, const std::string &b)
{
    struct stat sa;
    struct stat sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return UNKNOWN;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? SAME : DIFFERENT;
}

// Refuses anything but a namespace of its own (not its parent's, which unshare -n left behind, nor
// process 1's where that can be read) whose only interface is lo; brings lo up.
bool private_namespace_ready()
{
    const std::string self = "/proc/self/ns/net";
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/ns/net";
    // The two tests treat UNKNOWN differently. The parent must be proven different, so an
    // unreadable parent refuses the run. Process 1 refuses it only when proven the same, because
    // an ordinary user often may not read that entry.
    if (compare_namespaces(self, parent) != DIFFERENT ||
        compare_namespaces(self, "/proc/1/ns/net") == SAME) {
        fprintf(stderr, "refusing to run outside a network namespace of its own"
                        " (start it with unshare -n)\n");
        return false;
    }
    struct if_nameindex *list = if_nameindex();
    if (!list)
        return false;
    // The array ends with an entry whose index is 0. The tests run left to right, so list[1] is
    // read only once list[0] is known to be a real entry.
    bool only_lo =
        list[0].if_index != 0 && strcmp(list[0].if_name, "lo") == 0 && list[1].if_index == 0;
    // The names belong to the list, so it is freed only after the comparison.
    if_freenameindex(list);
    if (!only_lo) {
        fprintf(stderr, "refusing to run: the namespace has interfaces other than lo\n");
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request;
    memset(&request, 0, sizeof request);
    strcpy(request.ifr_name, "lo");
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // Adds IFF_UP to the flags just read, so the others keep their values. If reading failed, up
    // is false and the next line doesn't write the flags back.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    if (!up)
        perror("bringing lo up");
    return up;
}

// Takes the address in network byte order but the port in host order; port 0 lets the kernel
// choose. Returns -1 on failure, otherwise a descriptor that the caller closes.
int udp_socket_bound(uint32_t address, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    // Lets many UDP sockets share one address and port on Linux. Without it the second listener
    // could not bind.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Entry i of listeners and entry i of senders form one server. The worker reads both vectors
// without a lock, which holds because they are filled before the thread starts and stay unchanged
// until it is joined; stop is the one value that both threads use while it runs.
struct Servers {
    std::vector<int> listeners;
    std::vector<int> senders;
    std::atomic<bool> stop{false};
    std::thread worker;

    bool start(int count)
    {
        for (int i = 0; i < count; i++) {
            uint32_t host = 0x7F000002u + static_cast<uint32_t>(i); // 127.0.0.2 onwards
            int listener = udp_socket_bound(htonl(INADDR_ANY), PORT);
            int sender = udp_socket_bound(htonl(host), 0);
            if (listener < 0 || sender < 0) {
                perror("responder socket");
                return false;
            }
            listeners.push_back(listener);
            senders.push_back(sender);
        }
        worker = std::thread([this] { serve(); });
        return true;
    }

    void serve()
    {
        static const uint8_t reply[20] = {0x12, 0x34, 0x56, 0x78, 0, 0, 0x18, 0x27, 0, 0,
                                          0,    5,    0,    0,    0, 2, 0,    0,    0, 0};
        std::vector<pollfd> watch;
        for (int fd : listeners)
            watch.push_back({fd, POLLIN, 0});
        // The thread ends by itself after 60 seconds even if stop is not set. The 20 ms limit on
        // poll bounds the wait before stop is noticed when no request arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            if (poll(watch.data(), watch.size(), 20) <= 0)
                continue;
            for (size_t i = 0; i < watch.size(); i++) {
                if (!(watch[i].revents & POLLIN))
                    continue;
                // The contents are not examined: any datagram gets the same reply. What matters is
                // the sender's address, filled in by recvfrom.
                uint8_t request[64];
                sockaddr_in from;
                socklen_t from_len = sizeof from;
                if (recvfrom(watch[i].fd, request, sizeof request, 0,
                             reinterpret_cast<sockaddr *>(&from), &from_len) < 0)
                    continue;
                sendto(senders[i], reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from),
                       from_len);
            }
        }
    }

    // The worker has to be joined before the descriptors are closed, or it could still poll or
    // send on them. If start failed there is no thread to join, and the sockets already stored are
    // closed here.
    ~Servers()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        for (int fd : listeners)
            close(fd);
        for (int fd : senders)
            close(fd);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that isn't a number, so the lower bound rejects that too.
    if (argc != 2 || atoi(argv[1]) < 1 || atoi(argv[1]) > 250) {
        fprintf(stderr, "usage: %s SERVERS (1..250)\n", argv[0]);
        return 2;
    }
    int count = atoi(argv[1]);
    if (!private_namespace_ready())
        return 1;
    Servers servers;
    if (!servers.start(count))
        return 1;

    char *found = nullptr;
    // The clock starts after the sockets are bound, so requests can queue even if the worker
    // hasn't reached poll yet.
    auto start = std::chrono::steady_clock::now();
    const char *e = discover_servers(PORT, &found);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (e) {
        fprintf(stderr, "discovery failed: %s\n", e);
        return 1;
    }
    int listed = 0;
    // The result is a run of strings, each with its own terminator, closed by an empty one: "a",
    // "b", "" counts as 2.
    for (const char *p = found; *p; p += strlen(p) + 1)
        listed++;
    free(found);
    // A discovery of 3.150 s prints a ratio of 1.050 and 150 ms over the floor.
    printf("servers %3d  found %3d  discovery %.3f s  floor 3.000 s  ratio %.3f  over floor %4.0f "
           "ms\n",
           count, listed, seconds, seconds / 3.0, (seconds - 3.0) * 1000.0);
    return listed == count ? 0 : 1;
}
