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
// A writer puts a null string out as the empty string and a null big number as zero; big
// numbers are written up to 140 bytes, readers take them up to BE_MAX_BIGNUM_BYTES.
// Names end in _incomplete for messages whose further contents and end marker the caller reads
// or writes. Strings the readers allocate (malloc) and big numbers they create belong to the
// caller, also after a failed read: start from a zeroed record to release a partial one.
//
// Lists travel inside incomplete messages: write_sequence_start, the elements (each a message
// tagged BE_SEQUENCE), write_end_of_contents. A reader reads the list's identifier and its
// indefinite length, then one identifier per element, handing each to the element's reader as
// its tag, until it meets tag 0, whose length must be 0. The identifier does not tell the
// elements apart: the enclosing message decides which element reader to call.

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

// Bare enumerated values: a single BE_ENUMERATED value outside any message, for the contents
// that a caller of an incomplete message adds. There is one pair per value set that the
// catalogue's enumerated fields carry, named after those fields:
//   check_status         the status of check_result.status and rule.status
//   check_type           check.type
//   rule_decision        rule.decision
//   separator_inclusion  adv_log_conf.separatorInclusion
// All four encode alike; the names say which set a value belongs to. The sets travel as plain
// integers: nothing checks a value against its set. Readers take the tag convention of the
// message readers (0 reads the identifier; a tag other than BE_ENUMERATED gives "Wrong tag,
// expected another type") and fail like read_enumerated; writers like write_enumerated. A
// negative value is written as its 32-bit pattern (five content bytes) and read back unchanged.
#define ENUM_VALUE(v)                                                                            \
    const char *read_##v(be_stream *stream, int32_t *value, int tag);                           \
    const char *write_##v(be_stream *stream, int32_t value);
#include "protocol/enumerated_values.def"
#undef ENUM_VALUE

// Every message's descriptor, in row order, for code that picks a message at run time. Look a
// message up by name: tag values repeat (all list elements share BE_SEQUENCE, and the context
// tags 0-4 serve both the authentication messages and the configuration alternatives).
extern const message_desc *const catalogue_messages[];
extern const size_t catalogue_message_count;
