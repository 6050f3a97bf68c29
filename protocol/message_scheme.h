#pragma once
// protocol/message_scheme.h: the one engine that reads and writes every protocol message from
// its descriptor. A message is its tag, the indefinite-length marker, its fields in a fixed order
// (position alone identifies a field) and, for a complete message, the end-of-contents marker.
// The descriptors and the read_/write_ wrappers are generated from the .def rows (catalogue.h).

#include "codec/be_stream.h"

#include <cstddef>
#include <cstdint>

enum field_kind { FIELD_SINT, FIELD_UINT, FIELD_BOOL, FIELD_ENUM, FIELD_STRING, FIELD_BIGNUM };

// Member types in a record: int32_t for FIELD_SINT, FIELD_BOOL and FIELD_ENUM; uint32_t for
// FIELD_UINT; char * for FIELD_STRING; bignum * for FIELD_BIGNUM.
struct field_desc {
    const char *name; // as it appears in error texts
    field_kind kind;
    size_t offset;    // into the record; 0 when the record is the field
    int64_t min, max; // integer bounds; max is the length limit for strings
};

struct message_desc {
    const char *name;          // "negotiate_nack"
    const char *reader;        // "read_negotiate_nack", with _incomplete where the name has it
    const char *definite_text; // "Definite length read in read_negotiate_nack"
    int tag;                   // the message's tag value
    bool incomplete;           // the caller reads or writes further contents and the end marker
    const field_desc *fields;  // field_count rows, in wire order
    size_t field_count;
};

// Reads message m into record (ignored when m has no fields). tag 0 makes it read the identifier
// itself; any other value is an identifier the caller has already read. A complete message is
// read up to and including its end marker, extra trailing values dropped; an incomplete one
// stops after its last field. Strings and big numbers stored before a failure stay in the
// record and belong to the caller; members not reached keep their contents.
const char *message_read(be_stream *stream, const message_desc *m, void *record, int tag);

// Writes message m from record (ignored when m has no fields). Bytes written before a failure
// stay written. A null string is written as the empty string, a null big number as zero.
const char *message_write(be_stream *stream, const message_desc *m, const void *record);

// Frees the strings and big numbers of record and sets them to null.
void message_free(const message_desc *m, void *record);

// Name building for the generated functions.
#define PROTOCOL_STRINGIFY_(x) #x
#define PROTOCOL_STRINGIFY(x) PROTOCOL_STRINGIFY_(x)
#define PROTOCOL_CAT3_(a, b, c) a##b##c
#define PROTOCOL_CAT3(a, b, c) PROTOCOL_CAT3_(a, b, c)
#define PROTOCOL_SUFFIX_COMPLETE
#define PROTOCOL_SUFFIX_INCOMPLETE _incomplete
#define PROTOCOL_INCOMPLETE_COMPLETE false
#define PROTOCOL_INCOMPLETE_INCOMPLETE true
// read_<message>[_incomplete] and write_<message>[_incomplete] for a row's name and kind.
#define PROTOCOL_READER(m, kind) PROTOCOL_CAT3(read_, m, PROTOCOL_SUFFIX_##kind)
#define PROTOCOL_WRITER(m, kind) PROTOCOL_CAT3(write_, m, PROTOCOL_SUFFIX_##kind)
