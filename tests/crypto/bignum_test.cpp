// Record-level big numbers: the capacity policy, the -1 capacity results that leave the number
// unchanged, normal form and clean tail after every operation, conversions, and GMP as reference.
#include "modules/Crypto/c/bignum.h"

#include "tests/crypto/bn_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace bntest;

namespace {

// Takes just the limbs within len; whole_array also returns the unused tail, so a test can see
// whether it was cleared.
std::vector<uint32_t> limbs_of(const bignum *num)
{
    return std::vector<uint32_t>(num->data, num->data + num->len);
}

std::vector<uint32_t> whole_array(const bignum *num)
{
    return std::vector<uint32_t>(num->data, num->data + num->size);
}

Mpz power_of_two(unsigned bit)
{
    Mpz m;
    // A fresh Mpz is zero, so setting one bit yields the power itself.
    mpz_setbit(m.get(), bit);
    return m;
}

TEST(BignumTest, ConstructorsFollowTheCapacityPolicy)
{
    // Zero in normal form has no limbs at all, while the capacity is the same for both values.
    Bn a(bn_new(0)), b(bn_new(7));
    EXPECT_EQ(0u, a->len);
    EXPECT_EQ(25u, a->size);
    EXPECT_EQ(1u, b->len);
    EXPECT_EQ(7u, b->data[0]);
    EXPECT_EQ(25u, b->size);

    struct Sized {
        size_t n, size;
    };
    // The expected sizes fit max(16, n + n / 2 + 1): 10 gives 16, 11 gives 11 + 5 + 1 = 17 and 100
    // gives 151.
    for (Sized c : {Sized{0, 16}, Sized{10, 16}, Sized{11, 17}, Sized{100, 151}}) {
        Bn num(bn_new_sized(5, c.n));
        EXPECT_EQ(c.size, num->size) << c.n;
        EXPECT_TRUE(has_value(num.get(), Mpz("5")));
    }
    // A zero value must give length 0 even when room for many limbs is requested.
    Bn zero(bn_new_sized(0, 100));
    EXPECT_EQ(0u, zero->len);
    EXPECT_TRUE(well_formed(zero.get()));

    struct Power {
        unsigned bit;
        size_t len, size;
    };
    // The length is bit / 32 + 1, and the capacity follows the same growth rule from that length:
    // bit 1000 needs 32 limbs and gets 32 + 16 + 1 = 49.
    for (Power c : {Power{0, 1, 16}, Power{31, 1, 16}, Power{32, 2, 16}, Power{1000, 32, 49}}) {
        Bn num(bn_new_power_of_two(c.bit));
        EXPECT_EQ(c.len, num->len) << c.bit;
        EXPECT_EQ(c.size, num->size) << c.bit;
        EXPECT_TRUE(has_value(num.get(), power_of_two(c.bit)));
    }

    Operands gen(10);
    Mpz v3 = gen.number(3), v20 = gen.number(20), v40 = gen.number(40);
    Bn s3 = from_mpz(v3, 30), s20 = from_mpz(v20, 30), s40 = from_mpz(v40, 60);
    Bn d3(bn_dup(s3.get())), d20(bn_dup(s20.get()));
    // The copy is sized from the used length with a floor of 16, not from the source's capacity of
    // 30.
    EXPECT_EQ(16u, d3->size);
    EXPECT_EQ(20u, d20->size);
    EXPECT_TRUE(has_value(d20.get(), v20));
    // The capacity is the largest of 16, the used length and the request: 3 limbs asking for 30
    // get 30, 40 limbs asking for 30 get 40, and 3 limbs asking for 2 get 16.
    Bn ds3(bn_dup_sized(s3.get(), 30)), ds40(bn_dup_sized(s40.get(), 30)),
        ds0(bn_dup_sized(s3.get(), 2));
    EXPECT_EQ(30u, ds3->size);
    EXPECT_EQ(40u, ds40->size);
    EXPECT_EQ(16u, ds0->size);
    EXPECT_TRUE(has_value(ds40.get(), v40));
    // Freeing null has to be harmless.
    bn_free(nullptr);
}

TEST(BignumTest, SetWordAndPowerOfTwo)
{
    // The value takes 97 bits and so fills all four limbs; setting a word must then clear the
    // upper three.
    Bn num = from_mpz(Mpz("123456789012345678901234567890"), 4);
    EXPECT_EQ(0, bn_set_word(num.get(), 0));
    EXPECT_EQ(1u, num->len); // the one operation that leaves a zero of length 1
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), whole_array(num.get()));
    // Normalizing drops the zero limb and brings the length back to 0.
    bn_normalize(num.get());
    EXPECT_EQ(0u, num->len);

    // Bit 127 is the top bit of the fourth limb, the last that fits. Bit 128 would need a fifth,
    // so that call fails and the old value must survive.
    EXPECT_EQ(0, bn_set_power_of_two(num.get(), 127));
    EXPECT_EQ(4u, num->len);
    EXPECT_TRUE(has_value(num.get(), power_of_two(127)));
    EXPECT_EQ(-1, bn_set_power_of_two(num.get(), 128));
    EXPECT_TRUE(has_value(num.get(), power_of_two(127)));

    // With capacity 0 even a single limb does not fit.
    Bn empty = from_mpz(Mpz("0"), 0);
    EXPECT_EQ(-1, bn_set_word(empty.get(), 3));
    EXPECT_EQ(-1, bn_set_power_of_two(empty.get(), 0));
}

