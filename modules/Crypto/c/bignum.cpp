// modules/Crypto/c/bignum.cpp: construction, capacity checks and the linear-time operations on
// big-number records. Growth is explicit: only bn_set_data reallocates an existing number.
#include "modules/Crypto/c/bignum.h"

#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/bignum_kernels_internal.h"
#include "modules/Crypto/c/crypto_internal.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Larger requests could overflow the capacity arithmetic or the byte count of the array.
const size_t MAX_REQUEST = SIZE_MAX / 8;

// Manages big-number records, each a heap header that owns a separate array of 32-bit limbs, least
// significant first. Operations that lengthen a number in place work within its capacity and
// return -1 or assert when it is short; only loading bytes may replace the array. Comparison
// decides by length first, so numbers are expected to have no zero limb at the top, and code that
// extends a number counts on the limbs between len and size being zero. Division and
// exponentiation prepare scratch numbers here, leave the arithmetic to the limb routines and
// kernels, and release the scratch on success and failure alike.
size_t policy_capacity(size_t n)
{
    size_t c = n + n / 2 + 1;
    return c < 16 ? 16 : c;
}

size_t max_size(size_t a, size_t b)
{
    return a > b ? a : b;
}

} // namespace

bignum *bn_new_capacity(size_t capacity)
{
    if (capacity > MAX_REQUEST)
        return nullptr;
    bignum *num = static_cast<bignum *>(malloc(sizeof(bignum)));
    if (!num)
        return nullptr;
    // calloc establishes the rule that limbs above len are zero.
    num->data = static_cast<uint32_t *>(calloc(capacity, sizeof(uint32_t)));
    if (!num->data) {
        free(num);
        return nullptr;
    }
    num->len = 0;
    num->size = capacity;
    return num;
}

namespace {

bignum *alloc_number(size_t capacity)
{
    return bn_new_capacity(capacity);
}

void set_small(bignum *num, uint32_t w)
{
    num->data[0] = w;
    num->len = w ? 1 : 0;
}

} // namespace

bignum *bn_new(uint32_t w)
{
    return bn_new_sized(w, 16);
}

bignum *bn_new_sized(uint32_t w, size_t n)
{
    // Checked here as well as in bn_new_capacity, because policy_capacity does its sum before that
    // function sees the request.
    if (n > MAX_REQUEST)
        return nullptr;
    // At least one limb more than asked for: n = 10 gives 16, n = 16 gives 25.
    bignum *num = alloc_number(policy_capacity(n));
    if (num)
        set_small(num, w);
    return num;
}

bignum *bn_new_power_of_two(unsigned int bit)
{
    // Bit 35 needs k = 2 limbs and sets bit 3 of limb 1.
    size_t k = bit / 32 + 1;
    bignum *num = alloc_number(policy_capacity(k));
    if (!num)
        return nullptr;
    num->data[k - 1] = uint32_t(1) << (bit % 32);
    num->len = k;
    return num;
}

bignum *bn_dup(const bignum *a)
{
    return bn_dup_sized(a, 0);
}

bignum *bn_dup_sized(const bignum *a, size_t n)
{
    // Takes the exact maximum without the extra growth of policy_capacity, so a caller who needs
    // headroom must ask for it through n.
    bignum *num = alloc_number(max_size(16, max_size(n, a->len)));
    if (!num)
        return nullptr;
    if (a->len)
        memcpy(num->data, a->data, a->len * sizeof(uint32_t));
    num->len = a->len;
    return num;
}

void bn_free(bignum *num)
{
    if (!num)
        return;
    // The array goes first, since its pointer is read from the record.
    free(num->data);
    free(num);
}

// Lowers len past zero limbs at the top, so the value zero ends with len 0. The limbs themselves
// are not touched.
void bn_normalize(bignum *num)
{
    assert(num->len <= num->size);
    while (num->len > 0 && num->data[num->len - 1] == 0)
        num->len--;
}

int bn_copy(bignum *dst, const bignum *src)
{
    if (dst->size < src->len)
        return -1;
    if (dst != src && src->len)
        memmove(dst->data, src->data, src->len * sizeof(uint32_t));
    // Clears everything above the copied limbs, so no remains of a longer old value can reappear
    // when dst is extended later. This happens even when dst and src are the same record.
    memset(dst->data + src->len, 0, (dst->size - src->len) * sizeof(uint32_t));
    dst->len = src->len;
    return 0;
}

int bn_set_word(bignum *num, uint32_t w)
{
    if (num->size == 0)
        return -1;
    memset(num->data, 0, num->size * sizeof(uint32_t));
    num->data[0] = w;
    // The length is 1 for w = 0 too, unlike in set_small, so a zero set here has len 1 until it is
    // normalised.
    num->len = 1;
    return 0;
}

