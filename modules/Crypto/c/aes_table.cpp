// modules/Crypto/c/aes_table.cpp: AES over the round tables with every round written out and the
// state kept in four words from the first key addition to the last, for 10, 12 and 14 rounds.
// Other round counts go to the reference code, which handles any count.

#include "modules/Crypto/c/aes_internal.h"

#include <cstring>

namespace {

// A bulk call first checks the round count and, if it is not one of the three, passes the whole
// call on to aes_reference_engine. Otherwise blocks are loaded as big-endian words, run through
// encrypt_words or decrypt_words, and stored again. The chained modes keep the chaining value in
// words during the loop and write iv once at the end. Schedules have the same layout as in the
// reference code, so rk can be handed over unchanged.
const aes_table_set &T = aes_tables;

// The block functions are meant to dissolve into each mode's loop, state words in registers.
#define AES_INLINE inline __attribute__((always_inline))

// One full round from s to t with round key k. ShiftRows sends the bytes of column j (rows
// 0..3) to columns j, j-1, j-2, j-3; the inverse to j, j+1, j+2, j+3. Each source word is taken
// apart once and dropped, which keeps few words alive at a time.
#define COLUMN(tab, t, s, j, r1, r2, r3)                                                          \
    t##j ^= tab[0][s##j >> 24];                                                                   \
    t##r1 ^= tab[1][(s##j >> 16) & 0xff];                                                         \
    t##r2 ^= tab[2][(s##j >> 8) & 0xff];                                                          \
    t##r3 ^= tab[3][s##j & 0xff]

// All four t words must hold their round key before the first COLUMN, since each COLUMN XORs into
// all of them. t and s must be different sets of variables, because s is still read after t has
// been written. For column 0 the targets 3, 2, 1 are j-1, j-2, j-3 modulo 4.
#define ENC_ROUND(t, s, k)                                                                         \
    t##0 = (k)[0];                                                                                 \
    t##1 = (k)[1];                                                                                 \
    t##2 = (k)[2];                                                                                 \
    t##3 = (k)[3];                                                                                 \
    COLUMN(T.te, t, s, 0, 3, 2, 1);                                                                \
    COLUMN(T.te, t, s, 1, 0, 3, 2);                                                                \
    COLUMN(T.te, t, s, 2, 1, 0, 3);                                                                \
    COLUMN(T.te, t, s, 3, 2, 1, 0)

// Same scheme with the shifts reversed. The td tables include InvMixColumns, so k must come from a
// decryption schedule whose inner keys were mixed.
#define DEC_ROUND(t, s, k)                                                                         \
    t##0 = (k)[0];                                                                                 \
    t##1 = (k)[1];                                                                                 \
    t##2 = (k)[2];                                                                                 \
    t##3 = (k)[3];                                                                                 \
    COLUMN(T.td, t, s, 0, 1, 2, 3);                                                                \
    COLUMN(T.td, t, s, 1, 2, 3, 0);                                                                \
    COLUMN(T.td, t, s, 2, 3, 0, 1);                                                                \
    COLUMN(T.td, t, s, 3, 0, 1, 2)

// Builds one column of the last round, which has no column mixing: the top byte comes from a, the
// next from b, then c and d. The caller expresses ShiftRows or its inverse by the order of the
// arguments.
AES_INLINE uint32_t sub_bytes(const uint8_t *box, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return static_cast<uint32_t>(box[a >> 24]) << 24 |
           static_cast<uint32_t>(box[(b >> 16) & 0xff]) << 16 |
           static_cast<uint32_t>(box[(c >> 8) & 0xff]) << 8 | box[d & 0xff];
}

// Guards the unrolled block functions, which would give a wrong result for another count: with 11
// they would run eleven full rounds and then add the key at rk + 44 a second time.
inline bool fast_rounds(int rounds)
{
    return rounds == 10 || rounds == 12 || rounds == 14;
}

// Encrypts the state words w in place; rounds is 10, 12 or 14.
AES_INLINE void encrypt_words(const uint32_t *rk, int rounds, uint32_t w[4])
{
    uint32_t s0 = w[0] ^ rk[0], s1 = w[1] ^ rk[1], s2 = w[2] ^ rk[2], s3 = w[3] ^ rk[3];
    uint32_t t0, t1, t2, t3;
    // The roles of s and t alternate to save copying. The number of full rounds is 9, 11 or 13,
    // odd in each case, so the state ends up in t and the last round can read t whatever the key
    // size.
    ENC_ROUND(t, s, rk + 4);
    ENC_ROUND(s, t, rk + 8);
    ENC_ROUND(t, s, rk + 12);
    ENC_ROUND(s, t, rk + 16);
    ENC_ROUND(t, s, rk + 20);
    ENC_ROUND(s, t, rk + 24);
    ENC_ROUND(t, s, rk + 28);
    ENC_ROUND(s, t, rk + 32);
    ENC_ROUND(t, s, rk + 36);
    // Twelve rounds add full rounds 10 and 11; fourteen add 12 and 13 as well.
    if (rounds > 10) {
        ENC_ROUND(s, t, rk + 40);
        ENC_ROUND(t, s, rk + 44);
        if (rounds > 12) {
            ENC_ROUND(s, t, rk + 48);
            ENC_ROUND(t, s, rk + 52);
        }
    }
    // Moves to the last round key, which for 14 rounds starts at word 56.
    rk += 4 * rounds;
    // Output column j takes its rows from columns j, j+1, j+2, j+3, modulo 4.
    w[0] = sub_bytes(T.sbox, t0, t1, t2, t3) ^ rk[0];
    w[1] = sub_bytes(T.sbox, t1, t2, t3, t0) ^ rk[1];
    w[2] = sub_bytes(T.sbox, t2, t3, t0, t1) ^ rk[2];
    w[3] = sub_bytes(T.sbox, t3, t0, t1, t2) ^ rk[3];
}

// Mirrors encrypt_words with the inverse tables; rk must be the schedule from expand_key_decrypt,
// which is why its keys are also read forwards. The odd number of full rounds again leaves the
// state in t.
AES_INLINE void decrypt_words(const uint32_t *rk, int rounds, uint32_t w[4])
{
    uint32_t s0 = w[0] ^ rk[0], s1 = w[1] ^ rk[1], s2 = w[2] ^ rk[2], s3 = w[3] ^ rk[3];
    uint32_t t0, t1, t2, t3;
    DEC_ROUND(t, s, rk + 4);
    DEC_ROUND(s, t, rk + 8);
    DEC_ROUND(t, s, rk + 12);
    DEC_ROUND(s, t, rk + 16);
    DEC_ROUND(t, s, rk + 20);
    DEC_ROUND(s, t, rk + 24);
    DEC_ROUND(t, s, rk + 28);
    DEC_ROUND(s, t, rk + 32);
    DEC_ROUND(t, s, rk + 36);
    if (rounds > 10) {
        DEC_ROUND(s, t, rk + 40);
        DEC_ROUND(t, s, rk + 44);
        if (rounds > 12) {
            DEC_ROUND(s, t, rk + 48);
            DEC_ROUND(t, s, rk + 52);
        }
    }
    rk += 4 * rounds;
    // The inverse shift runs the other way, so column 0 takes its rows from t0, t3, t2, t1.
    w[0] = sub_bytes(T.inv_sbox, t0, t3, t2, t1) ^ rk[0];
    w[1] = sub_bytes(T.inv_sbox, t1, t0, t3, t2) ^ rk[1];
    w[2] = sub_bytes(T.inv_sbox, t2, t1, t0, t3) ^ rk[2];
    w[3] = sub_bytes(T.inv_sbox, t3, t2, t1, t0) ^ rk[3];
}

#undef COLUMN
#undef ENC_ROUND
#undef DEC_ROUND

AES_INLINE void load_words(uint32_t w[4], const uint8_t *p)
{
    w[0] = aes_load_be32(p);
    w[1] = aes_load_be32(p + 4);
    w[2] = aes_load_be32(p + 8);
    w[3] = aes_load_be32(p + 12);
}

AES_INLINE void store_words(uint8_t *p, const uint32_t w[4])
{
    aes_store_be32(p, w[0]);
    aes_store_be32(p + 4, w[1]);
    aes_store_be32(p + 8, w[2]);
    aes_store_be32(p + 12, w[3]);
}

// The decryption schedule is the encryption one reversed, with InvMixColumns on the inner round
// keys; InvMixColumns(k) is td looked up at sbox(k), since td undoes the S-box as well.
int expand_key_decrypt(uint32_t dk[60], const uint8_t *key, int key_bits)
{
    uint32_t ek[60];
    int rounds = aes_reference_engine.expand_key_encrypt(ek, key, key_bits);
    // An unsupported key size is reported as 0 before dk is touched.
    if (!rounds)
        return 0;
    for (int r = 0; r <= rounds; r++) {
        const uint32_t *from = ek + 4 * (rounds - r);
        for (int c = 0; c < 4; c++) {
            uint32_t k = from[c];
            // The first and last round keys are copied as they are, since no InvMixColumns stands
            // next to their addition.
            if (r > 0 && r < rounds)
                k = T.td[0][T.sbox[k >> 24]] ^ T.td[1][T.sbox[(k >> 16) & 0xff]] ^
                    T.td[2][T.sbox[(k >> 8) & 0xff]] ^ T.td[3][T.sbox[k & 0xff]];
            dk[4 * r + c] = k;
        }
    }
    // The local encryption schedule is key material, so it is wiped once dk is complete.
    aes_wipe(ek, sizeof ek);
    return rounds;
}

void encrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_reference_engine.encrypt_ecb(rk, rounds, in, out, blocks);
        return;
    }
    // A block is fully loaded before its result is stored, so in may equal out. Zero blocks write
    // nothing.
    for (; blocks; blocks--, in += 16, out += 16) {
        uint32_t w[4];
        load_words(w, in);
        encrypt_words(rk, rounds, w);
        store_words(out, w);
    }
}

void decrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_reference_engine.decrypt_ecb(rk, rounds, in, out, blocks);
        return;
    }
    for (; blocks; blocks--, in += 16, out += 16) {
        uint32_t w[4];
        load_words(w, in);
        decrypt_words(rk, rounds, w);
        store_words(out, w);
    }
}

void encrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    // The reference function also updates iv, so nothing is left to do here after the fallback.
    if (!fast_rounds(rounds)) {
        aes_reference_engine.encrypt_cbc(rk, rounds, iv, in, out, blocks);
        return;
    }
    // c serves as both chaining value and cipher state: the plaintext is XORed in, and after
    // encrypt_words it holds the cipher block that the next round of the loop chains on.
    uint32_t c[4];
    load_words(c, iv);
    for (; blocks; blocks--, in += 16, out += 16) {
        c[0] ^= aes_load_be32(in);
        c[1] ^= aes_load_be32(in + 4);
        c[2] ^= aes_load_be32(in + 8);
        c[3] ^= aes_load_be32(in + 12);
        encrypt_words(rk, rounds, c);
        store_words(out, c);
    }
    // With zero blocks this puts the same bytes back.
    store_words(iv, c);
}

void decrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_reference_engine.decrypt_cbc(rk, rounds, iv, in, out, blocks);
        return;
    }
    uint32_t c[4];
    load_words(c, iv);
    for (; blocks; blocks--, in += 16, out += 16) {
        // decrypt_words overwrites w, and the store may overwrite in, so the cipher words are kept
        // apart for the next block's chaining.
        uint32_t cipher[4], w[4];
        load_words(cipher, in);
        w[0] = cipher[0];
        w[1] = cipher[1];
        w[2] = cipher[2];
        w[3] = cipher[3];
        decrypt_words(rk, rounds, w);
        aes_store_be32(out, w[0] ^ c[0]);
        aes_store_be32(out + 4, w[1] ^ c[1]);
        aes_store_be32(out + 8, w[2] ^ c[2]);
        aes_store_be32(out + 12, w[3] ^ c[3]);
        c[0] = cipher[0];
        c[1] = cipher[1];
        c[2] = cipher[2];
        c[3] = cipher[3];
    }
    store_words(iv, c);
}

