#pragma once
// modules/Crypto/c/crypto_internal.h: included by every source of the module.
// The module's assertions are part of its behaviour (a broken invariant ends the process with
// the asserted expression), so it refuses to build with them switched off.

#ifdef NDEBUG
#error "The crypto module must be built without NDEBUG: its assertions are part of its behaviour"
#endif

#include <cstddef>

struct bignum;

// A new zero number with exactly `capacity` limbs, for the callers whose capacity does not follow
// the usual policy; null when allocation fails.
bignum *bn_new_capacity(size_t capacity);
