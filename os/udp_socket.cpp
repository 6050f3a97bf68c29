// os/udp_socket.cpp: thin wrappers over the datagram socket calls.
// Every failing operation writes its text into its own static buffer, so a text stays valid until
// the same operation fails again, whatever other operations do meanwhile.

#include "os/udp_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

char send_message[256];
char receive_message[128];
char broadcast_message[128];
char multicast_message[128];

const char *set_message(char *buffer, size_t size, const char *text)
{
    snprintf(buffer, size, "%s", text);
    return buffer;
}

// addr is already in network order and goes in as it is, while port arrives in host order and
// needs htons.
sockaddr_in ipv4_address(const uint32_t *addr, uint16_t port)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = *addr;
    return sa;
}

} // namespace

int udp_open(int *fd)
{
    *fd = socket(AF_INET, SOCK_DGRAM, 0);
    return *fd >= 0 ? 1 : 0;
}

int udp_bind(int *fd, const uint32_t *addr, uint16_t port)
{
    sockaddr_in sa = ipv4_address(addr, port);
    // Address 0 binds all local interfaces, and port 0 lets the system pick a free port.
    return bind(*fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 ? 1 : 0;
}

const char *udp_allow_broadcast(int *fd)
{
    int on = 1;
    if (setsockopt(*fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return set_message(broadcast_message, sizeof broadcast_message,
                           "UDP set allow broadcast failed");
    return nullptr;
}

const char *udp_send_to(int *fd, const uint32_t *addr, uint16_t port, const void *data, size_t len)
{
    sockaddr_in sa = ipv4_address(addr, port);
    // A datagram is sent as one unit, so no loop for a remainder is needed; a negative result is
    // the failure case.
    if (sendto(*fd, data, len, 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0) {
        // Saved first because strerror and snprintf may change errno.
        int number = errno;
        snprintf(send_message, sizeof send_message, "UDP send failed (%s)", strerror(number));
        return send_message;
    }
    return nullptr;
}

const char *udp_receive_from(int *fd, uint32_t *from_addr, uint16_t *from_port, void *buf,
                             ssize_t *len)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    socklen_t sa_len = sizeof sa;
    // *len is the capacity of buf on entry and the received count on return, so a caller has to
    // set it again before each call. A negative capacity counts as 0.
    size_t capacity = *len > 0 ? static_cast<size_t>(*len) : 0;
    *len = recvfrom(*fd, buf, capacity, 0, reinterpret_cast<sockaddr *>(&sa), &sa_len);
    // A count of 0 is a valid empty datagram, not an end of stream. A datagram longer than
    // capacity is cut and its rest is lost. On failure *len stays negative and the sender outputs
    // are untouched.
    if (*len < 0) {
        snprintf(receive_message, sizeof receive_message, "UDP receive failed (%d).", errno);
        return receive_message;
    }
    *from_addr = sa.sin_addr.s_addr;
    *from_port = ntohs(sa.sin_port);
    return nullptr;
}

const char *udp_multicast_membership(int *fd, const ip_mreq *request, int join)
{
    // Our own datagrams to the group must not come back to us.
    unsigned char loop = 0;
    // Done before the membership changes, so a failure here leaves the membership as it was.
    if (setsockopt(*fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
        return set_message(multicast_message, sizeof multicast_message,
                           "UDP set multicast no loop mode failed.");
    if (join) {
        if (setsockopt(*fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, request, sizeof *request) != 0)
            return set_message(multicast_message, sizeof multicast_message,
                               "UDP set multicast membership failed.");
    } else {
        // The request has to name a group and interface that this socket joined earlier, or the
        // call fails.
        if (setsockopt(*fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, request, sizeof *request) != 0)
            return set_message(multicast_message, sizeof multicast_message,
                               "UDP unset multicast membership failed.");
    }
    return nullptr;
}

int udp_close(int *fd)
{
    if (*fd == 0)
        return 0;
    // *fd keeps its number, which the system may give to another descriptor, so the caller must
    // not use it afterwards.
    close(*fd);
    return 1;
}
