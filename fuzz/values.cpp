// fuzz/values.cpp: every primitive value reader over an in-memory stream.
// The first byte picks the reader, the next bytes its bounds and whether the caller reads the
// identifier first; the rest is wire. Each read runs with the whole input in one read and with
// one byte per read, which must agree. A value that reads back is written again: the writer's
// bytes must be the shortest form and read back to the same value, and big numbers must match
// the magnitude on the wire.

#include "codec/bignum_value.h"
#include "codec/real_value.h"
#include "codec/tags.h"
#include "codec/values.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wire_reference.h"
#include "modules/Crypto/c/bignum.h"
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Reader { NUL, SIGNED, UNSIGNED, BIGNUM, BOOL, REAL, STRING, ENUMERATED, READERS };

struct Params {
    Reader reader;
    bool tag_first; // the caller reads the identifier and passes it on
    int32_t smin, smax;
    uint32_t umin, umax;
    uint32_t max_len;
    int expected_tag;
};

// What one read gave, in a form two runs can be compared by.
struct Value {
    const char *error = nullptr;
    size_t consumed = 0;
    int64_t integer = 0;
    double real = 0;
    bool have_string = false;
    std::string string; // up to the first NUL, as its users see it
    bool have_bignum = false;
    std::string magnitude; // big-endian bytes without leading zeros
};

void check_bignum_shape(const bignum *num)
{
    FUZZ_CHECK(num->len <= num->size);
    FUZZ_CHECK(num->len == 0 || num->data[num->len - 1] != 0);
    for (size_t i = num->len; i < num->size; i++)
        FUZZ_CHECK(num->data[i] == 0);
}

std::string magnitude_of(const bignum *num)
{
    std::string out(num->len * 4 + 1, '\0');
    size_t length = out.size();
    FUZZ_CHECK(bn_get_data(num, reinterpret_cast<uint8_t *>(&out[0]), &length) == nullptr);
    out.resize(length);
    FUZZ_CHECK(out.empty() || out[0] != '\0');
    return out;
}

Value read_one(const Params &p, const Bytes &wire, MemoryStream::Delivery delivery)
{
    MemoryStream in(wire, delivery);
    be_stream *s = in.stream();
    Value v;
    int tag = 0;
    if (p.tag_first) {
        v.error = read_tag(s, &tag);
        if (v.error) {
            v.consumed = in.consumed();
            return v;
        }
    }
    switch (p.reader) {
    case NUL:
        v.error = read_null(s, tag);
        break;
    case SIGNED: {
        int32_t out = 0;
        v.error = read_signed_int(s, p.smin, p.smax, &out, tag);
        v.integer = out;
        break;
    }
    case UNSIGNED: {
        uint32_t out = 0;
        v.error = read_unsigned_int(s, p.umin, p.umax, &out, tag);
        v.integer = out;
        break;
    }
    case BIGNUM: {
        bignum *num = nullptr;
        v.error = read_bignum(s, &num, tag);
        FUZZ_CHECK(!v.error || !num);
        if (num) {
            check_bignum_shape(num);
            v.have_bignum = true;
            v.magnitude = magnitude_of(num);
            bn_free(num);
        }
        break;
    }
    case BOOL: {
        int out = 7;
        v.error = read_bool(s, &out, tag);
        FUZZ_CHECK(v.error || out == 0 || out == 1);
        v.integer = out;
        break;
    }
    case REAL: {
        double out = 0;
        v.error = read_real(s, &out, tag);
        v.real = out;
        break;
    }
    case STRING: {
        char *out = nullptr;
        v.error = read_string(s, p.max_len, &out, tag);
        FUZZ_CHECK(v.error || out);
        if (out) {
            v.have_string = true;
            v.string = out;
            free(out);
        }
        break;
    }
    case ENUMERATED: {
        int32_t out = 0;
        v.error = read_enumerated(s, &out, p.expected_tag, tag);
        v.integer = out;
        break;
    }
    case READERS:
        break;
    }
    v.consumed = in.consumed();
    return v;
}