// The register is kept as four words, most significant first; each bit costs one encryption of
// which only the top bit is used.
void cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
          size_t blocks, bool encrypt)
{
    if (!fast_rounds(rounds)) {
        (encrypt ? aes_reference_engine.encrypt_cfb1 : aes_reference_engine.decrypt_cfb1)(
            rk, rounds, iv, in, out, blocks);
        return;
    }
    uint32_t reg[4];
    load_words(reg, iv);
    for (; blocks; blocks--, in += 16, out += 16) {
        uint8_t block[16];
        memcpy(block, in, 16);
        for (int k = 0; k < 128; k++) {
            // The encryption works in place, so it gets a copy; reg must survive to be shifted.
            uint32_t t[4] = {reg[0], reg[1], reg[2], reg[3]};
            encrypt_words(rk, rounds, t);
            // The first bit is the top one of byte 0; k = 10 gives byte 1 and shift 5.
            const int shift = 7 - k % 8;
            // Must be read before block is changed below, because when decrypting this is the
            // cipher bit to feed back.
            uint32_t in_bit = (block[k / 8] >> shift) & 1;
            uint32_t out_bit = in_bit ^ (t[0] >> 31);
            block[k / 8] = static_cast<uint8_t>(block[k / 8] ^ ((t[0] >> 31) << shift));
            uint32_t feedback = encrypt ? out_bit : in_bit;
            // The words are shifted from the top down so that each takes the top bit of the next
            // one before that word moves.
            reg[0] = reg[0] << 1 | reg[1] >> 31;
            reg[1] = reg[1] << 1 | reg[2] >> 31;
            reg[2] = reg[2] << 1 | reg[3] >> 31;
            reg[3] = reg[3] << 1 | feedback;
        }
        // Input is read from the local copy throughout, so in may equal out here too.
        memcpy(out, block, 16);
    }
    store_words(iv, reg);
}

