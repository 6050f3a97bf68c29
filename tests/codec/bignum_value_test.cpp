/*
 * Checks how big numbers are written to and read from a tagged stream: tag byte, length, then the
 * magnitude with the high byte first. Numbers are unsigned, so no sign byte is added or expected.
 * The two directions have different limits: writing stops at 35 limbs of four bytes, reading at
 * 65536 bytes. Functions return nullptr on success and an error text otherwise, and a number
 * obtained from the reader must be released with bn_free.
 */
#include "codec/bignum_value.h"

#include "codec/tags.h"
#include "tests/support/codec_runs.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct BignumFree {
    void operator()(bignum *num) const { bn_free(num); }
};
using Bignum = std::unique_ptr<bignum, BignumFree>;

// Dividing by four and adding one gives enough limbs for any length, including zero; the spare
// limb may stay unused.
Bignum from_bytes(const Bytes &magnitude)
{
    Bignum num(bn_new_sized(0, magnitude.size() / 4 + 1));
    EXPECT_EQ(nullptr, bn_set_data(num.get(), magnitude.data(), magnitude.size()));
    return num;
}

std::string decimal(const bignum *num)
{
    // bn_to_decimal allocates the text and the caller frees it; a null pointer afterwards is
    // reported as lack of memory.
    char *text = nullptr;
    bn_to_decimal(&text, num);
    std::string out = text ? text : "(no memory)";
    free(text);
    return out;
}

// A tag of 0 makes read_bignum read the tag itself. Any other value says that the tag has already
// been consumed, so the input starts at the length.
ReaderCall bignum_reader(int tag = 0)
{
    return [=](be_stream *s) {
        // Starting from null lets the same path serve failed reads, where nothing was stored and
        // "(null)" is rendered.
        bignum *num = nullptr;
        const char *e = read_bignum(s, &num, tag);
        std::string value = num ? decimal(num) : "(null)";
        bn_free(num);
        return outcome(e, value);
    };
}

