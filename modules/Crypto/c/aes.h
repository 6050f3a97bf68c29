#pragma once
// modules/Crypto/c/aes.h: the AES block cipher: key schedules, one block, and the transformation
// cut short after a given number of rounds.
// A schedule is 4 * (rounds + 1) words; word i holds schedule bytes 4i..4i+3, the first byte in
// the top bits. Bytes map to the state column by column, byte 0 at the top of column 0.

#include <cstdint>

// Writes the encryption schedule of a 128-, 192- or 256-bit key (key_bits / 8 bytes) and returns
// the round count, 10, 12 or 14; returns 0 and writes nothing for any other key size.
int aes_expand_key_encrypt(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits);

// The same for the decryption schedule of the equivalent inverse cipher: the encryption round
// keys in reverse order, InvMixColumns applied to all but the first and the last.
int aes_expand_key_decrypt(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits);

// Encrypts (decrypts, with a decryption schedule) one 16-byte block; in and out may be the same.
void aes_encrypt_block(const uint32_t *round_keys, int rounds, const uint8_t in[16],
                       uint8_t out[16]);
void aes_decrypt_block(const uint32_t *round_keys, int rounds, const uint8_t in[16],
                       uint8_t out[16]);

// Transforms block in place: the first key addition, then min(r, rounds - 1) full rounds, and
// the last round (without MixColumns) only when r equals rounds.
void aes_encrypt_rounds(const uint32_t *round_keys, int rounds, uint8_t block[16], int r);

// With m = min(r, rounds): the first key addition, m - 1 full inverse rounds, InvSubBytes and
// InvShiftRows, and the last key addition only when r equals rounds.
void aes_decrypt_rounds(const uint32_t *round_keys, int rounds, uint8_t block[16], int r);
