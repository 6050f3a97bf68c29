// modules/Crypto/c/prime.cpp: trial division, Miller-Rabin and the prime search.
// The search keeps the remainders of its candidate modulo every table prime and moves them along
// with the candidate, so that trial division costs one addition per table prime.
#include "modules/Crypto/c/prime.h"

#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/crypto_internal.h"

#include <array>

namespace {

// The bound is itself the last table prime, which the static_assert below checks along with the
// table's length.
const uint32_t TABLE_BOUND = 8191;
const size_t TABLE_PRIMES = 1028;

// The primes below 2^13 in increasing order, then 0.
constexpr std::array<uint32_t, TABLE_PRIMES + 1> make_table()
{
    std::array<bool, TABLE_BOUND + 1> composite{};
    std::array<uint32_t, TABLE_PRIMES + 1> table{};
    size_t count = 0;
    for (uint32_t i = 2; i <= TABLE_BOUND; i++) {
        if (composite[i])
            continue;
        table[count++] = i;
        // Smaller multiples of i were already struck out by smaller primes. The square cannot
        // overflow: 8191 * 8191 is about 67 million.
        for (uint32_t j = i * i; j <= TABLE_BOUND; j += i)
            composite[j] = true;
    }
    return table;
}

constexpr std::array<uint32_t, TABLE_PRIMES + 1> SMALL_PRIMES = make_table();
static_assert(SMALL_PRIMES[TABLE_PRIMES - 1] == TABLE_BOUND && SMALL_PRIMES[TABLE_PRIMES] == 0,
              "1028 primes below 2^13, then 0");

// Consecutive table primes whose product fits a word: one word remainder of the big number serves
// the whole group.
struct prime_group {
    uint32_t product;
    size_t first, count;
};

// Runs the grouping once just to count, since make_groups needs the array size as a constant. Both
// loops must keep the same rule, or the array would not match its contents.
constexpr size_t count_groups()
{
    size_t groups = 0;
    for (size_t i = 0; i < TABLE_PRIMES;) {
        uint64_t product = 1;
        // The first group takes the nine primes 2 to 23 with product 223092870; times 29 it would
        // exceed 32 bits. The 64-bit product cannot overflow, being a 32-bit value times a prime
        // below 2^13.
        while (i < TABLE_PRIMES && product * SMALL_PRIMES[i] <= UINT32_MAX)
            product *= SMALL_PRIMES[i++];
        groups++;
    }
    return groups;
}

const size_t GROUPS = count_groups();

constexpr std::array<prime_group, GROUPS> make_groups()
{
    std::array<prime_group, GROUPS> groups{};
    size_t g = 0;
    for (size_t i = 0; i < TABLE_PRIMES;) {
        uint64_t product = 1;
        size_t first = i;
        while (i < TABLE_PRIMES && product * SMALL_PRIMES[i] <= UINT32_MAX)
            product *= SMALL_PRIMES[i++];
        groups[g++] = {uint32_t(product), first, i - first};
    }
    return groups;
}

constexpr std::array<prime_group, GROUPS> PRIME_GROUPS = make_groups();

// residues[i] = num mod SMALL_PRIMES[i].
void table_residues(const bignum *num, uint16_t *residues)
{
    // Each prime of a group divides the product, so reducing the word remainder r by the prime
    // gives the same result as reducing num itself. The costly pass over the big number is then
    // made once per group.
    for (const prime_group &g : PRIME_GROUPS) {
        uint32_t r = base_mod_word(num->data, uint32_t(num->len), g.product);
        for (size_t i = g.first; i < g.first + g.count; i++)
            residues[i] = uint16_t(r % SMALL_PRIMES[i]);
    }
}

// Numbers up to the bound may be table primes themselves. Their remainder by themselves is 0, so
// the remainder test would reject them and they need the direct division instead.
bool is_small(const bignum *num)
{
    return bn_less_equal_word(num, TABLE_BOUND);
}

int rounds_for(size_t limbs)
{
    if (limbs >= 32)
        return 4;
    if (limbs >= 16)
        return 7;
    if (limbs >= 4)
        return 14;
    return 20;
}

// The candidate of a search with the remainders of candidate and step by the table primes.
struct candidate {
    bignum *num;
    uint16_t residues[TABLE_PRIMES];
    uint16_t step_residues[TABLE_PRIMES];
};

// Relies on residues matching num, which holds after table_residues or a successful advance. A
// change to num by other means must recompute them.
bool passes_trial_division(const candidate *c)
{
    if (is_small(c->num))
        return bn_trial_division(c->num);
    for (size_t i = 0; i < TABLE_PRIMES; i++) {
        if (c->residues[i] == 0)
            return false;
    }
    return true;
}

// num += step, with the remainders following.
int advance(candidate *c, const bignum *step)
{
    int rc = bn_add(c->num, step);
    if (rc)
        return rc;
    // Both remainders are below the prime, so their sum is below twice the prime and one
    // subtraction is enough: for 7, 5 + 4 = 9 becomes 2.
    for (size_t i = 0; i < TABLE_PRIMES; i++) {
        uint32_t r = uint32_t(c->residues[i]) + c->step_residues[i];
        c->residues[i] = uint16_t(r >= SMALL_PRIMES[i] ? r - SMALL_PRIMES[i] : r);
    }
    return 0;
}

} // namespace