TEST(BignumValueTest, WriteForms)
{
    // A magnitude of 80 is written as it stands, with no zero byte in front. The largest row has
    // 140 bytes, which no longer fits the one-byte length form, hence 81 8C.
    const struct {
        const char *name;
        Bytes magnitude;
        Bytes wire;
    } cases[] = {
        {"zero", {}, bytes("02 00")},
        {"high_bit_without_sign_byte", bytes("80"), bytes("02 01 80")},
        {"leading_zeros_dropped", bytes("00 00 01 02"), bytes("02 02 01 02")},
        {"two_limbs", bytes("01 00 00 00 00"), bytes("02 05 01 00 00 00 00")},
        {"largest", Bytes(140, 0xFF), bytes("02 81 8C") + Bytes(140, 0xFF)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bignum num = from_bytes(c.magnitude);
        WriterRuns w = run_writer([&](be_stream *s) { return write_bignum(s, num.get()); });
        EXPECT_EQ(nullptr, w.error);
        EXPECT_EQ(hex(c.wire), hex(w.written));
        EXPECT_EQ("", w.problems);
    }
}

TEST(BignumValueTest, WriteRefusesMoreThan35Limbs)
{
    // A one followed by 140 zero bytes makes 141 bytes, which needs a 36th limb. The error has to
    // come before the header, or the stream would hold a tag without contents.
    Bignum num = from_bytes(bytes("01") + Bytes(140, 0x00));
    MemoryStream out;
    EXPECT_STREQ("Buffer given to bn_get_data is too small", write_bignum(out.stream(), num.get()));
    EXPECT_TRUE(out.written().empty());
}

TEST(BignumValueTest, ReadTable)
{
    // The length 01 00 00 is 65536, exactly the bound; the contents are a one and 65535 zeros.
    const Bytes longest = bytes("02 83 01 00 00 01") + Bytes(65535, 0x00);
    const struct {
        const char *name;
        ReaderCall read;
        Bytes wire;
        std::string outcome;
        // The consumed count shows where reading stopped. A wrong tag costs one byte, and a length
        // of 65537 is refused after the five header bytes with the contents unread.
        size_t consumed;
    } cases[] = {
        {"zero", bignum_reader(), bytes("02 00"), "ok: 0", 2},
        {"high_bit_is_positive", bignum_reader(), bytes("02 01 80"), "ok: 128", 3},
        {"leading_zero_allowed", bignum_reader(), bytes("02 03 00 01 FF"), "ok: 511", 5},
        {"two_limbs", bignum_reader(), bytes("02 05 01 00 00 00 00"), "ok: 4294967296", 7},
        {"tag_given", bignum_reader(BE_INTEGER), bytes("01 2A"), "ok: 42", 2},
        {"fillers", bignum_reader(), bytes("19 02 01 2A"), "ok: 42", 4},
        {"indefinite", bignum_reader(), bytes("02 80"), "error: data out of range in read_bignum",
            2},
        {"wrong_tag", bignum_reader(), bytes("04 01 2A"), "error: Wrong tag, expected BE_INTEGER",
            1},
        {"bad_length", bignum_reader(), bytes("02 85"), "error: data out of range in read_length",
            2},
        {"over_the_bound", bignum_reader(), bytes("02 83 01 00 01") + Bytes(10, 0x01),
            "error: Big number longer than 65536 bytes in read_bignum", 5},
        {"cut_contents", bignum_reader(), bytes("02 04 01 02"),
            "error: MemoryStream: end of input", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRuns r = run_reader(c.wire, c.read);
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_EQ(c.consumed, r.consumed);
        EXPECT_EQ("", r.problems);
    }

    // At the bound, read whole only: cutting 65542 bytes at every offset proves nothing more.
    MemoryStream in(longest);
    bignum *num = nullptr;
    ASSERT_EQ(nullptr, read_bignum(in.stream(), &num, 0));
    ASSERT_NE(nullptr, num);
    // 65536 bytes fill 16384 limbs. Limbs are stored lowest first, so the leading 01 byte ends up
    // at the top of the last one.
    EXPECT_EQ(16384u, num->len);
    EXPECT_EQ(1u, num->data[16383] >> 24);
    bn_free(num);
}

// A length claim is checked before anything is allocated, so 4 GiB costs nothing.
TEST(BignumValueTest, HugeClaimFailsBeforeAllocating)
{
    MemoryStream in(bytes("02 84 FF FF FF FF 01 02 03"));
    // This pointer is only compared, never followed or freed; a changed value would show that the
    // reader stored something before failing.
    bignum *num = reinterpret_cast<bignum *>(0x1); // must stay untouched
    EXPECT_STREQ("Big number longer than 65536 bytes in read_bignum",
        read_bignum(in.stream(), &num, 0));
    EXPECT_EQ(reinterpret_cast<bignum *>(0x1), num);
    EXPECT_EQ(6u, in.consumed());
}

TEST(BignumValueTest, RoundTrips)
{
    // The sizes cover a single byte, a full limb, a value reaching into a second limb and the
    // writer's maximum of 140 bytes.
    const Bytes magnitudes[] = {bytes("01"), bytes("FF FF FF FF"), bytes("80 00 00 00 01"),
        Bytes(140, 0xA5), Bytes(64, 0x01)};
    for (const Bytes &m : magnitudes) {
        SCOPED_TRACE(hex(m));
        Bignum num = from_bytes(m);
        MemoryStream out;
        ASSERT_EQ(nullptr, write_bignum(out.stream(), num.get()));
        MemoryStream in(out.written());
        bignum *back = nullptr;
        ASSERT_EQ(nullptr, read_bignum(in.stream(), &back, 0));
        // Ownership passes on before the checks, so the number is released whatever they find.
        Bignum owned(back);
        EXPECT_EQ(1, bn_equal(num.get(), back));
        EXPECT_EQ(0u, in.remaining());
    }
}

} // namespace
