#pragma once
// discovery/discover.h: finding servers on the local networks by broadcasting the request
// datagram on every interface that is up and collecting the senders of matching replies.

#include <cstdint>

// Broadcasts the request to port on every interface from list_interfaces (or, with none up, to
// 255.255.255.255) in three passes, each followed by listening until one second passes without
// a datagram, so a call takes at least three seconds. Returns null with *found_servers set to a
// heap name_list of the distinct senders' dotted quads, in the order of their first reply, each
// followed by a NUL and the whole by one more NUL (no answer: a list of just that NUL). The caller
// frees it. On failure returns the error text and sets *found_servers to null.
const char *discover_servers(uint16_t port, char **found_servers);
