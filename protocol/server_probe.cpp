// protocol/server_probe.cpp: the tester's opening exchange with one server.
// The whole request waits in the socket's cork and leaves when the stream flushes before its
// first read; the acknowledgement is flushed explicitly, so each goes out as one segment.

#include "protocol/server_probe.h"

#include "codec/codec.h"
#include "os/error_text.h"
#include "os/resolve.h"
#include "os/tcp_socket.h"
#include "protocol/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char NO_PRIVATE_KEY[] = "Halvek Server does not support private key authentication.  "
                              "Upgrade the Halvek Server.";
const char BAD_VERSION[] = "Halvek Server does not support our protocol version. Upgrade the "
                           "Halvek Server, or downgrade the Halvek Agent.";
const char INCOMPATIBLE[] = "Halvek Server using incompatible protocol";

// The stream's close may format texts of its own; the result is kept here across it.
char result_text[256];

// Everything after the connection opened, up to (not including) the close.
const char *exchange(be_stream *stream, const char *name, const char *domain, int *status)
{
    client_wants version = PROBE_PROTOCOL_VERSION;
    const char *e = write_client_wants_incomplete(stream, &version);
    if (e)
        return e;
    // The record holds writable pointers; the writer only reads them.
    client_private_key identity = {const_cast<char *>(name), const_cast<char *>(domain), nullptr,
                                   1, 1, 1};
    e = write_client_private_key(stream, &identity);
    if (e)
        return e;
    e = write_end_of_contents(stream);
    if (e)
        return e;

    int tag = 0;
    e = read_tag(stream, &tag);
    if (e)
        return e;
    if (tag == 11) {
        server_offers offered = 0;
        e = read_server_offers_incomplete(stream, &offered, tag);
        if (e)
            return e;
        e = read_tag(stream, &tag);
        if (e)
            return e;
        if (tag != 13)
            return NO_PRIVATE_KEY;
        server_private_key key = {};
        e = read_server_private_key(stream, &key, tag);
        if (e)
            return e;
        e = skip_to_eol(stream);
        if (e)
            return e;
        if (((offered >> 8) & 0xFF) != ((PROBE_PROTOCOL_VERSION >> 8) & 0xFF))
            return BAD_VERSION;
        e = write_negotiate_ack(stream);
        if (e)
            return e;
        e = stream->flush(stream);
        if (e)
            return e;
        if (status)
            *status = PROBE_ACCEPTED;
        return nullptr;
    }
    if (tag == 27) {
        negotiate_nack reason = nullptr;
        e = read_negotiate_nack(stream, &reason, tag);
        if (e) {
            free(reason);
            return e;
        }
        e = format_error("Halvek Server rejected us: %s", reason);
        free(reason);
        if (status)
            *status = PROBE_REFUSED;
        return e;
    }
    return INCOMPATIBLE;
}

} // namespace

const char *probe_server(const char *server, uint16_t port, const char *name, const char *domain,
                         char **ip_name, int *status)
{
    if (status)
        *status = PROBE_FAILED;
    if (ip_name)
        *ip_name = nullptr;
    uint32_t address = 0;
    const char *e = resolve_host(server, &address);
    if (e)
        return e;
    be_stream *stream = nullptr;
    e = open_socket_stream(&stream, &address, port, SOCKET_NONBLOCKING);
    if (e)
        return e;
    if (!stream)
        return format_error("Couldn't open connection to server \"%s\"", server);

    char address_text[32] = "";
    if (!name || !name[0]) {
        uint32_t local = 0;
        if (socket_local_address(socket_stream_descriptor(stream), &local, nullptr)) {
            const unsigned char *b = reinterpret_cast<const unsigned char *>(&local);
            snprintf(address_text, sizeof address_text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        }
        if (ip_name)
            *ip_name = strdup(address_text);
        name = address_text;
    }
    if (status)
        *status = PROBE_FAILED;

    e = exchange(stream, name, domain, status);
    if (e) {
        snprintf(result_text, sizeof result_text, "%s", e);
        e = result_text;
    }
    stream->close(stream);
    return e;
}