int bn_trial_division(const bignum *n)
{
    if (is_small(n)) {
        uint32_t value = n->len ? n->data[0] : 0;
        // Stops before the value itself, so a prime such as 13 is tried only by 2, 3, 5, 7 and 11.
        // For 0 and 1 the loop does not run at all.
        for (size_t i = 0; SMALL_PRIMES[i] && SMALL_PRIMES[i] < value; i++) {
            if (value % SMALL_PRIMES[i] == 0)
                return 0;
        }
        return 1;
    }
    uint16_t residues[TABLE_PRIMES];
    table_residues(n, residues);
    for (size_t i = 0; i < TABLE_PRIMES; i++) {
        if (residues[i] == 0)
            return 0;
    }
    return 1;
}

// Works with n - 1 = 2^s * d, d odd. For n = 13 and a = 2, s = 2 and d = 3: 2^3 = 8 is neither 1
// nor 12, but 8 squared is 64 = 12 mod 13, so the round passes. Each early exit leaves passes at
// 0.
int bn_miller_rabin(const bignum *n, const bignum *a)
{
    if (bn_less_word(n, 2))
        return 0;
    if (bn_equal_word(n, 2))
        return 1;
    if (!(n->data[0] & 1))
        return 0;
    int passes = 0;
    bignum *n_minus_1 = bn_dup(n);
    bignum *d = nullptr;
    bignum *two = bn_new(2);
    bignum *x = nullptr;
    int s = 0;
    if (!n_minus_1 || !two)
        goto done;
    bn_subtract_word(n_minus_1, 1);
    s = bn_split_twos(n_minus_1, &d);
    if (!d)
        goto done;
    x = bn_new_power_modulo(a, d, n);
    if (!x)
        goto done;
    if (bn_equal_word(x, 1) || bn_equal(x, n_minus_1)) {
        passes = 1;
        goto done;
    }
    // At most s - 1 squarings: -1 has to turn up before the exponent reaches n - 1 itself.
    for (int i = 1; i < s; i++) {
        bignum *square = bn_new_power_modulo(x, two, n);
        bn_free(x);
        x = square;
        if (!x)
            goto done;
        if (bn_equal(x, n_minus_1)) {
            passes = 1;
            goto done;
        }
        // From 1 further squaring stays at 1 and can no longer reach n - 1. The previous x was
        // then a square root of 1 other than 1 and n - 1, which a prime modulus does not have.
        if (bn_equal_word(x, 1))
            goto done;
    }
done:
    bn_free(n_minus_1);
    bn_free(d);
    bn_free(two);
    bn_free(x);
    return passes;
}

int bn_find_prime(const bignum *lo, const bignum *hi, const bignum *step, bignum *s1, bignum *s2,
                  bignum *result, bn_fill_callback fill)
{
    if (bn_less_equal(hi, lo) || step->len == 0)
        return BN_EMPTY_RANGE;
    candidate c;
    // The candidate works directly on result, so each advance moves the caller's number and a
    // successful return needs no copy.
    c.num = result;
    table_residues(step, c.step_residues);
    for (int start = 0; start < BN_MAX_PRIME_STARTS; start++) {
        // A random start, made odd and then moved down to the residue 1 modulo step.
        int rc = bn_random_range(lo, hi, s1, s2, result, fill);
        if (rc < 0)
            return rc;
        result->data[0] |= 1;
        // A draw of zero has no limbs; the length must be set for the bit just stored to count as
        // part of the number.
        if (result->len == 0)
            result->len = 1;
        if (bn_copy(s1, result))
            return -1;
        rc = bn_mod_assign(s1, step, s2);
        if (rc)
            return rc;
        // s1 now holds result mod step. With step 10 and a draw of 47 that is 7, so the candidate
        // becomes 40 + 1 = 41.
        bn_subtract(result, s1);
        bn_add_word(result, 1);
        // Moving down can land below lo; the draw is then dropped, and it still uses up one of the
        // starts.
        if (bn_less(result, lo))
            continue;
        table_residues(result, c.residues);
        while (!bn_less(hi, result)) {
            // Trial division lets 1 through, so it is excluded here. The cheap test comes first
            // and spares most composites the modular powers.
            bool prime = passes_trial_division(&c) && bn_greater_word(result, 1);
            for (int round = 0; prime && round < rounds_for(result->len); round++) {
                // s1 is free for the witness, since the remainder it held has already been
                // subtracted.
                rc = bn_random_witness(result, s1, urandom_read);
                if (rc < 0)
                    return rc;
                prime = bn_miller_rabin(result, s1);
            }
            if (prime)
                return 0;
            rc = advance(&c, step);
            if (rc)
                return rc;
        }
    }
    return BN_PRIME_NOT_FOUND;
}

bignum *bn_new_prime(const bignum *lo, const bignum *hi, const bignum *step, bn_fill_callback fill)
{
    // The extra limb leaves room for the addition in bn_random_range and for a candidate that
    // steps past hi before the loop notices.
    bignum *result = bn_new_sized(0, hi->len + 1);
    bignum *s1 = bn_new_sized(0, hi->len);
    bignum *s2 = bn_new_sized(0, hi->len + 1);
    int rc = -1;
    if (result && s1 && s2)
        rc = bn_find_prime(lo, hi, step, s1, s2, result, fill);
    bn_free(s1);
    bn_free(s2);
    if (rc) {
        bn_free(result);
        return nullptr;
    }
    return result;
}