int bn_set_power_of_two(bignum *num, unsigned int bit)
{
    size_t k = bit / 32;
    if (k >= num->size)
        return -1;
    memset(num->data, 0, num->size * sizeof(uint32_t));
    num->data[k] = uint32_t(1) << (bit % 32);
    num->len = k + 1;
    return 0;
}

namespace {

// -1, 0 or 1 as a is below, equal to or above b; both normalised.
int compare(const bignum *a, const bignum *b)
{
    // Valid only without zero limbs at the top; otherwise a longer but smaller number would count
    // as the larger one.
    if (a->len != b->len)
        return a->len < b->len ? -1 : 1;
    for (size_t i = a->len; i-- > 0;) {
        if (a->data[i] != b->data[i])
            return a->data[i] < b->data[i] ? -1 : 1;
    }
    return 0;
}

int compare_word(const bignum *num, uint32_t w)
{
    // More than one limb means at least 2^32, which no word reaches.
    if (num->len > 1)
        return 1;
    uint32_t v = num->len ? num->data[0] : 0;
    return v < w ? -1 : (v > w ? 1 : 0);
}

} // namespace

int bn_less(const bignum *a, const bignum *b)
{
    return compare(a, b) < 0;
}

int bn_less_equal(const bignum *a, const bignum *b)
{
    return compare(a, b) <= 0;
}

int bn_equal(const bignum *a, const bignum *b)
{
    return compare(a, b) == 0;
}

int bn_less_word(const bignum *num, uint32_t w)
{
    return compare_word(num, w) < 0;
}

int bn_less_equal_word(const bignum *num, uint32_t w)
{
    return compare_word(num, w) <= 0;
}

int bn_equal_word(const bignum *num, uint32_t w)
{
    return compare_word(num, w) == 0;
}

int bn_greater_word(const bignum *num, uint32_t w)
{
    return compare_word(num, w) > 0;
}

int bn_top_bit(const bignum *num)
{
    return base_top_bit(num->data, num->len);
}

int bn_add(bignum *a, const bignum *b)
{
    size_t b_len = b->len;
    // One limb is kept for a possible carry, so -1 comes back even when the sum itself would have
    // fitted in the longer length.
    size_t m = max_size(a->len, b_len) + 1;
    if (a->size < m)
        return -1;
    // Each limb of b is read before the same position of a is written, so a and b may alias.
    uint32_t carry = 0;
    for (size_t i = 0; i < b_len; i++) {
        uint64_t sum = uint64_t(a->data[i]) + b->data[i] + carry;
        a->data[i] = uint32_t(sum);
        carry = uint32_t(sum >> 32);
    }
    if (carry)
        base_add_word(a->data + b_len, carry);
    a->len = m;
    bn_normalize(a);
    return 0;
}

void bn_add_word(bignum *num, uint32_t w)
{
    uint32_t carry = w;
    for (size_t i = 0; carry && i < num->len; i++) {
        num->data[i] += carry;
        // A wrapped sum is smaller than what was added. The first addend is w, and after that the
        // carry is 0 or 1.
        carry = num->data[i] < carry;
    }
    if (!carry)
        return;
    assert(num->len < num->size);
    // Reached when the carry leaves the top limb, or at once for a zero number, where w becomes
    // the only limb.
    num->data[num->len++] = carry;
}

void bn_subtract(bignum *a, const bignum *b)
{
    // b must not have more limbs than a, which is asserted inside. The returned borrow is dropped,
    // so a must be at least b for the result to be the true difference.
    base_big_subtract(a->data, a->len, b->data, b->len);
    bn_normalize(a);
}

void bn_subtract_word(bignum *num, uint32_t w)
{
    uint32_t borrow = w;
    for (size_t i = 0; borrow && i < num->len; i++) {
        uint32_t limb = num->data[i];
        num->data[i] = limb - borrow;
        // The first step takes off w, later ones at most 1: the limbs {0, 1} minus 1 become
        // {0xffffffff, 0}, and normalising cuts the length to 1.
        borrow = limb < borrow;
    }
    bn_normalize(num);
}

int bn_shift_left_one(bignum *num)
{
    size_t n = num->len;
    // A new limb is needed only when the top bit is set. On failure the number is unchanged.
    if (n > 0 && (num->data[n - 1] >> 31)) {
        n++;
        if (n > num->size)
            return -1;
    }
    num->len = n;
    base_shift_left_one(num->data, n);
    bn_normalize(num);
    return 0;
}