bool same_real(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

const char *write_one(const Params &p, const Value &v, be_stream *s)
{
    switch (p.reader) {
    case NUL:
        return write_null(s);
    case SIGNED:
        return write_signed_int(s, p.smin, p.smax, static_cast<int32_t>(v.integer));
    case UNSIGNED:
        return write_unsigned_int(s, p.umin, p.umax, static_cast<uint32_t>(v.integer));
    case BIGNUM: {
        bignum *num = bn_new_sized(0, v.magnitude.size() / 4 + 1);
        FUZZ_CHECK(num);
        FUZZ_CHECK(bn_set_data(num, reinterpret_cast<const uint8_t *>(v.magnitude.data()),
                               v.magnitude.size()) == nullptr);
        const char *e = write_bignum(s, num);
        bn_free(num);
        return e;
    }
    case BOOL:
        return write_bool(s, static_cast<int>(v.integer));
    case REAL:
        return write_real(s, v.real);
    case STRING:
        return write_string(s, p.max_len, v.string.c_str());
    case ENUMERATED:
        return write_enumerated(s, static_cast<uint32_t>(v.integer), p.expected_tag);
    case READERS:
        break;
    }
    return "no reader";
}

// Bytes of the contents of the one value at the front of wire (after an optional identifier the
// caller has read), by the reference parser.
std::string contents_of(const Params &p, const Bytes &wire)
{
    WireRef ref{wire.data(), wire.size()};
    int tag = 0;
    FUZZ_CHECK(ref.tag(&tag) == nullptr);
    if (p.tag_first && tag == 0)
        FUZZ_CHECK(ref.tag(&tag) == nullptr);
    uint32_t length = 0;
    int indefinite = 0;
    FUZZ_CHECK(ref.length(&length, &indefinite) == nullptr);
    FUZZ_CHECK(!indefinite && ref.size - ref.pos >= length);
    return std::string(reinterpret_cast<const char *>(wire.data() + ref.pos), length);
}

// The same write with the stream refusing writes past limit bytes: it must fail with the
// stream's text exactly when the value does not fit, leaving a prefix of the full form written.
void check_cut_write(const Params &p, const Value &v, const Bytes &full, size_t limit)
{
    MemoryStream out;
    out.fail_writes_after(limit);
    const char *e = write_one(p, v, out.stream());
    const Bytes &w = out.written();
    FUZZ_CHECK(w.size() <= limit && w.size() <= full.size());
    FUZZ_CHECK(std::equal(w.begin(), w.end(), full.begin()));
    if (limit >= full.size())
        FUZZ_CHECK(e == nullptr && w == full);
    else
        FUZZ_CHECK(same_text(e, MemoryStream::WRITE_LIMIT));
}

void check_write_back(const Params &p, const Value &v, const Bytes &wire)
{
    MemoryStream out;
    const char *e = write_one(p, v, out.stream());
    if (p.reader == BIGNUM) {
        std::string contents = contents_of(p, wire);
        size_t zeros = contents.find_first_not_of('\0');
        std::string magnitude = zeros == std::string::npos ? "" : contents.substr(zeros);
        FUZZ_CHECK(v.magnitude == magnitude);
        if (magnitude.size() > 140) {
            FUZZ_CHECK(same_text(e, "Buffer given to bn_get_data is too small"));
            FUZZ_CHECK(out.written().empty());
            return;
        }
    }
    FUZZ_CHECK(e == nullptr);

    // Shortest forms: the contents the writer chose are the fewest bytes that hold the value.
    const Bytes &w = out.written();
    FUZZ_CHECK(!w.empty());
    size_t sum = 0;
    for (uint8_t b : wire)
        sum += b;
    check_cut_write(p, v, w, sum % (w.size() + 1));
    Params again = p;
    again.tag_first = false;
    Value back = read_one(again, w, MemoryStream::WHOLE);
    FUZZ_CHECK(back.error == nullptr);
    FUZZ_CHECK(back.consumed == w.size());
    FUZZ_CHECK(back.integer == v.integer);
    FUZZ_CHECK(back.string == v.string);
    FUZZ_CHECK(back.magnitude == v.magnitude);
    if (p.reader == REAL) {
        // "%e" keeps seven digits, so one trip may round; a second trip changes nothing.
        MemoryStream second;
        FUZZ_CHECK(write_real(second.stream(), back.real) == nullptr);
        FUZZ_CHECK(second.written() == w);
        if (!std::isfinite(v.real) || v.real == 0.0)
            FUZZ_CHECK(same_real(back.real, v.real));
    }
    if (p.reader == SIGNED || p.reader == UNSIGNED) {
        size_t count = w.size() - 2;
        FUZZ_CHECK(w[1] == count);
        if (count > 0 && p.reader == SIGNED && count > 1) {
            // A shorter form would do if the first byte only repeats the sign of the next.
            bool redundant = (w[2] == 0x00 && !(w[3] & 0x80)) || (w[2] == 0xFF && (w[3] & 0x80));
            FUZZ_CHECK(!redundant);
        }
        if (count > 0 && p.reader == UNSIGNED)
            FUZZ_CHECK(!(w[2] & 0x80));
        if (count > 1 && p.reader == UNSIGNED)
            FUZZ_CHECK(!(w[2] == 0x00 && !(w[3] & 0x80)));
        FUZZ_CHECK((v.integer == 0) == (count == 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    uint8_t choice = input.byte();
    Params p{};
    p.reader = static_cast<Reader>(choice % READERS);
    p.tag_first = choice & 0x80;
    switch (p.reader) {
    case SIGNED:
        p.smin = static_cast<int32_t>(input.u32());
        p.smax = static_cast<int32_t>(input.u32());
        break;
    case UNSIGNED:
        p.umin = input.u32();
        p.umax = input.u32();
        break;
    case STRING:
        p.max_len = input.u32();
        break;
    case ENUMERATED:
        p.expected_tag = static_cast<int>(input.u32());
        // 0 as the caller's tag means "read it": a reader cannot expect the end marker.
        if (p.expected_tag == 0)
            p.expected_tag = BE_ENUMERATED;
        break;
    default:
        break;
    }
    Bytes wire(input.here(), input.here() + input.left());
    if (p.reader == STRING && (choice & 0x40)) {
        // Strings longer than the reader's first buffer arrive in pieces that grow: a claimed
        // length up to 128 KiB, filled by repeating the rest of the input, perhaps cut short.
        uint32_t claimed = input.u32() % (1u << 17);
        uint32_t cut = input.byte();
        std::string pattern = input.rest();
        if (pattern.empty())
            pattern = "x";
        MemoryStream header;
        FUZZ_CHECK(write_tag(header.stream(), BE_STRING) == nullptr);
        FUZZ_CHECK(write_length(header.stream(), claimed) == nullptr);
        const Bytes &head = header.written();
        uint32_t present = claimed - (cut < claimed ? cut : claimed);
        Bytes long_wire(head.size() + present);
        std::copy(head.begin(), head.end(), long_wire.begin());
        for (uint32_t i = 0; i < present; i++)
            long_wire[head.size() + i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
        wire.swap(long_wire);
        p.tag_first = false;
    }

    Value whole = read_one(p, wire, MemoryStream::WHOLE);
    // Byte by byte only where that stays quick; long strings are read whole.
    Value trickle = wire.size() <= 16384 ? read_one(p, wire, MemoryStream::ONE_BYTE) : whole;
    FUZZ_CHECK(same_text(whole.error, trickle.error));
    if (whole.error)
        return 0;
    FUZZ_CHECK(whole.consumed == trickle.consumed);
    FUZZ_CHECK(whole.integer == trickle.integer);
    FUZZ_CHECK(same_real(whole.real, trickle.real));
    FUZZ_CHECK(whole.string == trickle.string);
    FUZZ_CHECK(whole.magnitude == trickle.magnitude);
    // The one-byte identifier of tag 200 is the filler that every reader drops, so an
    // enumerated value under that tag cannot be written to be read back.
    if (p.reader == ENUMERATED && p.expected_tag == BE_FILLER)
        return 0;
    check_write_back(p, whole, wire);
    return 0;
}
