#pragma once
// codec/bignum_value.h: big numbers as BE_INTEGER values.
// The contents are the magnitude, big-endian, without leading zero bytes and without a sign
// byte (zero has none): a first byte with bit 7 set still means a positive number.

#include "codec/be_stream.h"
#include "modules/Crypto/c/bignum.h"

#include <cstdint>

// The longest magnitude read_bignum accepts, in bytes: far beyond any key this system uses,
// small enough that a hostile length cannot make the reader allocate much.
constexpr uint32_t BE_MAX_BIGNUM_BYTES = 65536;

// Expects BE_INTEGER ("Wrong tag, expected BE_INTEGER") with a definite length ("data out of
// range in read_bignum") of at most BE_MAX_BIGNUM_BYTES ("Big number longer than 65536 bytes
// in read_bignum", checked before any allocation), and stores a new big number in *out, owned
// by the caller (bn_free). *out is untouched when the read fails before the number exists, and
// null when creating or filling it fails ("Out of memory in read_bignum", or the import's text).
const char *read_bignum(be_stream *stream, bignum **out, int tag);

// Writes the magnitude of value; at most 140 bytes (35 limbs), else bn_get_data's "Buffer given
// to bn_get_data is too small" with nothing written. Returns at the first failed write.
const char *write_bignum(be_stream *stream, const bignum *value);
