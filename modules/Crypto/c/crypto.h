#pragma once
// modules/Crypto/c/crypto.h: the crypto module's whole public interface: big numbers, random
// numbers and primes, key exchange, MD5 and AES.

#include "modules/Crypto/c/aes.h"
#include "modules/Crypto/c/aes_modes.h"
#include "modules/Crypto/c/base_bignum_c.h"
#include "modules/Crypto/c/bignum.h"
#include "modules/Crypto/c/dh.h"
#include "modules/Crypto/c/md5.h"
#include "modules/Crypto/c/prime.h"
#include "modules/Crypto/c/random.h"
