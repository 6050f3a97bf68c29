// codec/bignum_value.cpp: big numbers on the wire.
// The contents arrive into a temporary buffer first, so a short read leaves no number behind.

#include "codec/bignum_value.h"

#include "codec/tags.h"
#include "codec/values_internal.h"

#include <cstdlib>

namespace {

constexpr size_t WRITE_BUFFER_BYTES = 140;

} // namespace

const char *read_bignum(be_stream *stream, bignum **out, int tag)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_INTEGER, "Wrong tag, expected BE_INTEGER",
        &length, &indefinite);
    if (e)
        return e;
    if (indefinite)
        return "data out of range in read_bignum";
    if (length > BE_MAX_BIGNUM_BYTES)
        return "Big number longer than 65536 bytes in read_bignum";
    // One byte at least: malloc(0) may legitimately return null.
    uint8_t *buf = static_cast<uint8_t *>(malloc(length ? length : 1));
    if (!buf)
        return "Out of memory in read_bignum";
    // A length of 0 is read too, with a count of 0; the number is then filled from no bytes, which
    // is how zero arrives.
    e = stream->read(stream, buf, length);
    if (e) {
        free(buf);
        return e;
    }
    // Rounds the byte count up to whole four-byte limbs: 5 bytes give (5 + 3) / 4 = 2, and 0 bytes
    // give 0.
    bignum *num = bn_new_sized(0, (static_cast<size_t>(length) + 3) / 4);
    *out = num;
    if (!num) {
        free(buf);
        return "Out of memory in read_bignum";
    }
    e = bn_set_data(num, buf, length);
    free(buf);
    if (e) {
        // *out already points at this number, so it is cleared after the free; otherwise the
        // caller would keep a dangling pointer.
        bn_free(num);
        *out = nullptr;
        return e;
    }
    return nullptr;
}

const char *write_bignum(be_stream *stream, const bignum *value)
{
    uint8_t buf[WRITE_BUFFER_BYTES];
    size_t length = sizeof buf;
    // length goes in as the room in buf and comes back as the number of bytes used, which is the
    // count sent below.
    const char *e = bn_get_data(value, buf, &length);
    if (e)
        return e;
    uint8_t identifier = 0x02;
    e = stream->write(stream, &identifier, 1);
    if (e)
        return e;
    e = write_length(stream, static_cast<uint32_t>(length));
    if (e)
        return e;
    return stream->write(stream, buf, length);
}
