// modules/Crypto/c/bignum_kernels.cpp: squaring, long division and odd-modulus exponentiation.
// Records keep 32-bit limbs; the exponentiation packs them into 64-bit words on the stack, where
// the native 64 x 64 -> 128-bit product does four times the work of a 32-bit one.
#include "modules/Crypto/c/bignum_kernels_internal.h"

#include "modules/Crypto/c/crypto_internal.h"

#include <cstring>

namespace {

typedef unsigned __int128 u128;

// ---- 32-bit limbs ----------------------------------------------------------------------------

// r[0 .. n) += a[0 .. n) * b; returns the carry limb.
uint32_t addmul32(uint32_t *r, const uint32_t *a, size_t n, uint32_t b)
{
    uint64_t c = 0;
    for (size_t i = 0; i < n; i++) {
        uint64_t t = uint64_t(a[i]) * b + r[i] + c;
        r[i] = uint32_t(t);
        c = t >> 32;
    }
    return uint32_t(c);
}

// ---- 64-bit words ----------------------------------------------------------------------------

// r = a - b over n words (wrapping).
void sub_n(uint64_t *r, const uint64_t *a, const uint64_t *b, size_t n)
{
    uint64_t borrow = 0;
    for (size_t i = 0; i < n; i++) {
        uint64_t d = a[i] - b[i];
        uint64_t next = (a[i] < b[i]) | (d < borrow);
        r[i] = d - borrow;
        borrow = next;
    }
}

bool less_n(const uint64_t *a, const uint64_t *b, size_t n)
{
    for (size_t i = n; i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

const size_t MAX_WORDS = KERNEL_POWER_MAX_LIMBS / 2;
// Words for the table of odd powers of the sliding window: 32 entries up to 2048-bit moduli.
const size_t TABLE_WORDS = 1024;

struct montgomery {
    size_t n;    // words of the modulus
    uint64_t n0; // -modulus^-1 mod 2^64
    uint64_t N[MAX_WORDS];
    uint64_t t[2 * MAX_WORDS]; // digits q of the reduction, then the result before the last step
};

// Three-word accumulator of the product-scanning loops: (hi2 : acc) += x * y.
inline void mac(u128 &acc, uint64_t &hi2, uint64_t x, uint64_t y)
{
    u128 p = u128(x) * y;
    acc += p;
    hi2 += acc < p;
}

// Shifts the accumulator down by one word and returns the word shifted out.
inline uint64_t shift_out(u128 &acc, uint64_t &hi2)
{
    uint64_t low = uint64_t(acc);
    acc = (acc >> 64) | (u128(hi2) << 64);
    hi2 = 0;
    return low;
}

// Adds the accumulator (hi2 : acc) into (into_hi2 : into).
inline void merge(u128 &into, uint64_t &into_hi2, u128 acc, uint64_t hi2)
{
    into += acc;
    into_hi2 += hi2 + (into < acc);
}

// Ends a product-scanning Montgomery step: out holds the n upper columns and carry the bit above
// them; the result, below 2 N, is reduced once into r.
void finish(const montgomery *m, uint64_t *r, const uint64_t *out, uint64_t carry)
{
    if (carry || !less_n(out, m->N, m->n))
        sub_n(r, out, m->N, m->n);
    else
        memcpy(r, out, m->n * sizeof(uint64_t));
}

// r = a * b * 2^(-64 n) mod N by product scanning: column k of a * b and of q * N is summed in
// registers (the two sums in separate accumulators, so that their additions overlap), the
// Montgomery digit q[k] is chosen so that the column's low word vanishes, and only the upper half
// of the columns is stored. r may alias a or b.
void mont_mul(montgomery *m, uint64_t *r, const uint64_t *a, const uint64_t *b)
{
    const size_t n = m->n;
    const uint64_t *N = m->N;
    uint64_t *q = m->t;
    uint64_t *out = m->t + n;
    u128 acc = 0;
    uint64_t hi2 = 0;
    for (size_t k = 0; k < n; k++) {
        u128 acc2 = 0;
        uint64_t hi22 = 0;
        for (size_t i = 0; i < k; i++) {
            mac(acc, hi2, a[i], b[k - i]);
            mac(acc2, hi22, q[i], N[k - i]);
        }
        mac(acc, hi2, a[k], b[0]);
        merge(acc, hi2, acc2, hi22);
        q[k] = uint64_t(acc) * m->n0;
        mac(acc, hi2, q[k], N[0]);
        shift_out(acc, hi2);
    }
    for (size_t k = n; k < 2 * n - 1; k++) {
        u128 acc2 = 0;
        uint64_t hi22 = 0;
        for (size_t i = k - n + 1; i < n; i++) {
            mac(acc, hi2, a[i], b[k - i]);
            mac(acc2, hi22, q[i], N[k - i]);
        }
        merge(acc, hi2, acc2, hi22);
        out[k - n] = shift_out(acc, hi2);
    }
    out[n - 1] = shift_out(acc, hi2);
    finish(m, r, out, uint64_t(acc));
}

// r = a^2 * 2^(-64 n) mod N: as mont_mul, with each cross product of a column summed once and
// doubled. r may alias a.
void mont_sqr(montgomery *m, uint64_t *r, const uint64_t *a)
{
    const size_t n = m->n;
    const uint64_t *N = m->N;
    uint64_t *q = m->t;
    uint64_t *out = m->t + n;
    u128 acc = 0;
    uint64_t hi2 = 0;
    for (size_t k = 0; k < 2 * n - 1; k++) {
        // Cross products a[i] a[j] with i < j, i + j = k; Montgomery terms q[i] N[k - i] for the
        // digits already chosen.
        size_t lo = k < n ? 0 : k - n + 1;
        size_t pairs = (k - 2 * lo + 1) / 2;
        size_t qn_end = k < n ? k : n;
        u128 cross = 0, acc2 = 0;
        uint64_t cross2 = 0, hi22 = 0;
        size_t i = lo;
        for (size_t p = 0; p < pairs; p++, i++) {
            mac(cross, cross2, a[i], a[k - i]);
            mac(acc2, hi22, q[i], N[k - i]);
        }
        for (; i < qn_end; i++)
            mac(acc2, hi22, q[i], N[k - i]);
        cross2 = (cross2 << 1) | uint64_t(cross >> 127);
        cross <<= 1;
        merge(acc, hi2, cross, cross2);
        merge(acc, hi2, acc2, hi22);
        if (!(k & 1))
            mac(acc, hi2, a[k / 2], a[k / 2]);
        if (k < n) {
            q[k] = uint64_t(acc) * m->n0;
            mac(acc, hi2, q[k], N[0]);
            shift_out(acc, hi2);
        } else {
            out[k - n] = shift_out(acc, hi2);
        }
    }
    out[n - 1] = shift_out(acc, hi2);
    finish(m, r, out, uint64_t(acc));
}

void pack(uint64_t *w, const uint32_t *limbs, size_t len, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        uint64_t lo = 2 * i < len ? limbs[2 * i] : 0;
        uint64_t hi = 2 * i + 1 < len ? limbs[2 * i + 1] : 0;
        w[i] = lo | (hi << 32);
    }
}

int exp_bit(const uint32_t *exp, size_t i)
{
    return int((exp[i / 32] >> (i % 32)) & 1);
}

// Window width for an exponent of `bits` bits: wider windows save multiplications but cost a
// larger table.
unsigned window_bits(size_t bits)
{
    if (bits > 671)
        return 6;
    if (bits > 239)
        return 5;
    if (bits > 79)
        return 4;
    if (bits > 23)
        return 3;
    return 1;
}

} // namespace

void kernel_sqr32(uint32_t *res, const uint32_t *a, size_t n)
{
    if (n == 0)
        return;
    res[0] = 0;
    res[2 * n - 1] = 0;
    if (n > 1) {
        memset(res + 1, 0, (n - 1) * sizeof(uint32_t));
        for (size_t i = 0; i + 1 < n; i++)
            res[i + n] = addmul32(res + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
        uint32_t carry = 0;
        for (size_t k = 0; k < 2 * n; k++) {
            uint32_t w = res[k];
            res[k] = (w << 1) | carry;
            carry = w >> 31;
        }
    }
    uint64_t c = 0;
    for (size_t i = 0; i < n; i++) {
        uint64_t p = uint64_t(a[i]) * a[i];
        uint64_t lo = uint64_t(res[2 * i]) + uint32_t(p) + c;
        res[2 * i] = uint32_t(lo);
        uint64_t hi = uint64_t(res[2 * i + 1]) + (p >> 32) + (lo >> 32);
        res[2 * i + 1] = uint32_t(hi);
        c = hi >> 32;
    }
}

bool kernel_divmod32(uint32_t *a, size_t a_len, const uint32_t *m, size_t n, uint32_t *q,
                     size_t q_limbs)
{
    bool room = true;
    auto put_digit = [&](size_t j, uint32_t digit) {
        if (!q || !digit)
            return;
        if (j < q_limbs)
            q[j] |= digit;
        else
            room = false;
    };
    if (n == 0 || a_len < n)
        return true;
    if (n == 1) {
        uint64_t r = 0;
        for (size_t j = a_len; j-- > 0;) {
            uint64_t cur = (r << 32) | a[j];
            put_digit(j, uint32_t(cur / m[0]));
            r = cur % m[0];
            a[j] = 0;
        }
        a[0] = uint32_t(r);
        return room;
    }

    // Knuth's algorithm D without a normalised copy: the quotient digits are estimated from the
    // top limbs of dividend and divisor as they would be after shifting both left by s bits (the
    // digits are the same), while the subtraction works on the unshifted numbers in place. So the
    // dividend needs no extra limb and the divisor no copy.
    const unsigned s = unsigned(__builtin_clz(m[n - 1]));
    auto A = [&](ptrdiff_t i) -> uint32_t { return (i < 0 || size_t(i) >= a_len) ? 0 : a[i]; };
    auto U = [&](ptrdiff_t i) -> uint32_t {
        return s ? (A(i) << s) | (A(i - 1) >> (32 - s)) : A(i);
    };
    const uint32_t v1 = s ? (m[n - 1] << s) | (m[n - 2] >> (32 - s)) : m[n - 1];
    const uint32_t v2 = s ? (m[n - 2] << s) | (n >= 3 ? m[n - 3] >> (32 - s) : 0) : m[n - 2];

    for (ptrdiff_t j = ptrdiff_t(a_len - n); j >= 0; j--) {
        ptrdiff_t top = j + ptrdiff_t(n);
        uint64_t num = (uint64_t(U(top)) << 32) | U(top - 1);
        uint64_t qhat = num / v1;
        uint64_t rhat = num % v1;
        while ((qhat >> 32) || qhat * v2 > ((rhat << 32) | U(top - 2))) {
            qhat--;
            rhat += v1;
            if (rhat >> 32)
                break;
        }
        if (qhat == 0)
            continue;
        uint32_t *w = a + j;
        uint64_t carry = 0, borrow = 0;
        for (size_t i = 0; i < n; i++) {
            uint64_t p = qhat * m[i] + carry;
            carry = p >> 32;
            uint64_t t = uint64_t(w[i]) - uint32_t(p) - borrow;
            w[i] = uint32_t(t);
            borrow = t >> 63;
        }
        if (carry + borrow > A(top)) {
            // The estimate was one too large: add the divisor back once.
            qhat--;
            uint64_t c = 0;
            for (size_t i = 0; i < n; i++) {
                uint64_t t = uint64_t(w[i]) + m[i] + c;
                w[i] = uint32_t(t);
                c = t >> 32;
            }
        }
        if (size_t(top) < a_len)
            a[top] = 0;
        put_digit(size_t(j), uint32_t(qhat));
    }
    return room;
}

void kernel_power_odd(uint32_t *res, const uint32_t *base, size_t base_len, const uint32_t *exp,
                      size_t exp_len, const uint32_t *mod, size_t mod_len)
{
    montgomery m;
    const size_t n = (mod_len + 1) / 2;
    m.n = n;
    pack(m.N, mod, mod_len, n);
    uint64_t inv = m.N[0]; // Newton's iteration doubles the correct low bits: 3, 6, ... 96
    for (int i = 0; i < 5; i++)
        inv *= 2 - m.N[0] * inv;
    m.n0 = 0 - inv;

    // R^2 mod N with R = 2^(64 n), to bring the base into Montgomery form.
    uint32_t big[4 * MAX_WORDS + 1];
    memset(big, 0, (4 * n + 1) * sizeof(uint32_t));
    big[4 * n] = 1;
    kernel_divmod32(big, 4 * n + 1, mod, mod_len, nullptr, 0);
    uint64_t rr[MAX_WORDS], acc[MAX_WORDS];
    pack(rr, big, mod_len, n);

    size_t bits = 32 * (exp_len - 1) + 32 - size_t(__builtin_clz(exp[exp_len - 1]));
    unsigned w = window_bits(bits);
    while (w > 1 && (size_t(1) << (w - 1)) * n > TABLE_WORDS)
        w--;
    size_t entries = size_t(1) << (w - 1);

    // table[k] = base^(2k + 1) in Montgomery form.
    uint64_t table[TABLE_WORDS];
    pack(acc, base, base_len, n);
    mont_mul(&m, table, acc, rr);
    if (entries > 1) {
        mont_sqr(&m, acc, table);
        for (size_t k = 1; k < entries; k++)
            mont_mul(&m, table + k * n, table + (k - 1) * n, acc);
    }

    // Left to right: a run of zero bits costs one squaring each; a window of up to w bits that
    // starts and ends with a one costs its squarings and one multiplication by a table entry.
    bool started = false;
    for (ptrdiff_t i = ptrdiff_t(bits) - 1; i >= 0;) {
        if (!exp_bit(exp, size_t(i))) {
            mont_sqr(&m, acc, acc);
            i--;
            continue;
        }
        ptrdiff_t j = i - ptrdiff_t(w) + 1;
        if (j < 0)
            j = 0;
        while (!exp_bit(exp, size_t(j)))
            j++;
        size_t value = 0;
        for (ptrdiff_t k = i; k >= j; k--)
            value = (value << 1) | size_t(exp_bit(exp, size_t(k)));
        const uint64_t *entry = table + (value >> 1) * n;
        if (started) {
            for (ptrdiff_t k = i; k >= j; k--)
                mont_sqr(&m, acc, acc);
            mont_mul(&m, acc, acc, entry);
        } else {
            memcpy(acc, entry, n * sizeof(uint64_t));
            started = true;
        }
        i = j - 1;
    }

    // Out of Montgomery form: a product with 1.
    memset(rr, 0, n * sizeof(uint64_t));
    rr[0] = 1;
    mont_mul(&m, acc, acc, rr);
    for (size_t i = 0; i < mod_len; i++)
        res[i] = uint32_t(acc[i / 2] >> (32 * (i % 2)));
}
