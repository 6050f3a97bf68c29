#pragma once
// codec/socket_stream.h: the be_stream bound to a corked TCP connection.
// Written bytes wait in the kernel's cork until a flush; the stream flushes by itself before
// it reads and when it closes, so a request always leaves before the answer is awaited.

#include "codec/be_stream.h"

#include <cstdint>

// The heap block behind a socket stream; stream.context points at the block itself.
struct socket_stream {
    be_stream stream;
    int32_t write_pending; // 1 after a write not flushed since; 0 after a flush or a full read
    int32_t socket;        // the connected descriptor, owned by the stream
};

// Connects to *address (network order) and port (host order) with the socket_connect flag bits
// in flags, always adding SOCKET_CORK, and stores a new stream in *out. *out is set to null
// first and stays null on every failure: "Error allocating memory", or socket_connect's text
// unchanged. The caller owns the stream and ends it with stream->close exactly once.
//
// The table's operations, besides the be_stream contract:
// - read flushes first when a write is pending (ignoring a flush failure), then receives until
//   count bytes arrived; each receive waits up to the socket time-out, the whole read has no
//   deadline. Errors: "Error receiving data: <socket text>", "Peer closed connection
//   unexpectedly" (also when part of the count had arrived).
// - write: "socket_send returned error in socket_write_buf: <socket text>"; a count of 0 also
//   marks a write pending.
// - flush: "socket_flush returned error: <socket text>".
// - close flushes a pending write, closes the socket (both results ignored) and frees the block.
const char *open_socket_stream(be_stream **out, const uint32_t *address, uint16_t port, int flags);

// The descriptor of a stream made by open_socket_stream, for socket-level queries such as its
// local address. Only valid for such streams; the stream keeps owning it.
int *socket_stream_descriptor(be_stream *stream);
