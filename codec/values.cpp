// codec/values.cpp: null, integers, booleans, enumerated values and strings.
// Contents are built in small local buffers and written in one write after the length.

#include "codec/values.h"

#include "codec/tags.h"
#include "codec/values_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

const char *write_byte(be_stream *stream, uint8_t byte)
{
    return stream->write(stream, &byte, 1);
}

// Identifier byte, length, contents: the tail every integer writer shares.
const char *write_integer(be_stream *stream, const uint8_t *contents, unsigned count)
{
    // The identifier byte of BE_INTEGER: read_tag turns 0x02 into 2 * 8 = 16.
    const char *e = write_byte(stream, 0x02);
    if (e)
        return e;
    e = write_length(stream, count);
    if (e)
        return e;
    return stream->write(stream, contents, count);
}

// Strings above this arrive into a buffer that grows as their bytes do.
constexpr uint64_t STRING_FIRST_PIECE = 64 * 1024;

} // namespace

// The start shared by the readers. With tag 0 it reads the identifier itself; any other tag is one
// the caller has already taken from the stream. On a mismatch the length octets stay unread and
// wrong_tag is returned as the error, so it must be a text that outlives the call.
const char *read_value_header(be_stream *stream, int tag, int expected, const char *wrong_tag,
    uint32_t *length, int *indefinite)
{
    if (tag == 0) {
        const char *e = read_tag(stream, &tag);
        if (e)
            return e;
    }
    if (tag != expected)
        return wrong_tag;
    return read_length(stream, length, indefinite);
}

// Fills out with the shortest big-endian form whose first byte has bit 7 clear, so that the value
// cannot be taken for a negative one, and returns the byte count. 127 is 7F, 128 needs a zero byte
// in front and becomes 00 80, and 0 has no bytes at all.
unsigned unsigned_contents(uint32_t value, uint8_t out[5])
{
    unsigned count;
    if (value == 0)
        count = 0;
    else if (value <= 127)
        count = 1;
    else if (value <= 32767)
        count = 2;
    else if (value <= 8388607)
        count = 3;
    else if (value <= 2147483647)
        count = 4;
    else
        count = 5;
    for (unsigned i = 0; i < count; i++) {
        // With five bytes the first shift is 32, which is undefined for a 32-bit value; that byte
        // is the leading zero and is set directly. 2147483648 becomes 00 80 00 00 00.
        unsigned shift = 8 * (count - 1 - i);
        out[i] = shift >= 32 ? 0 : static_cast<uint8_t>(value >> shift);
    }
    return count;
}

// The reverse of unsigned_contents. The caller must have limited length to 5. Returns false, with
// *value untouched, for contents that are negative or need more than 32 bits.
bool decode_unsigned(const uint8_t *contents, uint32_t length, uint32_t *value)
{
    if (length == 0) {
        *value = 0;
        return true;
    }
    // Five bytes fit only when the first is zero; it is then dropped and the other four may use
    // all 32 bits. In a shorter value bit 7 of the first byte is a minus sign, so 80 alone is
    // refused while 00 80 gives 128.
    if (length == 5) {
        if (contents[0] != 0)
            return false;
        contents++;
        length = 4;
    } else if (contents[0] & 0x80) {
        return false;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < length; i++)
        v = v << 8 | contents[i];
    *value = v;
    return true;
}

const char *read_null(be_stream *stream, int tag)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_NULL, "Wrong tag, expected BE_NULL",
        &length, &indefinite);
    if (e)
        return e;
    // Nothing follows an accepted null, so the stream already stands at the next value.
    if (indefinite || length != 0)
        return "Null object contains data of non-zero length";
    return nullptr;
}

const char *write_null(be_stream *stream)
{
    const char *e = write_byte(stream, 0x05);
    if (e)
        return e;
    return write_byte(stream, 0x00);
}

const char *read_signed_int(be_stream *stream, int32_t min, int32_t max, int32_t *out, int tag)
{
    static const char *const range = "data out of range in read_signed_int";
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_INTEGER, "Wrong tag, expected BE_INTEGER",
        &length, &indefinite);
    if (e)
        return e;
    // Has to come before the read, since contents holds only four bytes.
    if (indefinite || length > 4)
        return range;
    uint8_t contents[4];
    e = stream->read(stream, contents, length);
    if (e)
        return e;
    // The first byte carries the sign; unsigned arithmetic keeps the shifts defined.
    uint32_t bits = length ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(
                                 contents[0])))
                           : 0;
    // The first byte was sign-extended to 32 bits, so the shifts keep the sign: FF 7F starts as
    // FFFFFFFF and becomes FFFFFF7F, which is -129.
    for (uint32_t i = 1; i < length; i++)
        bits = bits << 8 | contents[i];
    int32_t value = static_cast<int32_t>(bits);
    *out = value;
    // *out is already set here, so a value outside min and max is reported as an error but can
    // still be seen by the caller.
    if (value < min || value > max)
        return range;
    return nullptr;
}

const char *write_signed_int(be_stream *stream, int32_t min, int32_t max, int32_t value)
{
    if (value < min || value > max)
        return "data out of range in write_signed_int";
    // Picks the fewest bytes that keep the sign in the top bit: -128 fits in one byte as 80, while
    // 128 takes two, 00 80.
    unsigned count;
    if (value == 0)
        count = 0;
    else if (value >= -128 && value <= 127)
        count = 1;
    else if (value >= -32768 && value <= 32767)
        count = 2;
    else if (value >= -8388608 && value <= 8388607)
        count = 3;
    else
        count = 4;
    uint32_t bits = static_cast<uint32_t>(value);
    uint8_t contents[4];
    for (unsigned i = 0; i < count; i++)
        contents[i] = static_cast<uint8_t>(bits >> (8 * (count - 1 - i)));
    return write_integer(stream, contents, count);
}

