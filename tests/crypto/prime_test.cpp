// Trial division and Miller-Rabin against GMP, and the prime search replayed step by step with
// GMP from the same scripted random starts, including the bounded give-up.
#include "modules/Crypto/c/prime.h"

#include "tests/crypto/bn_test_util.h"
#include "tests/crypto/prime_replay.h"
#include "tests/crypto/scripted_fill.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bntest;

namespace {

// Builds the primes below 8192 by plain division, as a yardstick that shares nothing with the
// tested table. Divisors up to the square root are enough, as a composite p has one there.
std::vector<unsigned long> table_primes()
{
    std::vector<unsigned long> primes;
    for (unsigned long p = 2; p < 8192; p++) {
        bool prime = true;
        for (unsigned long d = 2; d * d <= p && prime; d++)
            prime = p % d != 0;
        if (prime)
            primes.push_back(p);
    }
    return primes;
}

// Returns 0 if a table prime divides n and 1 otherwise, so 1 means "no small factor found" and not
// "prime".
int trial_reference(const Mpz &n)
{
    static const std::vector<unsigned long> primes = table_primes();
    for (unsigned long p : primes) {
        // Up to 8191 only primes below n are tried, or a small prime would be rejected for
        // dividing itself: 7 is tried with 2, 3 and 5 and passes. For 0 and 1 the loop stops at
        // once, which gives 1. Larger n go through the whole table.
        if (mpz_cmp_ui(n.get(), 8191) <= 0 && mpz_cmp_ui(n.get(), p) <= 0)
            break;
        if (mpz_divisible_ui_p(n.get(), p))
            return 0;
    }
    return 1;
}

// One strong-probable-prime round in GMP arithmetic.
int miller_rabin_reference(const Mpz &n, const Mpz &a)
{
    // The small and even cases come first, so that below n is odd and at least 3 and n - 1 has at
    // least one factor of two.
    if (mpz_cmp_ui(n.get(), 2) < 0)
        return 0;
    if (mpz_cmp_ui(n.get(), 2) == 0)
        return 1;
    if (mpz_even_p(n.get()))
        return 0;
    Mpz n1, d, x;
    mpz_sub_ui(n1.get(), n.get(), 1);
    // The lowest set bit of n - 1 gives s in n - 1 = 2^s d with d odd. For 561 this is 560 = 2^4 *
    // 35, so s = 4 and d = 35.
    unsigned long s = mpz_scan1(n1.get(), 0);
    mpz_fdiv_q_2exp(d.get(), n1.get(), s);
    mpz_powm(x.get(), a.get(), d.get(), n.get());
    if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x.get(), n1.get()) == 0)
        return 1;
    // The remaining s - 1 squarings look for -1. Reaching 1 first means the value before it was a
    // square root of 1 other than 1 and -1, which no prime modulus has. For 561 and base 2 the
    // values are 263, 166, 67, 1, so the round fails.
    for (unsigned long i = 1; i < s; i++) {
        mpz_powm_ui(x.get(), x.get(), 2, n.get());
        if (mpz_cmp(x.get(), n1.get()) == 0)
            return 1;
        if (mpz_cmp_ui(x.get(), 1) == 0)
            return 0;
    }
    return 0;
}

TEST(PrimeTest, TrialDivision)
{
    struct Case {
        const char *n;
        int expected;
    };
    // The table ends at the prime 8191. That is why 8191^2 is caught while 8209 and its square,
    // free of any table prime, pass.
    const Case cases[] = {{"0", 1},          {"1", 1},
                          {"2", 1},          {"4", 0},
                          {"7", 1},          {"8191", 1},
                          {"8192", 0},       {"8193", 0},
                          {"8209", 1},       {"67092481", 0},
                          {"67387681", 1}, // 8191^2, 8209^2
                          {"4294967311", 1}, {"18446744073709551557", 1}};
    for (const Case &c : cases) {
        Bn n = from_mpz(Mpz(c.n), 4);
        EXPECT_EQ(c.expected, bn_trial_division(n.get())) << c.n;
    }
    Operands gen(50);
    for (int round = 0; round < 400; round++) {
        Mpz n = gen.number(gen.below(40));
        if (round % 3 == 0) // a product of table primes and a large factor
            mpz_mul_ui(n.get(), n.get(), 3 + 2 * gen.below(4000));
        Bn b = from_mpz(n, 41);
        EXPECT_EQ(trial_reference(n), bn_trial_division(b.get())) << n.str();
    }
}

