// tests/support/udp_responder.cpp: the responder's socket work, in plain POSIX calls so that it
// shares no code with the datagram layer under test.

#include "tests/support/udp_responder.h"

#include "tests/support/netns.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const auto MAX_LIFETIME = std::chrono::seconds(60);

// Most significant byte first: 0x00001827 is appended as 00 00 18 27.
void put_word(std::vector<uint8_t> *out, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(word >> shift));
}

// Takes address in network order but port in host order. Returns a descriptor the caller must
// close, or -1 with the reason in *error.
int bound_socket(uint32_t address, uint16_t port, std::string *error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + strerror(errno);
        return -1;
    }
    int on = 1;
    // Must be set before bind: it lets several responders share one UDP port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Makes the kernel attach each datagram's destination address, which serve() picks out of the
    // control data.
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &address, text, sizeof text);
        *error = std::string("bind ") + text + ":" + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

uint32_t ipv4(const char *dotted)
{
    in_addr address;
    if (inet_pton(AF_INET, dotted, &address) != 1)
        return 0;
    return address.s_addr;
}

// The five words take 20 bytes. A length of 22 adds two filler bytes; a length of 6 leaves 12 34
// 56 78 00 00.
std::vector<uint8_t> discovery_reply(size_t length, uint32_t type)
{
    std::vector<uint8_t> reply;
    put_word(&reply, 0x12345678);
    put_word(&reply, 0x00001827);
    put_word(&reply, 5);
    put_word(&reply, type);
    put_word(&reply, 0xA5A5A5A5); // a check value is not examined
    while (reply.size() < length)
        reply.push_back(0x5A);
    reply.resize(length);
    return reply;
}

// On failure the reason is in error_ and no thread starts; the destructor closes whatever was
// opened.
UdpResponder::UdpResponder(uint16_t port, std::vector<ScriptedReply> replies)
    : replies_(std::move(replies))
{
    if (!in_private_netns()) {
        error_ = "the responder runs only in a private network namespace";
        return;
    }
    fd_ = bound_socket(htonl(INADDR_ANY), port, &error_);
    if (fd_ < 0)
        return;
    for (const ScriptedReply &reply : replies_) {
        // Port 0 lets the kernel choose, so replies need not come from the port listened on.
        int fd = bound_socket(reply.from, 0, &error_);
        if (fd < 0)
            return;
        reply_fds_.push_back(fd);
    }
    // Started last, because serve() reads the descriptors and replies_ without a lock.
    worker_ = std::thread([this] { serve(); });
}

UdpResponder::~UdpResponder()
{
    stop_ = true;
    // Joined before the descriptors are closed, so the worker cannot use a closed or reused
    // number.
    if (worker_.joinable())
        worker_.join();
    for (int fd : reply_fds_)
        close(fd);
    if (fd_ >= 0)
        close(fd_);
}

std::vector<ReceivedRequest> UdpResponder::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void UdpResponder::serve()
{
    const auto deadline = std::chrono::steady_clock::now() + MAX_LIFETIME;
    int answered = 0;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd_, POLLIN, 0};
        // The short wait lets the loop notice stop_ within about 20 ms when idle.
        if (poll(&p, 1, 20) <= 0)
            continue;
        uint8_t data[4096];
        sockaddr_in source;
        memset(&source, 0, sizeof source);
        char control[256];
        iovec io = {data, sizeof data};
        msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = recvmsg(fd_, &message, 0);
        if (got < 0)
            continue;
        ReceivedRequest request;
        request.bytes.assign(data, data + got);
        request.source = source.sin_addr.s_addr;
        request.source_port = ntohs(source.sin_port);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                memcpy(&info, CMSG_DATA(c), sizeof info);
                request.destination = info.ipi_addr.s_addr;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before replies go out, so a client that has its answer finds its request in
            // requests().
            requests_.push_back(request);
        }
        answered++;
        for (size_t i = 0; i < replies_.size(); i++) {
            // With from_request 2 the first request (answered is 1) gets no such reply and the
            // second does.
            if (answered < replies_[i].from_request)
                continue;
            // Delays add up along the list and hold back the next receive: 100 and 50 send the
            // second reply after at least 150 ms.
            if (replies_[i].delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(replies_[i].delay_ms));
            sendto(reply_fds_[i], replies_[i].bytes.data(), replies_[i].bytes.size(), 0,
                   reinterpret_cast<sockaddr *>(&source), sizeof source);
        }
    }
}