TEST(BignumTest, CopyChecksCapacityAndCleansTheTail)
{
    Mpz big("340282366920938463463374607431768211455"); // 2^128 - 1
    Bn src = from_mpz(big, 4), small = from_mpz(Mpz("9"), 3), wide = from_mpz(Mpz("0"), 8);
    // Four limbs cannot go into a capacity of three, and the target must keep its 9.
    EXPECT_EQ(-1, bn_copy(small.get(), src.get()));
    EXPECT_TRUE(has_value(small.get(), Mpz("9")));
    EXPECT_EQ(0, bn_copy(wide.get(), src.get()));
    EXPECT_TRUE(has_value(wide.get(), big));
    // The target still holds four limbs from the copy before, so limbs 1 to 3 must be zeroed;
    // has_value checks the tail as well as the value.
    EXPECT_EQ(0, bn_copy(wide.get(), small.get()));
    EXPECT_TRUE(has_value(wide.get(), Mpz("9")));
    // Source and target may be the same record.
    EXPECT_EQ(0, bn_copy(wide.get(), wide.get()));
    EXPECT_TRUE(has_value(wide.get(), Mpz("9")));
}

TEST(BignumTest, Comparisons)
{
    // 2^32 has a zero low limb and length 2, which catches comparisons that look at limb 0 alone.
    Bn zero(bn_new(0)), zero2(bn_new(0)), five(bn_new(5)), two_limbs(bn_new_power_of_two(32));
    EXPECT_EQ(0, bn_less(zero.get(), zero2.get()));
    EXPECT_EQ(1, bn_less_equal(zero.get(), zero2.get()));
    EXPECT_EQ(1, bn_equal(zero.get(), zero2.get()));
    EXPECT_EQ(1, bn_less(zero.get(), five.get()));
    EXPECT_EQ(1, bn_less(five.get(), two_limbs.get()));
    EXPECT_EQ(0, bn_less_equal(two_limbs.get(), five.get()));

    struct WordCase {
        const bignum *num;
        uint32_t w;
        int less, less_equal, equal, greater;
    };
    // The last two rows need the length check: the low limb of 2^32 equals the word 0 and is below
    // 0xFFFFFFFF, yet the number is greater than both.
    const WordCase cases[] = {
        {zero.get(), 0, 0, 1, 1, 0},      {zero.get(), 1, 1, 1, 0, 0},
        {five.get(), 5, 0, 1, 1, 0},      {five.get(), 6, 1, 1, 0, 0},
        {five.get(), 4, 0, 0, 0, 1},      {two_limbs.get(), 0xFFFFFFFFu, 0, 0, 0, 1},
        {two_limbs.get(), 0, 0, 0, 0, 1},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "len=" << c.num->len << " w=" << c.w);
        EXPECT_EQ(c.less, bn_less_word(c.num, c.w));
        EXPECT_EQ(c.less_equal, bn_less_equal_word(c.num, c.w));
        EXPECT_EQ(c.equal, bn_equal_word(c.num, c.w));
        EXPECT_EQ(c.greater, bn_greater_word(c.num, c.w));
    }

    Operands gen(11);
    for (int round = 0; round < 300; round++) {
        // Lengths run from 0 to 7 limbs, and about a quarter of the rounds compare equal values
        // held in separate records.
        Mpz x = gen.number(gen.below(8)), y = gen.below(4) ? gen.number(gen.below(8)) : x;
        Bn a = from_mpz(x, 8), b = from_mpz(y, 8);
        int cmp = mpz_cmp(x.get(), y.get());
        EXPECT_EQ(cmp < 0, bn_less(a.get(), b.get()));
        EXPECT_EQ(cmp <= 0, bn_less_equal(a.get(), b.get()));
        EXPECT_EQ(cmp == 0, bn_equal(a.get(), b.get()));
    }
}

