// Key exchange: group parameters checked with GMP (P's size, a prime q of half the size dividing
// P - 1, G of order q), key pairs with a scripted byte source, the rejected public values and the
// bounded failures.
#include "modules/Crypto/c/dh.h"

#include "tests/crypto/bn_test_util.h"
#include "tests/crypto/prime_replay.h"
#include "tests/crypto/scripted_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace bntest;

namespace {

// The prime factors of n (at most 64 bits), by trial division and Pollard's rho.
void factor(const Mpz &n, std::vector<Mpz> *out)
{
    // Zero and one have no prime factors, so this ends the recursion. Without it a zero would be
    // split by 2 for ever.
    if (mpz_cmp_ui(n.get(), 1) <= 0)
        return;
    // Primes must leave here, because the rho search below finds no proper divisor of a prime and
    // would try one c after another without end.
    if (mpz_probab_prime_p(n.get(), 40)) {
        out->push_back(n);
        return;
    }
    // One small factor is taken off per call and the rest goes round again, so repeated factors
    // are listed as often as they occur: 12 gives 2, then 2 from 6, then 3. A composite p never
    // matches, since its own smaller primes were tried before it.
    for (unsigned long p = 2; p < 1000; p++) {
        if (mpz_divisible_ui_p(n.get(), p)) {
            Mpz rest;
            mpz_divexact_ui(rest.get(), n.get(), p);
            out->push_back(Mpz(std::to_string(p).c_str()));
            factor(rest, out);
            return;
        }
    }
    // Each c gives another sequence v = v^2 + c mod n, so an unlucky c that ends with d equal to n
    // is followed by the next one.
    for (unsigned long c = 1;; c++) {
        Mpz x("2"), y("2"), d("1"), diff;
        auto step = [&](Mpz &v) {
            mpz_mul(v.get(), v.get(), v.get());
            mpz_add_ui(v.get(), v.get(), c);
            mpz_fdiv_r(v.get(), v.get(), n.get());
        };
        // Here x moves one step and y two, until they agree modulo some factor of n. If they agree
        // modulo n itself, diff is 0, the gcd is n and the loop still ends.
        while (mpz_cmp_ui(d.get(), 1) == 0) {
            step(x);
            step(y);
            step(y);
            mpz_sub(diff.get(), x.get(), y.get());
            mpz_abs(diff.get(), diff.get());
            mpz_gcd(d.get(), diff.get(), n.get());
        }
        if (mpz_cmp(d.get(), n.get()) != 0) {
            Mpz rest;
            mpz_divexact(rest.get(), n.get(), d.get());
            // Neither part need be prime, so both are factored again.
            factor(d, out);
            factor(rest, out);
            return;
        }
    }
}

TEST(DhTest, SixtyFourBitParameters)
{
    for (int round = 0; round < 10; round++) {
        bignum *p = nullptr, *g = nullptr;
        dh_generate_parameters(64, &p, &g, urandom_read);
        ASSERT_NE(nullptr, p);
        ASSERT_NE(nullptr, g);
        Bn owned_p(p), owned_g(g);
        EXPECT_TRUE(well_formed(p));
        EXPECT_TRUE(well_formed(g));
        Mpz P = to_mpz(p), G = to_mpz(g), p1;
        EXPECT_EQ(64u, mpz_sizeinbase(P.get(), 2));
        EXPECT_TRUE(mpz_probab_prime_p(P.get(), 40));
        mpz_sub_ui(p1.get(), P.get(), 1);
        std::vector<Mpz> factors;
        factor(p1, &factors);
        const Mpz *q = nullptr;
        for (const Mpz &f : factors) {
            // The search for q runs from 2^32 to 2^33, so q has 33 bits. At most one factor can
            // match: two of them would multiply to at least 2^64, more than a 64-bit P - 1.
            if (mpz_sizeinbase(f.get(), 2) == 33)
                q = &f;
        }
        ASSERT_NE(nullptr, q) << "P - 1 = " << p1.str();
        Mpz two_q, check;
        mpz_mul_ui(two_q.get(), q->get(), 2);
        EXPECT_TRUE(mpz_divisible_p(p1.get(), two_q.get()));
        EXPECT_NE(0, mpz_sgn(G.get()));
        // By Fermat G^q = 2^(P - 1) = 1 mod P, so the order of G divides the prime q. A G of 1
        // would pass this too, which is why the exact value is compared below.
        mpz_powm(check.get(), G.get(), q->get(), P.get());
        EXPECT_EQ(0, mpz_cmp_ui(check.get(), 1));
        Mpz e, expected_g, two("2");
        mpz_divexact(e.get(), p1.get(), q->get());
        mpz_powm(expected_g.get(), two.get(), e.get(), P.get());
        EXPECT_EQ(0, mpz_cmp(G.get(), expected_g.get()));
    }
}

// With a scripted source both searches are replayed with GMP: q from its random start, P from the
// next bytes with step 2 q, and G = 2^((P - 1) / q) mod P.
TEST(DhTest, ParametersMatchAReplayOfBothSearches)
{
    // 3 is the smallest size that yields a group, and 127 covers the rounding down of bits / 2 for
    // an odd size.
    for (int bits : {3, 64, 127, 256, 500}) {
        SCOPED_TRACE(bits);
        ScriptedFill::reset(uint32_t(bits));
        bignum *p = nullptr, *g = nullptr;
        dh_generate_parameters(bits, &p, &g, ScriptedFill::fill);
        ASSERT_NE(nullptr, p);
        Bn owned_p(p), owned_g(g);

        // The same seed as the scripted source, so the replay reads the same bytes. One generator
        // serves both searches and must not be reseeded between them, because P starts from the
        // bytes that follow those used for q.
        std::mt19937 rng{uint32_t(bits)};
        Mpz lo, hi, two("2"), q, step, P, e, G;
        mpz_setbit(lo.get(), unsigned(bits / 2));
        mpz_setbit(hi.get(), unsigned(bits / 2 + 1));
        q = replay_find_prime(lo, hi, two, rng);
        // mpz_setbit only adds a bit, so the bounds used for q have to be cleared before those for
        // P are set.
        mpz_set_ui(lo.get(), 0);
        mpz_set_ui(hi.get(), 0);
        mpz_setbit(lo.get(), unsigned(bits - 1));
        mpz_setbit(hi.get(), unsigned(bits));
        // A step of 2 q from residue 1 keeps P odd and q a divisor of P - 1.
        mpz_mul_ui(step.get(), q.get(), 2);
        P = replay_find_prime(lo, hi, step, rng);
        mpz_sub_ui(e.get(), P.get(), 1);
        mpz_divexact(e.get(), e.get(), q.get());
        mpz_powm(G.get(), two.get(), e.get(), P.get());
        EXPECT_TRUE(has_value(p, P));
        EXPECT_TRUE(has_value(g, G));
        EXPECT_EQ(size_t(bits), mpz_sizeinbase(P.get(), 2));
    }
    // At 3 bits the result does not depend on the seed: 3 is the only odd candidate for q from 2
    // to 4, and 7 is the only number from 4 to 8 that is 1 modulo 6.
    ScriptedFill::reset();
    bignum *p = nullptr, *g = nullptr;
    dh_generate_parameters(3, &p, &g, ScriptedFill::fill);
    Bn owned_p(p), owned_g(g);
    EXPECT_TRUE(has_value(p, Mpz("7"))); // q = 3, P = 7, G = 2^2
    EXPECT_TRUE(has_value(g, Mpz("4")));
}

TEST(DhTest, ParameterFailuresLeaveBothOutputsNull)
{
    for (int bits : {-5, 0, 1, 2}) {
        ScriptedFill::reset();
        // The outputs start as non-null junk, so a null afterwards must have been written by the
        // call.
        bignum *p = reinterpret_cast<bignum *>(1), *g = reinterpret_cast<bignum *>(1);
        dh_generate_parameters(bits, &p, &g, ScriptedFill::fill);
        EXPECT_EQ(nullptr, p) << bits;
        EXPECT_EQ(nullptr, g) << bits;
    }
}

void push_word(uint32_t x)
{
    // Four little-endian bytes are one limb, which is a whole private key draw for the one-limb
    // group used below.
    ScriptedFill::instance().push_le(x, 4);
}

TEST(DhTest, KeyPairsRejectZeroOneAndMinusOne)
{
    // 5 has order 22 modulo 23, so its powers reach both 1 and 22 and each rejected public value
    // can be scripted.
    Bn p = from_mpz(Mpz("23"), 1), g = from_mpz(Mpz("5"), 1);
    ScriptedFill &f = ScriptedFill::reset();
    push_word(22); // 5^22 = 1
    push_word(11); // 5^11 = 22 = p - 1
    push_word(0);  // 5^0 = 1
    push_word(3);  // 5^3 = 10
    bignum *pub = nullptr, *priv = nullptr;
    // Key generation returns null for success and a message for failure.
    EXPECT_EQ(nullptr, dh_generate_key(&pub, &priv, p.get(), g.get(), ScriptedFill::fill));
    Bn owned_pub(pub), owned_priv(priv);
    EXPECT_TRUE(has_value(priv, Mpz("3")));
    EXPECT_TRUE(has_value(pub, Mpz("10")));
    // Three rejected pairs and the accepted one cost one 4-byte draw each.
    EXPECT_EQ((std::vector<size_t>{4, 4, 4, 4}), f.requests);

    ScriptedFill::reset();
    for (int round = 0; round < 200; round++) {
        bignum *y = nullptr, *x = nullptr;
        ASSERT_EQ(nullptr, dh_generate_key(&y, &x, p.get(), g.get(), ScriptedFill::fill));
        Bn oy(y), ox(x);
        Mpz X = to_mpz(x), Y = to_mpz(y), expected, five("5"), m("23");
        EXPECT_LT(mpz_sizeinbase(X.get(), 2), 33u);
        mpz_powm(expected.get(), five.get(), X.get(), m.get());
        EXPECT_EQ(0, mpz_cmp(expected.get(), Y.get()));
        EXPECT_TRUE(mpz_cmp_ui(Y.get(), 0) && mpz_cmp_ui(Y.get(), 1) && mpz_cmp_ui(Y.get(), 22));
    }
}

TEST(DhTest, KeyPairsForGeneratedParameters)
{
    bignum *p = nullptr, *g = nullptr;
    dh_generate_parameters(256, &p, &g, urandom_read);
    ASSERT_NE(nullptr, p);
    Bn owned_p(p), owned_g(g);
    bignum *pub = nullptr, *priv = nullptr;
    ASSERT_EQ(nullptr, dh_generate_key(&pub, &priv, p, g, urandom_read));
    Bn owned_pub(pub), owned_priv(priv);
    Mpz expected;
    mpz_powm(expected.get(), to_mpz(g).get(), to_mpz(priv).get(), to_mpz(p).get());
    EXPECT_TRUE(has_value(pub, expected));
    // The private key is drawn with no more limbs than the generator has.
    EXPECT_LE(priv->len, g->len);
}

TEST(DhTest, KeyFailures)
{
    Bn p = from_mpz(Mpz("23"), 1), one = from_mpz(Mpz("1"), 1), minus = from_mpz(Mpz("22"), 1);
    Bn zero = from_mpz(Mpz("0"), 1), five = from_mpz(Mpz("5"), 1);
    // Neither generator can give a valid pair: powers of 1 are 1, and powers of 22 = -1 are 1 or
    // 22 depending on whether the exponent is even.
    for (const Bn *g : {&one, &minus}) {
        ScriptedFill &f = ScriptedFill::reset();
        bignum *pub = reinterpret_cast<bignum *>(1), *priv = reinterpret_cast<bignum *>(1);
        EXPECT_STREQ("No key pair passed the key check in 1000 attempts",
                     dh_generate_key(&pub, &priv, p.get(), g->get(), ScriptedFill::fill));
        EXPECT_EQ(nullptr, pub);
        EXPECT_EQ(nullptr, priv);
        EXPECT_EQ(size_t(DH_MAX_KEY_ATTEMPTS), f.requests.size());
    }
    ScriptedFill::reset();
    // A zero modulus makes the power fail after the private key exists. Only the public output
    // becomes null; the private one stays with the caller, who has to free it.
    bignum *pub = reinterpret_cast<bignum *>(1), *priv = nullptr;
    EXPECT_STREQ("Error calculating public part of shared secret key",
                 dh_generate_key(&pub, &priv, zero.get(), five.get(), ScriptedFill::fill));
    EXPECT_EQ(nullptr, pub);
    ASSERT_NE(nullptr, priv);
    bn_free(priv);
}

} // namespace
