// codec/tags.cpp: identifier and length octets, end markers and skipping.
// Only indefinite-length values make skipping recurse; definite ones are passed over as raw
// bytes, so the depth bound is the one guard the recursion needs.

#include "codec/tags.h"

namespace {

const char *write_byte(be_stream *stream, uint8_t byte)
{
    return stream->write(stream, &byte, 1);
}

// Discards count bytes through a small buffer, so a long value costs no memory.
const char *discard(be_stream *stream, uint32_t count)
{
    uint8_t buf[128];
    while (count > 0) {
        // A count of 300 goes in pieces of 128, 128 and 44; a count of 0 reads nothing.
        uint32_t piece = count < sizeof buf ? count : sizeof buf;
        const char *e = stream->read(stream, buf, piece);
        if (e)
            return e;
        count -= piece;
    }
    return nullptr;
}

// Declared ahead because skip_at and skip_contents call each other, one level deeper for each
// indefinite value inside another.
const char *skip_at(be_stream *stream, int depth);

// Skips the values inside an indefinite-length value at the given depth, and its end marker.
const char *skip_contents(be_stream *stream, int depth)
{
    // The outermost value has depth 1, so level 64 is still entered and level 65 fails before any
    // of its contents are read.
    if (depth > BE_MAX_SKIP_DEPTH)
        return "Values nested more than 64 levels deep in skip_value";
    for (;;) {
        int inner = 0;
        const char *e = read_tag(stream, &inner);
        if (e)
            return e;
        // read_tag has taken only the first zero byte of the end marker; the second is read as a
        // length after the loop.
        if (inner == 0)
            break;
        e = skip_at(stream, depth + 1);
        if (e)
            return e;
    }
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_length(stream, &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length != 0)
        return "List not terminated correctly in read_devnode_list";
    return nullptr;
}

// Skips one value whose (non-zero) identifier has been read, at the given depth. The
// identifier does not matter: every value is skipped by its length octets alone.
const char *skip_at(be_stream *stream, int depth)
{
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_length(stream, &length, &indefinite);
    if (e)
        return e;
    if (!indefinite)
        return discard(stream, length);
    return skip_contents(stream, depth);
}

} // namespace

const char *read_tag(be_stream *stream, int *tag)
{
    *tag = 0;
    for (;;) {
        uint8_t b = 0;
        const char *e = stream->read(stream, &b, 1);
        if (e)
            return e;
        // All five low bits set announce the long form, where the number follows in groups of
        // seven bits, highest first, with bit 7 set on every byte but the last.
        if ((b & 0x1F) == 0x1F) {
            uint32_t value = b >> 5;
            uint8_t c = 0;
            do {
                e = stream->read(stream, &c, 1);
                if (e)
                    return e;
                // The low three bits hold class and constructed bit and stay in place while the
                // number above them grows by seven bits. For 0xBF 0x81 0x00, value starts at 5,
                // becomes (0 * 128 + 1) * 8 + 5 = 13, then (1 * 128 + 0) * 8 + 5 = 1029.
                value = ((value >> 3) * 128 + (c & 0x7F)) * 8 + (value & 7);
            } while (c & 0x80);
            *tag = static_cast<int>(value);
            return nullptr;
        }
        // Rotates the byte left by three, moving the top three bits to the bottom: 0x30 becomes
        // 0x81, which is 129, BE_SEQUENCE.
        uint32_t value = ((static_cast<uint32_t>(b) << 3) | (b >> 5)) & 0xFF;
        *tag = static_cast<int>(value);
        if (value != BE_FILLER)
            return nullptr;
    }
}

