// modules/Crypto/c/base_bignum_c.cpp: limb-array arithmetic. Nothing here allocates; every bound
// is the caller's, and the asserted preconditions are the only checks.
#include "modules/Crypto/c/base_bignum_c.h"

#include "modules/Crypto/c/crypto_internal.h"

#include <cassert>
#include <cstring>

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
    if (limbs >= n) {
        memset(data, 0, n * sizeof(uint32_t));
        return;
    }
    if (limbs > 0) {
        memmove(data + limbs, data, (n - limbs) * sizeof(uint32_t));
        memset(data, 0, limbs * sizeof(uint32_t));
    }
    if (rest == 0)
        return;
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
    base_shift_right_nbits_small(data, n - limbs, bits % 32);
}

void base_shift_right_nbits_small(uint32_t *data, size_t n, unsigned int nbits)
{
    assert(nbits < (32));
    if (nbits == 0)
        return;
    uint32_t carry = 0;
    for (size_t i = n; i-- > 0;) {
        uint32_t limb = data[i];
        data[i] = (limb >> nbits) | carry;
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
        uint64_t diff = uint64_t(a[i]) - b[i] - borrow;
        a[i] = uint32_t(diff);
        borrow = diff >> 63;
    }
    for (size_t i = b_len; borrow && i < a_len; i++) {
        borrow = a[i] == 0;
        a[i]--;
    }
    return int(borrow);
}

void base_add_word(uint32_t *p, uint32_t w)
{
    uint32_t sum = *p + w;
    *p = sum;
    if (sum >= w)
        return;
    while (++*++p == 0) {
    }
}

uint32_t base_mul_add(uint32_t a, uint32_t b, uint32_t c, uint32_t *acc)
{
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
