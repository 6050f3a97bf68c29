// modules/Crypto/c/aes_reference.cpp: AES and its modes the plain way: one table-driven round at
// a time in a loop, one block and one bit at a time, each mode exactly as its rule reads.
// It is the yardstick for the fast implementations and the fallback for unusual round counts.

#include "modules/Crypto/c/aes_internal.h"

#include <cstring>

namespace {

// Each mode reduces to encrypt_block or decrypt_block, which run encrypt_rounds or decrypt_rounds
// over the full round count. The state is four big-endian words, one per column, with row 0 in the
// top byte. ECB and CBC decryption need the schedule from expand_key_decrypt, which is already in
// the order of use, so both directions walk rk forwards. The chained modes leave the next chaining
// value in iv, so a message can be split over several calls. aes_reference_engine exports the
// functions.
const aes_table_set &T = aes_tables;

uint32_t sub_word(uint32_t w)
{
    return static_cast<uint32_t>(T.sbox[w >> 24]) << 24 |
           static_cast<uint32_t>(T.sbox[(w >> 16) & 0xff]) << 16 |
           static_cast<uint32_t>(T.sbox[(w >> 8) & 0xff]) << 8 | T.sbox[w & 0xff];
}

// Multiplies in GF(2^8) by shift and add: a doubles per step, and 0x1b is folded in when its top
// bit falls out. For gf_mul(0x80, 2), a becomes 0x1b while b drops to 1, so the product is 0x1b.
uint8_t gf_mul(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        b >>= 1;
    }
    return product;
}

// Row 0 is the top byte on the way in and out. The word 0x01000000 picks the first column of m and
// gives 0x0e090d0b.
uint32_t inv_mix_column(uint32_t w)
{
    uint8_t a[4] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                    static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
    static const uint8_t m[4][4] = {{14, 11, 13, 9}, {9, 14, 11, 13}, {13, 9, 14, 11}, {11, 13, 9, 14}};
    uint32_t out = 0;
    for (int row = 0; row < 4; row++) {
        uint8_t b = 0;
        for (int k = 0; k < 4; k++)
            b ^= gf_mul(a[k], m[row][k]);
        out = out << 8 | b;
    }
    return out;
}

int expand_key_encrypt(uint32_t w[60], const uint8_t *key, int key_bits)
{
    // Other key sizes return 0 with w untouched. For 256 bits nk is 8 and rounds is 14, so the
    // schedule fills all 60 words.
    if (key_bits != 128 && key_bits != 192 && key_bits != 256)
        return 0;
    int nk = key_bits / 32;
    int rounds = nk + 6;
    for (int i = 0; i < nk; i++)
        w[i] = aes_load_be32(key + 4 * i);
    for (int i = nk; i < 4 * (rounds + 1); i++) {
        uint32_t temp = w[i - 1];
        // One word in nk gets the rotation and round constant; the first, at i == nk, uses
        // rcon[0]. The extra substitution halfway applies to 256-bit keys alone, as only there
        // does nk exceed 6.
        if (i % nk == 0)
            temp = sub_word(temp << 8 | temp >> 24) ^ T.rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            temp = sub_word(temp);
        w[i] = w[i - nk] ^ temp;
    }
    return rounds;
}

int expand_key_decrypt(uint32_t dk[60], const uint8_t *key, int key_bits)
{
    uint32_t ek[60];
    int rounds = expand_key_encrypt(ek, key, key_bits);
    if (!rounds)
        return 0;
    // The last encryption key comes first: with 10 rounds, dk[0..3] is ek[40..43].
    for (int r = 0; r <= rounds; r++)
        for (int c = 0; c < 4; c++)
            dk[4 * r + c] = ek[4 * (rounds - r) + c];
    // A td lookup applies InvMixColumns before the round key is added, so the inner keys must be
    // mixed to match. The outer two are added where no mixing takes place and stay as they are.
    for (int r = 1; r < rounds; r++)
        for (int c = 0; c < 4; c++)
            dk[4 * r + c] = inv_mix_column(dk[4 * r + c]);
    aes_wipe(ek, sizeof ek);
    return rounds;
}

void encrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; c++)
        s[c] = aes_load_be32(block + 4 * c) ^ rk[c];
    // For 10 rounds, r = 3 gives three full rounds and stops; r = 10 gives nine and then the last
    // round below.
    int full = r < rounds - 1 ? r : rounds - 1;
    for (int i = 1; i <= full; i++) {
        // A te lookup joins SubBytes and MixColumns; ShiftRows is the choice of column, row n
        // coming from column c + n. The result goes to t because later columns still read the old
        // s.
        for (int c = 0; c < 4; c++)
            t[c] = T.te[0][s[c] >> 24] ^ T.te[1][(s[(c + 1) & 3] >> 16) & 0xff] ^
                   T.te[2][(s[(c + 2) & 3] >> 8) & 0xff] ^ T.te[3][s[(c + 3) & 3] & 0xff] ^
                   rk[4 * i + c];
        memcpy(s, t, sizeof s);
    }
    // The last round has no MixColumns, so it uses the bare S-box.
    if (r == rounds) {
        for (int c = 0; c < 4; c++)
            t[c] = (static_cast<uint32_t>(T.sbox[s[c] >> 24]) << 24 |
                    static_cast<uint32_t>(T.sbox[(s[(c + 1) & 3] >> 16) & 0xff]) << 16 |
                    static_cast<uint32_t>(T.sbox[(s[(c + 2) & 3] >> 8) & 0xff]) << 8 |
                    T.sbox[s[(c + 3) & 3] & 0xff]) ^
                   rk[4 * rounds + c];
        memcpy(s, t, sizeof s);
    }
    for (int c = 0; c < 4; c++)
        aes_store_be32(block + 4 * c, s[c]);
}

