#pragma once
// codec/values_internal.h: pieces shared by the primitive value readers and writers.

#include "codec/be_stream.h"

#include <cstdint>

// Reads the identifier when tag is 0 (else takes tag as already read), checks it against
// expected (wrong_tag is returned otherwise), then reads the length octets.
const char *read_value_header(be_stream *stream, int tag, int expected, const char *wrong_tag,
    uint32_t *length, int *indefinite);

// The shortest big-endian form of value whose first byte has bit 7 clear: 0..5 bytes into out,
// returning the count.
unsigned unsigned_contents(uint32_t value, uint8_t out[5]);

// Decodes the contents of an unsigned integer: 0 bytes is 0; 5 bytes need a leading 0x00;
// 1..4 bytes need bit 7 of the first byte clear. Returns false for a violated rule.
bool decode_unsigned(const uint8_t *contents, uint32_t length, uint32_t *value);
