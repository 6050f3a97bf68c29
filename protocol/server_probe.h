#pragma once
// protocol/server_probe.h: one opening of the agent/server negotiation, as the agent plays it,
// marked as a test connection: does this server accept this agent?

#include <cstdint>

// The protocol version this agent announces: major 2, minor 3. A server is compatible when its
// major version (bits 8 to 15) is the same, that is when it offers 512 to 767.
constexpr int32_t PROBE_PROTOCOL_VERSION = 515;

enum probe_status {
    PROBE_ACCEPTED = 0, // offer read, versions compatible, acknowledgement sent and flushed
    PROBE_REFUSED = 1,  // the server refused this agent with a reason
    PROBE_FAILED = 2,   // anything else: resolution, connection, codec, unknown answer, version
};

// Connects to server (host name or dotted quad) on port, sends client_wants with the version and
// a client_private_key of name, domain and the test flags, reads the answer and acknowledges a
// compatible offer. The connection is always closed before returning.
// name null or empty: the dotted quad of the connection's local address (empty if unknown) is
// sent instead, and *ip_name receives a heap copy of it for the caller to free. Otherwise, and
// whenever the connection did not open, *ip_name is null.
// *status gets a probe_status. Result: null with PROBE_ACCEPTED, "Halvek Server rejected us: ..."
// with PROBE_REFUSED, an error text with PROBE_FAILED. ip_name and status may be null.
const char *probe_server(const char *server, uint16_t port, const char *name, const char *domain,
                         char **ip_name, int *status);