// Takes the schedule from expand_key_decrypt. For r from 1 to rounds - 1 the result equals the
// state encrypt_rounds leaves after rounds - r rounds; r == rounds gives the plaintext.
void decrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; c++)
        s[c] = aes_load_be32(block + 4 * c) ^ rk[c];
    int m = r < rounds ? r : rounds;
    for (int i = 1; i < m; i++) {
        for (int c = 0; c < 4; c++)
            t[c] = T.td[0][s[c] >> 24] ^ T.td[1][(s[(c + 3) & 3] >> 16) & 0xff] ^
                   T.td[2][(s[(c + 2) & 3] >> 8) & 0xff] ^ T.td[3][s[(c + 1) & 3] & 0xff] ^
                   rk[4 * i + c];
        memcpy(s, t, sizeof s);
    }
    for (int c = 0; c < 4; c++) {
        t[c] = static_cast<uint32_t>(T.inv_sbox[s[c] >> 24]) << 24 |
               static_cast<uint32_t>(T.inv_sbox[(s[(c + 3) & 3] >> 16) & 0xff]) << 16 |
               static_cast<uint32_t>(T.inv_sbox[(s[(c + 2) & 3] >> 8) & 0xff]) << 8 |
               T.inv_sbox[s[(c + 1) & 3] & 0xff];
        // A shortened run stops before the key addition, which is what makes it line up with the
        // encryption state.
        if (r == rounds)
            t[c] ^= rk[4 * rounds + c];
    }
    for (int c = 0; c < 4; c++)
        aes_store_be32(block + 4 * c, t[c]);
}

void encrypt_block(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    // Working on a copy lets in and out be the same buffer.
    uint8_t block[16];
    memcpy(block, in, 16);
    encrypt_rounds(rk, rounds, block, rounds);
    memcpy(out, block, 16);
}

void decrypt_block(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    uint8_t block[16];
    memcpy(block, in, 16);
    decrypt_rounds(rk, rounds, block, rounds);
    memcpy(out, block, 16);
}

void encrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    for (size_t i = 0; i < blocks; i++)
        encrypt_block(rk, rounds, in + 16 * i, out + 16 * i);
}

void decrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    for (size_t i = 0; i < blocks; i++)
        decrypt_block(rk, rounds, in + 16 * i, out + 16 * i);
}

void encrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    uint8_t chain[16];
    memcpy(chain, iv, 16);
    for (size_t i = 0; i < blocks; i++) {
        uint8_t block[16];
        for (int k = 0; k < 16; k++)
            block[k] = in[16 * i + k] ^ chain[k];
        encrypt_block(rk, rounds, block, out + 16 * i);
        // The block just written becomes the next chaining value, and after the loop it goes back
        // to iv.
        memcpy(chain, out + 16 * i, 16);
    }
    memcpy(iv, chain, 16);
}

void decrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    for (size_t i = 0; i < blocks; i++) {
        uint8_t cipher[16], plain[16];
        // The cipher block is copied first because out may overwrite it, and it is still needed as
        // the next chaining value.
        memcpy(cipher, in + 16 * i, 16);
        decrypt_block(rk, rounds, cipher, plain);
        for (int k = 0; k < 16; k++)
            out[16 * i + k] = plain[k] ^ iv[k];
        memcpy(iv, cipher, 16);
    }
}

// Shifts the 128-bit value iv (byte 0 most significant) left by one, bit entering at the bottom.
void shift_in(uint8_t iv[16], int bit)
{
    // Going upwards, iv[k + 1] still has its old top bit when iv[k] takes it: 0x01, 0x80 turns the
    // first byte into 0x03.
    for (int k = 0; k < 15; k++)
        iv[k] = static_cast<uint8_t>(iv[k] << 1 | iv[k + 1] >> 7);
    iv[15] = static_cast<uint8_t>(iv[15] << 1 | bit);
}

// Both directions encrypt the register, so rk is the encryption schedule for decryption too. A
// block of 16 bytes costs 128 encryptions.
void cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
          size_t blocks, bool encrypt)
{
    for (size_t i = 0; i < blocks; i++) {
        uint8_t input[16], output[16];
        memcpy(input, in + 16 * i, 16);
        memcpy(output, input, 16);
        for (int k = 0; k < 128; k++) {
            uint8_t t[16];
            encrypt_block(rk, rounds, iv, t);
            // Bits go from the top of each byte down: k = 10 is byte 1, mask 0x20.
            int mask = 0x80 >> (k % 8);
            if (t[0] & 0x80)
                output[k / 8] ^= mask;
            // The cipher bit is fed back: the new output bit when encrypting, which must therefore
            // be flipped first, or the untouched input bit when decrypting.
            const uint8_t *cipher = encrypt ? output : input;
            shift_in(iv, (cipher[k / 8] & mask) ? 1 : 0);
        }
        memcpy(out + 16 * i, output, 16);
    }
}

void encrypt_cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                  size_t blocks)
{
    cfb1(rk, rounds, iv, in, out, blocks, true);
}

void decrypt_cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                  size_t blocks)
{
    cfb1(rk, rounds, iv, in, out, blocks, false);
}

} // namespace

// The entries are positional, and encrypt and decrypt pairs share a signature, so swapping two
// would still compile.
const aes_engine aes_reference_engine = {
    expand_key_encrypt, expand_key_decrypt, encrypt_ecb,  decrypt_ecb,    encrypt_cbc,
    decrypt_cbc,        encrypt_cfb1,       decrypt_cfb1, encrypt_rounds, decrypt_rounds,
};
