// modules/Crypto/c/aes_modes.cpp: key and cipher records, the block modes and the padding.
// The checks and their order are fixed here once; the block work goes to whichever
// implementation is active, all of which give the same bytes.

#include "modules/Crypto/c/aes_modes.h"

#include "modules/Crypto/c/aes_internal.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// The value of one hexadecimal digit, or -1. Key digits are secret, so no table look-up.
int hex_digit(char ch)
{
    unsigned c = static_cast<unsigned char>(ch);
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and one
    // comparison checks both ends of the range: '/' is 47, and 47 - 48 becomes 4294967295.
    if (c - '0' < 10)
        return static_cast<int>(c - '0');
    // Setting bit 0x20 folds upper case onto lower case: 'B' is 0x42, becomes 0x62, and gives 1 +
    // 10 = 11.
    unsigned lower = c | 0x20;
    if (lower - 'a' < 6)
        return static_cast<int>(lower - 'a' + 10);
    return -1;
}

} // namespace

int aes_key_init(aes_key *key, uint8_t direction, int key_bits, const char *key_material)
{
    if (!key)
        return AES_BAD_KEY_RECORD;
    if (direction > AES_DIRECTION_DECRYPT)
        return AES_BAD_DIRECTION;
    // Fields are stored as soon as each check passes, so a bad key size leaves the new direction
    // beside the old key_bits and schedules.
    key->direction = direction;
    if (key_bits != 128 && key_bits != 192 && key_bits != 256)
        return AES_BAD_KEY;
    key->key_bits = key_bits;
    const int digits = key_bits / 4;
    if (key_material) {
        int i = 0;
        // Copying stops at the terminator, so a short text is not read past its end; characters
        // beyond the needed digits are ignored.
        for (; i < digits && key_material[i]; i++)
            key->key_material[i] = key_material[i];
        // The NULs overwrite digits left from an earlier key. hex_digit rejects them, so a short
        // text ends in AES_BAD_KEY instead of mixing two keys.
        for (; i < digits; i++)
            key->key_material[i] = '\0';
    }
    // The last place is never a digit: the text is always terminated.
    key->key_material[64] = '\0';

    uint8_t bytes[32];
    for (int i = 0; i < key_bits / 8; i++) {
        // Two digits make one byte, the high half first: "3f" gives 3 << 4 | 15 = 63. A 128-bit
        // key takes 32 digits for 16 bytes.
        int high = hex_digit(key->key_material[2 * i]);
        int low = hex_digit(key->key_material[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The bytes decoded before the bad digit are already key material, so they are wiped
            // on this exit too.
            aes_wipe(bytes, sizeof bytes);
            return AES_BAD_KEY;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    const aes_engine *engine = aes_active_engine();
    if (direction == AES_DIRECTION_DECRYPT)
        key->rounds = engine->expand_key_decrypt(key->round_keys, bytes, key_bits);
    else
        key->rounds = engine->expand_key_encrypt(key->round_keys, bytes, key_bits);
    // Made for a decrypting key as well, because CFB-1 runs the cipher forwards in both
    // directions. The returned round count is the one already stored, as it depends only on the
    // key size.
    engine->expand_key_encrypt(key->encrypt_round_keys, bytes, key_bits);
    aes_wipe(bytes, sizeof bytes);
    return AES_OK;
}

int aes_cipher_init(aes_cipher *cipher, uint8_t mode, const char *iv_text)
{
    // The mode is judged before the record, so a bad mode with a null cipher gives AES_BAD_MODE.
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CFB1)
        return AES_BAD_MODE;
    if (!cipher)
        return AES_BAD_STATE;
    // Stored before the IV is decoded, so the new mode stays even when AES_BAD_IV is returned.
    cipher->mode = mode;
    if (!iv_text) {
        memset(cipher->iv, 0, sizeof cipher->iv);
        return AES_OK;
    }
    // A digit is read only after the one before it proved a digit, so a short text is never
    // read past its terminator.
    for (int i = 0; i < 16; i++) {
        int high = hex_digit(iv_text[2 * i]);
        if (high < 0)
            return AES_BAD_IV;
        int low = hex_digit(iv_text[2 * i + 1]);
        if (low < 0)
            return AES_BAD_IV;
        cipher->iv[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return AES_OK;
}

int aes_encrypt_blocks(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bits,
                       uint8_t *output)
{
    if (!cipher || !key || key->direction != AES_DIRECTION_ENCRYPT)
        return AES_BAD_STATE;
    if (!input || input_bits <= 0)
        return AES_NOTHING_DONE;
    // Division drops a part block: 300 bits give 2 blocks and a result of 256. Fewer than 128 bits
    // give no blocks and a result of 0, the same value as AES_NOTHING_DONE.
    const size_t blocks = static_cast<size_t>(input_bits / 128);
    const aes_engine *engine = aes_active_engine();
    switch (cipher->mode) {
    case AES_MODE_ECB:
        engine->encrypt_ecb(key->round_keys, key->rounds, input, output, blocks);
        break;
    case AES_MODE_CBC:
        engine->encrypt_cbc(key->round_keys, key->rounds, cipher->iv, input, output, blocks);
        break;
    case AES_MODE_CFB1:
        engine->encrypt_cfb1(key->encrypt_round_keys, key->rounds, cipher->iv, input, output,
                             blocks);
        break;
    default:
        return AES_BAD_STATE;
    }
    return 128 * static_cast<int>(blocks);
}

int aes_decrypt_blocks(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bits,
                       uint8_t *output)
{
    if (!cipher || !key)
        return AES_BAD_STATE;
    const aes_engine *engine = aes_active_engine();
    // The sign is tested before the conversion, since a negative length cast to size_t would
    // become an enormous count. The error for such input waits for the mode cases below, where
    // state errors may come first.
    const size_t blocks = input_bits > 0 ? static_cast<size_t>(input_bits / 128) : 0;
    switch (cipher->mode) {
    // No direction check here: encrypt_round_keys is filled for either kind of key.
    case AES_MODE_CFB1:
        if (!input || input_bits <= 0)
            return AES_NOTHING_DONE;
        engine->decrypt_cfb1(key->encrypt_round_keys, key->rounds, cipher->iv, input, output,
                             blocks);
        break;
    case AES_MODE_ECB:
    case AES_MODE_CBC:
        // The key is checked before the input, so a wrong key with a null input reports
        // AES_BAD_STATE.
        if (key->direction != AES_DIRECTION_DECRYPT)
            return AES_BAD_STATE;
        if (!input || input_bits <= 0)
            return AES_NOTHING_DONE;
        if (cipher->mode == AES_MODE_ECB)
            engine->decrypt_ecb(key->round_keys, key->rounds, input, output, blocks);
        else
            engine->decrypt_cbc(key->round_keys, key->rounds, cipher->iv, input, output, blocks);
        break;
    default:
        return AES_BAD_STATE;
    }
    return 128 * static_cast<int>(blocks);
}

int aes_encrypt_padded(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bytes,
                       uint8_t *output)
{
    if (!cipher || !key || key->direction != AES_DIRECTION_ENCRYPT)
        return AES_BAD_STATE;
    // The result, 16 * (input_bytes / 16 + 1), must be an int.
    if (!input || input_bytes <= 0 || input_bytes / 16 >= INT_MAX / 16)
        return AES_NOTHING_DONE;
    if (cipher->mode != AES_MODE_ECB && cipher->mode != AES_MODE_CBC)
        return AES_BAD_STATE;
    const aes_engine *engine = aes_active_engine();
    const size_t whole = static_cast<size_t>(input_bytes / 16);
    // For 20 input bytes, whole is 1 and rest is 4: the last block holds those 4 bytes and twelve
    // bytes of value 12, and the result is 32. For 16 bytes, rest is 0 and a full block of
    // sixteens is added, so the decrypting side has a pad to remove in either case.
    const int rest = input_bytes % 16;
    // The last block is built before any output is written: output may be input.
    uint8_t last[16];
    memcpy(last, input + 16 * whole, static_cast<size_t>(rest));
    memset(last + rest, 16 - rest, static_cast<size_t>(16 - rest));
    if (cipher->mode == AES_MODE_ECB) {
        engine->encrypt_ecb(key->round_keys, key->rounds, input, output, whole);
        engine->encrypt_ecb(key->round_keys, key->rounds, last, output + 16 * whole, 1);
    } else {
        // Working on a copy keeps cipher->iv unchanged. The first call leaves in chain the value
        // from which the padded block must continue, so the two calls cannot be swapped.
        uint8_t chain[16];
        memcpy(chain, cipher->iv, sizeof chain);
        engine->encrypt_cbc(key->round_keys, key->rounds, chain, input, output, whole);
        engine->encrypt_cbc(key->round_keys, key->rounds, chain, last, output + 16 * whole, 1);
    }
    aes_wipe(last, sizeof last);
    return 16 * (static_cast<int>(whole) + 1);
}

int aes_decrypt_padded(aes_cipher *cipher, aes_key *key, const uint8_t *input, int input_bytes,
                       uint8_t *output)
{
    if (!cipher || !key || key->direction != AES_DIRECTION_DECRYPT)
        return AES_BAD_STATE;
    if (!input || input_bytes <= 0)
        return AES_NOTHING_DONE;
    if (input_bytes % 16)
        return AES_BAD_PADDED_DATA;
    if (cipher->mode != AES_MODE_ECB && cipher->mode != AES_MODE_CBC)
        return AES_BAD_STATE;
    const aes_engine *engine = aes_active_engine();
    const size_t blocks = static_cast<size_t>(input_bytes / 16);
    // At least one block exists here, because the length is positive and a multiple of 16; blocks
    // - 1 cannot wrap.
    const uint8_t *last_in = input + 16 * (blocks - 1);
    uint8_t last[16];
    // The last block is decrypted first, before output (which may be input) is written; in CBC
    // its chaining value is the block before it, or the IV.
    if (cipher->mode == AES_MODE_ECB) {
        engine->decrypt_ecb(key->round_keys, key->rounds, last_in, last, 1);
        engine->decrypt_ecb(key->round_keys, key->rounds, input, output, blocks - 1);
    } else {
        uint8_t chain[16];
        // The preceding ciphertext block is copied now, since decrypting in place would later
        // overwrite it. The copy also keeps this out-of-order step from moving cipher->iv.
        memcpy(chain, blocks > 1 ? last_in - 16 : cipher->iv, sizeof chain);
        engine->decrypt_cbc(key->round_keys, key->rounds, chain, last_in, last, 1);
        // With a single block the count is zero and this call has nothing to process; the IV then
        // served only through the copy above.
        engine->decrypt_cbc(key->round_keys, key->rounds, cipher->iv, input, output, blocks - 1);
    }
    // The check looks at all sixteen bytes whatever the pad length, so its time tells nothing.
    const int pad = last[15];
    // The range test is needed beside the loop: a pad of 0 would select no bytes there and pass.
    int bad = pad < 1 || pad > 16;
    // The operators & and |= evaluate both sides without branching on the plaintext. With pad 3,
    // the bytes at 13, 14 and 15 must each equal 3, and the others do not affect bad.
    for (int i = 0; i < 16; i++)
        bad |= (i >= 16 - pad) & (last[i] != pad);
    if (bad) {
        aes_wipe(last, sizeof last);
        return AES_BAD_PADDED_DATA;
    }
    // Only plain bytes reach output: a pad of 12 copies 4 bytes, so 32 input bytes return 20, and
    // a pad of 16 copies none.
    memcpy(output + 16 * (blocks - 1), last, static_cast<size_t>(16 - pad));
    aes_wipe(last, sizeof last);
    return input_bytes - pad;
}

int aes_cipher_rounds(aes_cipher *cipher, aes_key *key, const uint8_t *block, int length,
                      uint8_t *output, int r)
{
    (void)length;
    if (!cipher || !key)
        return AES_BAD_STATE;
    // The direction decides which schedule round_keys holds, so a value that is neither must stop
    // here before a transformation is chosen.
    if (key->direction != AES_DIRECTION_ENCRYPT && key->direction != AES_DIRECTION_DECRYPT)
        return AES_BAD_DIRECTION;
    // The engine transforms its block in place, so a copy leaves the caller's block unchanged
    // unless output is the same buffer.
    uint8_t work[16];
    memcpy(work, block, sizeof work);
    if (key->direction == AES_DIRECTION_ENCRYPT)
        aes_active_engine()->encrypt_rounds(key->round_keys, key->rounds, work, r);
    else
        aes_active_engine()->decrypt_rounds(key->round_keys, key->rounds, work, r);
    memcpy(output, work, sizeof work);
    return AES_OK;
}
