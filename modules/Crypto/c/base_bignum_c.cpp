// modules/Crypto/c/base_bignum_c.cpp: limb-array arithmetic, reductions and exponentiation.
// Nothing here allocates; the limb routines leave every bound to the caller, the record routines
// check capacities first and then hand the arithmetic to the kernels.
#include "modules/Crypto/c/base_bignum_c.h"

#include "modules/Crypto/c/bignum_kernels_internal.h"
#include "modules/Crypto/c/crypto_internal.h"

#include <cassert>
#include <cstring>

// Does in-place shifts, addition, subtraction, multiplication and division on arrays of 32-bit
// limbs, and builds modular reduction and exponentiation on them. Carries and borrows pass from
// limb to limb in 64-bit intermediates or as the bits shifted out. The reductions first shift a
// copy of the modulus up to find out whether the capacities suffice, then shift it back and divide
// with the kernel. Exponentiation gives odd moduli up to a size limit to a dedicated kernel and
// otherwise alternates multiplication or squaring with a reduction, sharing one scratch number
// between the two steps.
void base_set_bit(uint32_t *data, int bit)
{
    assert(bit >= 0);
    data[bit / 32] |= uint32_t(1) << (bit % 32);
}

void base_shift_left_one(uint32_t *data, size_t n)
{
    uint32_t carry = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t limb = data[i];
        data[i] = (limb << 1) | carry;
        carry = limb >> 31;
    }
}

void base_shift_left_nbits(uint32_t *data, size_t n, unsigned int bits)
{
    size_t limbs = bits / 32;
    unsigned int rest = bits % 32;
    // This also catches n = 0, so n - 1 below cannot wrap.
    if (limbs >= n) {
        memset(data, 0, n * sizeof(uint32_t));
        return;
    }
    if (limbs > 0) {
        memmove(data + limbs, data, (n - limbs) * sizeof(uint32_t));
        memset(data, 0, limbs * sizeof(uint32_t));
    }
    // With rest 0 the loop would shift by 32, which is undefined.
    if (rest == 0)
        return;
    // Runs from the top down because each limb takes bits from its lower neighbour, which must
    // still hold its old value. A shift by 36 moves the limbs up by one and then shifts by 4.
    for (size_t i = n - 1; i > limbs; i--)
        data[i] = (data[i] << rest) | (data[i - 1] >> (32 - rest));
    data[limbs] <<= rest;
}

void base_shift_right_one(uint32_t *data, size_t n)
{
    uint32_t carry = 0;
    for (size_t i = n; i-- > 0;) {
        uint32_t limb = data[i];
        data[i] = (limb >> 1) | carry;
        carry = limb << 31;
    }
}

void base_shift_right_nbits(uint32_t *data, size_t n, unsigned int bits)
{
    size_t limbs = bits / 32;
    if (limbs >= n) {
        memset(data, 0, n * sizeof(uint32_t));
        return;
    }
    if (limbs > 0) {
        memmove(data, data + limbs, (n - limbs) * sizeof(uint32_t));
        memset(data + n - limbs, 0, limbs * sizeof(uint32_t));
    }
    // The top limbs are already zero, so only the n - limbs limbs that hold data need the bit
    // shift.
    base_shift_right_nbits_small(data, n - limbs, bits % 32);
}

void base_shift_right_nbits_small(uint32_t *data, size_t n, unsigned int nbits)
{
    assert(nbits < (32));
    // Zero must leave here, since the carry would otherwise be shifted by 32.
    if (nbits == 0)
        return;
    uint32_t carry = 0;
    for (size_t i = n; i-- > 0;) {
        uint32_t limb = data[i];
        data[i] = (limb >> nbits) | carry;
        // The low bits of this limb enter the next lower one at the top: for nbits = 4, a limb 0x3
        // becomes 0 and hands down 0x30000000.
        carry = limb << (32 - nbits);
    }
}

int base_less_equal(const uint32_t *lhs, const uint32_t *rhs, size_t n)
{
    for (size_t i = n; i-- > 0;) {
        if (lhs[i] != rhs[i])
            return lhs[i] < rhs[i];
    }
    return 1;
}

int base_big_subtract(uint32_t *a, size_t a_len, const uint32_t *b, size_t b_len)
{
    assert(b_len <= a_len);
    uint64_t borrow = 0;
    for (size_t i = 0; i < b_len; i++) {
        // The difference is never below -2^32, so bit 63 is set exactly when it is negative. For 0
        // - 1 the limb becomes 0xffffffff and the borrow 1.
        uint64_t diff = uint64_t(a[i]) - b[i] - borrow;
        a[i] = uint32_t(diff);
        borrow = diff >> 63;
    }
    for (size_t i = b_len; borrow && i < a_len; i++) {
        // Tested before the decrement: only a zero limb wraps and passes the borrow on.
        borrow = a[i] == 0;
        a[i]--;
    }
    return int(borrow);
}