TEST(BignumTest, AddNeedsOneSpareLimb)
{
    // Capacity 2 leaves room for the carry, so 0xFFFFFFFF + 1 grows to two limbs.
    Bn one(bn_new(1)), max1 = from_mpz(Mpz("4294967295"), 2);
    EXPECT_EQ(0, bn_add(max1.get(), one.get()));
    EXPECT_EQ(2u, max1->len);
    EXPECT_TRUE(has_value(max1.get(), power_of_two(32)));

    // Both records have no spare limb. The capacity test goes by lengths before adding, so 3 + 1
    // is refused as well, although its sum would fit.
    Bn tight = from_mpz(Mpz("4294967295"), 1), tight_small = from_mpz(Mpz("3"), 1);
    EXPECT_EQ(-1, bn_add(tight.get(), one.get()));
    EXPECT_TRUE(has_value(tight.get(), Mpz("4294967295")));
    EXPECT_EQ(-1, bn_add(tight_small.get(), one.get())); // even without a carry
    EXPECT_TRUE(has_value(tight_small.get(), Mpz("3")));

    Mpz x("340282366920938463463374607431768211455");
    // Both operands are the same record, so limbs are read and written in one array. Doubling
    // 2^128 - 1 takes 129 bits, hence the fifth limb.
    Bn self = from_mpz(x, 5);
    EXPECT_EQ(0, bn_add(self.get(), self.get()));
    Mpz twice;
    mpz_mul_2exp(twice.get(), x.get(), 1);
    EXPECT_TRUE(has_value(self.get(), twice));
}

TEST(BignumTest, AdditiveOperationsMatchReference)
{
    Operands gen(12);
    for (int round = 0; round < 400; round++) {
        // Operands have 0 to 70 limbs and the records hold 72, so bn_add always finds its spare
        // limb here.
        size_t la = gen.below(71), lb = gen.below(71);
        Mpz x = gen.number(la), y = gen.number(lb), expected;
        SCOPED_TRACE(testing::Message() << "x=" << x.str() << " y=" << y.str());
        // About a third of the rounds use the largest word, which makes carries and borrows
        // likely.
        uint32_t w = gen.below(3) ? gen.word() : 0xFFFFFFFFu;

        Bn a = from_mpz(x, 72), b = from_mpz(y, 72);
        ASSERT_EQ(0, bn_add(a.get(), b.get()));
        mpz_add(expected.get(), x.get(), y.get());
        EXPECT_TRUE(has_value(a.get(), expected));

        // The numbers are unsigned, so the larger operand must come first. On a tie hi is x, and
        // the address comparison then picks the other one for lo.
        const Mpz &hi = mpz_cmp(x.get(), y.get()) >= 0 ? x : y;
        const Mpz &lo = &hi == &x ? y : x;
        Bn h = from_mpz(hi, 72), l = from_mpz(lo, 72);
        bn_subtract(h.get(), l.get());
        mpz_sub(expected.get(), hi.get(), lo.get());
        EXPECT_TRUE(has_value(h.get(), expected));

        // bn_add has overwritten a, so it is rebuilt from x before the next operation.
        a = from_mpz(x, 72);
        bn_add_word(a.get(), w);
        mpz_add_ui(expected.get(), x.get(), w);
        EXPECT_TRUE(has_value(a.get(), expected));
        // Word subtraction is tried just where the result is not negative.
        if (mpz_cmp_ui(x.get(), w) >= 0) {
            a = from_mpz(x, 72);
            bn_subtract_word(a.get(), w);
            mpz_sub_ui(expected.get(), x.get(), w);
            EXPECT_TRUE(has_value(a.get(), expected));
        }

        a = from_mpz(x, 72);
        b = from_mpz(y, 72);
        // The result is written into a, which therefore needs capacity for all limbs of b.
        bn_or(a.get(), b.get());
        mpz_ior(expected.get(), x.get(), y.get());
        EXPECT_TRUE(has_value(a.get(), expected));
    }

    Bn full = from_mpz(Mpz("18446744073709551615"), 3); // 2^64 - 1 carries into the spare limb
    bn_add_word(full.get(), 1);
    EXPECT_TRUE(has_value(full.get(), power_of_two(64)));
    Bn exact = from_mpz(Mpz("4294967294"), 1); // no spare limb, but no carry either
    bn_add_word(exact.get(), 1);
    EXPECT_TRUE(has_value(exact.get(), Mpz("4294967295")));
    // Going from 2^64 back to 2^64 - 1 borrows through two zero limbs and empties the third, so
    // the length must fall from 3 to 2.
    bn_subtract_word(full.get(), 1);
    EXPECT_TRUE(has_value(full.get(), Mpz("18446744073709551615")));
}

