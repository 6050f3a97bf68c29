// os/resolve.cpp: IPv4 resolution through the classic resolver calls.
// These report failures through h_errno, whose codes map one-to-one onto the texts below.

#include "os/resolve.h"

#include "os/error_text.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const char *resolve_host(const char *name, uint32_t *addr)
{
    // gethostbyname converts a dotted quad itself, without asking a name server.
    hostent *entry = gethostbyname(name);
    if (!entry) {
        int code = h_errno;
        // The prefix lives in one format_error buffer while the full text goes into the other.
        const char *prefix = format_error("Error resolving \"%s\"", name);
        switch (code) {
        case HOST_NOT_FOUND:
            return format_error("%s: Host name not found", prefix);
        case TRY_AGAIN:
            return format_error("%s: Temporary error from name server", prefix);
        case NO_RECOVERY:
            return format_error("%s: Unrecoverable error from name server", prefix);
        case NO_DATA:
            return format_error("%s: Name server returned no address", prefix);
        default:
            return format_error("%s: Unknown error: %d", prefix, code);
        }
    }
    if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return format_error("No addresses found when resolving \"%s\"", name);
    memcpy(addr, entry->h_addr_list[0], 4);
    return nullptr;
}

int socket_local_address(int *fd, uint32_t *addr, uint16_t *port)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(*fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 ||
        local.sin_family != AF_INET)
        return 0;
    if (addr)
        *addr = local.sin_addr.s_addr;
    if (port)
        *port = ntohs(local.sin_port);
    return 1;
}

int reverse_lookup(const uint32_t *addr, const char **name)
{
    if (!name)
        return 0;
    hostent *entry = gethostbyaddr(addr, 4, AF_INET);
    if (!entry || !entry->h_name)
        return 0;
    *name = entry->h_name;
    return 1;
}

int local_host_name(char *buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    if (gethostname(buf, size) != 0)
        return 0;
    // Some systems cut a long name without a terminator instead of failing.
    if (!memchr(buf, '\0', size)) {
        buf[size - 1] = '\0';
        return 0;
    }
    return 1;
}

const char *format_ipv4(const uint32_t *addr)
{
    static char text[16];
    const unsigned char *b = reinterpret_cast<const unsigned char *>(addr);
    snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
