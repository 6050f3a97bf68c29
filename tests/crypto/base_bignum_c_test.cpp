// Limb-array routines against GMP over random operands of 1 to 70 limbs, plus the edge values
// and the asserted preconditions.
#include "modules/Crypto/c/base_bignum_c.h"

#include "tests/crypto/bn_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bntest;

namespace {

// x mod 2^(32 n)
Mpz truncated(const Mpz &x, size_t n)
{
    Mpz r;
    // The floor remainder is never negative, so a negative x wraps as unsigned limbs do: -1 with n
    // = 1 becomes 0xFFFFFFFF. The subtraction test relies on this.
    mpz_fdiv_r_2exp(r.get(), x.get(), 32 * n);
    return r;
}

::testing::AssertionResult limbs_equal(const std::vector<uint32_t> &got, const Mpz &expected)
{
    // Compares values over the full vector, least significant limb first, so a stray nonzero high
    // limb also fails.
    Mpz g = to_mpz(got.data(), got.size());
    if (mpz_cmp(g.get(), expected.get()) != 0)
        return ::testing::AssertionFailure()
               << "got 0x" << g.str() << ", expected 0x" << expected.str();
    return ::testing::AssertionSuccess();
}

TEST(BaseBignumTest, ShiftsMatchReference)
{
    Operands gen(1);
    for (int round = 0; round < 400; round++) {
        size_t n = 1 + gen.below(70);
        std::vector<uint32_t> x = gen.limbs(n);
        Mpz ref = to_mpz(x.data(), n);
        // The count runs from 0 to 32n + 39, so some shifts push out the whole number.
        unsigned bits = unsigned(gen.below(32 * n + 40));
        SCOPED_TRACE(testing::Message() << "n=" << n << " bits=" << bits << " x=" << ref.str());
        Mpz expected;

        // The routines work in place, so each check starts from a fresh copy of x.
        std::vector<uint32_t> v = x;
        base_shift_left_nbits(v.data(), n, bits);
        mpz_mul_2exp(expected.get(), ref.get(), bits);
        // The array keeps its n limbs, so bits shifted past the top are dropped and the reference
        // has to be cut to the same width.
        EXPECT_TRUE(limbs_equal(v, truncated(expected, n)));

        v = x;
        base_shift_right_nbits(v.data(), n, bits);
        mpz_fdiv_q_2exp(expected.get(), ref.get(), bits);
        EXPECT_TRUE(limbs_equal(v, expected));

        v = x;
        // This variant asserts a count below 32, hence the reduction.
        base_shift_right_nbits_small(v.data(), n, bits % 32);
        mpz_fdiv_q_2exp(expected.get(), ref.get(), bits % 32);
        EXPECT_TRUE(limbs_equal(v, expected));

        v = x;
        base_shift_left_one(v.data(), n);
        mpz_mul_2exp(expected.get(), ref.get(), 1);
        EXPECT_TRUE(limbs_equal(v, truncated(expected, n)));

        v = x;
        base_shift_right_one(v.data(), n);
        mpz_fdiv_q_2exp(expected.get(), ref.get(), 1);
        EXPECT_TRUE(limbs_equal(v, expected));
    }
}

TEST(BaseBignumTest, ShiftEdges)
{
    std::vector<uint32_t> v = {0x80000001u, 0x80000000u};
    base_shift_left_one(v.data(), 2);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), v); // top bit lost
    // Bit 0 of the upper limb moves into bit 31 of the lower one, and the lower limb's own bit 0
    // falls out.
    v = {1, 0x80000001u};
    base_shift_right_one(v.data(), 2);
    EXPECT_EQ((std::vector<uint32_t>{0x80000000u, 0x40000000u}), v);
    v = {5, 6};
    // 64 is exactly the width of two limbs, the smallest count that must clear everything.
    base_shift_left_nbits(v.data(), 2, 64);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), v);
    v = {5, 6};
    base_shift_right_nbits(v.data(), 2, 64);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), v);
    v = {5, 6};
    // A whole-limb move: 5 goes from limb 0 to limb 1, zero fills limb 0 and 6 is lost.
    base_shift_left_nbits(v.data(), 2, 32);
    EXPECT_EQ((std::vector<uint32_t>{0, 5}), v);
    v = {5, 6};
    // Zero is the low end of the allowed range. Forming the carry with a shift by 32 - 0 would be
    // undefined for a 32-bit limb.
    base_shift_right_nbits_small(v.data(), 2, 0);
    EXPECT_EQ((std::vector<uint32_t>{5, 6}), v);
}