TEST(PrimeTest, MillerRabin)
{
    struct Case {
        const char *n, *a;
        int expected;
    };
    // The expected value is the outcome of one round, not primality: 2047 = 23 * 89 passes for
    // base 2 and is exposed by base 3.
    const Case cases[] = {{"2", "1", 1},
                          {"4", "3", 0},
                          {"561", "2", 0},
                          {"2047", "2", 1},
                          {"2047", "3", 0},
                          {"3", "2", 1},
                          {"0", "1", 0},
                          {"1", "1", 0},
                          {"9", "8", 1}, // 8 = -1 mod 9
                          {"170141183460469231731687303715884105727", "3", 1}};
    for (const Case &c : cases) {
        Bn n = from_mpz(Mpz(c.n), 8), a = from_mpz(Mpz(c.a), 8);
        EXPECT_EQ(c.expected, bn_miller_rabin(n.get(), a.get())) << c.n << " base " << c.a;
    }
    Operands gen(51);
    for (int round = 0; round < 300; round++) {
        Mpz n = gen.number(1 + gen.below(20));
        mpz_setbit(n.get(), 0);
        // Random odd numbers are mostly composite, so every third one is moved up to a prime to
        // exercise the passing side as well.
        if (round % 3 == 0)
            mpz_nextprime(n.get(), n.get());
        if (round % 5 == 0) { // n - 1 with many factors of two
            // Clearing the low 20 bits and adding 1 makes n - 1 a multiple of 2^20, which gives
            // the squaring loop a long run. An n below 2^20 becomes 1, and a prime chosen just
            // above is replaced when both conditions hold.
            mpz_fdiv_q_2exp(n.get(), n.get(), 20);
            mpz_mul_2exp(n.get(), n.get(), 20);
            mpz_add_ui(n.get(), n.get(), 1);
        }
        Mpz a = gen.number(1 + gen.below(3));
        // Bases are meant to lie from 1 to n - 1, so a remainder of 0 is replaced by 1. For n = 1
        // the remainder is 0 as well, and the base becomes 1.
        mpz_fdiv_r(a.get(), a.get(), n.get());
        if (mpz_sgn(a.get()) == 0)
            mpz_set_ui(a.get(), 1);
        Bn bn = from_mpz(n, 21), ba = from_mpz(a, 21);
        EXPECT_EQ(miller_rabin_reference(n, a), bn_miller_rabin(bn.get(), ba.get()))
            << n.str() << " base " << a.str();
    }
}

