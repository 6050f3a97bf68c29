#pragma once
// os/tcp_socket.h: IPv4 TCP client sockets with bounded waits and optional corking.
// A socket is a plain int descriptor owned by the caller and passed by pointer. Every wait is
// bounded, so a silent peer becomes a time-out text, never a hang (blocking sockets excepted).

#include <cstdint>

// Connect flags for socket_connect, combined with |.
enum socket_connect_flag {
    SOCKET_NONBLOCKING = 1, // non-blocking descriptor; connect, send and receive wait with a bound
    SOCKET_NODELAY = 2,     // TCP_NODELAY on
    SOCKET_CORK = 4,        // TCP_CORK on: output waits for socket_flush
};

// The send/receive wait applies anew to every wait of one call; the connect wait is always this.
constexpr unsigned long SOCKET_DEFAULT_TIMEOUT = 600;

// Makes a write to a closed connection fail with an error instead of ending the process.
// Call once before any socket use. Error: "sigaction on SIGPIPE failed: %s".
const char *socket_subsystem_start();

// Opens a TCP connection to *addr (4 bytes, network order) and port (host order), with the flag
// bits above. On success *fd holds the connected descriptor and the caller owns it. On failure
// the descriptor is already closed and *fd is -1. A non-blocking connect waits at most
// SOCKET_DEFAULT_TIMEOUT seconds ("Connection timed out").
const char *socket_connect(const uint32_t *addr, uint16_t port, int *fd, int flags);

// Writes all len bytes from data, waiting up to the socket time-out each time the send buffer is
// full. On failure an unknown number of the bytes was sent. A connection the peer has closed
// gives "Other end closed connection"; a full buffer that does not drain in time gives
// "Timeout in socket_send()".
const char *socket_send(int *fd, const void *data, uint64_t len);

// One successful read of at most size bytes into buf; *got is the count, 0 meaning the peer
// closed the connection. On a non-blocking socket it waits up to the socket time-out for data
// ("Timeout in socket_recv()"). *got is left unchanged on failure.
const char *socket_recv(int *fd, void *buf, uint64_t size, uint64_t *got);

// Pushes out the corked output by taking the cork off and putting it back on, so the socket is
// corked afterwards even if it was not before. Error: "Error setting TCP_CORK: %s".
const char *socket_flush(int *fd);

// 1 if *fd becomes readable (data, end of stream or error pending) within the given whole
// seconds, 0 on time-out or failure. 0 seconds polls and returns at once.
int socket_wait_readable(int *fd, unsigned long seconds);

// Shuts the connection down and closes the descriptor; *fd is -1 afterwards, also when the
// close reports an error ("Error closing socket: %s"), since the descriptor is gone either way.
const char *socket_close(int *fd);

// Sets the wait of socket_send and socket_recv, in seconds; 0 restores the default of 600.
// Process-wide and unsynchronised.
void set_socket_timeout(unsigned long seconds);

// The current wait of socket_send and socket_recv, in seconds.
unsigned long socket_timeout_seconds();