void base_add_word(uint32_t *p, uint32_t w)
{
    uint32_t sum = *p + w;
    *p = sum;
    // An unsigned sum is smaller than its addend exactly when it wrapped, so this means no carry.
    if (sum >= w)
        return;
    while (++*++p == 0) {
    }
}

uint32_t base_mul_add(uint32_t a, uint32_t b, uint32_t c, uint32_t *acc)
{
    // The largest case, (2^32 - 1)^2 + 2 * (2^32 - 1), is 2^64 - 1, so the sum cannot overflow.
    uint64_t t = uint64_t(a) * b + c + *acc;
    *acc = uint32_t(t);
    return uint32_t(t >> 32);
}

void base_mul_assign(uint32_t *data, size_t n, uint32_t w)
{
    uint32_t carry = 0;
    size_t i = 0;
    for (; i < n; i++) {
        uint64_t t = uint64_t(data[i]) * w + carry;
        data[i] = uint32_t(t);
        carry = uint32_t(t >> 32);
    }
    assert(!data[i]);
    data[i] = carry;
}

uint32_t base_div_double_word(uint32_t hi, uint32_t lo, uint32_t d, uint32_t *q)
{
    uint64_t value = (uint64_t(hi) << 32) | lo;
    *q = uint32_t(value / d);
    return uint32_t(value % d);
}

uint32_t base_div_word(uint32_t *data, size_t n, uint32_t d)
{
    uint32_t r = 0;
    // Each remainder is below d and becomes the high word of the next step, which keeps that
    // quotient within one word. Dividing the limbs {0, 1} by 2 leaves remainder 1 at the top, then
    // 2^32 / 2 = 0x80000000 below.
    for (size_t i = n; i-- > 0;)
        r = base_div_double_word(r, data[i], d, &data[i]);
    return r;
}

uint32_t base_mod_word(const uint32_t *data, uint32_t n, uint32_t d)
{
    uint64_t r = 0;
    for (uint32_t i = n; i-- > 0;)
        r = ((r << 32) | data[i]) % d;
    return uint32_t(r);
}

int base_top_bit(const uint32_t *data, size_t n)
{
    for (size_t i = n; i-- > 0;) {
        if (data[i])
            return int(32 * i) + 31 - __builtin_clz(data[i]);
    }
    return 0;
}

void base_big_mul(uint32_t *res, const uint32_t *lhs, size_t lhs_len, const uint32_t *rhs,
                  size_t rhs_len)
{
    memset(res, 0, (lhs_len + rhs_len) * sizeof(uint32_t));
    for (size_t i = 0; i < lhs_len; i++) {
        uint64_t carry = 0;
        const uint64_t l = lhs[i];
        uint32_t *row = res + i;
        for (size_t j = 0; j < rhs_len; j++) {
            // Product, stored limb and carry together are at most 2^64 - 1, so t holds them
            // exactly.
            uint64_t t = l * rhs[j] + row[j] + carry;
            row[j] = uint32_t(t);
            carry = t >> 32;
        }
        // Earlier rows reach at most index i + rhs_len - 1, so this limb still has its initial
        // zero and the carry can be stored instead of added.
        assert(res[i + rhs_len] == 0);
        res[i + rhs_len] = uint32_t(carry);
    }
}

namespace {

size_t significant(const uint32_t *data, size_t len)
{
    while (len > 0 && data[len - 1] == 0)
        len--;
    return len;
}

} // namespace

// Both shifted-divisor routines undo the caller's shift, divide by the divisor itself with the
// kernel (same quotient and remainder as one subtraction per bit position) and leave d where the
// bit-by-bit method leaves it: one position past the unshifted divisor.
void base_big_divide(uint32_t *q, uint32_t *rem, size_t rem_len, uint32_t *d, size_t d_len, int n)
{
    if (n < 0)
        return;
    base_shift_right_nbits(d, d_len, unsigned(n));
    // The shift leaves zero limbs at the top, and the kernel is given lengths without them. A zero
    // divisor gives length 0 and skips the division.
    size_t b_len = significant(d, d_len);
    if (b_len > 0)
        kernel_divmod32(rem, significant(rem, rem_len), d, b_len, q, size_t(n) / 32 + 1);
    base_shift_right_one(d, d_len);
}

void base_mod_shifted(uint32_t *a, size_t a_len, uint32_t *d, size_t d_len, int n)
{
    if (n < 0)
        return;
    base_shift_right_nbits(d, d_len, unsigned(n));
    size_t m_len = significant(d, d_len);
    if (m_len > 0)
        kernel_divmod32(a, significant(a, a_len), d, m_len, nullptr, 0);
    base_shift_right_one(d, d_len);
}