TEST(PrimeTest, FindPrimeWalksFromTheRandomStart)
{
    struct Case {
        Mpz lo, hi, step;
    };
    // A step of 2 q has the shape of the search for P in key exchange parameters: each candidate
    // is 1 modulo 2 q.
    Mpz q("1000003"), two_q;
    mpz_mul_ui(two_q.get(), q.get(), 2);
    const Case cases[] = {{pow2(16), pow2(17), Mpz("2")},
                          {pow2(40), pow2(41), two_q},
                          {pow2(127), pow2(128), Mpz("2")},
                          {pow2(300), pow2(301), Mpz("6")},
                          {Mpz("1"), Mpz("4"), Mpz("1")}}; // only 2: 1 and 4 are rejected
    // In the last case the random start is 1, 2 or 3, setting bit 0 makes it 1 or 3, and the move
    // to residue 1 modulo 1 adds one. The walk therefore begins at 2, which is found, or at 4,
    // which is rejected and leads to a new start. The prime 3 is never a candidate.
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(testing::Message()
                         << "lo=" << c.lo.str() << " step=" << c.step.str() << " seed=" << seed);
            ScriptedFill::reset(seed);
            Bn lo = from_mpz(c.lo, 12), hi = from_mpz(c.hi, 12), step = from_mpz(c.step, 12);
            Bn p(bn_new_prime(lo.get(), hi.get(), step.get(), ScriptedFill::fill));
            ASSERT_NE(nullptr, p);
            Mpz got = to_mpz(p.get());
            // Seeded like the scripted source, so the replay must arrive at the very same prime
            // and not merely at some prime in the range.
            std::mt19937 rng(seed);
            EXPECT_TRUE(has_value(p.get(), replay_find_prime(c.lo, c.hi, c.step, rng)));
            EXPECT_GE(mpz_cmp(got.get(), c.lo.get()), 0);
            EXPECT_LE(mpz_cmp(got.get(), c.hi.get()), 0);
            Mpz r;
            // The walk starts at residue 1 and adds whole steps, so step divides p - 1.
            mpz_sub_ui(r.get(), got.get(), 1);
            EXPECT_TRUE(mpz_divisible_p(r.get(), c.step.get()));
        }
    }
}

TEST(PrimeTest, FindPrimeFailures)
{
    Bn lo = from_mpz(Mpz("24"), 2), hi = from_mpz(Mpz("28"), 2), two = from_mpz(Mpz("2"), 2);
    Bn zero = from_mpz(Mpz("0"), 2);
    // The scratch numbers and the output have ample room here, so the failures below come from the
    // range and not from capacity.
    Bn s1 = from_mpz(Mpz("0"), 16), s2 = from_mpz(Mpz("0"), 16), out = from_mpz(Mpz("0"), 16);
    ScriptedFill &f = ScriptedFill::reset();
    // 25 and 27 are the only candidates: every start runs past hi, and the search gives up.
    EXPECT_EQ(BN_PRIME_NOT_FOUND, bn_find_prime(lo.get(), hi.get(), two.get(), s1.get(), s2.get(),
                                                out.get(), ScriptedFill::fill));
    // Each start costs one request; walking on from it draws nothing more from this source. The
    // count is taken before the next call adds its own requests.
    EXPECT_EQ(size_t(BN_MAX_PRIME_STARTS), f.requests.size());
    EXPECT_EQ(nullptr, bn_new_prime(lo.get(), hi.get(), two.get(), ScriptedFill::fill));

    // Swapped bounds, equal bounds and a zero step are all reported as an empty range.
    EXPECT_EQ(BN_EMPTY_RANGE, bn_find_prime(hi.get(), lo.get(), two.get(), s1.get(), s2.get(),
                                            out.get(), ScriptedFill::fill));
    EXPECT_EQ(BN_EMPTY_RANGE, bn_find_prime(lo.get(), lo.get(), two.get(), s1.get(), s2.get(),
                                            out.get(), ScriptedFill::fill));
    EXPECT_EQ(BN_EMPTY_RANGE, bn_find_prime(lo.get(), hi.get(), zero.get(), s1.get(), s2.get(),
                                            out.get(), ScriptedFill::fill));

    // Numbers from 2^100 up need 101 bits, which is four limbs, so an output of three is refused
    // with -1, a different failure from an empty range.
    Bn big_lo = from_mpz(pow2(100), 4), big_hi = from_mpz(pow2(101), 4);
    Bn tiny = from_mpz(Mpz("0"), 3);
    EXPECT_EQ(-1, bn_find_prime(big_lo.get(), big_hi.get(), two.get(), s1.get(), s2.get(),
                                tiny.get(), ScriptedFill::fill));
}

} // namespace
