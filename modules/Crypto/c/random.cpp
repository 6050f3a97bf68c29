// modules/Crypto/c/random.cpp: the random device and random numbers.
// A fill callback writes raw bytes straight into a number's limb array.
#include "modules/Crypto/c/random.h"

#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/crypto_internal.h"
#include "modules/Crypto/c/random_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reading is cheap, but a long-lived stream is recycled now and then.
const uint32_t REOPEN_AFTER = 10u * 1024 * 1024;

// A null stream means the device is closed; count is the number of bytes read since it was opened.
urandom_source source = {nullptr, 0};

} // namespace

urandom_source *urandom_source_internal()
{
    return &source;
}

void urandom_read(uint8_t *buf, size_t n)
{
    if (!source.stream) {
        source.stream = fopen("/dev/urandom", "r");
        source.count = 0;
        if (!source.stream)
            abort();
    }
    size_t done = 0;
    while (done < n) {
        // fread may deliver less than asked, so the loop continues from done until the request is
        // filled.
        size_t got = fread(buf + done, 1, n - done, source.stream);
        if (got == 0)
            abort();
        done += got;
        // The count sticks at its maximum instead of wrapping, since a wrapped count could fall
        // below the limit and put off the reopening.
        source.count = got > UINT32_MAX - source.count ? UINT32_MAX : source.count + uint32_t(got);
    }
    // Checked only after the request is filled, so one large request is served from a single
    // stream; the next call opens the device again.
    if (source.count >= REOPEN_AFTER) {
        fclose(source.stream);
        source.stream = nullptr;
    }
}

int bn_random_bytes(size_t nbytes, bignum *num, bn_fill_callback fill)
{
    if (num->size < nbytes / 4 + (nbytes % 4 != 0))
        return -1;
    if (num->size)
        memset(num->data, 0, num->size * sizeof(uint32_t));
    if (nbytes == 0) {
        num->len = 0;
        return 0;
    }
    size_t limbs = nbytes / 4 + (nbytes % 4 != 0);
    // Whole limbs are requested and the surplus masked off. For nbytes = 5 the source writes 8
    // bytes and the mask 0xff keeps one byte of the second limb. For a multiple of 4 the mask
    // would come out as 0, hence the condition.
    fill(reinterpret_cast<uint8_t *>(num->data), limbs * 4);
    if (nbytes % 4)
        num->data[nbytes / 4] &= (uint32_t(1) << (8 * (nbytes % 4))) - 1;
    num->len = limbs;
    // The top limbs may have come out as zero, so the length is trimmed to the real one.
    bn_normalize(num);
    return 0;
}

bignum *bn_poor_random(size_t nbytes, bn_fill_callback fill)
{
    size_t capacity = nbytes + (nbytes + 1) / 2 + 2;
    bignum *num = bn_new_capacity(capacity < 16 ? 16 : capacity);
    if (!num) {
        fprintf(stderr, "Cannot create bignum in bn_poor_random (length = %lu)\n",
                (unsigned long)nbytes);
        return nullptr;
    }
    int rc = bn_random_bytes(nbytes, num, fill);
    if (rc < 0) {
        fprintf(stderr, "length = %lu, rc = %i\n", (unsigned long)nbytes, rc);
        bn_free(num);
        return nullptr;
    }
    return num;
}

int bn_random_range(const bignum *lo, const bignum *hi, bignum *diff, bignum *scratch,
                    bignum *result, bn_fill_callback fill)
{
    if (bn_less_equal(hi, lo))
        return BN_EMPTY_RANGE;
    if (result->size < hi->len)
        return -1;
    int rc = bn_random_bytes(4 * hi->len, result, fill);
    if (rc < 0)
        return rc;
    if (bn_copy(diff, hi))
        return -1;
    // Forms hi - lo in place over the copy of hi. It cannot be zero or negative because lo >= hi
    // was turned away above, so the reduction has a valid modulus.
    base_big_subtract(diff->data, diff->len, lo->data, lo->len);
    bn_normalize(diff);
    rc = base_mod_old_big(result, diff, scratch);
    if (rc < 0)
        return rc;
    // For lo = 10, hi = 15 and a random 23: 23 mod 5 = 3, and the result is 13.
    return bn_add(result, lo);
}

bignum *bn_new_random_range(const bignum *lo, const bignum *hi, bn_fill_callback fill)
{
    size_t l = hi->len;
    size_t capacity = l + (l + 1) / 2 + 2;
    if (capacity < 16)
        capacity = 16;
    bignum *diff = bn_new_capacity(capacity);
    bignum *scratch = bn_new_capacity(capacity);
    bignum *result = bn_new_capacity(capacity);
    // Starting from -1 sends a failed allocation down the same path as a failed draw, which frees
    // result and returns null.
    int rc = -1;
    if (diff && scratch && result)
        rc = bn_random_range(lo, hi, diff, scratch, result, fill);
    bn_free(diff);
    bn_free(scratch);
    if (rc) {
        bn_free(result);
        return nullptr;
    }
    return result;
}

int bn_random_witness(const bignum *n, bignum *out, bn_fill_callback fill)
{
    if (bn_less_word(n, 2))
        return BN_EMPTY_RANGE;
    // The witness is far shorter than a long n: 32 limbs give 5 bytes, and from 64 limbs on it is
    // 9. For a one-limb n it is a single byte, so it is at most 255.
    size_t k = n->len / 8 + 1;
    if (k > 9)
        k = 9;
    if (k > out->size)
        return -1;
    for (int draw = 0; draw < BN_MAX_DRAWS; draw++) {
        int rc = bn_random_bytes(k, out, fill);
        if (rc < 0)
            return rc;
        // Zero has length 0 and is refused along with values not below n. For n = 3 only 1 and 2
        // of the 256 byte values are accepted, which is why many draws may be needed.
        if (out->len && bn_less(out, n))
            return 0;
    }
    return BN_RANDOM_EXHAUSTED;
}

bignum *bn_new_random_witness(const bignum *n, bn_fill_callback fill)
{
    bignum *out = bn_new_sized(0, n->len);
    if (!out)
        return nullptr;
    if (bn_random_witness(n, out, fill)) {
        bn_free(out);
        return nullptr;
    }
    return out;
}
