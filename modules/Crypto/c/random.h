#pragma once
// modules/Crypto/c/random.h: the module's random byte source and random numbers built from any
// byte source. The numbers are raw random bytes, reduced modulo a range where a range is wanted,
// with the small bias that brings towards the low end.

#include "modules/Crypto/c/bignum.h"

#include <cstddef>
#include <cstdint>

// A byte source: writes exactly n random bytes to buf.
typedef void (*bn_fill_callback)(uint8_t *buf, size_t n);

// Results of the random and prime operations besides 0 (success) and -1 (a capacity too small).
enum bn_random_result {
    BN_EMPTY_RANGE = -2,      // no number can satisfy the request (lo >= hi, n < 2, step 0)
    BN_RANDOM_EXHAUSTED = -3, // BN_MAX_DRAWS draws brought no number in range: the source is bad
    BN_PRIME_NOT_FOUND = -4,  // the prime search gave up after BN_MAX_PRIME_STARTS fresh starts
};

// Draws of bn_random_witness before it gives up; a working source needs a few hundred at most.
const int BN_MAX_DRAWS = 65536;

// The module's byte source: n bytes from "/dev/urandom". The device stays open between calls and
// is reopened after every 10 MiB read through it. The process aborts, without a message, when
// the device cannot be opened or a read delivers nothing. Not thread-safe (process-wide state).
void urandom_read(uint8_t *buf, size_t n);

// num = a number of exactly nbytes random bytes (below 2^(8 nbytes)); on this little-endian layout
// byte k of the fill output becomes bits 8k to 8k + 7. -1 when 4 * num->size < nbytes.
int bn_random_bytes(size_t nbytes, bignum *num, bn_fill_callback fill);

// The same as a new number of capacity max(16, nbytes + (nbytes + 1) / 2 + 2) limbs. On failure
// prints "length = %lu, rc = %i\n" or "Cannot create bignum in bn_poor_random (length = %lu)\n" to
// standard error and returns null.
bignum *bn_poor_random(size_t nbytes, bn_fill_callback fill);

// result = lo + (R mod (hi - lo)) for 4 * hi->len random bytes R, so lo <= result < hi; diff and
// scratch are scratch numbers. BN_EMPTY_RANGE when lo >= hi; -1 when result->size < hi->len,
// diff cannot hold hi, or the reduction or the final addition does not fit (result needs room for
// max(result, lo) plus one limb).
int bn_random_range(const bignum *lo, const bignum *hi, bignum *diff, bignum *scratch,
                    bignum *result, bn_fill_callback fill);

// The same with internal numbers; null on failure. The result has capacity
// max(16, L + (L + 1) / 2 + 2) with L = hi->len.
bignum *bn_new_random_range(const bignum *lo, const bignum *hi, bn_fill_callback fill);

// out = a random number with 0 < out < n, drawn from k = min(9, n->len / 8 + 1) bytes and drawn
// again until it is in range. BN_EMPTY_RANGE when n < 2; -1 when k > out->size (bytes compared
// with limbs); BN_RANDOM_EXHAUSTED after BN_MAX_DRAWS draws out of range.
int bn_random_witness(const bignum *n, bignum *out, bn_fill_callback fill);

// The same in a new number made by bn_new_sized(0, n->len); null on failure.
bignum *bn_new_random_witness(const bignum *n, bn_fill_callback fill);
