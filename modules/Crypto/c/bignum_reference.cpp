// modules/Crypto/c/bignum_reference.cpp: the reference methods, step for step. A zero divisor or
// modulus makes some of them loop forever; callers never pass one.
#include "modules/Crypto/c/bignum_reference_internal.h"

#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/crypto_internal.h"

#include <cassert>
#include <cstring>

namespace reference {

namespace {

size_t policy_capacity(size_t n)
{
    size_t c = n + n / 2 + 1;
    return c < 16 ? 16 : c;
}

size_t max_size(size_t a, size_t b)
{
    return a > b ? a : b;
}

// Only the length changes, not the limbs; a value of zero ends with length 0.
void lower(const uint32_t *data, size_t *len)
{
    while (*len > 0 && data[*len - 1] == 0)
        --*len;
}

// Steps 2 to 4 of the division: double d past rem, then divide bit by bit into a cleared q.
int divide_core(bignum *rem, bignum *d, bignum *q)
{
    int count = 0;
    // count becomes the highest quotient bit to try. For 7 / 2, d goes 2, 4, 8 and count is 2; the
    // division then tries 8, 4 and 2, subtracts the last two and gets q = 3 with remainder 1.
    while (bn_less_equal(d, rem)) {
        if (bn_shift_left_one(d))
            return -1;
        count++;
    }
    // Clearing waits until a and b have been copied into rem and d, so q may be the same record as
    // either.
    memset(q->data, 0, q->size * sizeof(uint32_t));
    reference::base_big_divide(q->data, rem->data, rem->len, d->data, d->len, count);
    // The division reports no length, so the whole array counts as used until bn_normalize finds
    // the top limb. rem and d passed their lengths by value and keep their old len.
    q->len = q->size;
    bn_normalize(q);
    return 0;
}

// REDUCE_OLD_BIG also demands that scratch has room for a->len limbs; REDUCE_ASSIGN skips the
// extra doublings and the closing assertion.
enum reduce_form { REDUCE_OLD_BIG, REDUCE_MOD, REDUCE_ASSIGN };

int reduce(bignum *a, const bignum *b, bignum *scratch, reduce_form form)
{
    if (bn_copy(scratch, b))
        return -1;
    if (form == REDUCE_OLD_BIG && scratch->size < a->len)
        return -1;
    // With the top bits aligned, a is below twice the shifted modulus, so one subtraction per bit
    // position is enough.
    int k = bn_top_bit(a) - bn_top_bit(scratch);
    if (k > 0) {
        int rc = bn_shift_left(scratch, unsigned(k));
        if (rc)
            return rc;
    } else {
        k = 0;
    }
    if (form != REDUCE_ASSIGN) {
        // For 13 mod 3 the alignment gives 12 with k = 2; that is still below 13, so these forms
        // go on to 24 with k = 3.
        while (bn_less(scratch, a)) {
            int rc = bn_shift_left_one(scratch);
            if (rc)
                return rc;
            k++;
        }
    }
    reference::base_mod_shifted(a->data, a->len, scratch->data, scratch->len, k);
    bn_normalize(a);
    if (form != REDUCE_ASSIGN)
        assert(a->len <= b->len);
    return 0;
}

} // namespace

void base_big_mul(uint32_t *res, const uint32_t *lhs, size_t lhs_len, const uint32_t *rhs,
                  size_t rhs_len)
{
    // res is cleared before the inputs are read, so it must not overlap them.
    memset(res, 0, (lhs_len + rhs_len) * sizeof(uint32_t));
    for (size_t i = 0; i < lhs_len; i++) {
        uint32_t carry = 0;
        for (size_t j = 0; j < rhs_len; j++) {
            uint32_t acc = res[i + j];
            carry = base_mul_add(lhs[i], rhs[j], carry, &acc);
            res[i + j] = acc;
        }
        // Earlier rows reached at most limb i + rhs_len - 1, so this limb is still zero and the
        // carry can be stored instead of added.
        assert(res[i + rhs_len] == 0);
        res[i + rhs_len] = carry;
    }
}

bignum *bn_new_mul(const bignum *a, const bignum *b)
{
    size_t c = a->len + b->len;
    bignum *res = bn_new_capacity(policy_capacity(c));
    if (!res)
        return nullptr;
    reference::base_big_mul(res->data, a->data, a->len, b->data, b->len);
    res->len = c;
    bn_normalize(res);
    return res;
}

// d comes in as the divisor times 2^n and is halved after each trial. The comparison looks at
// lengths first, so rem and d must both stay free of leading zero limbs.
void base_big_divide(uint32_t *q, uint32_t *rem, size_t rem_len, uint32_t *d, size_t d_len, int n)
{
    for (int bit = n; bit >= 0; bit--) {
        bool ge =
            rem_len > d_len || (rem_len == d_len && d_len > 0 && base_less_equal(d, rem, d_len));
        if (ge) {
            base_big_subtract(rem, rem_len, d, d_len);
            lower(rem, &rem_len);
            base_set_bit(q, bit);
        }
        base_shift_right_one(d, d_len);
        // A shift by one bit can empty no more than the top limb, so a single check is enough.
        if (d_len > 0 && d[d_len - 1] == 0)
            d_len--;
    }
}

int bn_divide(const bignum *a, const bignum *b, bignum *rem, bignum *d, bignum *q)
{
    if (bn_copy(rem, a) || bn_copy(d, b))
        return -1;
    return divide_core(rem, d, q);
}

bignum *bn_new_divide(const bignum *a, const bignum *b)
{
    size_t l = a->len;
    bignum *q = bn_new_capacity(policy_capacity(l));
    bignum *rem = bn_dup(a);
    // The doubling stops only when d exceeds a, which can take one limb more than a has.
    bignum *d = bn_dup_sized(b, l + 1);
    int rc = -1;
    // Zero is caught in both its forms, len 0 and the single zero limb that bn_set_word leaves,
    // because doubling zero would never pass rem.
    if (q && rem && d && b->len != 0 && !(b->len == 1 && b->data[0] == 0))
        rc = divide_core(rem, d, q);
    bn_free(rem);
    bn_free(d);
    if (rc) {
        bn_free(q);
        return nullptr;
    }
    return q;
}

void base_mod_shifted(uint32_t *a, size_t a_len, uint32_t *d, size_t d_len, int n)
{
    while (n >= 0) {
        bool ge = d_len < a_len || (d_len == a_len && base_less_equal(d, a, d_len));
        if (ge)
            base_big_subtract(a, a_len, d, d_len);
        lower(a, &a_len);
        // Positions where d would still have a higher top bit than a cannot subtract and are
        // skipped. In 13 mod 3, after 13 - 12 = 1 the gap is 3, capped to n = 2 so that d stops at
        // 3 itself. The minimum of 1 drives n below zero and ends the loop.
        int shift = base_top_bit(d, d_len) - base_top_bit(a, a_len);
        if (shift > n)
            shift = n;
        if (shift < 1)
            shift = 1;
        base_shift_right_nbits(d, d_len, unsigned(shift));
        n -= shift;
        lower(d, &d_len);
    }
}

int base_mod_old_big(bignum *a, const bignum *b, bignum *scratch)
{
    return reduce(a, b, scratch, REDUCE_OLD_BIG);
}

int bn_mod(const bignum *a, const bignum *b, bignum *scratch, bignum *result)
{
    if (bn_copy(result, a))
        return -1;
    return reduce(result, b, scratch, REDUCE_MOD);
}

int bn_mod_assign(bignum *a, const bignum *b, bignum *scratch)
{
    return reduce(a, b, scratch, REDUCE_ASSIGN);
}

int base_power_modulo(const bignum *base, const bignum *exp, const bignum *mod, bignum *mbuf,
                      bignum *altbuf, bignum *res)
{
    size_t m = max_size(mod->len, base->len);
    if (bn_copy(mbuf, base))
        return -1;
    if (bn_set_word(res, 1))
        return -1;
    // res must hold a reduced result times mbuf, which may still be the unreduced base. altbuf
    // must hold the modulus shifted up to a square of 2 * m limbs, and mbuf, at least as large,
    // the square itself. These bounds are why the bn_copy results below go unchecked.
    if (!(res->size >= mod->len + m && altbuf->size > 2 * m && altbuf->size <= mbuf->size))
        return -1;
    if (exp->len == 0)
        return 0;
    int top = bn_top_bit(exp);
    // mbuf holds base^(2^bit) mod mod. For 3^5 mod 7 it runs 3, 2, 4; bits 0 and 2 are set, so res
    // becomes 3 and then 12 mod 7 = 5.
    for (int bit = 0;; bit++) {
        if ((exp->data[bit / 32] >> (bit % 32)) & 1) {
            // altbuf first keeps the old factor, since the product overwrites res, and is then
            // free to serve as scratch for the reduction.
            bn_copy(altbuf, res);
            assert(res->size >= altbuf->len + mbuf->len);
            reference::base_big_mul(res->data, altbuf->data, altbuf->len, mbuf->data, mbuf->len);
            res->len = altbuf->len + mbuf->len;
            bn_normalize(res);
            int rc = reference::base_mod_old_big(res, mod, altbuf);
            if (rc)
                return rc;
        }
        if (bit == top)
            return 0;
        bn_copy(altbuf, mbuf);
        assert(mbuf->size >= altbuf->len + altbuf->len);
        reference::base_big_mul(mbuf->data, altbuf->data, altbuf->len, altbuf->data, altbuf->len);
        mbuf->len = 2 * altbuf->len;
        bn_normalize(mbuf);
        int rc = reference::base_mod_old_big(mbuf, mod, altbuf);
        if (rc)
            return rc;
    }
}

bignum *bn_new_power_modulo(const bignum *base, const bignum *exp, const bignum *mod)
{
    size_t m = max_size(mod->len, base->len);
    // These sizes meet the checks in base_power_modulo: for m = 64 and an equally long modulus,
    // altbuf gets 194 limbs, mbuf 292 and res 193.
    size_t c = max_size(16, 3 * m + 2);
    bignum *altbuf = bn_new_capacity(c);
    bignum *mbuf = bn_new_capacity(policy_capacity(c));
    bignum *res = bn_new_capacity(policy_capacity(m + mod->len));
    int rc = -1;
    if (altbuf && mbuf && res)
        rc = reference::base_power_modulo(base, exp, mod, mbuf, altbuf, res);
    bn_free(mbuf);
    bn_free(altbuf);
    if (rc) {
        bn_free(res);
        return nullptr;
    }
    return res;
}

} // namespace reference
