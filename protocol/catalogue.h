#pragma once
// protocol/catalogue.h: a record, a reader and a writer for every protocol message, generated
// from the rows of catalogue_rows.def by the message scheme.
//
// Records are plain structs named after their messages, members in wire order; the record of a
// one-field message is that field (so read_negotiate_nack takes a char **). Readers:
//   const char *read_<m>(be_stream *stream, <m> *record, int tag);
// tag 0 reads the identifier, any other value is one the caller has already read; a field-less
// message's reader takes a void * record that it ignores. Writers:
//   const char *write_<m>(be_stream *stream, const <m> *record);   or   write_<m>(stream)
// Names end in _incomplete for messages whose further contents and end marker the caller reads
// or writes. Strings the readers allocate (malloc) and big numbers they create belong to the
// caller, also after a failed read: start from a zeroed record to release a partial one.

#include "codec/be_stream.h"
#include "modules/Crypto/c/bignum.h"
#include "protocol/message_scheme.h"

#include <cstddef>
#include <cstdint>

// Records of one-field messages: the field's type.
#define F_SINT(f, lo, hi) int32_t
#define F_UINT(f, lo, hi) uint32_t
#define F_BOOL(f) int32_t
#define F_ENUM(f) int32_t
#define F_STR(f, max) char *
#define F_BIGNUM(f) bignum *
#define MSG0(m, t, kind)
#define MSG1(m, t, kind, field) typedef field m;
#define MSG(m, t, kind, fields)
#include "protocol/catalogue_rows.def"
#undef MSG
#undef MSG1
#undef MSG0
#undef F_BIGNUM
#undef F_STR
#undef F_ENUM
#undef F_BOOL
#undef F_UINT
#undef F_SINT

// Records of the other messages.
#define F_SINT(f, lo, hi) int32_t f;
#define F_UINT(f, lo, hi) uint32_t f;
#define F_BOOL(f) int32_t f;
#define F_ENUM(f) int32_t f;
#define F_STR(f, max) char *f;
#define F_BIGNUM(f) bignum *f;
#define MSG0(m, t, kind)
#define MSG1(m, t, kind, field)
#define MSG(m, t, kind, fields)                                                                  \
    struct m {                                                                                   \
        fields                                                                                   \
    };
#include "protocol/catalogue_rows.def"
#undef MSG
#undef MSG1
#undef MSG0

// Readers and writers.
#define MSG0(m, t, kind)                                                                         \
    const char *PROTOCOL_READER(m, kind)(be_stream * stream, void *record, int tag);            \
    const char *PROTOCOL_WRITER(m, kind)(be_stream * stream);
#define PROTOCOL_PROTOTYPES(m, kind)                                                             \
    const char *PROTOCOL_READER(m, kind)(be_stream * stream, m * record, int tag);              \
    const char *PROTOCOL_WRITER(m, kind)(be_stream * stream, const m *record);
#define MSG1(m, t, kind, field) PROTOCOL_PROTOTYPES(m, kind)
#define MSG(m, t, kind, fields) PROTOCOL_PROTOTYPES(m, kind)
#include "protocol/catalogue_rows.def"
#undef PROTOCOL_PROTOTYPES
#undef MSG
#undef MSG1
#undef MSG0
#undef F_BIGNUM
#undef F_STR
#undef F_ENUM
#undef F_BOOL
#undef F_UINT
#undef F_SINT

// Every message's descriptor, in row order, for code that picks a message at run time.
extern const message_desc *const catalogue_messages[];
extern const size_t catalogue_message_count;