const char *write_tag(be_stream *stream, int tag)
{
    uint32_t value = static_cast<uint32_t>(tag);
    // 247 is number 30 with all three low bits set. Number 31 would fill the five bits that mark
    // the long form, so it has to use that form. The rotation is the reverse of read_tag's: 129
    // gives 0x30.
    if (value <= 247)
        return write_byte(stream, static_cast<uint8_t>((value << 5 | value >> 3) & 0xFF));
    const char *e = write_byte(stream, static_cast<uint8_t>(((value & 7) << 5) | 0x1F));
    if (e)
        return e;
    uint32_t number = value >> 3;
    // The number has at most 29 bits after the shift, so five groups of seven always hold it.
    uint8_t groups[5];
    int count = 0;
    // Groups come out lowest first and are reversed below: number 300 gives 44 and 2, sent as 0x82
    // 0x2C.
    do {
        groups[count++] = static_cast<uint8_t>(number & 0x7F);
        number >>= 7;
    } while (number);
    uint8_t out[5];
    for (int i = 0; i < count; i++)
        out[i] = static_cast<uint8_t>(groups[count - 1 - i] | (i < count - 1 ? 0x80 : 0));
    return stream->write(stream, out, static_cast<uint64_t>(count));
}

const char *read_length(be_stream *stream, uint32_t *length, int *indefinite)
{
    uint8_t b = 0;
    const char *e = stream->read(stream, &b, 1);
    if (e)
        return e;
    if (b == 0x80) {
        *indefinite = 1;
        *length = 0;
        return nullptr;
    }
    if (b < 0x80) {
        *indefinite = 0;
        *length = b;
        return nullptr;
    }
    // The low seven bits count the octets that follow. 0x80 was handled above, so the count is at
    // least 1, and more than 4 would not fit the 32-bit result or the buffer.
    unsigned count = b & 0x7F;
    if (count > 4)
        return "data out of range in read_length";
    uint8_t octets[4];
    e = stream->read(stream, octets, count);
    if (e)
        return e;
    uint32_t value = 0;
    // 0x82 0x01 0x2C gives 1 * 256 + 44 = 300. Leading zero octets are accepted, so 0x81 0x05
    // reads as 5.
    for (unsigned i = 0; i < count; i++)
        value = value << 8 | octets[i];
    *indefinite = 0;
    *length = value;
    return nullptr;
}

const char *write_length(be_stream *stream, uint32_t length)
{
    if (length < 128)
        return write_byte(stream, static_cast<uint8_t>(length));
    uint8_t octets[4];
    int count = 0;
    // Goes from the highest octet down and drops zeros until the first non-zero one; later zeros
    // must stay. 300 is sent as 0x82 0x01 0x2C, and 65536 keeps both of its zero octets.
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t octet = static_cast<uint8_t>(length >> shift);
        if (count || octet)
            octets[count++] = octet;
    }
    const char *e = write_byte(stream, static_cast<uint8_t>(0x80 | count));
    if (e)
        return e;
    return stream->write(stream, octets, static_cast<uint64_t>(count));
}

const char *write_indefinite_length(be_stream *stream)
{
    return write_byte(stream, 0x80);
}

const char *write_end_of_contents(be_stream *stream)
{
    static const uint8_t marker[2] = {0, 0};
    return stream->write(stream, marker, sizeof marker);
}

const char *write_sequence_start(be_stream *stream)
{
    const char *e = write_byte(stream, 0x30);
    if (e)
        return e;
    return write_byte(stream, 0x80);
}

const char *skip_value(be_stream *stream, int tag)
{
    if (tag == 0) {
        const char *e = read_tag(stream, &tag);
        if (e)
            return e;
        if (tag == 0)
            return "skip_value encountered end of list";
    }
    return skip_at(stream, 1);
}

const char *skip_to_eol(be_stream *stream)
{
    for (;;) {
        int tag = 0;
        const char *e = read_tag(stream, &tag);
        if (e)
            return e;
        if (tag == 0)
            break;
        // Each value in the list starts at depth 1 again, so the nesting limit counts depth and
        // not the number of values.
        e = skip_at(stream, 1);
        if (e)
            return e;
    }
    uint32_t length = 0;
    int indefinite = 0;
    const char *e = read_length(stream, &length, &indefinite);
    if (e)
        return e;
    if (indefinite || length != 0)
        return "List not terminated correctly in skip_to_eol";
    return nullptr;
}