int bn_shift_left(bignum *num, unsigned int bits)
{
    // Computed in 64 bits: a sum past 2^32 would otherwise wrap to a short length and report a
    // shift that does not fit as done.
    uint64_t n = (uint64_t(bits) + uint64_t(bn_top_bit(num))) / 32 + 1;
    if (n > num->size)
        return -1;
    // The length is raised before the shift so that the bits moving up land inside the shifted
    // range. For the value 1 and 32 bits, n is 2 and the limbs become {0, 1}.
    num->len = size_t(n);
    base_shift_left_nbits(num->data, num->len, bits);
    bn_normalize(num);
    return 0;
}

void bn_shift_right_one(bignum *num)
{
    base_shift_right_one(num->data, num->len);
    bn_normalize(num);
}

void bn_shift_right(bignum *num, unsigned int bits)
{
    base_shift_right_nbits(num->data, num->len, bits);
    bn_normalize(num);
}

void bn_or(bignum *a, const bignum *b)
{
    assert(a->size >= b->len);
    // Where b is longer, its limbs are OR-ed into zero limbs of a and so are copied; the length
    // follows afterwards.
    for (size_t i = 0; i < b->len; i++)
        a->data[i] |= b->data[i];
    a->len = max_size(a->len, b->len);
    bn_normalize(a);
}

// Writes num as odd * 2^s and returns s: 12 gives 3 and 2. A zero number and a failed allocation
// both return 0; they differ in *odd, which is null only after the failure. The caller owns the
// copy.
int bn_split_twos(const bignum *num, bignum **odd)
{
    bignum *copy = bn_dup(num);
    *odd = copy;
    if (!copy || copy->len == 0)
        return 0;
    size_t zero_limbs = 0;
    while (copy->data[zero_limbs] == 0)
        zero_limbs++;
    unsigned int s = unsigned(32 * zero_limbs) + unsigned(__builtin_ctz(copy->data[zero_limbs]));
    bn_shift_right(copy, s);
    return int(s);
}

const char *bn_get_data(const bignum *num, uint8_t *buf, size_t *buf_len)
{
    // The full limb width is required even if leading zero bytes are dropped later. A caller can
    // therefore learn the size from *buf_len after the error and call again.
    size_t needed = 4 * num->len;
    if (*buf_len < needed) {
        *buf_len = needed;
        return "Buffer given to bn_get_data is too small";
    }
    size_t start = *buf_len - needed;
    // The limbs are first written big-endian at the end of the buffer, then the bytes after the
    // leading zeros move to the front. Zero gives length 0.
    uint8_t *out = buf + start;
    for (size_t i = 0; i < num->len; i++) {
        uint32_t limb = num->data[num->len - 1 - i];
        out[4 * i] = uint8_t(limb >> 24);
        out[4 * i + 1] = uint8_t(limb >> 16);
        out[4 * i + 2] = uint8_t(limb >> 8);
        out[4 * i + 3] = uint8_t(limb);
    }
    size_t skip = 0;
    while (skip < needed && out[skip] == 0)
        skip++;
    size_t length = needed - skip;
    if (length)
        memmove(buf, out + skip, length);
    *buf_len = length;
    return nullptr;
}

const char *bn_set_data(bignum *num, const uint8_t *bytes, size_t n)
{
    size_t limbs = n / 4 + (n % 4 != 0);
    if (num->size < limbs) {
        uint32_t *data = limbs > MAX_REQUEST
                             ? nullptr
                             : static_cast<uint32_t *>(malloc(limbs * sizeof(uint32_t)));
        if (!data)
            return "Unable to allocate space for new data";
        // The old array is released only once the new one exists, so a failed allocation leaves
        // the number intact.
        free(num->data);
        num->data = data;
        num->size = limbs;
    }
    if (num->size)
        memset(num->data, 0, num->size * sizeof(uint32_t));
    // Starts from the full capacity and lets bn_normalize find the real length.
    num->len = num->size;
    // Takes the big-endian input from its last byte: the bytes 1, 2, 3, 4, 5 give the limbs
    // 0x02030405 and 0x01.
    for (size_t j = 0; j < n; j++)
        num->data[j / 4] |= uint32_t(bytes[n - 1 - j]) << (8 * (j % 4));
    bn_normalize(num);
    return nullptr;
}

