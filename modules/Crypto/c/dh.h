#pragma once
// modules/Crypto/c/dh.h: Diffie-Hellman over the multiplicative group modulo a prime: group
// parameters (P prime with P = 1 mod 2q for a prime q of about half its size, G generating the
// subgroup of order q) and key pairs whose public value passes the key check.

#include "modules/Crypto/c/bignum.h"
#include "modules/Crypto/c/random.h"

// Key pairs tried before dh_generate_key gives up on a group none of whose powers passes the check.
const int DH_MAX_KEY_ATTEMPTS = 1000;

// Sets *p_out and *g_out to new numbers P (exactly `bits` bits, P = 1 mod 2q for a prime q of
// bits / 2 + 1 bits) and G = 2^((P - 1) / q) mod P, owned by the caller; on any failure (bits < 2,
// out of memory, no prime found) both are set to null and nothing is leaked. fill gives the random
// starts of the two prime searches; their witnesses always come from urandom_read, so this must
// run on one thread at a time.
void dh_generate_parameters(int bits, bignum **p_out, bignum **g_out, bn_fill_callback fill);

// Makes a key pair for modulus p and generator g: *priv_out = x, 4 * g->len random bytes from
// fill, and *pub_out = y = g^x mod p, where y^2 mod p is neither 0, 1 nor y (for a prime p that
// rejects exactly y = 0, 1 and p - 1); a rejected pair is freed and another drawn. Returns null on
// success, else a message; the caller frees whatever numbers the outputs hold after an error:
//   "Error getting a random number for the key exchange": *priv_out null, *pub_out untouched by
//       this attempt (null after a rejected attempt);
//   "Error calculating public part of shared secret key": *priv_out set, *pub_out null;
//   "Error allocating primary memory for key check",
//   "Error allocating secondary memory for key check": both set;
//   "No key pair passed the key check in 1000 attempts": both null.
const char *dh_generate_key(bignum **pub_out, bignum **priv_out, const bignum *p, const bignum *g,
                            bn_fill_callback fill);