TEST(BignumTest, LeftShiftsCheckCapacity)
{
    // Doubling 0xFFFFFFFF needs 33 bits, so a capacity of one limb is refused and two limbs
    // suffice.
    Bn max1 = from_mpz(Mpz("4294967295"), 1);
    EXPECT_EQ(-1, bn_shift_left_one(max1.get()));
    EXPECT_TRUE(has_value(max1.get(), Mpz("4294967295")));
    Bn max2 = from_mpz(Mpz("4294967295"), 2);
    EXPECT_EQ(0, bn_shift_left_one(max2.get()));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFEu, 1}), limbs_of(max2.get()));

    // A shift by 31 keeps the bit inside limb 0, while 32 moves it into limb 1, which needs a
    // capacity of 2.
    Bn one = from_mpz(Mpz("1"), 1);
    EXPECT_EQ(0, bn_shift_left(one.get(), 31));
    EXPECT_TRUE(has_value(one.get(), power_of_two(31)));
    one = from_mpz(Mpz("1"), 1);
    EXPECT_EQ(-1, bn_shift_left(one.get(), 32));
    EXPECT_TRUE(has_value(one.get(), Mpz("1")));
    one = from_mpz(Mpz("1"), 2);
    EXPECT_EQ(0, bn_shift_left(one.get(), 32));
    EXPECT_EQ(2u, one->len);

    Bn zero = from_mpz(Mpz("0"), 2);
    // 63 is the largest shift that two limbs can take.
    EXPECT_EQ(0, bn_shift_left(zero.get(), 63));
    EXPECT_EQ(0u, zero->len);
    EXPECT_EQ(-1, bn_shift_left(zero.get(), 64)); // zero still needs the room of the shift
    EXPECT_EQ(0, bn_shift_left_one(zero.get()));
    EXPECT_EQ(0u, zero->len);

    // A shift whose length would wrap in 32 bits does not fit any capacity.
    Bn two = from_mpz(Mpz("2"), 16);
    // The top bit of 2 is bit 1, and 1 + 0xFFFFFFFF wraps to 0 in 32 bits, which would look like a
    // result of a single limb.
    EXPECT_EQ(-1, bn_shift_left(two.get(), 0xFFFFFFFFu));
    EXPECT_TRUE(has_value(two.get(), Mpz("2")));
}

TEST(BignumTest, ShiftsMatchReference)
{
    Operands gen(13);
    for (int round = 0; round < 300; round++) {
        Mpz x = gen.number(gen.below(40));
        unsigned bits = unsigned(gen.below(40 * 32));
        SCOPED_TRACE(testing::Message() << "x=" << x.str() << " bits=" << bits);
        Mpz expected;
        // x has at most 39 limbs and the shift at most 1279 bits, just under 40 limbs, so 82 limbs
        // always hold the result and the capacity check must pass.
        Bn a = from_mpz(x, 82);
        ASSERT_EQ(0, bn_shift_left(a.get(), bits));
        mpz_mul_2exp(expected.get(), x.get(), bits);
        EXPECT_TRUE(has_value(a.get(), expected));
        a = from_mpz(x, 41);
        ASSERT_EQ(0, bn_shift_left_one(a.get()));
        mpz_mul_2exp(expected.get(), x.get(), 1);
        EXPECT_TRUE(has_value(a.get(), expected));
        a = from_mpz(x, 40);
        // The shift may exceed the width of x; the result is then zero and must have length 0.
        bn_shift_right(a.get(), bits);
        mpz_fdiv_q_2exp(expected.get(), x.get(), bits);
        EXPECT_TRUE(has_value(a.get(), expected));
        a = from_mpz(x, 40);
        bn_shift_right_one(a.get());
        mpz_fdiv_q_2exp(expected.get(), x.get(), 1);
        EXPECT_TRUE(has_value(a.get(), expected));
        // mpz_sizeinbase counts bits and returns 1 for zero, so the zero-based index is one less
        // and zero is handled apart.
        EXPECT_EQ(mpz_sgn(x.get()) ? int(mpz_sizeinbase(x.get(), 2)) - 1 : 0,
                  bn_top_bit(from_mpz(x, 40).get()));
    }
}