void bn_to_decimal(char **text, const bignum *num)
{
    const uint32_t CHUNK = 1000000000; // nine digits per word division
    bignum *work = bn_dup(num);
    if (!work)
        return;
    // A limb has at most ten decimal digits, so 16 characters each are enough, plus the
    // terminator.
    char *buf = static_cast<char *>(malloc(num->len ? 16 * num->len + 1 : 2));
    if (!buf) {
        bn_free(work);
        return;
    }
    // Digits go in least significant first and are reversed at the end.
    size_t pos = 0;
    if (work->len == 0)
        buf[pos++] = '0';
    while (work->len) {
        uint32_t r = base_div_word(work->data, work->len, CHUNK);
        bn_normalize(work);
        // While higher chunks remain, all nine digits are written so that inner zeros survive; the
        // last chunk stops at its leading digit. 1000000005 writes 5 and eight zeros, then 1.
        for (int d = 0; d < 9 && (work->len || r); d++) {
            buf[pos++] = char('0' + r % 10);
            r /= 10;
        }
    }
    for (size_t i = 0, j = pos - 1; i < j; i++, j--) {
        char c = buf[i];
        buf[i] = buf[j];
        buf[j] = c;
    }
    buf[pos] = '\0';
    *text = buf;
    bn_free(work);
}

bignum *bn_new_mul(const bignum *a, const bignum *b)
{
    size_t c = a->len + b->len;
    bignum *res = alloc_number(policy_capacity(c));
    if (!res)
        return nullptr;
    // Compares the records, not the values: equal numbers in two records take the general
    // multiplication.
    if (a == b)
        kernel_sqr32(res->data, a->data, a->len);
    else
        base_big_mul(res->data, a->data, a->len, b->data, b->len);
    res->len = c;
    bn_normalize(res);
    return res;
}

int bn_divide(const bignum *a, const bignum *b, bignum *rem, bignum *d, bignum *q)
{
    if (bn_copy(rem, a) || bn_copy(d, b))
        return -1;
    bn_normalize(d);
    if (d->len == 0)
        return -1;
    // The divisor is doubled until it exceeds the dividend, as the bit-by-bit method does, so that
    // the same capacity results come out; the kernel then divides by the divisor itself.
    unsigned count = 0;
    if (bn_less_equal(d, rem)) {
        // For 100 divided by 7 the top bits are 6 and 2, so d becomes 7 * 16 = 112, which already
        // exceeds 100 and needs no further doubling.
        int k = bn_top_bit(rem) - bn_top_bit(d);
        if (k > 0 && bn_shift_left(d, unsigned(k)))
            return -1;
        count = unsigned(k);
        if (bn_less_equal(d, rem)) {
            if (bn_shift_left_one(d))
                return -1;
            count++;
        }
        // Takes back exactly the doublings counted above, which leaves the original divisor.
        bn_shift_right(d, count);
    }
    memset(q->data, 0, q->size * sizeof(uint32_t));
    q->len = 0;
    // A zero return from the kernel is reported as -1, with the quotient cleared first.
    if (!kernel_divmod32(rem->data, rem->len, d->data, d->len, q->data, q->size)) {
        memset(q->data, 0, q->size * sizeof(uint32_t));
        return -1;
    }
    bn_normalize(rem);
    q->len = q->size;
    bn_normalize(q);
    return 0;
}

bignum *bn_new_divide(const bignum *a, const bignum *b)
{
    size_t l = a->len;
    bignum *q = alloc_number(policy_capacity(l));
    bignum *rem = bn_dup(a);
    // The extra limb lets the divisor be doubled past the dividend even when the dividend fills
    // its top limb.
    bignum *d = bn_dup_sized(b, l + 1);
    int rc = -1;
    if (q && rem && d && b->len != 0)
        rc = bn_divide(a, b, rem, d, q);
    // Both scratch numbers may be null here, which bn_free accepts.
    bn_free(rem);
    bn_free(d);
    if (rc) {
        bn_free(q);
        return nullptr;
    }
    return q;
}

bignum *bn_new_power_modulo(const bignum *base, const bignum *exp, const bignum *mod)
{
    size_t m = max_size(mod->len, base->len);
    // These sizes meet the capacity checks of base_power_modulo: altbuf exceeds 2 m, mbuf is
    // larger than altbuf, and res holds at least m + mod->len limbs. For m = 4 altbuf gets 16
    // limbs and mbuf 25.
    size_t c = max_size(16, 3 * m + 2);
    bignum *altbuf = alloc_number(c);
    bignum *mbuf = alloc_number(policy_capacity(c));
    bignum *res = alloc_number(policy_capacity(m + mod->len));
    int rc = -1;
    if (altbuf && mbuf && res)
        rc = base_power_modulo(base, exp, mod, mbuf, altbuf, res);
    bn_free(mbuf);
    bn_free(altbuf);
    if (rc) {
        bn_free(res);
        return nullptr;
    }
    return res;
}
