#pragma once
// os/resolve.h: IPv4 name and address operations over the system resolver.
// Addresses are 4 bytes in network order held in a uint32_t; ports are in host order. The
// resolver's storage and format_ipv4's buffer make these single-threaded.

#include <cstddef>
#include <cstdint>

// Resolves a host name or dotted quad (a dotted quad needs no name-server query) and stores the
// first IPv4 address of the answer in *addr. On failure *addr is unchanged and the text is
// "Error resolving \"<name>\": <reason>", the reason being one of "Host name not found",
// "Temporary error from name server", "Unrecoverable error from name server",
// "Name server returned no address" or "Unknown error: <code>"; an answer without addresses
// gives "No addresses found when resolving \"<name>\"".
const char *resolve_host(const char *name, uint32_t *addr);

// Stores the local address and port of socket *fd, each only when its pointer is not null.
// Returns 1, or 0 with the outputs untouched when the system cannot tell.
int socket_local_address(int *fd, uint32_t *addr, uint16_t *port);

// Looks up the official name of *addr. Returns 1 with *name pointing into resolver storage,
// valid until the next lookup; 0 if the lookup fails, yields no name, or name is null.
int reverse_lookup(const uint32_t *addr, const char **name);

// Stores the machine's host name, NUL-terminated, in buf. Returns 1, or 0 if it does not fit or
// cannot be read.
int local_host_name(char *buf, size_t size);

// "a.b.c.d" of the four bytes of *addr, in one static 16-byte buffer overwritten by every call.
const char *format_ipv4(const uint32_t *addr);
