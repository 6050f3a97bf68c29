// Products, division, reductions and modular powers: each fast operation against the reference
// method of the same name and against GMP, over random operands of 1 to 70 limbs and the edge
// values, with the exact capacity results of both compared case by case.
#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/bignum.h"
#include "modules/Crypto/c/bignum_reference_internal.h"

#include "tests/crypto/bn_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace bntest;

namespace {

// Returns a + d. GMP's _ui functions take an unsigned operand, so a negative d is negated and
// subtracted: plus(pow2(32), -1) is 0xFFFFFFFF, one full limb.
Mpz plus(const Mpz &a, long d)
{
    Mpz r;
    if (d >= 0)
        mpz_add_ui(r.get(), a.get(), static_cast<unsigned long>(d));
    else
        mpz_sub_ui(r.get(), a.get(), static_cast<unsigned long>(-d));
    return r;
}

// Number of 32-bit limbs the value needs, rounded up: 32 bits give 1 and 33 bits give 2. Zero is
// handled apart because mpz_sizeinbase reports one digit for it, which would count as one limb
// instead of none.
size_t limbs_of(const Mpz &m)
{
    return mpz_sgn(m.get()) ? (mpz_sizeinbase(m.get(), 2) + 31) / 32 : 0;
}

// Divisors and moduli with the shapes that stress quotient estimates and carries: around limb
// boundaries, all-ones limbs, powers of two, and the random shapes of Operands.
std::vector<Mpz> edge_divisors()
{
    std::vector<Mpz> v;
    // For 32 bits this adds 2^32 - 1, 2^32, 2^32 + 1 and 2^31 + 1: a full limb, the first two-limb
    // values, and a single limb with only its top and bottom bits set.
    for (unsigned bits : {32u, 64u, 96u, 256u, 1024u}) {
        v.push_back(plus(pow2(bits), -1));
        v.push_back(pow2(bits));
        v.push_back(plus(pow2(bits), 1));
        v.push_back(plus(pow2(bits - 1), 1));
    }
    v.push_back(Mpz("1"));
    v.push_back(Mpz("2"));
    v.push_back(Mpz("3"));
    // This is 2^32 - 5, a one-limb value with its top bit set, so a divisor that needs no
    // normalising shift. It brings the list to 24 entries.
    v.push_back(Mpz("4294967291"));
    return v;
}

// ---- products --------------------------------------------------------------------------------

TEST(ArithmeticTest, ProductsMatchReference)
{
    // Fixed cases first: a product with zero must have length 0, not a leading zero limb, and the
    // largest one-limb value is squared.
    Bn zero(bn_new(0)), seven(bn_new(7)), max = from_mpz(plus(pow2(32), -1), 1);
    Bn z(bn_new_mul(zero.get(), seven.get()));
    EXPECT_EQ(0u, z->len);
    Bn sq(bn_new_mul(max.get(), max.get()));
    EXPECT_EQ(2u, sq->len);
    // (2^32 - 1)^2 = 2^64 - 2^33 + 1, which is 0xFFFFFFFE00000001: low limb 1, high limb
    // 0xFFFFFFFE.
    EXPECT_EQ(1u, sq->data[0]);
    EXPECT_EQ(0xFFFFFFFEu, sq->data[1]);

    Operands gen(20);
    for (int round = 0; round < 300; round++) {
        // Every fourth round makes y equal to x, so that squares are tested alongside products of
        // unrelated numbers.
        Mpz x = gen.number(gen.below(71)), y = round % 4 == 0 ? x : gen.number(gen.below(71));
        SCOPED_TRACE(testing::Message() << "x=" << x.str() << " y=" << y.str());
        Bn a = from_mpz(x, 71), b = from_mpz(y, 71);
        Mpz expected;
        mpz_mul(expected.get(), x.get(), y.get());
        // In the squaring rounds the fast method gets the same record twice, as a caller squaring
        // a number would pass it, while the reference gets two equal but separate records.
        Bn fast(bn_new_mul(a.get(), round % 4 == 0 ? a.get() : b.get()));
        Bn ref(reference::bn_new_mul(a.get(), b.get()));
        EXPECT_TRUE(has_value(fast.get(), expected));
        EXPECT_TRUE(has_value(ref.get(), expected));
        // The capacity of the returned record is part of the contract too, not only its value.
        EXPECT_EQ(ref->size, fast->size);

        // One limb more than the product can need, all filled with a marker, so that a write past
        // the end changes the last limb.
        std::vector<uint32_t> res(a->len + b->len + 1, 0xA5A5A5A5u);
        base_big_mul(res.data(), a->data, a->len, b->data, b->len);
        EXPECT_EQ(0xA5A5A5A5u, res.back()); // nothing past lhs_len + rhs_len
        res.pop_back();
        // Compares the full lhs + rhs width, leading zeros included, so a core that leaves a high
        // limb unwritten still shows the marker and fails.
        EXPECT_EQ(to_limbs(expected, res.size()), res);
    }
}

// ---- division and reduction ------------------------------------------------------------------

TEST(ArithmeticTest, DivisionKnownAnswers)
{
    struct Case {
        const char *a, *b, *q;
    };
    // The long rows are built from limb patterns: 2^64 / (2^32 + 1) is 2^32 - 1 with remainder 1,
    // and (2^128 - 1) / (2^64 - 1) is exactly 2^64 + 1.
    const Case cases[] = {{"100", "7", "14"},
                          {"7", "100", "0"},
                          {"0", "5", "0"},
                          {"18446744073709551616", "4294967297", "4294967295"},
                          {"340282366920938463463374607431768211455", "18446744073709551615",
                           "18446744073709551617"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        Bn a = from_mpz(Mpz(c.a), 8), b = from_mpz(Mpz(c.b), 8);
        Bn fast(bn_new_divide(a.get(), b.get())), ref(reference::bn_new_divide(a.get(), b.get()));
        // The fast record is dereferenced below, so a null result has to end the test here.
        ASSERT_NE(nullptr, fast);
        EXPECT_TRUE(has_value(fast.get(), Mpz(c.q)));
        EXPECT_TRUE(has_value(ref.get(), Mpz(c.q)));
        EXPECT_EQ(ref->size, fast->size);
    }
    Bn a = from_mpz(Mpz("100"), 4), zero(bn_new(0));
    // Division by zero is reported by a null pointer from both methods.
    EXPECT_EQ(nullptr, bn_new_divide(a.get(), zero.get()));
    EXPECT_EQ(nullptr, reference::bn_new_divide(a.get(), zero.get()));
}

TEST(ArithmeticTest, DivideReplacesAnOldQuotientAndMayShareOperands)
{
    Bn a = from_mpz(Mpz("1000000000000000000000"), 8), b = from_mpz(Mpz("7"), 8);
    Bn rem = from_mpz(Mpz("0"), 8), d = from_mpz(Mpz("0"), 8);
    // q starts with a nonzero value unrelated to the answer, so quotient bits that were merely
    // merged into the old limbs would give a wrong number.
    Bn q = from_mpz(Mpz("123456789123456789123456789"), 8);
    EXPECT_EQ(0, bn_divide(a.get(), b.get(), rem.get(), d.get(), q.get()));
    EXPECT_TRUE(has_value(q.get(), Mpz("142857142857142857142")));

    // q may be the dividend or the divisor: both are copied before q is cleared.
    EXPECT_EQ(0, bn_divide(a.get(), b.get(), rem.get(), d.get(), a.get()));
    EXPECT_TRUE(has_value(a.get(), Mpz("142857142857142857142")));
    Bn x = from_mpz(Mpz("1000"), 8), y = from_mpz(Mpz("10"), 8);
    // Now the quotient goes into the divisor's record: 1000 / 10 leaves 100 in y. If y were
    // cleared before it was copied, this would become a division by zero.
    EXPECT_EQ(0, bn_divide(x.get(), y.get(), rem.get(), d.get(), y.get()));
    EXPECT_TRUE(has_value(y.get(), Mpz("100")));
}

TEST(ArithmeticTest, DivideRefusesWhatTheReferenceCannotDo)
{
    Bn a = from_mpz(pow2(100), 8), zero = from_mpz(Mpz("0"), 8), three = from_mpz(Mpz("3"), 8);
    Bn rem = from_mpz(Mpz("0"), 8), d = from_mpz(Mpz("0"), 8), q = from_mpz(Mpz("0"), 8);
    // A zero divisor is refused instead of doubling it forever.
    EXPECT_EQ(-1, bn_divide(a.get(), zero.get(), rem.get(), d.get(), q.get()));
    // A quotient that does not fit q is refused instead of written past its array.
    Bn tiny_q = from_mpz(Mpz("0"), 3);
    // 2^100 / 3 is a little over 2^98, so it has 99 bits and needs four limbs. Three must be
    // refused, and the record must still be well formed afterwards; the four-limb record below is
    // the smallest that succeeds.
    EXPECT_EQ(-1, bn_divide(a.get(), three.get(), rem.get(), d.get(), tiny_q.get()));
    EXPECT_TRUE(well_formed(tiny_q.get()));
    Bn exact_q = from_mpz(Mpz("0"), 4);
    EXPECT_EQ(0, bn_divide(a.get(), three.get(), rem.get(), d.get(), exact_q.get()));
    Mpz expected;
    mpz_fdiv_q_ui(expected.get(), pow2(100).get(), 3);
    EXPECT_TRUE(has_value(exact_q.get(), expected));

    // Also a zero with a stale length of one limb.
    Bn stale = from_mpz(Mpz("0"), 2);
    // The length now claims one limb although that limb is zero, so a test of len == 0 alone would
    // not recognise the divisor as zero.
    stale->len = 1;
    EXPECT_EQ(-1, bn_divide(a.get(), stale.get(), rem.get(), d.get(), q.get()));
    EXPECT_EQ(nullptr, bn_new_divide(a.get(), stale.get()));

    // The scratch record has 16 limbs, ample for a dividend of 101 bits, so the -1 results below
    // come from the zero modulus and not from a lack of room.
    Bn s = from_mpz(Mpz("0"), 16);
    for (const Bn *m : {&zero, &stale}) {
        EXPECT_EQ(-1, base_mod_old_big(a.get(), m->get(), s.get()));
        EXPECT_EQ(-1, bn_mod_assign(a.get(), m->get(), s.get()));
        EXPECT_EQ(-1, bn_mod(a.get(), m->get(), s.get(), q.get()));
    }
    // base_mod_old_big and bn_mod_assign reduce their first argument in place, so a refusal must
    // come before they touch it.
    EXPECT_TRUE(has_value(a.get(), pow2(100)));
    EXPECT_EQ(-1, base_mod_old_big(a.get(), zero.get(), s.get()));
    EXPECT_EQ(-1, bn_mod_assign(a.get(), zero.get(), s.get()));
    EXPECT_EQ(-1, bn_mod(a.get(), zero.get(), s.get(), q.get()));
}

// Runs a reduction form on fresh records of the given capacities, fast and reference, and checks
// that both give the same result code and, on success, the same well-formed remainder.
enum Form { OLD_BIG, MOD, ASSIGN };

// Index 0 of rc is the reference and index 1 the fast method. Each pass builds new records because
// two of the forms overwrite the dividend. The modulus must not be zero, since GMP computes the
// expected remainder by dividing by it.
void check_reduction(Form form, const Mpz &x, const Mpz &m, size_t a_size, size_t s_size,
                     size_t r_size)
{
    SCOPED_TRACE(testing::Message() << "form=" << form << " x=" << x.str() << " m=" << m.str()
                                    << " sizes=" << a_size << "," << s_size << "," << r_size);
    Mpz expected;
    mpz_fdiv_r(expected.get(), x.get(), m.get());
    int rc[2];
    for (int fast = 0; fast < 2; fast++) {
        // The modulus record has exactly the limbs it needs and none to spare, so doubling it has
        // to happen in the scratch record s.
        Bn a = from_mpz(x, a_size), b = from_mpz(m, limbs_of(m)), s = from_mpz(Mpz("0"), s_size);
        Bn r = from_mpz(Mpz("0"), r_size);
        // MOD writes its remainder to r; the other two forms leave it in the dividend's own
        // record.
        bignum *out = form == MOD ? r.get() : a.get();
        switch (form) {
        case OLD_BIG:
            rc[fast] = fast ? base_mod_old_big(a.get(), b.get(), s.get())
                            : reference::base_mod_old_big(a.get(), b.get(), s.get());
            break;
        case MOD:
            rc[fast] = fast ? bn_mod(a.get(), b.get(), s.get(), r.get())
                            : reference::bn_mod(a.get(), b.get(), s.get(), r.get());
            EXPECT_TRUE(has_value(a.get(), x)); // the dividend is left alone
            break;
        case ASSIGN:
            rc[fast] = fast ? bn_mod_assign(a.get(), b.get(), s.get())
                            : reference::bn_mod_assign(a.get(), b.get(), s.get());
            break;
        }
        // After a refusal the output is left unchecked; only the result code has to match the
        // reference.
        if (rc[fast] == 0) {
            EXPECT_TRUE(has_value(out, expected)) << (fast ? "fast" : "reference");
        }
        // Only the fast method is held to leaving its scratch record well formed, and that applies
        // after a refusal as well.
        if (fast) {
            EXPECT_TRUE(well_formed(s.get()));
        }
        // The modulus must come back unchanged from either method, on success and on failure.
        EXPECT_TRUE(has_value(b.get(), m));
    }
    EXPECT_EQ(rc[0], rc[1]);
}

TEST(ArithmeticTest, ReductionKnownAnswersAndCapacities)
{
    for (Form f : {OLD_BIG, MOD, ASSIGN}) {
        check_reduction(f, Mpz("5"), Mpz("9"), 4, 4, 4);          // smaller than the modulus
        check_reduction(f, Mpz("9"), Mpz("9"), 4, 4, 4);          // equal: zero
        check_reduction(f, pow2(64), plus(pow2(32), 1), 4, 4, 4); // 2^64 mod 2^32 + 1 = 1
    }
    // Every capacity around the limits, where the -1 results of the shifted modulus come from.
    Operands gen(21);
    // Several of these have their top bit at the edge of a limb. For 2^127 + 1 and 2^127, both
    // numbers fill four limbs, and doubling the modulus once past the dividend gives 2^128, which
    // needs a fifth.
    std::vector<std::pair<Mpz, Mpz>> pairs = {{plus(pow2(96), -1), plus(pow2(32), 1)},
                                              {plus(pow2(95), 7), Mpz("3")},
                                              {pow2(127), plus(pow2(127), -1)},
                                              {plus(pow2(127), 1), pow2(127)},
                                              {plus(pow2(63), 5), plus(pow2(63), 1)}};
    for (int i = 0; i < 6; i++)
        pairs.push_back({gen.number(1 + gen.below(5)), gen.number(1 + gen.below(5))});
    for (const auto &p : pairs) {
        // The loops below start s at the bare length of the modulus and end two limbs past the
        // dividend, so they cross the point where the shifted modulus begins to fit. r is tried at
        // the dividend's length and one above.
        size_t la = limbs_of(p.first), lm = limbs_of(p.second);
        for (Form f : {OLD_BIG, MOD, ASSIGN})
            for (size_t s = lm; s <= la + 2; s++)
                for (size_t r = la; r <= la + 1; r++)
                    check_reduction(f, p.first, p.second, la + 1, s, r);
    }
}

TEST(ArithmeticTest, ReductionsMatchReference)
{
    Operands gen(22);
    std::vector<Mpz> divisors = edge_divisors();
    // The first 24 rounds go through the edge divisors in order; the later ones use random moduli.
    for (int round = 0; round < 300; round++) {
        Mpz m =
            round < int(divisors.size()) ? divisors[size_t(round)] : gen.number(1 + gen.below(70));
        Mpz x = gen.number(gen.below(71));
        // An exact multiple must reduce to zero, which tests that the last subtraction is made
        // when both sides are equal.
        if (round % 5 == 0)
            mpz_mul(x.get(), m.get(), gen.number(1 + gen.below(3)).get()); // exact multiple
        // m - 1 is the largest value that needs no reduction at all. This comes after the multiple
        // case and replaces its x in rounds that both 5 and 7 divide, such as 0 and 35.
        if (round % 7 == 0)
            x = plus(m, -1);
        size_t la = limbs_of(x) + 1;
        // The form changes with each round. Capacities follow x and not m, so for a much longer
        // modulus either result code is accepted as long as both methods return the same one.
        check_reduction(Form(round % 3), x, m, la, la + 2, la + 2);
    }
}

TEST(ArithmeticTest, DivisionMatchesReference)
{
    Operands gen(23);
    std::vector<Mpz> divisors = edge_divisors();
    for (int round = 0; round < 300; round++) {
        Mpz b =
            round < int(divisors.size()) ? divisors[size_t(round)] : gen.number(1 + gen.below(70));
        Mpz a = gen.number(gen.below(71));
        // An exact multiple has remainder zero and a quotient of only a few limbs, so a quotient
        // one too small would show up as a remainder equal to b.
        if (round % 5 == 0)
            mpz_mul(a.get(), b.get(), gen.number(1 + gen.below(3)).get());
        SCOPED_TRACE(testing::Message() << "a=" << a.str() << " b=" << b.str());
        Mpz q, r;
        mpz_fdiv_qr(q.get(), r.get(), a.get(), b.get());
        size_t la = limbs_of(a), lb = limbs_of(b);
        // The divisor copy must hold b shifted past a: sizes around that limit give -1 from both.
        for (size_t d_size : {lb, la + 1, la + 2}) {
            int rc[2];
            for (int fast = 0; fast < 2; fast++) {
                Bn x = from_mpz(a, la + 1), y = from_mpz(b, lb), rem = from_mpz(Mpz("0"), la + 1);
                // out starts as 9 rather than zero, so the old content must be cleared before
                // quotient bits are stored.
                Bn d = from_mpz(Mpz("0"), d_size), out = from_mpz(Mpz("9"), la + 1);
                rc[fast] =
                    fast ? bn_divide(x.get(), y.get(), rem.get(), d.get(), out.get())
                         : reference::bn_divide(x.get(), y.get(), rem.get(), d.get(), out.get());
                if (rc[fast] == 0) {
                    EXPECT_TRUE(has_value(out.get(), q));
                }
                if (rc[fast] == 0 && fast) { // the reference leaves rem with a stale length
                    EXPECT_TRUE(has_value(rem.get(), r));
                }
            }
            EXPECT_EQ(rc[0], rc[1]) << "d_size=" << d_size;
        }
        // bn_new_divide takes no scratch records from its caller, so it must give the quotient in
        // every round, whichever divisor-copy sizes were refused above.
        Bn x = from_mpz(a, la + 1), y = from_mpz(b, lb);
        Bn fast(bn_new_divide(x.get(), y.get()));
        EXPECT_TRUE(has_value(fast.get(), q));
    }
}

// Limbs near 0, 2^31 and 2^32 make the two-limb quotient estimate of long division too large
// often enough to exercise its correction and the rare add-back step.
TEST(ArithmeticTest, QuotientEstimateCorrections)
{
    // Zero, one and two, the values on both sides of the top bit, and the two largest limbs.
    const uint32_t special[] = {0,           1,           2,           0x7FFFFFFFu,
                                0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    Operands gen(28);
    // Builds a number of exactly n limbs, with roughly three limbs in four taken from the special
    // values and the others random.
    auto pick = [&](size_t n) {
        std::vector<uint32_t> v(n);
        for (auto &l : v)
            l = gen.below(4) ? special[gen.below(8)] : gen.word();
        // A zero top limb would shorten the number, and a two-limb divisor could then drop to one
        // limb and miss the two-limb estimate. Putting the top bit there keeps the length at n.
        if (v.back() == 0)
            v.back() = 0x80000000u;
        return to_mpz(v.data(), n);
    };
    for (int round = 0; round < 4000; round++) {
        // Divisors have 2 to 4 limbs and dividends 2 to 7, so some dividends are smaller than the
        // divisor and give quotient zero.
        Mpz b = pick(2 + gen.below(3)), a = pick(2 + gen.below(6));
        Mpz q, r;
        mpz_fdiv_qr(q.get(), r.get(), a.get(), b.get());
        Bn x = from_mpz(a, 8), y = from_mpz(b, 8), rem = from_mpz(Mpz("0"), 8);
        // The copies of the divisor get nine limbs, which is more than the longest dividend plus
        // one, so each call here has to succeed.
        Bn d = from_mpz(Mpz("0"), 9), out = from_mpz(Mpz("0"), 8), s = from_mpz(Mpz("0"), 9);
        ASSERT_EQ(0, bn_divide(x.get(), y.get(), rem.get(), d.get(), out.get()));
        ASSERT_TRUE(has_value(out.get(), q)) << a.str() << " / " << b.str();
        ASSERT_TRUE(has_value(rem.get(), r)) << a.str() << " / " << b.str();
        // This overwrites x with the remainder, so it has to follow the division, which needs x as
        // its dividend. Both routes must reach the same remainder.
        ASSERT_EQ(0, bn_mod_assign(x.get(), y.get(), s.get()));
        ASSERT_TRUE(has_value(x.get(), r)) << a.str() << " mod " << b.str();
    }
}

// The limb-level cores leave every array exactly as the reference does.
TEST(ArithmeticTest, ShiftedCoresMatchReferenceLimbForLimb)
{
    Operands gen(24);
    for (int round = 0; round < 200; round++) {
        // m must not be zero: the doubling loop below would then never exceed x and never end.
        Mpz m = gen.number(1 + gen.below(20)), x = gen.number(gen.below(40));
        SCOPED_TRACE(testing::Message() << "x=" << x.str() << " m=" << m.str());
        // Shift m until it exceeds x, as the callers do.
        int n = 0;
        Mpz d = m;
        // With x = 20 and m = 3, d goes 6, 12, 24 and n ends at 3. If m is already larger than x,
        // n stays 0 and d equals m.
        while (mpz_cmp(d.get(), x.get()) <= 0) {
            mpz_mul_2exp(d.get(), d.get(), 1);
            n++;
        }
        // The arrays for x get one limb more than the length passed to the cores, so a difference
        // in how that spare limb is treated shows in the comparison.
        size_t ld = limbs_of(d), lx = limbs_of(x) + 1;
        std::vector<uint32_t> a1 = to_limbs(x, lx), d1 = to_limbs(d, ld);
        // As x is below m * 2^n, the quotient is below 2^n and fits in n / 32 + 1 limbs. In the
        // example 20 / 3 = 6, which is below 8.
        std::vector<uint32_t> a2 = a1, d2 = d1, q1(size_t(n) / 32 + 1), q2 = q1;
        base_big_divide(q1.data(), a1.data(), limbs_of(x), d1.data(), ld, n);
        reference::base_big_divide(q2.data(), a2.data(), limbs_of(x), d2.data(), ld, n);
        EXPECT_EQ(q2, q1);
        // a and d are compared as well as the quotient, because callers depend on what the core
        // leaves in both arrays, not only on q.
        EXPECT_EQ(a2, a1);
        EXPECT_EQ(d2, d1);

        // The division cores worked directly on these arrays, so they are rebuilt from x and d
        // before the reduction cores run.
        a1 = to_limbs(x, lx);
        d1 = to_limbs(d, ld);
        a2 = a1;
        d2 = d1;
        base_mod_shifted(a1.data(), limbs_of(x), d1.data(), ld, n);
        reference::base_mod_shifted(a2.data(), limbs_of(x), d2.data(), ld, n);
        EXPECT_EQ(a2, a1);
        EXPECT_EQ(d2, d1);
    }
}

// ---- modular powers --------------------------------------------------------------------------

Mpz powm(const Mpz &b, const Mpz &e, const Mpz &m)
{
    Mpz r;
    // A zero exponent is answered before GMP is asked, because mpz_powm would reduce the result
    // and give 0 for the modulus 1, while the tested functions return 1.
    if (mpz_sgn(e.get()) == 0) {
        mpz_set_ui(r.get(), 1); // not reduced, also for the modulus 1
        return r;
    }
    mpz_powm(r.get(), b.get(), e.get(), m.get());
    return r;
}

TEST(ArithmeticTest, PowerKnownAnswers)
{
    struct Case {
        const char *base, *exp, *mod, *expected;
    };
    // 2^10 = 1024 leaves 24 modulo 1000, and 3^200 leaves 1 modulo the prime 101 because 3^100
    // already does. The rows with exponent 0 expect 1 even for modulus 1, whereas 12345^678 modulo
    // 1 is 0.
    const Case cases[] = {{"2", "10", "1000", "24"}, {"3", "200", "101", "1"},
                          {"4", "13", "497", "445"}, {"1000", "1", "7", "6"},
                          {"5", "0", "1", "1"},      {"0", "0", "9", "1"},
                          {"0", "5", "9", "0"},      {"12345", "678", "1", "0"},
                          {"7", "1", "2", "1"},      {"2", "64", "18446744073709551616", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << "^" << c.exp << " mod " << c.mod);
        Bn b = from_mpz(Mpz(c.base), 4), e = from_mpz(Mpz(c.exp), 4), m = from_mpz(Mpz(c.mod), 4);
        Bn fast(bn_new_power_modulo(b.get(), e.get(), m.get()));
        Bn ref(reference::bn_new_power_modulo(b.get(), e.get(), m.get()));
        EXPECT_TRUE(has_value(fast.get(), Mpz(c.expected)));
        EXPECT_TRUE(has_value(ref.get(), Mpz(c.expected)));
        EXPECT_EQ(ref->size, fast->size);
    }
}

// Runs base_power_modulo fast and reference on records of the given capacities and compares the
// result codes and, on success, the values.
void check_power(const Mpz &base, const Mpz &exp, const Mpz &mod, size_t mbuf_size, size_t alt_size,
                 size_t res_size, bool with_reference)
{
    SCOPED_TRACE(testing::Message()
                 << "base=" << base.str() << " exp=" << exp.str() << " mod=" << mod.str()
                 << " sizes=" << mbuf_size << "," << alt_size << "," << res_size);
    Mpz expected = powm(base, exp, mod);
    // Both codes start at 0 because the reference slot stays unused when with_reference is false.
    int rc[2] = {0, 0};
    // Starts at 1 to run the fast method alone; its result is then checked only against GMP.
    for (int fast = with_reference ? 0 : 1; fast < 2; fast++) {
        // The three inputs get exactly the limbs they need, so a zero base or exponent has a
        // record with no limbs at all.
        Bn b = from_mpz(base, limbs_of(base)), e = from_mpz(exp, limbs_of(exp));
        Bn m = from_mpz(mod, limbs_of(mod));
        Bn mbuf = from_mpz(Mpz("0"), mbuf_size), alt = from_mpz(Mpz("0"), alt_size);
        Bn res = from_mpz(Mpz("0"), res_size);
        rc[fast] =
            fast ? base_power_modulo(b.get(), e.get(), m.get(), mbuf.get(), alt.get(), res.get())
                 : reference::base_power_modulo(b.get(), e.get(), m.get(), mbuf.get(), alt.get(),
                                                res.get());
        if (rc[fast] == 0) {
            EXPECT_TRUE(has_value(res.get(), expected)) << (fast ? "fast" : "reference");
        }
        if (fast) { // the reference leaves its scratch numbers with stale lengths
            EXPECT_TRUE(well_formed(mbuf.get()));
            EXPECT_TRUE(well_formed(alt.get()));
        }
        // The base must survive the call even when it is refused, so any reduction of it has to
        // take place in the scratch records.
        EXPECT_TRUE(has_value(b.get(), base));
    }
    if (with_reference) {
        EXPECT_EQ(rc[0], rc[1]);
    }
}

TEST(ArithmeticTest, PowerCapacityLimits)
{
    // m = max(mod->len, base->len); the limits are res >= mod->len + m, 2 m < altbuf <= mbuf.
    struct Shape {
        Mpz base, exp, mod;
    };
    const Shape shapes[] = {{Mpz("3"), Mpz("1000"), plus(pow2(64), 13)},        // odd modulus
                            {plus(pow2(100), 3), Mpz("77"), plus(pow2(40), 6)}, // long base, even
                            {Mpz("0"), Mpz("5"), Mpz("97")},
                            {Mpz("5"), Mpz("0"), Mpz("1")}};
    for (const Shape &s : shapes) {
        // For base 3 and modulus 2^64 + 13 the lengths are 1 and 3, so m = 3, res needs 6 limbs
        // and altbuf at least 7. The loops try altbuf at 6, 7 and 8, mbuf one limb either side of
        // that, and res at 5 and 6.
        size_t m = std::max(limbs_of(s.base), limbs_of(s.mod));
        size_t need_res = limbs_of(s.mod) + m;
        for (size_t alt : {2 * m, 2 * m + 1, 2 * m + 2})
            for (size_t mbuf : {alt - 1, alt, alt + 1})
                for (size_t res : {need_res - 1, need_res})
                    check_power(s.base, s.exp, s.mod, std::max<size_t>(mbuf, 1), alt,
                                std::max<size_t>(res, 1), true);
        check_power(s.base, s.exp, s.mod, limbs_of(s.base) ? limbs_of(s.base) - 1 : 0, 2 * m + 1,
                    need_res, true); // mbuf cannot hold the base
        check_power(s.base, s.exp, s.mod, 2 * m + 1, 2 * m + 1, 0, true); // res has no limb
    }
}

TEST(ArithmeticTest, PowersMatchReferenceOnShortOperands)
{
    Operands gen(25);
    for (int round = 0; round < 150; round++) {
        Mpz mod = gen.number(1 + gen.below(6));
        // Alternates odd and even moduli, since the Montgomery method works only for odd ones and
        // even ones need another way.
        if (round % 2)
            mpz_setbit(mod.get(), 0);
        else
            mpz_clrbit(mod.get(), 0);
        // Clearing the lowest bit turns a modulus of 1 into 0, which is no valid modulus, so it is
        // set back to 1.
        if (mpz_sgn(mod.get()) == 0)
            mpz_set_ui(mod.get(), 1);
        // The base may be longer than the modulus and so need a first reduction, and the exponent
        // may be zero.
        Mpz base = gen.number(gen.below(8)), exp = gen.number(gen.below(3));
        size_t m = std::max(limbs_of(base), limbs_of(mod));
        // These are the smallest capacities the limits allow: altbuf just above 2 m, mbuf equal to
        // it, and res at the sum of the modulus length and m.
        check_power(base, exp, mod, 2 * m + 1, 2 * m + 1, limbs_of(mod) + m, true);
    }
}

TEST(ArithmeticTest, PowersMatchGmp)
{
    Operands gen(26);
    // With the entry added below there are 25 fixed moduli, which the first 25 rounds use in turn.
    std::vector<Mpz> moduli = edge_divisors();
    moduli.push_back(plus(pow2(2048), -159)); // odd, 64 limbs
    for (int round = 0; round < 120; round++) {
        Mpz mod =
            round < int(moduli.size()) ? moduli[size_t(round)] : gen.number(1 + gen.below(70));
        if (round >= int(moduli.size()) && round % 3)
            mpz_setbit(mod.get(), 0); // mostly odd: the Montgomery path
        // One round in four allows exponents of up to 70 limbs; the others stay at three or fewer,
        // which keeps the number of squarings down.
        Mpz base = gen.number(gen.below(72)), exp = gen.number(1 + gen.below(round % 4 ? 3 : 70));
        size_t m = std::max(limbs_of(base), limbs_of(mod));
        check_power(base, exp, mod, 2 * m + 1, 2 * m + 1, limbs_of(mod) + m, false);
        // The same power through the allocating function, from records with 80 limbs, more than
        // any operand here uses, so it must go by the lengths and not the capacities.
        Bn b = from_mpz(base, 80), e = from_mpz(exp, 80), md = from_mpz(mod, 80);
        Bn res(bn_new_power_modulo(b.get(), e.get(), md.get()));
        EXPECT_TRUE(has_value(res.get(), powm(base, exp, mod)));
    }
}

TEST(ArithmeticTest, PowersBeyondTheStackBoundUseTheGeneralPath)
{
    Operands gen(27);
    // 256 limbs and two longer sizes, all with odd moduli, must agree with GMP, so a change of
    // method between these lengths must not change the result.
    for (size_t limbs : {256u, 257u, 300u}) {
        Mpz mod = gen.number(limbs);
        mpz_setbit(mod.get(), 0);
        Mpz base = gen.number(limbs), exp = gen.number(2);
        // Base and modulus are drawn with the same length, so it serves as m, and res needs 2 m
        // limbs.
        size_t m = limbs;
        check_power(base, exp, mod, 2 * m + 1, 2 * m + 1, 2 * m, false);
    }
    Bn b = from_mpz(Mpz("3"), 1), e = from_mpz(Mpz("5"), 1), zero = from_mpz(Mpz("0"), 1);
    // With a one-limb base, 16 limbs are well above each capacity limit, so the refusal below can
    // only come from the zero modulus.
    Bn mbuf = from_mpz(Mpz("0"), 16), alt = from_mpz(Mpz("0"), 16), res = from_mpz(Mpz("0"), 16);
    // A zero modulus is refused (with a non-zero exponent) instead of reduced forever.
    EXPECT_EQ(-1,
              base_power_modulo(b.get(), e.get(), zero.get(), mbuf.get(), alt.get(), res.get()));
    EXPECT_EQ(nullptr, bn_new_power_modulo(b.get(), e.get(), zero.get()));
    // One limb that holds zero: the modulus has to be recognised as zero by its content, not by
    // its length.
    zero->len = 1; // a zero with a stale length
    EXPECT_EQ(nullptr, bn_new_power_modulo(b.get(), e.get(), zero.get()));
}

} // namespace