void encrypt_cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                  size_t blocks)
{
    cfb1(rk, rounds, iv, in, out, blocks, true);
}

// Decryption also runs encrypt_words on the register, so rk must come from expand_key_encrypt, not
// from expand_key_decrypt.
void decrypt_cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                  size_t blocks)
{
    cfb1(rk, rounds, iv, in, out, blocks, false);
}

// Key expansion and the cut-short rounds are on no bulk path: the plain code serves.
int expand_key_encrypt(uint32_t ek[60], const uint8_t *key, int key_bits)
{
    return aes_reference_engine.expand_key_encrypt(ek, key, key_bits);
}

// No round check is needed, as the reference code takes any count and also handles r below rounds.
void encrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    aes_reference_engine.encrypt_rounds(rk, rounds, block, r);
}

void decrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    aes_reference_engine.decrypt_rounds(rk, rounds, block, r);
}

} // namespace

// The order must follow the fields of aes_engine; swapping an encrypt entry with its decrypt
// partner would compile without complaint.
const aes_engine aes_table_engine = {
    expand_key_encrypt, expand_key_decrypt, encrypt_ecb,  decrypt_ecb,    encrypt_cbc,
    decrypt_cbc,        encrypt_cfb1,       decrypt_cfb1, encrypt_rounds, decrypt_rounds,
};
