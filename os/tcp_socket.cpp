// os/tcp_socket.cpp: TCP client sockets over the POSIX calls.
// Waits use poll rather than select: select cannot watch descriptors at or above FD_SETSIZE,
// and a process with many files open would corrupt memory instead of waiting.

#include "os/tcp_socket.h"

#include "os/error_text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

unsigned long socket_timeout = SOCKET_DEFAULT_TIMEOUT;

// Far beyond any useful wait, and small enough that milliseconds fit in 64 bits.
constexpr unsigned long MAX_WAIT_SECONDS = 100UL * 366 * 24 * 3600;

int64_t monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until fd reports one of events, at most the given seconds. Returns 1 when ready, 0 on
// time-out, -1 on failure with errno set. With restart, a wait interrupted by a signal goes on
// with the time that remains; without, it fails with EINTR like select would.
int wait_for(int fd, short events, unsigned long seconds, bool restart)
{
    // poll ignores a negative descriptor and would sit out the whole wait.
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (seconds > MAX_WAIT_SECONDS)
        seconds = MAX_WAIT_SECONDS;
    const int64_t deadline = monotonic_ms() + static_cast<int64_t>(seconds) * 1000;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        if (left < 0)
            left = 0;
        pollfd watch{fd, events, 0};
        int result = poll(&watch, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (result > 0) {
            if (watch.revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (result == 0) {
            if (left > INT_MAX)
                continue;
            return 0;
        }
        if (errno == EINTR && restart)
            continue;
        return -1;
    }
}

int set_cork(int fd, int on)
{
    return setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

// Closes fd after a failed connect; the caller has already formatted its text.
const char *fail_connect(int *fd, const char *text)
{
    close(*fd);
    *fd = -1;
    return text;
}

} // namespace

const char *socket_subsystem_start()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGPIPE, &action, nullptr) != 0)
        return format_error("sigaction on SIGPIPE failed: %s", last_error_text());
    return nullptr;
}

const char *socket_connect(const uint32_t *addr, uint16_t port, int *fd, int flags)
{
    *fd = socket(AF_INET, SOCK_STREAM, 0);
    if (*fd < 0) {
        *fd = -1;
        return format_error("Error creating socket: %s", last_error_text());
    }
    // Replaces every status flag on purpose: the descriptor starts from a known state.
    if (fcntl(*fd, F_SETFL, (flags & SOCKET_NONBLOCKING) ? O_NONBLOCK : 0) != 0)
        return fail_connect(
            fd, format_error("Error setting socket to nonblocking: %s", last_error_text()));
    int on = 1;
    if ((flags & SOCKET_NODELAY) && setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return fail_connect(fd, format_error("Error setting TCP_NODELAY: %s", last_error_text()));
    if ((flags & SOCKET_CORK) && set_cork(*fd, 1) != 0)
        return fail_connect(fd, format_error("Error setting TCP_CORK: %s", last_error_text()));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = *addr;
    if (connect(*fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
        return nullptr;
    if (errno != EINPROGRESS)
        return fail_connect(fd, format_error("Error connecting: %s", last_error_text()));

    take_errno();
    int ready = wait_for(*fd, POLLOUT, SOCKET_DEFAULT_TIMEOUT, false);
    if (ready == 0)
        return fail_connect(fd, "Connection timed out");
    if (ready < 0)
        return fail_connect(fd, format_error("Error waiting for connect: %s", last_error_text()));
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(*fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
        return fail_connect(
            fd, format_error("Error retrieving connection status: %s", last_error_text()));
    if (pending != 0)
        return fail_connect(fd, format_error("Error connecting: %s", error_text(pending)));
    return nullptr;
}

const char *socket_send(int *fd, const void *data, uint64_t len)
{
    const char *next = static_cast<const char *>(data);
    uint64_t remaining = len;
    for (;;) {
        // MSG_NOSIGNAL keeps a closed connection from ending the process even when
        // socket_subsystem_start was never called.
        size_t chunk = remaining > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(remaining);
        ssize_t sent = send(*fd, next, chunk, MSG_NOSIGNAL);
        if (sent >= 0) {
            if (static_cast<uint64_t>(sent) > remaining)
                return "write() wrote too much";
            remaining -= static_cast<uint64_t>(sent);
            next += sent;
            if (remaining == 0)
                return nullptr;
            continue;
        }
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            take_errno();
            int ready = wait_for(*fd, POLLOUT, socket_timeout, false);
            if (ready == 0)
                return "Timeout in socket_send()";
            if (ready > 0)
                continue;
            return format_error("Unknown error in socket_send(): %s", last_error_text());
        }
        if (error == EPIPE) {
            take_errno();
            return "Other end closed connection";
        }
        if (error == EINTR)
            continue;
        return format_error("Unknown error in socket_send(): %s", last_error_text());
    }
}

const char *socket_recv(int *fd, void *buf, uint64_t size, uint64_t *got)
{
    size_t chunk = size > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(size);
    for (;;) {
        ssize_t received = recv(*fd, buf, chunk, 0);
        if (received >= 0) {
            *got = static_cast<uint64_t>(received);
            return nullptr;
        }
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            take_errno();
            int ready = wait_for(*fd, POLLIN, socket_timeout, true);
            if (ready == 0)
                return "Timeout in socket_recv()";
            if (ready > 0)
                continue;
            return format_error("Unknown error in socket_recv(): %s", last_error_text());
        }
        if (error == EINTR)
            continue;
        return format_error("Unknown error in socket_recv(): %s", last_error_text());
    }
}

const char *socket_flush(int *fd)
{
    if (set_cork(*fd, 0) != 0 || set_cork(*fd, 1) != 0)
        return format_error("Error setting TCP_CORK: %s", last_error_text());
    return nullptr;
}

int socket_wait_readable(int *fd, unsigned long seconds)
{
    return wait_for(*fd, POLLIN, seconds, true) == 1 ? 1 : 0;
}

const char *socket_close(int *fd)
{
    // Blocking again, so nothing of the shutdown is cut short; both results do not matter.
    fcntl(*fd, F_SETFL, 0);
    shutdown(*fd, SHUT_RDWR);
    int result = close(*fd);
    *fd = -1;
    if (result != 0)
        return format_error("Error closing socket: %s", last_error_text());
    return nullptr;
}

void set_socket_timeout(unsigned long seconds)
{
    socket_timeout = seconds == 0 ? SOCKET_DEFAULT_TIMEOUT : seconds;
}

unsigned long socket_timeout_seconds()
{
    return socket_timeout;
}
