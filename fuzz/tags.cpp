// fuzz/tags.cpp: identifiers, lengths and skipping over an in-memory stream.
// The first byte picks the operation, the rest is wire. Each operation runs twice, with the
// whole input in one read and one byte per read, and must give the same result both ways and
// the same result and consumption as the byte-array reference. What reads back is written again
// and must read back equal.

#include "codec/tags.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wire_reference.h"
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstdint>

namespace {

enum Operation { TAG, LENGTH, SKIP_VALUE, SKIP_GIVEN_TAG, SKIP_TO_EOL, OPERATIONS };

struct Outcome {
    const char *error;
    size_t consumed;
    int tag;
    uint32_t length;
    int indefinite;
};

Outcome run(Operation op, int given_tag, const Bytes &wire, MemoryStream::Delivery delivery)
{
    MemoryStream in(wire, delivery);
    Outcome out{nullptr, 0, -1, 0, -1};
    switch (op) {
    case TAG:
        out.error = read_tag(in.stream(), &out.tag);
        break;
    case LENGTH:
        out.error = read_length(in.stream(), &out.length, &out.indefinite);
        break;
    case SKIP_VALUE:
        out.error = skip_value(in.stream(), 0);
        break;
    case SKIP_GIVEN_TAG:
        out.error = skip_value(in.stream(), given_tag);
        break;
    case SKIP_TO_EOL:
        out.error = skip_to_eol(in.stream());
        break;
    case OPERATIONS:
        break;
    }
    out.consumed = in.consumed();
    return out;
}

Outcome reference(Operation op, const Bytes &wire)
{
    WireRef ref{wire.data(), wire.size()};
    Outcome out{nullptr, 0, -1, 0, -1};
    switch (op) {
    case TAG:
        out.error = ref.tag(&out.tag);
        break;
    case LENGTH:
        out.error = ref.length(&out.length, &out.indefinite);
        break;
    case SKIP_VALUE:
        out.error = ref.skip_value();
        break;
    case SKIP_GIVEN_TAG:
        out.error = ref.skip_after_tag(1);
        break;
    case SKIP_TO_EOL:
        out.error = ref.skip_to_eol();
        break;
    case OPERATIONS:
        break;
    }
    out.consumed = ref.pos;
    return out;
}

void check_same(const Outcome &a, const Outcome &b)
{
    FUZZ_CHECK(same_text(a.error, b.error));
    if (a.error)
        return;
    FUZZ_CHECK(a.consumed == b.consumed);
    FUZZ_CHECK(a.tag == b.tag);
    FUZZ_CHECK(a.length == b.length);
    FUZZ_CHECK(a.indefinite == b.indefinite);
}

// A write refused past limit bytes fails with the stream's text exactly when the bytes do not
// fit, and leaves a prefix of the full form behind.
template <typename Write> void check_cut_write(Write write, const Bytes &full, size_t limit)
{
    MemoryStream out;
    out.fail_writes_after(limit);
    const char *e = write(out.stream());
    const Bytes &w = out.written();
    FUZZ_CHECK(w.size() <= limit && w.size() <= full.size());
    FUZZ_CHECK(std::equal(w.begin(), w.end(), full.begin()));
    if (limit >= full.size())
        FUZZ_CHECK(e == nullptr && w == full);
    else
        FUZZ_CHECK(same_text(e, MemoryStream::WRITE_LIMIT));
}

void check_tag_round_trip(int tag)
{
    // The one-byte form of 200 is the filler, which readers drop by design.
    if (tag == BE_FILLER)
        return;
    MemoryStream out;
    FUZZ_CHECK(write_tag(out.stream(), tag) == nullptr);
    uint32_t value = static_cast<uint32_t>(tag);
    FUZZ_CHECK(out.written().size() == 1 ? value <= 247 : value > 247);
    FUZZ_CHECK(out.written().size() <= 6);
    MemoryStream back(out.written());
    int again = -1;
    FUZZ_CHECK(read_tag(back.stream(), &again) == nullptr);
    FUZZ_CHECK(again == tag);
    FUZZ_CHECK(back.remaining() == 0);
    for (size_t limit = 0; limit < out.written().size(); limit++)
        check_cut_write([&](be_stream *s) { return write_tag(s, tag); }, out.written(), limit);
}

void check_length_round_trip(uint32_t length, int indefinite)
{
    MemoryStream out;
    if (indefinite)
        FUZZ_CHECK(write_indefinite_length(out.stream()) == nullptr);
    else
        FUZZ_CHECK(write_length(out.stream(), length) == nullptr);
    // Shortest form: one byte below 128, else a count byte and the significant bytes.
    size_t expected = 1;
    if (!indefinite && length >= 128) {
        for (uint32_t rest = length; rest; rest >>= 8)
            expected++;
    }
    FUZZ_CHECK(out.written().size() == expected);
    MemoryStream back(out.written());
    uint32_t again = 1;
    int again_indefinite = -1;
    FUZZ_CHECK(read_length(back.stream(), &again, &again_indefinite) == nullptr);
    FUZZ_CHECK(again == length);
    FUZZ_CHECK(again_indefinite == indefinite);
    for (size_t limit = 0; limit < out.written().size(); limit++) {
        check_cut_write(
            [&](be_stream *s) {
                return indefinite ? write_indefinite_length(s) : write_length(s, length);
            },
            out.written(), limit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    Operation op = static_cast<Operation>(input.byte() % OPERATIONS);
    int given_tag = 0;
    if (op == SKIP_GIVEN_TAG) {
        // Any identifier but the end-of-contents one; skipping then goes by the length alone.
        given_tag = static_cast<int>(input.u32());
        if (given_tag == 0)
            given_tag = BE_INTEGER;
    }
    Bytes wire(input.here(), input.here() + input.left());

    Outcome whole = run(op, given_tag, wire, MemoryStream::WHOLE);
    Outcome trickle = run(op, given_tag, wire, MemoryStream::ONE_BYTE);
    Outcome expected = reference(op, wire);
    check_same(whole, trickle);
    check_same(whole, expected);
    // Byte by byte, a stream never gives more than was asked for; a failure stops at once.
    FUZZ_CHECK(trickle.consumed == expected.consumed);

    if (!whole.error && op == TAG)
        check_tag_round_trip(whole.tag);
    if (!whole.error && op == LENGTH)
        check_length_round_trip(whole.length, whole.indefinite);
    return 0;
}
