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
#include <initializer_list>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

// The request read, an offer begun with its server_private_key; what follows is still inside
// server_offers.
const char *offer_with_key(connection *c)
{
    const char *e = read_request(c);
    if (e)
        return e;
    server_private_key key = {1, 0};
    e = offer_start(c);
    return e ? e : write_server_private_key(c->stream, &key);
}

// The request read, a whole offer written and not yet sent.
const char *write_offer(connection *c)
{
    const char *e = offer_with_key(c);
    return e ? e : write_end_of_contents(c->stream);
}

const char *answer_offer(connection *c)
{
    return flushed(c, write_offer(c));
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

// The hostile answers: each sends what a broken or malicious server might, then ends its side
// so that the client meets the end of the stream once it has taken everything, or resets.
// Their runs are finite (--count), so every exchange ends.

long count_or(const connection *c, long fallback)
{
    return c->settings->count >= 0 ? c->settings->count : fallback;
}

const char *write_raw(connection *c, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> raw(bytes);
    return c->stream->write(c->stream, raw.data(), raw.size());
}

const char *write_run(connection *c, const char *e, long count, std::initializer_list<uint8_t> unit)
{
    if (e)
        return e;
    std::vector<uint8_t> run;
    run.reserve(static_cast<size_t>(count) * unit.size());
    for (long i = 0; i < count; i++)
        run.insert(run.end(), unit);
    return c->stream->write(c->stream, run.data(), run.size());
}

// Sends what was written, then half-closes; the caller's drain waits for the client's close.
const char *then_close(connection *c, const char *e)
{
    e = flushed(c, e);
    shutdown(server_stream_descriptor(c->stream), SHUT_WR);
    return e;
}

// After the key, a value whose length octets claim 4 GiB - 1, then a few of its bytes.
const char *answer_huge_length(connection *c)
{
    const char *e = offer_with_key(c);
    if (!e)
        e = write_raw(c, {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF});
    return then_close(c, write_run(c, e, count_or(c, 65536), {'x'}));
}

// A refusal whose reason claims 16 MiB, then a few of its bytes.
const char *answer_long_reason(connection *c)
{
    const char *e = read_request(c);
    if (!e)
        e = write_tag(c->stream, 27);
    if (!e)
        e = write_indefinite_length(c->stream);
    if (!e)
        e = write_raw(c, {0x04, 0x84, 0x01, 0x00, 0x00, 0x00});
    return then_close(c, write_run(c, e, count_or(c, 65536), {'r'}));
}

// After the key, sequences of indefinite length opened inside each other and never closed.
const char *answer_nested(connection *c)
{
    return then_close(c, write_run(c, offer_with_key(c), count_or(c, 100000), {0x30, 0x80}));
}

// Nothing but fillers where the answer's identifier belongs.
const char *answer_fillers(connection *c)
{
    return then_close(c, write_run(c, read_request(c), count_or(c, 1 << 20), {0x19}));
}

// A multi-byte identifier whose continuation bytes never end.
const char *answer_endless_tag(connection *c)
{
    const char *e = read_request(c);
    if (!e)
        e = write_raw(c, {0x7F});
    return then_close(c, write_run(c, e, count_or(c, 1 << 20), {0xFF}));
}

// The offer cut inside its version field by a reset.
const char *answer_reset_in_offer(connection *c)
{
    const char *e = read_request(c);
    if (!e)
        e = flushed(c, write_raw(c, {0x61, 0x80, 0x02, 0x02, 0x02}));
    if (e)
        return e;
    // Give the client time to take the first bytes, so that the reset comes in mid-message.
    usleep(static_cast<useconds_t>(c->settings->interval_ms) * 1000);
    c->reset = true;
    return nullptr;
}

// A whole offer, then a half-close: the client can still send its acknowledgement.
const char *answer_offer_half_close(connection *c)
{
    const char *e = answer_offer(c);
    shutdown(server_stream_descriptor(c->stream), SHUT_WR);
    return e;
}

// The opening of server_offers and its version, then a half-close.
const char *answer_offer_cut(connection *c)
{
    const char *e = read_request(c);
    return then_close(c, e ? e : offer_start(c));
}

// A whole offer, one byte at a time.
const char *answer_trickle_offer(connection *c)
{
    const char *e = write_offer(c);
    return e ? e : server_stream_trickle(c->stream, c->settings->interval_ms);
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
    {"huge-length", "offer, then a value of length 0xFFFFFFFF, --count of its bytes, close",
     answer_huge_length},
    {"long-reason", "nack whose reason claims 16 MiB, --count of its bytes, close",
     answer_long_reason},
    {"nested", "offer, then --count (100000) nested indefinite values, close", answer_nested},
    {"fillers", "--count (1 MiB) filler bytes, close", answer_fillers},
    {"endless-tag", "a multi-byte identifier with --count continuation bytes, close",
     answer_endless_tag},
    {"reset-in-offer", "the offer cut in its version field by a reset after --interval ms",
     answer_reset_in_offer},
    {"offer-half-close", "offer, then close the server's side; the client may still answer",
     answer_offer_half_close},
    {"offer-cut", "the opening of server_offers and its version, then close", answer_offer_cut},
    {"trickle-offer", "offer one byte each --interval ms (default 100)", answer_trickle_offer},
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
