#pragma once
// codec/values.h: null, integers, booleans, enumerated values and strings.
// Each is one value: identifier, definite length, contents. Readers take a final tag: 0 makes
// them read the identifier themselves (fillers dropped), any other value is an identifier the
// caller has already read. Writers always write the identifier.
//
// Every reader fails with "data out of range in read_length" for a first length byte above
// 0x84, and rejects the indefinite length with its own out-of-range text. Writers return at the
// first failed write with its text; what was written before stays written. After any failure
// the stream position is undefined.

#include "codec/be_stream.h"

#include <cstdint>

// Expects BE_NULL ("Wrong tag, expected BE_NULL") with length 0, else "Null object contains
// data of non-zero length".
const char *read_null(be_stream *stream, int tag);
// 0x05 0x00 as two one-byte writes.
const char *write_null(be_stream *stream);

// Expects BE_INTEGER ("Wrong tag, expected BE_INTEGER") and 0..4 content bytes, two's
// complement. Stores the value in *out, then gives "data out of range in read_signed_int" if it
// lies outside [min, max]; that text also covers a length above 4.
const char *read_signed_int(be_stream *stream, int32_t min, int32_t max, int32_t *out, int tag);
// "data out of range in write_signed_int" with nothing written unless min <= value <= max; the
// shortest two's complement form, value 0 with empty contents.
const char *write_signed_int(be_stream *stream, int32_t min, int32_t max, int32_t value);

// Expects BE_INTEGER and 0..5 content bytes: five only with a leading 0x00, one to four only
// with bit 7 of the first byte clear. Stores the value, then checks [min, max]. Every violation
// gives "data out of range in read_unsigned_int" (*out is untouched for a malformed form).
const char *read_unsigned_int(be_stream *stream, uint32_t min, uint32_t max, uint32_t *out,
    int tag);
// "data out of range in write_unsigned_int" with nothing written unless min <= value <= max.
const char *write_unsigned_int(be_stream *stream, uint32_t min, uint32_t max, uint32_t value);

// Expects BE_BOOLEAN ("Wrong tag, expected BE_BOOLEAN") and exactly one content byte, else
// "data out of range in read_bool"; stores 1 for any non-zero byte, else 0.
const char *read_bool(be_stream *stream, int *out, int tag);
// 0x01 0x01 then 0x01 or 0x00, as three one-byte writes.
const char *write_bool(be_stream *stream, int value);

// Expects BE_STRING ("Wrong tag, expected BE_STRING") and a length of at most max_len, else
// "data out of range in read_string". Allocates the string (length + 1 bytes, NUL-terminated;
// embedded NULs are kept) with malloc and stores it in *out as soon as it exists; the caller
// frees it, also after a failed read, when it holds what had arrived so far. *out is untouched
// when the read fails before allocating. Memory grows with the bytes that actually arrive, so
// a long claimed length costs nothing until its bytes come. Allocation failure: "Unable to
// allocate data in read_string".
const char *read_string(be_stream *stream, uint32_t max_len, char **out, int tag);
// Writes 0x04, then the length and the bytes without the NUL; a null value is the empty
// string. A string longer than max_len gives "data out of range in write_string" after the
// identifier byte has been written.
const char *write_string(be_stream *stream, uint32_t max_len, const char *value);

// Expects expected_tag ("Wrong tag, expected another type") and the unsigned integer contents
// (violations: "data out of range in read_enumerated"); no range check.
const char *read_enumerated(be_stream *stream, int32_t *out, int expected_tag, int tag);
// write_tag of tag, one raw length byte, then the unsigned integer contents; no range check.
const char *write_enumerated(be_stream *stream, uint32_t value, int tag);
