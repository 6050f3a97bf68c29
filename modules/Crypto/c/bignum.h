#pragma once
// modules/Crypto/c/bignum.h: the unsigned big-number record and its basic operations.
// Invariants: len <= size; normal form (zero has len 0, otherwise limb len - 1 is non-zero);
// clean tail (limbs len .. size - 1 are zero). The arithmetic relies on all three.

#include <cstddef>
#include <cstdint>

struct bignum {
    uint32_t *data; // heap array of `size` limbs, least significant first, owned by the record
    size_t len;     // limbs in use
    size_t size;    // capacity of data in limbs
};

// Constructors. Each returns a new record with a zeroed array (the caller owns it and releases it
// with bn_free), or null when an allocation fails. The capacity policy for a requested length n is
// max(16, n + n / 2 + 1) limbs.
bignum *bn_new(uint32_t w);                      // value w, capacity 25
bignum *bn_new_sized(uint32_t w, size_t n);      // value w, capacity by the policy for n
bignum *bn_new_power_of_two(unsigned int bit);   // 2^bit, capacity by the policy for bit/32 + 1
bignum *bn_dup(const bignum *a);                 // copy of a, capacity max(16, a->len)
bignum *bn_dup_sized(const bignum *a, size_t n); // copy of a, capacity max(16, n, a->len)

// Releases the array and the record; accepts null.
void bn_free(bignum *num);

// Lowers len while the top limb is zero. Asserts "num->len <= num->size".
void bn_normalize(bignum *num);

// The operations below that return int give 0 on success and -1 when a capacity is too small;
// the number is then left as it was.

// dst = src, keeping src's form; zeroes dst's tail. -1 when dst->size < src->len.
int bn_copy(bignum *dst, const bignum *src);

// num = w with len 1, also when w is 0 (the one result that is not normalised). -1 when size is 0.
int bn_set_word(bignum *num, uint32_t w);

// num = 2^bit with len bit / 32 + 1. -1 when bit / 32 >= size.
int bn_set_power_of_two(bignum *num, unsigned int bit);

// Comparisons, 1 or 0. Operands must be normalised.
int bn_less(const bignum *a, const bignum *b);
int bn_less_equal(const bignum *a, const bignum *b);
int bn_equal(const bignum *a, const bignum *b);
int bn_less_word(const bignum *num, uint32_t w);
int bn_less_equal_word(const bignum *num, uint32_t w);
int bn_equal_word(const bignum *num, uint32_t w);
int bn_greater_word(const bignum *num, uint32_t w);

// Position of the highest set bit; 0 for the values 0 and 1.
int bn_top_bit(const bignum *num);

// a += b. -1 when a->size < max(a->len, b->len) + 1 (the room is needed even without a carry).
// a and b may be the same record.
int bn_add(bignum *a, const bignum *b);

// num += w. Needs a spare limb (len < size) only when the carry leaves the top limb; a sum that
// does not fit the capacity is a programming error (asserted "num->len < num->size").
void bn_add_word(bignum *num, uint32_t w);

// a -= b; asserts "b_len <= a_len". The caller guarantees b <= a; otherwise a becomes the
// difference modulo 2^(32 * a->len).
void bn_subtract(bignum *a, const bignum *b);

// num -= w. The caller guarantees num >= w; otherwise num becomes the difference modulo
// 2^(32 * num->len).
void bn_subtract_word(bignum *num, uint32_t w);

// num *= 2. -1 when the result needs more than size limbs.
int bn_shift_left_one(bignum *num);

// num *= 2^bits. -1 when (bits + bn_top_bit(num)) / 32 + 1 exceeds size (also for zero).
int bn_shift_left(bignum *num, unsigned int bits);

// num = num / 2 and num = num / 2^bits, rounded down.
void bn_shift_right_one(bignum *num);
void bn_shift_right(bignum *num, unsigned int bits);

// a |= b. Asserts "a->size >= b->len".
void bn_or(bignum *a, const bignum *b);

// Returns s and sets *odd to a new number (owned by the caller) with num = 2^s * odd. Zero gives 0
// and a zero *odd. When the copy cannot be allocated, *odd is null and the result is 0.
int bn_split_twos(const bignum *num, bignum **odd);

// Writes num as a minimal big-endian byte string (no leading zero bytes; zero gives no bytes) to
// the start of buf. *buf_len is the buffer's size on entry and the string's length on success.
// When *buf_len < 4 * num->len, sets *buf_len to 4 * num->len (the size to retry with) and returns
// "Buffer given to bn_get_data is too small". Returns null on success.
const char *bn_get_data(const bignum *num, uint8_t *buf, size_t *buf_len);

// Sets num from the big-endian byte string bytes[0 .. n); leading zero bytes are allowed. Grows the
// array to (n + 3) / 4 limbs when it is too small (the capacity never shrinks); when that
// allocation fails, returns "Unable to allocate space for new data" and leaves num unchanged.
// Returns null on success.
const char *bn_set_data(bignum *num, const uint8_t *bytes, size_t n);

// Sets *text to a new NUL-terminated decimal string of num (the caller frees it with free). When an
// allocation fails, *text is left unchanged.
void bn_to_decimal(char **text, const bignum *num);

// New number a * b (the caller owns it), capacity by the policy for a->len + b->len; null when
// allocation fails. a and b may be the same record.
bignum *bn_new_mul(const bignum *a, const bignum *b);

// q = a / b rounded down; rem and d are scratch numbers. -1 when rem->size < a->len,
// d->size < b->len, b shifted left until it exceeds a does not fit d, b is zero, or q cannot hold
// the quotient (a->len - b->len + 1 limbs always suffice). q may be the same record as a or b;
// rem, d and q must be three different records.
int bn_divide(const bignum *a, const bignum *b, bignum *rem, bignum *d, bignum *q);

// New number a / b rounded down; null for b = 0 or when allocation fails.
bignum *bn_new_divide(const bignum *a, const bignum *b);

// New number base^exp mod mod with scratch numbers sized here; null when allocation fails or mod
// is zero (with a non-zero exp).
bignum *bn_new_power_modulo(const bignum *base, const bignum *exp, const bignum *mod);
