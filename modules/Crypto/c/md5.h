#pragma once
// modules/Crypto/c/md5.h: the MD5 message digest as an incremental hash.
// A context is initialised, fed any number of byte ranges and finished; finishing wipes it, so it
// must be initialised again before it is reused.

#include <cstddef>
#include <cstdint>

struct md5_context {
    uint32_t state[4];  // the chaining values a, b, c, d
    uint32_t count[2];  // message length in bits modulo 2^64, low word first
    uint8_t buffer[64]; // the bytes of the incomplete block: (count[0] / 8) mod 64 of them
};

// Starts a digest: count 0 and the standard initial chaining values.
void md5_init(md5_context *ctx);

// Appends len bytes (input may be null when len is 0). Any size_t length is counted exactly.
void md5_update(md5_context *ctx, const uint8_t *input, size_t len);

// Pads the message, writes the 16-byte digest (state words little-endian, a first) and overwrites
// the whole context with zeros.
void md5_final(uint8_t digest[16], md5_context *ctx);

// Compresses one 64-byte block into the four state words.
void md5_transform(uint32_t state[4], const uint8_t block[64]);
