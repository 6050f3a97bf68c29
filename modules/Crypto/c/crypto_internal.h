#pragma once
// modules/Crypto/c/crypto_internal.h: included by every source of the module.
// The module's assertions are part of its behaviour (a broken invariant ends the process with
// the asserted expression), so it refuses to build with them switched off.

#ifdef NDEBUG
#error "The crypto module must be built without NDEBUG: its assertions are part of its behaviour"
#endif