TEST(BaseBignumTest, LessEqualComparesFromTheTop)
{
    // a is 0x1FFFFFFFF and b is 0x200000000. The low limbs order the other way round, so the top
    // limb has to decide.
    std::vector<uint32_t> a = {0xFFFFFFFFu, 1}, b = {0, 2};
    EXPECT_EQ(1, base_less_equal(a.data(), b.data(), 2));
    EXPECT_EQ(0, base_less_equal(b.data(), a.data(), 2));
    EXPECT_EQ(1, base_less_equal(a.data(), a.data(), 2));
    Operands gen(2);
    for (int round = 0; round < 200; round++) {
        size_t n = 1 + gen.below(70);
        std::vector<uint32_t> x = gen.limbs(n), y = gen.limbs(n);
        // Random operands are rarely equal, so about a third of the rounds force equality.
        if (gen.below(3) == 0)
            y = x;
        Mpz mx = to_mpz(x.data(), n), my = to_mpz(y.data(), n);
        EXPECT_EQ(mpz_cmp(mx.get(), my.get()) <= 0, base_less_equal(x.data(), y.data(), n));
    }
}

TEST(BaseBignumTest, BigSubtractMatchesReference)
{
    std::vector<uint32_t> one = {1}, two = {2};
    // 1 - 2 wraps to 2^32 - 1 and the return value 1 reports the borrow.
    EXPECT_EQ(1, base_big_subtract(one.data(), 1, two.data(), 1));
    EXPECT_EQ(0xFFFFFFFFu, one[0]);

    std::vector<uint32_t> a = {0, 0, 0, 7}, b = {1};
    EXPECT_EQ(0, base_big_subtract(a.data(), 4, b.data(), 1)); // borrow runs to the top limb
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 6}), a);

    Operands gen(3);
    for (int round = 0; round < 400; round++) {
        size_t a_len = 1 + gen.below(70);
        // b_len stays within 1 to a_len because a longer subtrahend trips the assertion.
        size_t b_len = 1 + gen.below(a_len);
        std::vector<uint32_t> x = gen.limbs(a_len), y = gen.limbs(b_len);
        // Makes the low b_len limbs cancel to zero; when both lengths match, the whole difference
        // is zero and no borrow may be reported.
        if (gen.below(4) == 0)
            std::copy(x.begin(), x.begin() + long(b_len), y.begin());
        // The reference values are taken first because the subtraction overwrites x.
        Mpz mx = to_mpz(x.data(), a_len), my = to_mpz(y.data(), b_len), expected;
        mpz_sub(expected.get(), mx.get(), my.get());
        int borrow = base_big_subtract(x.data(), a_len, y.data(), b_len);
        EXPECT_EQ(mpz_sgn(expected.get()) < 0, borrow);
        EXPECT_TRUE(limbs_equal(x, truncated(expected, a_len)));
    }
}

// The call passes no length, so the caller must supply a limb that can absorb the carry.
TEST(BaseBignumTest, AddWordCarriesUntilAbsorbed)
{
    // Adding 1 clears two full limbs and turns the third from 0 into 1; the 9 above must stay
    // untouched.
    std::vector<uint32_t> v = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 9};
    base_add_word(v.data(), 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 9}), v);
    // Starting at limb 1, 0 + 0xFFFFFFFF just fits, so no carry may reach the next limb.
    base_add_word(v.data() + 1, 0xFFFFFFFFu);
    EXPECT_EQ((std::vector<uint32_t>{0, 0xFFFFFFFFu, 1, 9}), v);
}

TEST(BaseBignumTest, MulAddIsExact)
{
    struct Case {
        uint32_t a, b, c, acc;
    };
    // With all four at 2^32 - 1, a * b + c + acc is exactly 2^64 - 1, the largest possible result,
    // so the two output limbs always suffice. In the last case c + acc alone carries, giving high
    // 0xFFFF and low 0x10000.
    std::vector<Case> cases = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                               {0, 0, 0, 0},
                               {0x10000u, 0x10000u, 0, 0},
                               {0xFFFF0000u, 0x0000FFFFu, 0xFFFFFFFFu, 1}};
    Operands gen(4);
    for (int i = 0; i < 1000; i++)
        cases.push_back({gen.word(), gen.word(), gen.word(), gen.word()});
    for (const Case &k : cases) {
        unsigned __int128 exact = (unsigned __int128)k.a * k.b + k.c + k.acc;
        // acc is both an addend and the place where the low limb is returned; the high limb is the
        // return value.
        uint32_t acc = k.acc;
        uint32_t hi = base_mul_add(k.a, k.b, k.c, &acc);
        EXPECT_EQ(uint32_t(exact), acc);
        EXPECT_EQ(uint32_t(exact >> 32), hi);
        EXPECT_EQ(0u, uint64_t(exact >> 64));
    }
}

