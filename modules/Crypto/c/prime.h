#pragma once
// modules/Crypto/c/prime.h: trial division by the primes below 2^13, Miller-Rabin rounds, and the
// search for a probable prime of a given residue in a range.

#include "modules/Crypto/c/bignum.h"
#include "modules/Crypto/c/random.h"

// Fresh random starts after which bn_find_prime gives up (a range with no prime of the form).
const int BN_MAX_PRIME_STARTS = 1000;

// 0 when a table prime (2, 3, 5, ..., 8191) smaller than n divides n, else 1. So the table's
// primes themselves, 0 and 1 pass.
int bn_trial_division(const bignum *n);

// One Miller-Rabin round of n with base a (0 < a < n): 1 when n passes, 0 when it is composite.
// 2 passes, other even numbers and n < 2 fail; a failed allocation counts as a failed round.
int bn_miller_rabin(const bignum *n, const bignum *a);

// result = a probable prime p with p = 1 (mod step) and lo <= p <= hi: from a random start in
// [lo, hi) (bn_random_range with fill) the candidates move up by step, and start afresh when they
// pass hi. Candidates pass trial division and then 4 to 20 Miller-Rabin rounds (fewer for longer
// numbers) with witnesses always from urandom_read. s1 and s2 are scratch numbers.
// BN_EMPTY_RANGE when lo >= hi or step is zero; BN_PRIME_NOT_FOUND after BN_MAX_PRIME_STARTS fresh
// starts; -1 (or another negative result of the operations called) when a capacity is too small.
// Not thread-safe: it always draws from urandom_read.
int bn_find_prime(const bignum *lo, const bignum *hi, const bignum *step, bignum *s1, bignum *s2,
                  bignum *result, bn_fill_callback fill);

// The same with internal numbers; null on failure.
bignum *bn_new_prime(const bignum *lo, const bignum *hi, const bignum *step, bn_fill_callback fill);
