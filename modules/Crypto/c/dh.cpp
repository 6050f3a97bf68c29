// modules/Crypto/c/dh.cpp: group parameters and key pairs.
// The search for P only visits candidates = 1 (mod 2 q), which makes q a factor of P - 1.
#include "modules/Crypto/c/dh.h"

#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/crypto_internal.h"
#include "modules/Crypto/c/prime.h"

namespace {

// 0 on success, else the first negative result.
int make_parameters(int bits, bignum *p, bignum *g, bignum *lo, bignum *hi, bignum *step,
                    bignum *s1, bignum *s2, bignum *q, bn_fill_callback fill)
{
    // The first search, between 2^half and 2^(half + 1), is for q; the second, between 2^(bits -
    // 1) and 2^bits, is for P.
    unsigned half = unsigned(bits / 2);
    int rc = bn_set_power_of_two(lo, half);
    if (!rc)
        rc = bn_set_power_of_two(hi, half + 1);
    if (!rc)
        rc = bn_set_word(step, 2);
    if (!rc)
        rc = bn_find_prime(lo, hi, step, s1, s2, q, fill);
    if (!rc)
        rc = bn_set_power_of_two(lo, unsigned(bits - 1));
    if (!rc)
        rc = bn_set_power_of_two(hi, unsigned(bits));
    if (!rc)
        rc = bn_copy(step, q);
    if (rc)
        return rc;
    // Doubling q can carry into a new limb, so one must be spare; bn_normalize drops it again if
    // it stays zero.
    if (step->len >= step->size)
        return -1;
    base_mul_assign(step->data, step->len, 2);
    step->len++;
    bn_normalize(step);
    rc = bn_find_prime(lo, hi, step, s1, s2, p, fill);
    if (!rc)
        rc = bn_set_word(lo, 2);
    // P is 1 more than a multiple of q, so the rounded-down quotient is exactly (P - 1) / q. Then
    // g = 2^((P - 1) / q) mod P satisfies g^q = 1. With q = 5 and P = 11 the quotient is 2 and g
    // is 4.
    if (!rc)
        rc = bn_divide(p, q, s1, s2, step);
    if (!rc)
        rc = base_power_modulo(lo, step, p, s1, s2, g);
    return rc;
}

} // namespace

void dh_generate_parameters(int bits, bignum **p_out, bignum **g_out, bn_fill_callback fill)
{
    *p_out = nullptr;
    *g_out = nullptr;
    // Null outputs are the only sign of failure, here and below.
    if (bits < 2)
        return;
    // The capacity policy turns this into more than twice the limbs of P, as base_power_modulo
    // requires of its buffers.
    size_t hint = 2 * size_t(bits / 32) + 2;
    bignum *numbers[8];
    bool allocated = true;
    // The loop runs on after a failed allocation so that every entry is set before the bn_free
    // calls.
    for (bignum *&num : numbers) {
        num = bn_new_sized(0, hint);
        allocated = allocated && num;
    }
    bignum *p = numbers[0], *g = numbers[1];
    int rc = -1;
    if (allocated)
        rc = make_parameters(bits, p, g, numbers[2], numbers[3], numbers[4], numbers[5], numbers[6],
                             numbers[7], fill);
    for (size_t i = 2; i < 8; i++)
        bn_free(numbers[i]);
    if (rc) {
        bn_free(p);
        bn_free(g);
        return;
    }
    *p_out = p;
    *g_out = g;
}

const char *dh_generate_key(bignum **pub_out, bignum **priv_out, const bignum *p, const bignum *g,
                            bn_fill_callback fill)
{
    for (int attempt = 0; attempt < DH_MAX_KEY_ATTEMPTS; attempt++) {
        bignum *x = bn_poor_random(4 * g->len, fill);
        *priv_out = x;
        // Error returns in this loop free neither x nor y; whatever is already stored in the
        // outputs is left to the caller.
        if (!x)
            return "Error getting a random number for the key exchange";
        bignum *y = bn_new_power_modulo(g, x, p);
        *pub_out = y;
        if (!y)
            return "Error calculating public part of shared secret key";
        bignum *two = bn_new(2);
        if (!two)
            return "Error allocating primary memory for key check";
        bignum *z = bn_new_power_modulo(y, two, p);
        bn_free(two);
        if (!z)
            return "Error allocating secondary memory for key check";
        // z is y squared mod p. This rejects y = 0, 1 and p - 1: for p = 11, y = 10 gives 100 mod
        // 11 = 1, while y = 4 gives 5 and passes.
        bool accepted = !bn_equal_word(z, 1) && !bn_equal_word(z, 0) && !bn_equal(z, y);
        bn_free(z);
        if (accepted)
            return nullptr;
        bn_free(x);
        bn_free(y);
        *priv_out = nullptr;
        *pub_out = nullptr;
    }
    return "No key pair passed the key check in 1000 attempts";
}