TEST(BignumTest, SplitTwos)
{
    struct Case {
        const char *value;
        int s;
        const char *odd;
    };
    // The value equals odd * 2^s, as in 40 = 5 * 2^3. Zero has no odd part and is reported as 0
    // with s = 0.
    const Case cases[] = {{"40", 3, "5"},
                          {"0", 0, "0"},
                          {"7", 0, "7"},
                          {"4294967296", 32, "1"},
                          {"340282366920938463463374607431768211456", 128, "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // 2^128, the largest case, needs five limbs.
        Bn num = from_mpz(Mpz(c.value), 5);
        bignum *odd = nullptr;
        EXPECT_EQ(c.s, bn_split_twos(num.get(), &odd));
        // The split hands the caller a new record through the pointer. Taking ownership before the
        // ASSERT frees it even if the test returns early.
        Bn owned(odd);
        ASSERT_NE(nullptr, odd);
        EXPECT_TRUE(has_value(odd, Mpz(c.odd)));
        EXPECT_EQ(16u, odd->size);
    }
}

struct GetCase {
    const char *name;
    uint32_t limb;
    // Capacity passed in through the length argument; out_len is what that argument must hold
    // after the call.
    size_t buf_len;
    const char *error;
    size_t out_len;
    std::vector<uint8_t> bytes;
};

TEST(BignumTest, GetDataWritesMinimalBigEndian)
{
    // 0x0001FF00 has three significant bytes, so its leading zero byte is dropped. When the buffer
    // is too small the length reports 4, the full limb size, and not the minimal 3.
    const GetCase cases[] = {
        {"fits", 0x0001FF00u, 8, nullptr, 3, {0x01, 0xFF, 0x00}},
        {"exact", 0x0001FF00u, 4, nullptr, 3, {0x01, 0xFF, 0x00}},
        {"short", 0x0001FF00u, 2, "Buffer given to bn_get_data is too small", 4, {}},
        {"zero", 0, 0, nullptr, 0, {}},
    };
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bn num(bn_new(c.limb));
        // One extra byte filled with 0xAA acts as a guard behind the buffer.
        std::vector<uint8_t> buf(c.buf_len + 1, 0xAA);
        size_t len = c.buf_len;
        // A null result means success; EXPECT_STREQ accepts two null pointers as equal.
        EXPECT_STREQ(c.error, bn_get_data(num.get(), buf.data(), &len));
        EXPECT_EQ(c.out_len, len);
        if (!c.error) {
            EXPECT_EQ(c.bytes, std::vector<uint8_t>(buf.begin(), buf.begin() + long(len)));
        }
        EXPECT_EQ(0xAA, buf[c.buf_len]); // nothing past the buffer
    }
}

TEST(BignumTest, SetDataReadsBigEndianAndGrows)
{
    Bn num(bn_new(77));
    // The leading zero bytes add nothing: the value is 0x0102 = 258 and takes one limb.
    const uint8_t a[] = {0, 0, 1, 2};
    EXPECT_EQ(nullptr, bn_set_data(num.get(), a, 4));
    EXPECT_EQ(1u, num->len);
    EXPECT_TRUE(has_value(num.get(), Mpz("258")));
    // Empty input sets the number to zero, so the earlier 258 must be cleared.
    EXPECT_EQ(nullptr, bn_set_data(num.get(), a, 0));
    EXPECT_TRUE(has_value(num.get(), Mpz("0")));
    EXPECT_EQ(25u, num->size); // never shrinks

    // Nine bytes need three limbs, so the array of two has to be replaced by a larger one.
    Bn small = from_mpz(Mpz("5"), 2);
    const uint8_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(nullptr, bn_set_data(small.get(), nine, 9));
    EXPECT_EQ(3u, small->size);
    EXPECT_TRUE(has_value(small.get(), Mpz("18591708106338011145")));
}

