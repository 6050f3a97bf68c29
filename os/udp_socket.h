#pragma once
// os/udp_socket.h: IPv4 datagram sockets: open, bind, broadcast, send, receive, multicast, close.
// Unlike the TCP operations these do not use format_error: each operation that fails with a text
// returns its own static buffer, overwritten by the next failure of that same operation.

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/types.h>

// Addresses are IPv4, 4 bytes in network order held in a uint32_t; ports are in host order.
// A descriptor of 0 means "no socket" to udp_close.

// Creates an AF_INET datagram socket into *fd. Returns 1 on success, else 0 with *fd = -1.
int udp_open(int *fd);

// Binds to *addr:port (an address of 0 binds every local address). Returns 1 on success, else 0.
int udp_bind(int *fd, const uint32_t *addr, uint16_t port);

// Sets SO_BROADCAST. Null, or "UDP set allow broadcast failed".
const char *udp_allow_broadcast(int *fd);

// One datagram of len bytes to *addr:port. Null once the system accepted it, else
// "UDP send failed (<system text>)".
const char *udp_send_to(int *fd, const uint32_t *addr, uint16_t port, const void *data, size_t len);

// Receives one datagram into buf; *len is the buffer size on entry. On success *len is the
// datagram's size (cut to the buffer) and the sender is stored; *from_port in host order. On
// failure *len is -1, the sender outputs mean nothing and the text is
// "UDP receive failed (<errno>).". Blocks: wait first with socket_wait_readable.
const char *udp_receive_from(int *fd, uint32_t *from_addr, uint16_t *from_port, void *buf,
                             ssize_t *len);

// Switches multicast loopback off, then joins (join != 0) or leaves the group of *request.
// Null, or "UDP set multicast no loop mode failed.", "UDP set multicast membership failed.",
// "UDP unset multicast membership failed.".
const char *udp_multicast_membership(int *fd, const ip_mreq *request, int join);

// Closes *fd unless it is 0; close errors are ignored. Returns 1 if it closed, 0 if *fd was 0.
// *fd is left as it was.
int udp_close(int *fd);
