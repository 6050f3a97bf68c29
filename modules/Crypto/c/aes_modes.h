#pragma once
// modules/Crypto/c/aes_modes.h: AES keys and ciphers made from hexadecimal texts, whole-block
// encryption in ECB, CBC and 1-bit CFB, and padded encryption of byte strings.
// Operations return the int codes of aes_result; none prints or allocates. Input and output may
// be the same buffer but must not overlap otherwise.

#include "modules/Crypto/c/aes.h"

#include <cstdint>

enum aes_direction { AES_DIRECTION_ENCRYPT = 0, AES_DIRECTION_DECRYPT = 1 };
enum aes_mode { AES_MODE_ECB = 1, AES_MODE_CBC = 2, AES_MODE_CFB1 = 3 };

enum aes_result {
    AES_OK = 1,
    AES_NOTHING_DONE = 0,      // null input, length not positive
    AES_BAD_DIRECTION = -1,    // direction not 0 or 1
    AES_BAD_KEY = -2,          // key size not 128, 192 or 256, or a key character not hexadecimal
    AES_BAD_KEY_RECORD = -3,   // key record is null
    AES_BAD_MODE = -4,         // mode not 1, 2 or 3
    AES_BAD_STATE = -5,        // null record, key direction or mode unsuitable for the operation
    AES_BAD_IV = -7,           // an IV character not hexadecimal
    AES_BAD_PADDED_DATA = -8,  // padded decryption: length not a multiple of 16, or bad padding
};

struct aes_key {
    uint8_t direction;            // AES_DIRECTION_ENCRYPT or AES_DIRECTION_DECRYPT
    int key_bits;                 // 128, 192 or 256
    char key_material[65];        // the key as key_bits / 4 hexadecimal digits
    int rounds;                   // 10, 12 or 14
    uint32_t round_keys[60];      // the schedule for direction
    uint32_t encrypt_round_keys[60]; // always the encryption schedule (CFB-1 needs it both ways)
};

struct aes_cipher {
    uint8_t mode;   // an aes_mode
    uint8_t iv[16]; // the chaining value; CBC and CFB-1 leave it where the next call continues
};

// Stores direction, key_bits and the first key_bits / 4 characters of key_material (a shorter
// text is padded with NULs; a null key_material keeps the text already in the record), decodes
// the digits and makes the schedules. AES_OK, or AES_BAD_KEY_RECORD, AES_BAD_DIRECTION,
// AES_BAD_KEY; after a failure what was stored before it stays, the schedules keep their old
// contents and the key must not be used.
int aes_key_init(aes_key *key, uint8_t direction, int key_bits, const char *key_material);

// Sets the mode and the IV from 32 hexadecimal digits (a null iv_text gives zeros). AES_OK, or
// AES_BAD_MODE (nothing stored), AES_BAD_STATE for a null cipher, AES_BAD_IV (the bytes before the
// bad digit are stored).
int aes_cipher_init(aes_cipher *cipher, uint8_t mode, const char *iv_text);

// Encrypt or decrypt floor(input_bits / 128) whole blocks, a trailing part block ignored; the
// result is the number of bits processed. Encryption needs an encrypting key; ECB and CBC
// decryption a decrypting key; CFB-1 decryption takes either. AES_BAD_STATE for a null record, an
// unsuitable key or mode; AES_NOTHING_DONE for a null input or input_bits <= 0.
int aes_encrypt_blocks(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bits,
                       uint8_t *output);
int aes_decrypt_blocks(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bits,
                       uint8_t *output);

// ECB or CBC over input_bytes bytes padded with 1 to 16 bytes each of the pad length; output
// takes 16 * (input_bytes / 16 + 1) bytes, the result. The IV is left unchanged. AES_BAD_STATE as
// above, AES_NOTHING_DONE for a null input, input_bytes <= 0, or a length whose result would not
// fit in an int.
int aes_encrypt_padded(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bytes,
                       uint8_t *output);

// Undoes aes_encrypt_padded: the result is the number of plain bytes, output needs input_bytes.
// In CBC the IV moves through all blocks but the last. AES_BAD_PADDED_DATA when input_bytes is
// not a multiple of 16 or the padding is malformed (the blocks before the last are then already
// written); AES_BAD_STATE, AES_NOTHING_DONE as above.
int aes_decrypt_padded(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bytes,
                       uint8_t *output);

// Writes the 16-byte block after r rounds (aes_encrypt_rounds for an encrypting key,
// aes_decrypt_rounds for a decrypting one) to output; length is not used. AES_OK, AES_BAD_STATE
// for a null record, AES_BAD_DIRECTION for another direction.
int aes_cipher_rounds(aes_cipher *cipher, aes_key *key, const uint8_t *block, int length,
                      uint8_t *output, int r);
