#pragma once
// modules/Crypto/c/base_bignum_c.h: arithmetic on bare arrays of 32-bit limbs, least significant
// limb first, and the reductions and the exponentiation on records. The limb routines never
// allocate and never look at a capacity: the caller guarantees that every array has room for what
// is written into it.

#include "modules/Crypto/c/bignum.h"

#include <cstddef>
#include <cstdint>

// Sets bit `bit` (bit % 32 of limb bit / 32). Asserts "bit >= 0".
void base_set_bit(uint32_t *data, int bit);

// Shifts the n limbs left by one bit; the top bit is lost and a zero enters at the bottom.
void base_shift_left_one(uint32_t *data, size_t n);

// Shifts the n limbs left by `bits`: whole limbs move up by bits / 32 (limbs moved past the top are
// lost, the vacated low limbs become zero, everything becomes zero when bits / 32 >= n), then the
// remaining bits % 32.
void base_shift_left_nbits(uint32_t *data, size_t n, unsigned int bits);

// Shifts the n limbs right by one bit; the bottom bit is lost and a zero enters at the top.
void base_shift_right_one(uint32_t *data, size_t n);

// Shifts the n limbs right by `bits`: whole limbs move down by bits / 32 (the top ones become
// zero; everything when bits / 32 >= n), then the remaining bits % 32.
void base_shift_right_nbits(uint32_t *data, size_t n, unsigned int bits);

// Shifts the n limbs right by fewer than 32 bits. Asserts "nbits < (32)"; 0 changes nothing.
void base_shift_right_nbits_small(uint32_t *data, size_t n, unsigned int nbits);

// 1 when lhs <= rhs as n-limb numbers, else 0; n >= 1.
int base_less_equal(const uint32_t *lhs, const uint32_t *rhs, size_t n);

// a -= b over a_len limbs; the borrow runs past b_len until a limb absorbs it. Returns 1 when the
// borrow runs out of the top limb (a was smaller than b; a then holds the difference modulo
// 2^(32 * a_len)), else 0. Asserts "b_len <= a_len". a and b may be the same array.
int base_big_subtract(uint32_t *a, size_t a_len, const uint32_t *b, size_t b_len);

// Adds w to the limb at p and carries upward until a limb does not overflow. There is no length
// bound: the caller guarantees a limb that absorbs the carry (such as the zero limb above a
// number).
void base_add_word(uint32_t *p, uint32_t w);

// Forms a * b + c + *acc exactly (it always fits 64 bits), stores the low word in *acc and returns
// the high word.
uint32_t base_mul_add(uint32_t a, uint32_t b, uint32_t c, uint32_t *acc);

// data *= w over n limbs; the final carry goes into data[n], which must be zero on entry
// (asserted "!data[i]").
void base_mul_assign(uint32_t *data, size_t n, uint32_t w);

// *q = (hi * 2^32 + lo) / d, returns the remainder. d != 0 and hi < d, so that the quotient is a
// word.
uint32_t base_div_double_word(uint32_t hi, uint32_t lo, uint32_t d, uint32_t *q);

// Divides the n limbs in place by the word d (d != 0) and returns the remainder.
uint32_t base_div_word(uint32_t *data, size_t n, uint32_t d);

// Returns the n-limb number modulo the word d (d != 0) without changing it.
uint32_t base_mod_word(const uint32_t *data, uint32_t n, uint32_t d);

// Position of the highest set bit: 32 * i + floor(log2(data[i])) for the highest non-zero limb i;
// 0 for the values 0 and 1 and for n = 0.
int base_top_bit(const uint32_t *data, size_t n);

// res[0 .. lhs_len + rhs_len) = lhs * rhs (res is zeroed first); res must not overlap the operands.
// Asserts "res[i + rhs_len] == 0" before each row's carry is stored.
void base_big_mul(uint32_t *res, const uint32_t *lhs, size_t lhs_len, const uint32_t *rhs,
                  size_t rhs_len);

// Long division for a divisor that the caller has shifted: d[0 .. d_len) holds b * 2^n with
// b * 2^n > rem. The quotient bits n down to 0 are OR-ed into q (which must be zero on entry and
// hold n / 32 + 1 limbs); rem[0 .. rem_len) is reduced to the remainder in place; d ends as b / 2.
// Nothing happens for n < 0.
void base_big_divide(uint32_t *q, uint32_t *rem, size_t rem_len, uint32_t *d, size_t d_len, int n);

// Reduction core: d[0 .. d_len) holds m * 2^n (m != 0) with a < 2 * d. Reduces a[0 .. a_len) to
// a mod m in place (the limbs above the remainder become zero); d ends as m / 2. Nothing happens
// for n < 0.
void base_mod_shifted(uint32_t *a, size_t a_len, uint32_t *d, size_t d_len, int n);

// The reductions give 0 on success and -1 when a capacity is too small or the modulus b is zero;
// after -1 the numbers involved are in an unspecified (but well-formed) state. scratch receives b
// shifted left and must be a different record from a and b. b may be the same record as a.

// a = a mod b in place. -1 when scratch->size < b->len or scratch->size < a->len, or when the
// shifted copy of b needs more room than scratch has. Asserts "a->len <= b->len" afterwards.
int base_mod_old_big(bignum *a, const bignum *b, bignum *scratch);

// result = a mod b; a is not changed. -1 when result->size < a->len, scratch->size < b->len, or
// the shifted copy of b does not fit scratch. result must not be the same record as b.
int bn_mod(const bignum *a, const bignum *b, bignum *scratch, bignum *result);

// a = a mod b in place. -1 when scratch->size < b->len or when b shifted up to a's top bit does not
// fit scratch. Gives the same remainder as base_mod_old_big.
int bn_mod_assign(bignum *a, const bignum *b, bignum *scratch);

// res = base^exp mod mod; exp = 0 gives 1 (not reduced, so also for the modulus 1). With
// m = max(mod->len, base->len), -1 when mbuf->size < base->len, res->size is 0,
// res->size < mod->len + m, altbuf->size <= 2 * m, altbuf->size > mbuf->size, or mod is zero
// (with a non-zero exp). Allocates nothing: mbuf and altbuf are scratch numbers (mbuf receives
// the base), and the work areas beyond them are bounded and on the stack. No two of the six
// records may be the same.
int base_power_modulo(const bignum *base, const bignum *exp, const bignum *mod, bignum *mbuf,
                      bignum *altbuf, bignum *res);