TEST(BaseBignumTest, MulAssignAndWordDivision)
{
    Operands gen(5);
    for (int round = 0; round < 300; round++) {
        size_t n = 1 + gen.below(70);
        std::vector<uint32_t> x = gen.limbs(n);
        // Setting the low bit keeps the divisor from being zero.
        uint32_t w = round % 5 == 0 ? 0xFFFFFFFFu : gen.word() | 1;
        Mpz mx = to_mpz(x.data(), n), expected;
        SCOPED_TRACE(testing::Message() << "x=" << mx.str() << " w=" << w);

        std::vector<uint32_t> v = x;
        // The product can need n + 1 limbs, and base_mul_assign expects the limb that takes the
        // final carry to be zero beforehand.
        v.push_back(0);
        base_mul_assign(v.data(), n, w);
        mpz_mul_ui(expected.get(), mx.get(), w);
        EXPECT_TRUE(limbs_equal(v, expected));

        EXPECT_EQ(mpz_fdiv_ui(mx.get(), w), base_mod_word(x.data(), uint32_t(n), w));
        // base_div_word leaves the quotient in the array and returns the remainder, so it gets its
        // own copy.
        v = x;
        EXPECT_EQ(mpz_fdiv_ui(mx.get(), w), base_div_word(v.data(), n, w));
        mpz_fdiv_q_ui(expected.get(), mx.get(), w);
        EXPECT_TRUE(limbs_equal(v, expected));
    }
    uint32_t q = 0;
    // The high limb comes first: 6 * 2^32 = 7 * 3681400539 + 3. In both calls the high limb is
    // below the divisor, which keeps the quotient within 32 bits.
    EXPECT_EQ(3u, base_div_double_word(6, 0, 7, &q));
    EXPECT_EQ(3681400539u, q);
    EXPECT_EQ(0xFFFFFFFEu, base_div_double_word(0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu, &q));
    EXPECT_EQ(0xFFFFFFFFu, q);
}

TEST(BaseBignumTest, TopBit)
{
    struct Case {
        std::vector<uint32_t> limbs;
        int expected;
    };
    // The result is a zero-based bit index, so empty, 0 and 1 all give 0. Zero limbs at the top
    // are skipped, as in {5, 0}, and {0, 0, 0x80000000} gives 64 + 31 = 95.
    const Case cases[] = {
        {{}, 0},      {{0}, 0},    {{1}, 0},
        {{2}, 1},     {{3}, 1},    {{0x80000000u}, 31},
        {{0, 1}, 32}, {{5, 0}, 2}, {{0, 0, 0x80000000u}, 95},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, base_top_bit(c.limbs.data(), c.limbs.size()));
    uint32_t bits[2] = {0, 0};
    // Bit 33 is bit 1 of limb 1, hence the value 2 there.
    base_set_bit(bits, 33);
    base_set_bit(bits, 0);
    EXPECT_EQ(1u, bits[0]);
    EXPECT_EQ(2u, bits[1]);
}

TEST(BaseBignumDeathTest, AssertedPreconditions)
{
    // Each death statement runs in a child process, so v keeps these values between checks. The
    // checks need a build with assertions enabled.
    uint32_t v[4] = {1, 2, 3, 4};
    EXPECT_DEATH(base_set_bit(v, -1), assertion_report("bit >= 0"));
    EXPECT_DEATH(base_shift_right_nbits_small(v, 4, 32), assertion_report("nbits < (32)"));
    EXPECT_DEATH(base_big_subtract(v, 1, v, 2), assertion_report("b_len <= a_len"));
    // With a length of 2 the carry limb is v[2], which holds 3 instead of zero.
    EXPECT_DEATH(base_mul_assign(v, 2, 3), assertion_report("!data[i]"));
}

} // namespace