namespace {

// The three reductions differ only in which capacity checks they make. They shift the copy of the
// modulus as the shift-and-subtract method would, so that the same -1 results come out, then
// shift it back and let the kernel divide by the modulus itself.
enum reduce_form { REDUCE_OLD_BIG, REDUCE_MOD, REDUCE_ASSIGN };

// Reduces a in place. With a = 13 and b = 5 the top bits differ by 1, so scratch becomes 10, then
// 20 because 10 < 13; shifting back by 2 restores 5 and the kernel leaves 3.
int reduce(bignum *a, const bignum *b, bignum *scratch, reduce_form form)
{
    if (bn_copy(scratch, b))
        return -1;
    bn_normalize(scratch); // a zero modulus, also one with a stale length, is refused
    if (scratch->len == 0)
        return -1;
    // This check looks at a's length even where a is already below the modulus, so a short scratch
    // is refused for such a value too.
    if (form == REDUCE_OLD_BIG && scratch->size < a->len)
        return -1;
    int k = bn_top_bit(a) - bn_top_bit(scratch);
    if (k > 0) {
        if (bn_shift_left(scratch, unsigned(k)))
            return -1;
    } else {
        k = 0;
    }
    if (form != REDUCE_ASSIGN) {
        // Once the top bits are level, one more doubling always exceeds a, so this runs at most
        // once. It does not run when a is smaller than or equal to scratch.
        while (bn_less(scratch, a)) {
            if (bn_shift_left_one(scratch))
                return -1;
            k++;
        }
    }
    // Every left shift was checked against the capacity, so no bit was lost and this restores b
    // exactly.
    bn_shift_right(scratch, unsigned(k));
    kernel_divmod32(a->data, a->len, scratch->data, scratch->len, nullptr, 0);
    bn_normalize(a);
    if (form != REDUCE_ASSIGN)
        assert(a->len <= b->len);
    return 0;
}

} // namespace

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
    size_t m = mod->len > base->len ? mod->len : base->len;
    if (bn_copy(mbuf, base))
        return -1;
    // Set before the exponent is looked at, so that exp = 0 can return with the result 1 in place.
    if (bn_set_word(res, 1))
        return -1;
    // res must hold a product of a reduced result and the base, and altbuf must serve as reduction
    // scratch for a square of 2 m limbs. Requiring altbuf to be no larger than mbuf gives mbuf
    // room for that square as well.
    if (!(res->size >= mod->len + m && altbuf->size > 2 * m && altbuf->size <= mbuf->size))
        return -1;
    if (exp->len == 0)
        return 0;
    if (mod->len == 0)
        return -1;

    if ((mod->data[0] & 1) && mod->len <= KERNEL_POWER_MAX_LIMBS) {
        // A base with fewer limbs than the modulus goes to the kernel as it is.
        if (mbuf->len >= mod->len) {
            kernel_divmod32(mbuf->data, mbuf->len, mod->data, mod->len, nullptr, 0);
            bn_normalize(mbuf);
        }
        memset(res->data, 0, res->size * sizeof(uint32_t));
        kernel_power_odd(res->data, mbuf->data, mbuf->len, exp->data, exp->len, mod->data,
                         mod->len);
        res->len = mod->len;
        bn_normalize(res);
        return 0;
    }

    // Even (or very long) moduli: square and multiply from the lowest exponent bit up, every
    // intermediate reduced at once so that the scratch numbers never need more than 2 m + 1 limbs.
    int top = bn_top_bit(exp);
    // At each step mbuf is congruent to base^(2^bit), and res collects those powers whose exponent
    // bit is set. For exp = 5 (binary 101) res takes in base at bit 0 and base^4 at bit 2.
    for (int bit = 0;; bit++) {
        if ((exp->data[bit / 32] >> (bit % 32)) & 1) {
            // The product must not overlap its operands, so res is multiplied from a copy. Once
            // the product is formed the copy is spent and altbuf is free to be the scratch of the
            // reduction.
            if (bn_copy(altbuf, res))
                return -1;
            assert(res->size >= altbuf->len + mbuf->len);
            base_big_mul(res->data, altbuf->data, altbuf->len, mbuf->data, mbuf->len);
            res->len = altbuf->len + mbuf->len;
            bn_normalize(res);
            int rc = base_mod_old_big(res, mod, altbuf);
            if (rc)
                return rc;
        }
        // Leaves before the squaring, whose result would not be used after the top bit.
        if (bit == top)
            return 0;
        if (bn_copy(altbuf, mbuf))
            return -1;
        assert(mbuf->size >= altbuf->len + altbuf->len);
        kernel_sqr32(mbuf->data, altbuf->data, altbuf->len);
        mbuf->len = 2 * altbuf->len;
        bn_normalize(mbuf);
        int rc = base_mod_old_big(mbuf, mod, altbuf);
        if (rc)
            return rc;
    }
}