TEST(BignumTest, ByteRoundTripMatchesReference)
{
    Operands gen(14);
    for (int round = 0; round < 300; round++) {
        size_t n = gen.below(300);
        std::vector<uint8_t> bytes(n);
        for (auto &b : bytes)
            b = uint8_t(gen.word());
        // The condition is drawn again at each byte, so a run of leading zeros goes on with a
        // chance of one in three.
        for (size_t i = 0; i < n && gen.below(3) == 0; i++)
            bytes[i] = 0; // leading zeros
        Mpz expected;
        // An empty vector may have a null data pointer, and the reference is already zero.
        if (n)
            mpz_import(expected.get(), n, 1, 1, 0, 0, bytes.data());
        // Capacity 1 forces growth for longer inputs, while 100 limbs have room for the maximum of
        // 299 bytes, which take 75.
        Bn num = from_mpz(Mpz("1"), gen.below(3) ? 1 : 100);
        ASSERT_EQ(nullptr, bn_set_data(num.get(), bytes.data(), n));
        EXPECT_TRUE(has_value(num.get(), expected));

        // The output buffer holds at least four bytes per limb, so the size check cannot fail.
        std::vector<uint8_t> out(4 * num->len + gen.below(5));
        size_t len = out.size();
        ASSERT_EQ(nullptr, bn_get_data(num.get(), out.data(), &len));
        // Leading zeros do not survive the round trip, so they are stripped from the expected
        // bytes; input made up of zeros becomes empty.
        std::vector<uint8_t> minimal(bytes);
        minimal.erase(minimal.begin(),
                      std::find_if(minimal.begin(), minimal.end(), [](uint8_t b) { return b; }));
        EXPECT_EQ(minimal, std::vector<uint8_t>(out.begin(), out.begin() + long(len)));
    }
}

TEST(BignumTest, DecimalMatchesReference)
{
    // 10^9 is the largest power of ten that fits a limb. Values around its multiples, such as
    // 10^18 + 1, show whether a conversion in blocks of nine digits keeps the zeros inside the
    // number.
    std::vector<std::string> values = {"0",
                                       "1",
                                       "9",
                                       "10",
                                       "4294967296",
                                       "1000000000",
                                       "1000000000000000000",
                                       "1000000000000000001",
                                       "18446744073709551615"};
    Operands gen(15);
    for (int i = 0; i < 100; i++) {
        Mpz m = gen.number(gen.below(71));
        // Given a null buffer, GMP allocates the string, with malloc by default, and the caller
        // must free it.
        char *s = mpz_get_str(nullptr, 10, m.get());
        values.push_back(s);
        free(s);
    }
    for (const std::string &v : values) {
        Bn num = from_mpz(Mpz(v.c_str()), 71);
        char *text = nullptr;
        // The text is allocated for the caller, who releases it with free.
        bn_to_decimal(&text, num.get());
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(v, text);
        free(text);
        EXPECT_TRUE(has_value(num.get(), Mpz(v.c_str()))); // unchanged
    }
}

TEST(BignumDeathTest, AssertedPreconditions)
{
    Bn num(bn_new(1));
    // Breaks the length on purpose; it is set back to 1 afterwards so that the record is
    // consistent again when it is freed.
    num->len = num->size + 1;
    EXPECT_DEATH(bn_normalize(num.get()), assertion_report("num->len <= num->size"));
    num->len = 1;

    // 2^100 uses four limbs while the other record has capacity 2 and length 1, so both calls
    // break their size rule.
    Bn wide = from_mpz(power_of_two(100), 4), narrow = from_mpz(Mpz("1"), 2);
    EXPECT_DEATH(bn_or(narrow.get(), wide.get()), assertion_report("a->size >= b->len"));
    EXPECT_DEATH(bn_subtract(narrow.get(), wide.get()), assertion_report("b_len <= a_len"));

    // The carry out of 0xFFFFFFFF finds no spare limb. Unlike bn_add, which returns -1, the word
    // version asserts.
    Bn full = from_mpz(Mpz("4294967295"), 1);
    EXPECT_DEATH(bn_add_word(full.get(), 1), assertion_report("num->len < num->size"));
}

} // namespace
