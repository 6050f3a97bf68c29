#pragma once
// modules/Crypto/c/bignum_kernels_internal.h: the fast cores behind the product, division,
// reduction and exponentiation operations. They compute exactly the values of the schoolbook
// methods; capacity checks, assertions and record bookkeeping stay with the callers.

#include <cstddef>
#include <cstdint>

// res[0 .. 2n) = a[0 .. n)^2; res must not overlap a.
void kernel_sqr32(uint32_t *res, const uint32_t *a, size_t n);

// Long division of a[0 .. a_len) by m[0 .. n) (n >= 1, m[n - 1] != 0), in place: afterwards
// a[0 .. min(n, a_len)) holds the remainder and every higher limb of a is zero. m must not overlap
// a. When q is not null, each non-zero quotient limb j is OR-ed into q[j] when j < q_limbs; the
// result is false when a non-zero quotient limb had no room (it is then dropped), else true.
bool kernel_divmod32(uint32_t *a, size_t a_len, const uint32_t *m, size_t n, uint32_t *q,
                     size_t q_limbs);

// Largest modulus, in 32-bit limbs, that kernel_power_odd handles; its work areas live on the
// stack and are sized for this bound (about 16 KiB).
const size_t KERNEL_POWER_MAX_LIMBS = 256;

// res[0 .. mod_len) = base^exp mod mod by Montgomery multiplication with a sliding window, for an
// odd modulus of at most KERNEL_POWER_MAX_LIMBS limbs with a non-zero top limb. base must already
// be reduced (base_len <= mod_len and base < mod); exp is not zero (exp_len >= 1, top limb set).
// res must not overlap the inputs.
void kernel_power_odd(uint32_t *res, const uint32_t *base, size_t base_len, const uint32_t *exp,
                      size_t exp_len, const uint32_t *mod, size_t mod_len);
