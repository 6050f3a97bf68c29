// codec/socket_stream.cpp: the socket-bound stream.
// The automatic flushes go through the table, not straight to socket_flush, so a replaced
// flush entry also changes what read and close do.

#include "codec/socket_stream.h"

#include "os/error_text.h"
#include "os/tcp_socket.h"

#include <cstdlib>

namespace {

socket_stream *self(be_stream *stream)
{
    return static_cast<socket_stream *>(stream->context);
}

const char *stream_read(be_stream *stream, void *buf, uint64_t count)
{
    socket_stream *s = self(stream);
    if (s->write_pending)
        stream->flush(stream);
    char *at = static_cast<char *>(buf);
    uint64_t received = 0;
    // A receive may bring fewer bytes than asked, so the loop goes on from where it stopped: a
    // count of 10 may take 4 and then 6. A count of 0 receives nothing and succeeds.
    while (received < count) {
        uint64_t got = 0;
        const char *e = socket_recv(&s->socket, at + received, count - received, &got);
        if (e)
            return format_error("Error receiving data: %s", e);
        // No error and no bytes means the peer has ended the connection; without this test the
        // loop would never finish.
        if (got == 0)
            return "Peer closed connection unexpectedly";
        received += got;
    }
    // Reached only when the whole count has arrived. After a failed receive the flag keeps its
    // value, so a flush that failed is tried again by the next read or by close.
    s->write_pending = 0;
    return nullptr;
}

const char *socket_write_buf(be_stream *stream, const void *buf, uint64_t count)
{
    socket_stream *s = self(stream);
    const char *e = socket_send(&s->socket, buf, count);
    if (e)
        return format_error("socket_send returned error in socket_write_buf: %s", e);
    s->write_pending = 1;
    return nullptr;
}

const char *stream_flush(be_stream *stream)
{
    socket_stream *s = self(stream);
    const char *e = socket_flush(&s->socket);
    if (e)
        return format_error("socket_flush returned error: %s", e);
    s->write_pending = 0;
    return nullptr;
}

int stream_wait_readable(be_stream *stream, unsigned long seconds)
{
    return socket_wait_readable(&self(stream)->socket, seconds);
}

void stream_close(be_stream *stream)
{
    socket_stream *s = self(stream);
    // The flush needs the descriptor open and the descriptor lives in the block, so the order is
    // flush, close, free.
    if (s->write_pending)
        stream->flush(stream);
    socket_close(&s->socket);
    free(s);
}

} // namespace

const char *open_socket_stream(be_stream **out, const uint32_t *address, uint16_t port, int flags)
{
    *out = nullptr;
    socket_stream *s = static_cast<socket_stream *>(malloc(sizeof(socket_stream)));
    if (!s)
        return "Error allocating memory";
    s->stream.read = stream_read;
    s->stream.write = socket_write_buf;
    s->stream.flush = stream_flush;
    s->stream.wait_readable = stream_wait_readable;
    s->stream.close = stream_close;
    // self finds the block again through this pointer, so each operation in the table depends on
    // it.
    s->stream.context = s;
    s->write_pending = 0;
    s->socket = -1;
    const char *e = socket_connect(address, port, &s->socket, flags | SOCKET_CORK);
    if (e) {
        free(s);
        return e;
    }
    *out = &s->stream;
    return nullptr;
}

int *socket_stream_descriptor(be_stream *stream)
{
    // The result points into the stream's own block and dangles once the stream is closed.
    return &self(stream)->socket;
}
