// standin/server_stream.cpp: a be_stream over an accepted connection, with bounded waits.

#include "standin/server_stream.h"

#include "os/error_text.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Puts a buffered be_stream over one accepted socket. Reads pull in whatever recv delivers and
// hand out pieces from in_pos on; writes only gather in out until a flush or the trickle call
// sends them. A null result means success and a text says why not. The client's orderly close is
// recognised by the address of this array, not its wording, so it must be returned as this very
// pointer.
const char CLIENT_CLOSED[] = "Client closed connection";

struct server_stream {
    be_stream stream;
    int fd;
    int read_seconds;
    recorder *rec;
    std::vector<uint8_t> in; // received, not yet read from in_pos on
    size_t in_pos = 0;
    std::vector<uint8_t> out; // written, not yet flushed
};

// Relies on context, which server_stream_open points back at the enclosing object.
server_stream *self(be_stream *stream)
{
    return static_cast<server_stream *>(stream->context);
}

// Waits for events on the descriptor; 1 ready, 0 time-out, -1 failure (a signal included: the
// server only takes signals to stop).
int wait_for(int fd, short events, int seconds)
{
    pollfd p = {fd, events, 0};
    int n = poll(&p, 1, seconds * 1000);
    return n < 0 ? -1 : n;
}

// One recv() into the input, recorded as it came.
const char *receive_more(server_stream *s)
{
    int ready = wait_for(s->fd, POLLIN, s->read_seconds);
    if (ready == 0)
        return "Timeout waiting for the client";
    if (ready < 0)
        return format_error("Wait for the client failed: %s", last_error_text());
    uint8_t buf[65536];
    ssize_t got = recv(s->fd, buf, sizeof buf, 0);
    if (got < 0)
        return format_error("recv failed: %s", last_error_text());
    if (got == 0)
        return CLIENT_CLOSED;
    record_bytes(s->rec, "recv", buf, static_cast<size_t>(got));
    // The buffer is emptied only when all of it has been read; otherwise the new bytes go behind
    // the unread ones.
    if (s->in_pos == s->in.size()) {
        s->in.clear();
        s->in_pos = 0;
    }
    s->in.insert(s->in.end(), buf, buf + got);
    return nullptr;
}

// All or nothing: on failure buf is untouched and the bytes received so far stay buffered. With 3
// bytes held and 8 wanted it keeps receiving until there are at least 8, and any surplus waits for
// the next read.
const char *do_read(be_stream *stream, void *buf, uint64_t count)
{
    server_stream *s = self(stream);
    while (s->in.size() - s->in_pos < count) {
        const char *e = receive_more(s);
        if (e)
            return e;
    }
    // memcpy must not be given null pointers even for zero bytes, and an empty vector's data() may
    // be null.
    if (count)
        memcpy(buf, s->in.data() + s->in_pos, count);
    s->in_pos += count;
    return nullptr;
}

const char *do_write(be_stream *stream, const void *buf, uint64_t count)
{
    server_stream *s = self(stream);
    const uint8_t *bytes = static_cast<const uint8_t *>(buf);
    s->out.insert(s->out.end(), bytes, bytes + count);
    return nullptr;
}

const char *send_all(server_stream *s, const uint8_t *data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // send may take only part of the data, so done marks where the next call goes on.
        ssize_t n = send(s->fd, data + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return format_error("send failed: %s", last_error_text());
        // The accepted socket is non-blocking, so a full send buffer shows up as EAGAIN; this
        // waits until there is room.
        if (wait_for(s->fd, POLLOUT, s->read_seconds) <= 0)
            return "Timeout sending to the client";
    }
    return nullptr;
}

const char *do_flush(be_stream *stream)
{
    server_stream *s = self(stream);
    if (s->out.empty())
        return nullptr;
    // Recorded before sending, so the line shows the whole answer even if the send then fails.
    record_bytes(s->rec, "sent", s->out.data(), s->out.size());
    const char *e = send_all(s, s->out.data(), s->out.size());
    if (!e)
        s->out.clear();
    return e;
}

int do_wait_readable(be_stream *stream, unsigned long seconds)
{
    server_stream *s = self(stream);
    // Bytes already taken off the socket are invisible to poll, so the buffer has to be checked
    // first.
    if (s->in_pos < s->in.size())
        return 1;
    return wait_for(s->fd, POLLIN, static_cast<int>(seconds)) > 0;
}

void do_close(be_stream *stream)
{
    server_stream *s = self(stream);
    do_flush(stream);
    close(s->fd);
    delete s;
}

} // namespace

be_stream *server_stream_open(int fd, int read_seconds, recorder *rec)
{
    server_stream *s = new (std::nothrow) server_stream;
    if (!s) {
        // Ownership of fd passes in even on failure, so the caller must not close it again.
        close(fd);
        return nullptr;
    }
    s->stream = {do_read, do_write, do_flush, do_wait_readable, do_close, s};
    s->fd = fd;
    s->read_seconds = read_seconds;
    s->rec = rec;
    return &s->stream;
}

const char *server_stream_trickle(be_stream *stream, int interval_ms)
{
    server_stream *s = self(stream);
    // Each byte its own segment, not held back until the previous one is acknowledged.
    int one = 1;
    setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> out;
    // Leaves the stream's own buffer empty, so the flush in do_close does not send these bytes a
    // second time.
    out.swap(s->out);
    record_bytes(s->rec, "sent", out.data(), out.size());
    for (size_t i = 0; i < out.size(); i++) {
        // A signal cuts the pause short, and the server only takes signals to stop.
        if (i > 0 && usleep(static_cast<useconds_t>(interval_ms) * 1000) != 0)
            return "Trickle interrupted";
        const char *e = send_all(s, &out[i], 1);
        if (e)
            return e;
    }
    return nullptr;
}

int server_stream_descriptor(be_stream *stream)
{
    return self(stream)->fd;
}

const char *server_stream_drain(be_stream *stream)
{
    server_stream *s = self(stream);
    // The read time-out applies to each wait, so a client that keeps sending keeps this going.
    // What arrives is still recorded.
    for (;;) {
        const char *e = receive_more(s);
        if (e == CLIENT_CLOSED)
            return nullptr;
        if (e)
            return e;
    }
}
