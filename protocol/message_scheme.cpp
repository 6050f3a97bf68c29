// protocol/message_scheme.cpp: reads and writes any message from its descriptor.
// Field errors are wrapped once in "<message>.<field>: %s"; stream and tag errors before the
// identifier is known travel up unchanged.

#include "protocol/message_scheme.h"

#include "codec/codec.h"
#include "modules/Crypto/c/bignum.h"
#include "os/error_text.h"

#include <cstdlib>

namespace {

// The cast is unchecked, so T must be the member type that the field's kind prescribes. For a
// one-field message the offset is 0 and the result is the record pointer itself.
template <typename T> T *member(void *record, const field_desc *f)
{
    return reinterpret_cast<T *>(static_cast<char *>(record) + f->offset);
}

template <typename T> const T *member(const void *record, const field_desc *f)
{
    return reinterpret_cast<const T *>(static_cast<const char *>(record) + f->offset);
}

const char *read_field(be_stream *stream, const field_desc *f, void *record)
{
    switch (f->kind) {
    case FIELD_SINT:
        return read_signed_int(stream, static_cast<int32_t>(f->min), static_cast<int32_t>(f->max),
                               member<int32_t>(record, f), 0);
    case FIELD_UINT:
        // The bounds come back from int64_t unchanged: an upper limit of 4294967295 is still
        // 4294967295 as uint32_t.
        return read_unsigned_int(stream, static_cast<uint32_t>(f->min),
                                 static_cast<uint32_t>(f->max), member<uint32_t>(record, f), 0);
    case FIELD_BOOL:
        return read_bool(stream, member<int32_t>(record, f), 0);
    case FIELD_ENUM:
        return read_enumerated(stream, member<int32_t>(record, f), BE_ENUMERATED, 0);
    case FIELD_STRING:
        return read_string(stream, static_cast<uint32_t>(f->max), member<char *>(record, f), 0);
    case FIELD_BIGNUM:
        return read_bignum(stream, member<bignum *>(record, f), 0);
    }
    // A kind outside the enumeration becomes an error. Skipping the field silently would shift
    // every later one, since only position identifies them.
    return "Unknown field kind";
}

const char *write_field(be_stream *stream, const field_desc *f, const void *record)
{
    switch (f->kind) {
    case FIELD_SINT:
        return write_signed_int(stream, static_cast<int32_t>(f->min),
                                static_cast<int32_t>(f->max), *member<int32_t>(record, f));
    case FIELD_UINT:
        return write_unsigned_int(stream, static_cast<uint32_t>(f->min),
                                  static_cast<uint32_t>(f->max), *member<uint32_t>(record, f));
    case FIELD_BOOL:
        return write_bool(stream, *member<int32_t>(record, f));
    case FIELD_ENUM:
        // The cast keeps the bit pattern, so -1 is passed on as 4294967295.
        return write_enumerated(stream, static_cast<uint32_t>(*member<int32_t>(record, f)),
                                BE_ENUMERATED);
    case FIELD_STRING:
        return write_string(stream, static_cast<uint32_t>(f->max), *member<char *>(record, f));
    case FIELD_BIGNUM: {
        // A record fresh from zeroing has null numbers; like a null string, that is the empty
        // form (zero) rather than a crash.
        static const bignum zero = {nullptr, 0, 0};
        const bignum *value = *member<bignum *>(record, f);
        return write_bignum(stream, value ? value : &zero);
    }
    }
    return "Unknown field kind";
}

} // namespace

const char *message_read(be_stream *stream, const message_desc *m, void *record, int tag)
{
    // A tag read here replaces the parameter, so the check below covers both ways of calling. The
    // probe, for example, passes in the 27 it has already read to choose read_negotiate_nack.
    const char *e = tag ? nullptr : read_tag(stream, &tag);
    if (e)
        return e;
    if (tag != m->tag)
        return format_error("Wrong tag (%d) encountered in %s", tag, m->reader);
    uint32_t length = 0;
    int indefinite = 0;
    e = read_length(stream, &length, &indefinite);
    if (e)
        return e;
    // Only the indefinite form is accepted, so length is never used. An offer sent as tag 11 with
    // length 4 stops here, its contents still unread.
    if (!indefinite)
        return m->definite_text;
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc *f = &m->fields[i];
        e = read_field(stream, f, record);
        if (e)
            return format_error("%s.%s: %s", m->name, f->name, e);
    }
    // After an incomplete message the stream stands at the next value. The probe then reads tag 13
    // inside server_offers and calls skip_to_eol itself.
    return m->incomplete ? nullptr : skip_to_eol(stream);
}

const char *message_write(be_stream *stream, const message_desc *m, const void *record)
{
    const char *e = write_tag(stream, m->tag);
    if (e)
        return e;
    e = write_indefinite_length(stream);
    if (e)
        return e;
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc *f = &m->fields[i];
        e = write_field(stream, f, record);
        if (e)
            return format_error("%s.%s: %s", m->name, f->name, e);
    }
    // For an incomplete message the caller owes the end marker: the probe writes
    // client_private_key inside client_wants and only then ends it.
    return m->incomplete ? nullptr : write_end_of_contents(stream);
}

// The record must have been zeroed before it was filled, or members a failed read never reached
// would be freed as garbage pointers. Its strings must come from malloc, so a record pointing at
// borrowed text, like the identity the probe sends, must not be passed. The record's own storage
// is not freed.
void message_free(const message_desc *m, void *record)
{
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc *f = &m->fields[i];
        if (f->kind == FIELD_STRING) {
            char **text = member<char *>(record, f);
            free(*text);
            *text = nullptr;
        } else if (f->kind == FIELD_BIGNUM) {
            bignum **num = member<bignum *>(record, f);
            bn_free(*num);
            *num = nullptr;
        }
    }
}
