#pragma once
// codec/tags.h: identifiers, lengths and end-of-contents markers, and skipping of values.
// A tag value packs number, class and constructed bit as number * 8 + class * 2 + constructed.
// One-byte identifiers carry the same bits rotated so that class and constructed bit lead.
//
// Every function reads and writes only through the stream's table and returns null or an error
// text; a stream's own text comes back unchanged. After a failure the position in the stream
// is undefined (part of a value may be consumed or written): callers abandon the exchange.

#include "codec/be_stream.h"

#include <cstdint>

// Tag values the codec names. Tag 0 starts the end-of-contents marker 0x00 0x00.
enum be_tag {
    BE_BOOLEAN = 8,
    BE_INTEGER = 16,
    BE_STRING = 32,
    BE_NULL = 40,
    BE_REAL = 72,
    BE_ENUMERATED = 80,
    BE_SEQUENCE = 129,
    BE_FILLER = 200, // identifier byte 0x19: dropped by every tag reader, never written
};

// How many indefinite-length values skip_value and skip_to_eol descend into, one inside the
// other, before giving up with "Values nested more than 64 levels deep in skip_value". Bounds
// the recursion a hostile peer can cause.
constexpr int BE_MAX_SKIP_DEPTH = 64;

// Reads the next identifier into *tag, dropping one-byte fillers (0x19); *tag is 0 until one
// has been read. Long identifiers accumulate in 32 bits; higher bits are lost.
const char *read_tag(be_stream *stream, int *tag);

// Writes the identifier of tag: one byte for values 0..247, else 0x1F-form with the number in
// base 128. A negative tag is written as its 32-bit pattern, which read_tag gives back.
// BE_FILLER becomes the filler byte 0x19, which every reader drops: do not write it.
const char *write_tag(be_stream *stream, int tag);

// Reads length octets. Indefinite (0x80): *indefinite = 1, *length = 0. Definite: *indefinite
// = 0 and *length the value (short form, or 0x81..0x84 and 1..4 bytes big-endian). A first byte
// 0x85..0xFF gives "data out of range in read_length".
const char *read_length(be_stream *stream, uint32_t *length, int *indefinite);

// Writes the shortest definite length octets of length.
const char *write_length(be_stream *stream, uint32_t length);

// Writes 0x80; right after a tag it opens a constructed value of indefinite length.
const char *write_indefinite_length(be_stream *stream);

// Writes 0x00 0x00 in one write, closing the innermost open indefinite-length value.
const char *write_end_of_contents(be_stream *stream);

// Writes 0x30 then 0x80 (BE_SEQUENCE, indefinite) as two one-byte writes; stops at the first
// failure.
const char *write_sequence_start(be_stream *stream);

// Reads and discards one complete value. tag 0: read its identifier first (an end-of-contents
// marker there gives "skip_value encountered end of list"); any other tag: the caller has read
// that identifier already. An indefinite value must end in 0x00 0x00, else "List not
// terminated correctly in read_devnode_list".
const char *skip_value(be_stream *stream, int tag);

// Reads and discards values up to and including the end-of-contents marker of the current
// indefinite-length value; a tag 0 followed by anything but length 0 gives "List not
// terminated correctly in skip_to_eol".
const char *skip_to_eol(be_stream *stream);
