// standin/answers.cpp: the stand-in server's answers, written with the catalogue's server-side
// writers so that what it sends is what the catalogue encodes.

#include "standin/answers.h"

#include "codec/codec.h"
#include "os/error_text.h"
#include "protocol/catalogue.h"
#include "standin/server_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>

namespace {

// Reads the client's client_wants with whatever authentication message it holds, and records
// who the client said it was.
const char *read_request(connection *c)
{
    client_wants version = 0;
    const char *e = read_client_wants_incomplete(c->stream, &version, 0);
    if (e)
        return e;
    int tag = 0;
    e = read_tag(c->stream, &tag);
    if (e)
        return e;
    if (tag == 13) {
        client_private_key key = {};
        e = read_client_private_key(c->stream, &key, tag);
        if (!e) {
            std::string line = "client version " + std::to_string(version) + " name \"" +
                               (key.name ? key.name : "") + "\" domain \"" +
                               (key.domain ? key.domain : "") + "\" testing " +
                               std::to_string(key.testing);
            record_line(c->rec, line.c_str());
        }
        free(key.name);
        free(key.domain);
        free(key.id);
        if (e)
            return e;
    } else if (tag != 0) {
        e = skip_value(c->stream, tag);
        if (e)
            return e;
    } else {
        return "client_wants holds no authentication message";
    }
    return skip_to_eol(c->stream);
}

const char *flushed(connection *c, const char *e)
{
    return e ? e : c->stream->flush(c->stream);
}

const char *offer_start(connection *c)
{
    server_offers version = c->settings->version;
    return write_server_offers_incomplete(c->stream, &version);
}

const char *answer_offer(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    server_private_key key = {1, 0};
    e = offer_start(c);
    if (!e)
        e = write_server_private_key(c->stream, &key);
    if (!e)
        e = write_end_of_contents(c->stream);
    return flushed(c, e);
}

// An offer whose messages carry values the client does not know, nested ones included, inside
// server_private_key and after it inside server_offers.
const char *answer_offer_extra(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    be_stream *s = c->stream;
    e = offer_start(c);
    // server_private_key written by hand, to carry more than its two fields.
    if (!e)
        e = write_tag(s, 13);
    if (!e)
        e = write_indefinite_length(s);
    if (!e)
        e = write_bool(s, 1);
    if (!e)
        e = write_bool(s, 1);
    if (!e)
        e = write_string(s, 64, "a later field");
    if (!e)
        e = write_sequence_start(s);
    if (!e)
        e = write_signed_int(s, INT32_MIN, INT32_MAX, -7);
    if (!e)
        e = write_end_of_contents(s);
    if (!e)
        e = write_end_of_contents(s);
    if (!e)
        e = write_signed_int(s, INT32_MIN, INT32_MAX, 123456);
    if (!e)
        e = write_sequence_start(s);
    if (!e)
        e = write_string(s, 64, "more");
    if (!e)
        e = write_end_of_contents(s);
    if (!e)
        e = write_end_of_contents(s);
    return flushed(c, e);
}

const char *answer_offer_no_key(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    e = offer_start(c);
    if (!e)
        e = write_server_no_auth(c->stream);
    if (!e)
        e = write_end_of_contents(c->stream);
    return flushed(c, e);
}

// server_offers with a definite length around its version field.
const char *answer_definite_offer(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    be_stream *s = c->stream;
    e = write_tag(s, 11);
    if (!e)
        e = write_length(s, 4);
    if (!e)
        e = write_signed_int(s, 0, 65535, c->settings->version);
    return flushed(c, e);
}

const char *answer_nack(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    negotiate_nack reason = const_cast<char *>(c->settings->reason.c_str());
    return flushed(c, write_negotiate_nack(c->stream, &reason));
}

// An acknowledgement where an offer or a refusal belongs.
const char *answer_wrong(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    return flushed(c, write_negotiate_ack(c->stream));
}

// Ends its side at once (the client reads the end of the stream), then takes the request, so
// that nothing is left unread to turn the close into a reset.
const char *answer_close(connection *c)
{
    shutdown(server_stream_descriptor(c->stream), SHUT_WR);
    return read_request(c);
}

// Takes the request and says nothing: the client waits until it gives up or the server stops.
const char *answer_hold(connection *c)
{
    return read_request(c);
}

} // namespace

const answer_mode answer_modes[] = {
    {"offer", "offer --version with server_private_key", answer_offer},
    {"offer-extra", "offer with unknown trailing values, nested ones too", answer_offer_extra},
    {"offer-no-key", "offer with server_no_auth instead of server_private_key",
     answer_offer_no_key},
    {"definite-offer", "server_offers with a definite length", answer_definite_offer},
    {"nack", "negotiate_nack with --reason", answer_nack},
    {"wrong-answer", "negotiate_ack as the first answer", answer_wrong},
    {"close", "close the server's side at once, answer nothing", answer_close},
    {"hold", "take the request, then answer nothing until the client or a signal ends it",
     answer_hold},
    {nullptr, nullptr, nullptr},
};

const answer_mode *find_answer_mode(const char *name)
{
    for (const answer_mode *m = answer_modes; m->name; m++) {
        if (strcmp(m->name, name) == 0)
            return m;
    }
    return nullptr;
}
