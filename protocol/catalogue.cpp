// protocol/catalogue.cpp: the descriptors and the read_/write_ wrappers of every message,
// generated from the rows; nothing here is written by hand per message.

#include "protocol/catalogue.h"

#include "codec/tags.h"
#include "codec/values.h"

#include <cstddef>
#include <iterator>

namespace {

// One-field records are the field itself; a one-member struct with the same member lays the
// field at offset 0 and gives the descriptor pass a name to take the offset of.
#define F_SINT(f, lo, hi) int32_t f;
// The member types must agree with those catalogue.h gives the same macros, because offsets taken
// from these structs are applied to records declared there. Bounds have no effect on layout and
// are dropped.
#define F_UINT(f, lo, hi) uint32_t f;
#define F_BOOL(f) int32_t f;
#define F_ENUM(f) int32_t f;
#define F_STR(f, max) char *f;
#define F_BIGNUM(f) bignum *f;
#define MSG0(m, t, kind)
// Inside holder the plain name m is this struct, while ::m is the typedef from catalogue.h. For
// negotiate_nack the struct holds one char * and the typedef is char *, so the sizes agree. The
// assertion compares sizes only: int32_t in place of uint32_t would still pass.
#define MSG1(m, t, kind, field)                                                                  \
    namespace holder {                                                                           \
    struct m {                                                                                   \
        field                                                                                    \
    };                                                                                           \
    static_assert(sizeof(m) == sizeof(::m), "one-field record");                                 \
    }
// These messages already have a struct with named members in catalogue.h, so offsetof works on
// that one.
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

// Descriptors.
#define F_SINT(f, lo, hi) {#f, FIELD_SINT, offsetof(rec, f), lo, hi},
// The bounds land in int64_t members, which hold the full uint32_t range as well as negative
// int32_t limits. The comma after the closing brace lets a row list its fields side by side and
// still form an array initialiser.
#define F_UINT(f, lo, hi) {#f, FIELD_UINT, offsetof(rec, f), lo, hi},
#define F_BOOL(f) {#f, FIELD_BOOL, offsetof(rec, f), 0, 1},
// The zeros are placeholders: read_field and write_field pass no bounds for an enumerated field.
#define F_ENUM(f) {#f, FIELD_ENUM, offsetof(rec, f), 0, 0},
#define F_STR(f, max) {#f, FIELD_STRING, offsetof(rec, f), 0, max},
#define F_BIGNUM(f) {#f, FIELD_BIGNUM, offsetof(rec, f), 0, 0},
// The initialisers follow the member order of message_desc. The reader's name is built first and
// then turned into text, so client_wants of kind INCOMPLETE gives "client_wants" and
// "read_client_wants_incomplete". The definite-length text is joined from adjacent literals, so
// message_read can return it without formatting.
#define MESSAGE_DESC(m, t, kind, fields, count)                                                  \
    const message_desc message = {#m,                                                            \
                                  PROTOCOL_STRINGIFY(PROTOCOL_READER(m, kind)),                  \
                                  "Definite length read in " PROTOCOL_STRINGIFY(                 \
                                      PROTOCOL_READER(m, kind)),                                 \
                                  t,                                                             \
                                  PROTOCOL_INCOMPLETE_##kind,                                    \
                                  fields,                                                        \
                                  count};
// There is no array here, since standard C++ has no zero-length ones. With a count of 0 the field
// loops never run, which is what allows the wrappers to pass a null record.
#define MSG0(m, t, kind)                                                                         \
    namespace desc_##m {                                                                         \
    MESSAGE_DESC(m, t, kind, nullptr, 0)                                                         \
    }
// A namespace per message lets rec, fields_ and message keep the same names in every row. The F_
// macros name rec in offsetof, so it must be declared before the array. MESSAGE_DESC receives the
// array's name and not the expanded fields, whose commas would split into extra macro arguments.
#define MSG1(m, t, kind, field)                                                                  \
    namespace desc_##m {                                                                         \
    using rec = holder::m;                                                                       \
    const field_desc fields_[] = {field};                                                        \
    MESSAGE_DESC(m, t, kind, fields_, std::size(fields_))                                        \
    }
#define MSG(m, t, kind, fields)                                                                  \
    namespace desc_##m {                                                                         \
    using rec = ::m;                                                                             \
    const field_desc fields_[] = {fields};                                                       \
    MESSAGE_DESC(m, t, kind, fields_, std::size(fields_))                                        \
    }
#include "protocol/catalogue_rows.def"
#undef MSG
#undef MSG1
#undef MSG0
#undef MESSAGE_DESC
#undef F_BIGNUM
#undef F_STR
#undef F_ENUM
#undef F_BOOL
#undef F_UINT
#undef F_SINT

} // namespace

// Wrappers.
#define MSG0(m, t, kind)                                                                         \
    const char *PROTOCOL_READER(m, kind)(be_stream * stream, void *, int tag)                   \
    {                                                                                            \
        return message_read(stream, &desc_##m::message, nullptr, tag);                           \
    }                                                                                            \
    const char *PROTOCOL_WRITER(m, kind)(be_stream * stream)                                    \
    {                                                                                            \
        return message_write(stream, &desc_##m::message, nullptr);                               \
    }
// The typed record parameter is the last point where the compiler can check that a record fits its
// descriptor; beyond it there is only a void pointer.
#define WRAPPERS(m, kind)                                                                        \
    const char *PROTOCOL_READER(m, kind)(be_stream * stream, m * record, int tag)               \
    {                                                                                            \
        return message_read(stream, &desc_##m::message, record, tag);                            \
    }                                                                                            \
    const char *PROTOCOL_WRITER(m, kind)(be_stream * stream, const m *record)                   \
    {                                                                                            \
        return message_write(stream, &desc_##m::message, record);                                \
    }
// The F_ macros are undefined by now, so the field text passes through as a plain argument and is
// dropped.
#define MSG1(m, t, kind, field) WRAPPERS(m, kind)
#define MSG(m, t, kind, fields) WRAPPERS(m, kind)
#include "protocol/catalogue_rows.def"
#undef MSG
#undef MSG1
#undef WRAPPERS
#undef MSG0

// Bare enumerated values.
#define ENUM_VALUE(v)                                                                            \
    const char *read_##v(be_stream *stream, int32_t *value, int tag)                            \
    {                                                                                            \
        return read_enumerated(stream, value, BE_ENUMERATED, tag);                               \
    }                                                                                            \
    const char *write_##v(be_stream *stream, int32_t value)                                     \
    {                                                                                            \
        return write_enumerated(stream, static_cast<uint32_t>(value), BE_ENUMERATED);            \
    }
#include "protocol/enumerated_values.def"
#undef ENUM_VALUE

// The descriptor list.
#define MSG0(m, t, kind) &desc_##m::message,
#define MSG1(m, t, kind, field) &desc_##m::message,
#define MSG(m, t, kind, fields) &desc_##m::message,
// The extern declaration in catalogue.h gives this const array external linkage; without it the
// array would be private to this source file.
const message_desc *const catalogue_messages[] = {
#include "protocol/catalogue_rows.def"
};
#undef MSG
#undef MSG1
#undef MSG0

// Users of the header see an array of unknown bound and cannot take its size, so they need this
// count. The list has no null entry to stop at.
const size_t catalogue_message_count = std::size(catalogue_messages);