const char *read_unsigned_int(be_stream *stream, uint32_t min, uint32_t max, uint32_t *out,
    int tag)
{
    static const char *const range = "data out of range in read_unsigned_int";
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_INTEGER, "Wrong tag, expected BE_INTEGER",
        &length, &indefinite);
    if (e)
        return e;
    // One byte more than a 32-bit value needs, for the leading zero that values from 2147483648 up
    // carry.
    if (indefinite || length > 5)
        return range;
    uint8_t contents[5];
    e = stream->read(stream, contents, length);
    if (e)
        return e;
    uint32_t value = 0;
    if (!decode_unsigned(contents, length, &value))
        return range;
    *out = value;
    if (value < min || value > max)
        return range;
    return nullptr;
}

const char *write_unsigned_int(be_stream *stream, uint32_t min, uint32_t max, uint32_t value)
{
    // Tested before anything is written, so a refused value leaves the stream as it was.
    if (value < min || value > max)
        return "data out of range in write_unsigned_int";
    uint8_t contents[5];
    unsigned count = unsigned_contents(value, contents);
    return write_integer(stream, contents, count);
}

const char *read_bool(be_stream *stream, int *out, int tag)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_BOOLEAN, "Wrong tag, expected BE_BOOLEAN",
        &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length != 1)
        return "data out of range in read_bool";
    // Any non-zero byte counts as true and is stored as 1, although write_bool itself sends only 0
    // or 1.
    uint8_t byte = 0;
    e = stream->read(stream, &byte, 1);
    if (e)
        return e;
    *out = byte != 0;
    return nullptr;
}

const char *write_bool(be_stream *stream, int value)
{
    const char *e = write_byte(stream, 0x01);
    if (e)
        return e;
    // This second 0x01 is the length, one content byte; the first was the identifier.
    e = write_byte(stream, 0x01);
    if (e)
        return e;
    return write_byte(stream, value ? 0x01 : 0x00);
}

// Stores a malloc'ed, zero-terminated string in *out. The block is there from before the first
// content byte is read, so after a failed read or a failed enlargement the caller still holds it,
// with the complete pieces received so far. Errors before the first allocation leave *out
// untouched.
const char *read_string(be_stream *stream, uint32_t max_len, char **out, int tag)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, BE_STRING, "Wrong tag, expected BE_STRING",
        &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length > max_len)
        return "data out of range in read_string";

    // A peer may claim up to 4 GiB; memory follows the bytes that arrive, doubling each time,
    // so a claim that is never honoured costs at most one small buffer.
    uint64_t room = length < STRING_FIRST_PIECE ? length : STRING_FIRST_PIECE;
    // The extra byte is for the terminator, so an empty string still gets a block of its own.
    char *text = static_cast<char *>(malloc(room + 1));
    if (!text)
        return "Unable to allocate data in read_string";
    *out = text;
    text[room] = '\0';
    uint64_t have = 0;
    for (;;) {
        e = stream->read(stream, text + have, room - have);
        if (e) {
            text[have] = '\0'; // what the failed read left behind is not part of the string
            return e;
        }
        have = room;
        if (have == length)
            return nullptr;
        // A length of 200000 arrives with room for 65536, then 131072, then 200000 bytes. The
        // 64-bit type keeps the doubling from wrapping for lengths near 4 GiB.
        uint64_t grown = room * 2 < length ? room * 2 : length;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid; text, and with it *out, must keep pointing there.
        char *bigger = static_cast<char *>(realloc(text, grown + 1));
        if (!bigger)
            return "Unable to allocate data in read_string";
        text = bigger;
        *out = text;
        room = grown;
        text[room] = '\0';
    }
}

const char *write_string(be_stream *stream, uint32_t max_len, const char *value)
{
    const char *e = write_byte(stream, 0x04);
    if (e)
        return e;
    // A null pointer is sent as an empty string, and read_string gives back an empty string for
    // it, not null.
    if (!value)
        return write_byte(stream, 0x00);
    size_t length = strlen(value);
    if (length > max_len)
        return "data out of range in write_string";
    // The test against max_len has shown that length fits in 32 bits, so the cast loses nothing.
    e = write_length(stream, static_cast<uint32_t>(length));
    if (e)
        return e;
    return stream->write(stream, value, length);
}

// Reads like read_unsigned_int, but the caller names the tag to expect and no minimum or maximum
// applies.
const char *read_enumerated(be_stream *stream, int32_t *out, int expected_tag, int tag)
{
    static const char *const range = "data out of range in read_enumerated";
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_value_header(stream, tag, expected_tag,
        "Wrong tag, expected another type", &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length > 5)
        return range;
    uint8_t contents[5];
    e = stream->read(stream, contents, length);
    if (e)
        return e;
    // The value is decoded as unsigned and then stored as signed, so 00 FF FF FF FF arrives as -1.
    uint32_t value = 0;
    if (!decode_unsigned(contents, length, &value))
        return range;
    *out = static_cast<int32_t>(value);
    return nullptr;
}

const char *write_enumerated(be_stream *stream, uint32_t value, int tag)
{
    // The caller chooses the tag, so the identifier may need the long form and cannot be a fixed
    // byte as in the other writers.
    const char *e = write_tag(stream, tag);
    if (e)
        return e;
    uint8_t contents[5];
    unsigned count = unsigned_contents(value, contents);
    // count is at most 5, so it is its own one-byte length and write_length is not needed.
    e = write_byte(stream, static_cast<uint8_t>(count));
    if (e)
        return e;
    return stream->write(stream, contents, count);
}
