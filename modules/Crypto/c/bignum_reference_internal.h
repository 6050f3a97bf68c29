#pragma once
// modules/Crypto/c/bignum_reference_internal.h: the schoolbook product, the bit-by-bit division
// and shift-and-subtract reduction, and right-to-left square-and-multiply, kept exactly as first
// built. They define the results (values, -1 results, assertions) that the fast operations of the
// same names must reproduce; tests and benchmarks compare against them. Nothing else calls them.

#include "modules/Crypto/c/bignum.h"

#include <cstddef>
#include <cstdint>

namespace reference {

void base_big_mul(uint32_t *res, const uint32_t *lhs, size_t lhs_len, const uint32_t *rhs,
                  size_t rhs_len);
bignum *bn_new_mul(const bignum *a, const bignum *b);
void base_big_divide(uint32_t *q, uint32_t *rem, size_t rem_len, uint32_t *d, size_t d_len, int n);
int bn_divide(const bignum *a, const bignum *b, bignum *rem, bignum *d, bignum *q);
bignum *bn_new_divide(const bignum *a, const bignum *b);
void base_mod_shifted(uint32_t *a, size_t a_len, uint32_t *d, size_t d_len, int n);
int base_mod_old_big(bignum *a, const bignum *b, bignum *scratch);
int bn_mod(const bignum *a, const bignum *b, bignum *scratch, bignum *result);
int bn_mod_assign(bignum *a, const bignum *b, bignum *scratch);
int base_power_modulo(const bignum *base, const bignum *exp, const bignum *mod, bignum *mbuf,
                      bignum *altbuf, bignum *res);
bignum *bn_new_power_modulo(const bignum *base, const bignum *exp, const bignum *mod);

} // namespace reference
