// modules/Crypto/c/aes_ni.cpp: AES with the processor's AES instructions, eight blocks at a time
// where the mode allows. The code is compiled for those instructions but runs only after the
// processor was seen to have them; it makes no look-up that depends on key or data.
// Round keys stay in the shared word form and are byte-swapped into registers per call.

#include "modules/Crypto/c/aes_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
// clang has no target pragma: the same attribute is applied to every function below instead.
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("aes,sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("aes,sse4.1")
#include <immintrin.h>
#endif

#include <cstring>

namespace {

// Reverses the bytes of each 32-bit lane: word form to state byte order and back.
inline __m128i swap_words(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
}

inline __m128i load_key(const uint32_t *w)
{
    return swap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)));
}

inline void store_key(uint32_t *w, __m128i k)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w), swap_words(k));
}

inline __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(uint8_t *p, __m128i x)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
}

// Holds a schedule in registers (or close by) for the length of one call.
struct schedule {
    __m128i k[15];
    schedule(const uint32_t *rk, int rounds)
    {
        for (int i = 0; i <= rounds; i++)
            k[i] = load_key(rk + 4 * i);
    }
    ~schedule()
    {
        aes_wipe(k, sizeof k);
    }
};

inline bool fast_rounds(int rounds)
{
    return rounds == 10 || rounds == 12 || rounds == 14;
}

inline __m128i encrypt1(const schedule &ks, int rounds, __m128i x)
{
    x = _mm_xor_si128(x, ks.k[0]);
    for (int i = 1; i < rounds; i++)
        x = _mm_aesenc_si128(x, ks.k[i]);
    return _mm_aesenclast_si128(x, ks.k[rounds]);
}

#define EACH8(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)

// The bulk loops are instantiated per round count so that the rounds unroll and the round keys
// can stay in registers. Eight independent blocks keep both AES units busy through the
// instruction latency.
#define LOAD_XOR(j) __m128i b##j = _mm_xor_si128(load(in + 16 * j), ks.k[0]);
#define ENC(j) b##j = _mm_aesenc_si128(b##j, ki);
#define ENC_LAST(j) b##j = _mm_aesenclast_si128(b##j, ki);
#define DEC(j) b##j = _mm_aesdec_si128(b##j, ki);
#define DEC_LAST(j) b##j = _mm_aesdeclast_si128(b##j, ki);
#define STORE(j) store(out + 16 * j, b##j);

template <int R>
void ecb_encrypt(const schedule &ks, const uint8_t *in, uint8_t *out, size_t blocks)
{
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        EACH8(LOAD_XOR)
#pragma GCC unroll 16
        for (int i = 1; i < R; i++) {
            const __m128i ki = ks.k[i];
            EACH8(ENC)
        }
        const __m128i ki = ks.k[R];
        EACH8(ENC_LAST)
        EACH8(STORE)
    }
    for (; blocks; blocks--, in += 16, out += 16) {
        __m128i x = _mm_xor_si128(load(in), ks.k[0]);
#pragma GCC unroll 16
        for (int i = 1; i < R; i++)
            x = _mm_aesenc_si128(x, ks.k[i]);
        store(out, _mm_aesenclast_si128(x, ks.k[R]));
    }
}

template <int R>
void ecb_decrypt(const schedule &ks, const uint8_t *in, uint8_t *out, size_t blocks)
{
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        EACH8(LOAD_XOR)
#pragma GCC unroll 16
        for (int i = 1; i < R; i++) {
            const __m128i ki = ks.k[i];
            EACH8(DEC)
        }
        const __m128i ki = ks.k[R];
        EACH8(DEC_LAST)
        EACH8(STORE)
    }
    for (; blocks; blocks--, in += 16, out += 16) {
        __m128i x = _mm_xor_si128(load(in), ks.k[0]);
#pragma GCC unroll 16
        for (int i = 1; i < R; i++)
            x = _mm_aesdec_si128(x, ks.k[i]);
        store(out, _mm_aesdeclast_si128(x, ks.k[R]));
    }
}

// Each block waits for the one before; the input's key addition is done off that chain.
template <int R>
__m128i cbc_encrypt(const schedule &ks, __m128i c, const uint8_t *in, uint8_t *out, size_t blocks)
{
    for (; blocks; blocks--, in += 16, out += 16) {
        __m128i x = _mm_xor_si128(c, _mm_xor_si128(load(in), ks.k[0]));
#pragma GCC unroll 16
        for (int i = 1; i < R; i++)
            x = _mm_aesenc_si128(x, ks.k[i]);
        c = _mm_aesenclast_si128(x, ks.k[R]);
        store(out, c);
    }
    return c;
}

// The cipher blocks are read again for the chaining XOR instead of being held in registers;
// every read comes before the first store, so in may equal out.
#define XOR_PREV(j) b##j = _mm_xor_si128(b##j, load(in + 16 * (j - 1)));

template <int R>
__m128i cbc_decrypt(const schedule &ks, __m128i chain, const uint8_t *in, uint8_t *out,
                    size_t blocks)
{
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        EACH8(LOAD_XOR)
#pragma GCC unroll 16
        for (int i = 1; i < R; i++) {
            const __m128i ki = ks.k[i];
            EACH8(DEC)
        }
        const __m128i ki = ks.k[R];
        EACH8(DEC_LAST)
        b0 = _mm_xor_si128(b0, chain);
        XOR_PREV(1) XOR_PREV(2) XOR_PREV(3) XOR_PREV(4) XOR_PREV(5) XOR_PREV(6) XOR_PREV(7)
        chain = load(in + 112);
        EACH8(STORE)
    }
    for (; blocks; blocks--, in += 16, out += 16) {
        const __m128i c = load(in);
        __m128i x = _mm_xor_si128(c, ks.k[0]);
#pragma GCC unroll 16
        for (int i = 1; i < R; i++)
            x = _mm_aesdec_si128(x, ks.k[i]);
        store(out, _mm_xor_si128(_mm_aesdeclast_si128(x, ks.k[R]), chain));
        chain = c;
    }
    return chain;
}

#undef XOR_PREV
#undef LOAD_XOR
#undef ENC
#undef ENC_LAST
#undef DEC
#undef DEC_LAST
#undef STORE
#undef EACH8

void encrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.encrypt_ecb(rk, rounds, in, out, blocks);
        return;
    }
    const schedule ks(rk, rounds);
    if (rounds == 10)
        ecb_encrypt<10>(ks, in, out, blocks);
    else if (rounds == 12)
        ecb_encrypt<12>(ks, in, out, blocks);
    else
        ecb_encrypt<14>(ks, in, out, blocks);
}

void decrypt_ecb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.decrypt_ecb(rk, rounds, in, out, blocks);
        return;
    }
    const schedule ks(rk, rounds);
    if (rounds == 10)
        ecb_decrypt<10>(ks, in, out, blocks);
    else if (rounds == 12)
        ecb_decrypt<12>(ks, in, out, blocks);
    else
        ecb_decrypt<14>(ks, in, out, blocks);
}

void encrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.encrypt_cbc(rk, rounds, iv, in, out, blocks);
        return;
    }
    const schedule ks(rk, rounds);
    __m128i c = load(iv);
    if (rounds == 10)
        c = cbc_encrypt<10>(ks, c, in, out, blocks);
    else if (rounds == 12)
        c = cbc_encrypt<12>(ks, c, in, out, blocks);
    else
        c = cbc_encrypt<14>(ks, c, in, out, blocks);
    store(iv, c);
}

void decrypt_cbc(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
                 size_t blocks)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.decrypt_cbc(rk, rounds, iv, in, out, blocks);
        return;
    }
    const schedule ks(rk, rounds);
    __m128i c = load(iv);
    if (rounds == 10)
        c = cbc_decrypt<10>(ks, c, in, out, blocks);
    else if (rounds == 12)
        c = cbc_decrypt<12>(ks, c, in, out, blocks);
    else
        c = cbc_decrypt<14>(ks, c, in, out, blocks);
    store(iv, c);
}

// The register is two 64-bit halves, most significant first; only the top bit of each
// encryption is used.
void cfb1(const uint32_t *rk, int rounds, uint8_t iv[16], const uint8_t *in, uint8_t *out,
          size_t blocks, bool encrypt)
{
    if (!fast_rounds(rounds)) {
        (encrypt ? aes_table_engine.encrypt_cfb1 : aes_table_engine.decrypt_cfb1)(rk, rounds, iv, in,
                                                                                  out, blocks);
        return;
    }
    const schedule ks(rk, rounds);
    uint64_t hi, lo;
    memcpy(&hi, iv, 8);
    memcpy(&lo, iv + 8, 8);
    hi = __builtin_bswap64(hi);
    lo = __builtin_bswap64(lo);
    for (; blocks; blocks--, in += 16, out += 16) {
        uint8_t block[16];
        memcpy(block, in, 16);
        for (int k = 0; k < 128; k++) {
            __m128i x = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(lo)),
                                       static_cast<long long>(__builtin_bswap64(hi)));
            uint32_t top = (static_cast<uint32_t>(_mm_cvtsi128_si32(encrypt1(ks, rounds, x))) >> 7) & 1;
            const int shift = 7 - k % 8;
            uint32_t in_bit = (block[k / 8] >> shift) & 1;
            block[k / 8] = static_cast<uint8_t>(block[k / 8] ^ (top << shift));
            uint64_t feedback = encrypt ? (in_bit ^ top) : in_bit;
            hi = hi << 1 | lo >> 63;
            lo = lo << 1 | feedback;
        }
        memcpy(out, block, 16);
    }
    hi = __builtin_bswap64(hi);
    lo = __builtin_bswap64(lo);
    memcpy(iv, &hi, 8);
    memcpy(iv + 8, &lo, 8);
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

// SubWord through AESENCLAST: with the word in all four columns ShiftRows changes nothing, and
// the zero round key leaves SubBytes alone. Byte order does not matter to a bytewise map.
inline uint32_t sub_word(uint32_t w)
{
    __m128i x = _mm_set1_epi32(static_cast<int>(w));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aesenclast_si128(x, _mm_setzero_si128())));
}

int subword_expand(uint32_t *w, const uint8_t *key, int key_bits)
{
    if (key_bits != 128 && key_bits != 192 && key_bits != 256)
        return 0;
    const int nk = key_bits / 32;
    const int rounds = nk + 6;
    for (int i = 0; i < nk; i++)
        w[i] = aes_load_be32(key + 4 * i);
    for (int i = nk; i < 4 * (rounds + 1); i++) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0)
            temp = sub_word(temp << 8 | temp >> 24) ^ aes_tables.rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            temp = sub_word(temp);
        w[i] = w[i - nk] ^ temp;
    }
    return rounds;
}

int expand_key_encrypt(uint32_t ek[60], const uint8_t *key, int key_bits)
{
    return subword_expand(ek, key, key_bits);
}

// AESIMC is InvMixColumns on four columns: one instruction per inner round key.
int expand_key_decrypt(uint32_t dk[60], const uint8_t *key, int key_bits)
{
    uint32_t ek[60];
    int rounds = subword_expand(ek, key, key_bits);
    if (!rounds)
        return 0;
    for (int r = 0; r <= rounds; r++) {
        __m128i k = load_key(ek + 4 * (rounds - r));
        if (r > 0 && r < rounds)
            k = _mm_aesimc_si128(k);
        store_key(dk + 4 * r, k);
    }
    aes_wipe(ek, sizeof ek);
    return rounds;
}

void encrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.encrypt_rounds(rk, rounds, block, r);
        return;
    }
    const schedule ks(rk, rounds);
    __m128i x = _mm_xor_si128(load(block), ks.k[0]);
    const int full = r < rounds - 1 ? r : rounds - 1;
    for (int i = 1; i <= full; i++)
        x = _mm_aesenc_si128(x, ks.k[i]);
    if (r == rounds)
        x = _mm_aesenclast_si128(x, ks.k[rounds]);
    store(block, x);
}

// AESDECLAST with a zero key is InvShiftRows and InvSubBytes alone.
void decrypt_rounds(const uint32_t *rk, int rounds, uint8_t block[16], int r)
{
    if (!fast_rounds(rounds)) {
        aes_table_engine.decrypt_rounds(rk, rounds, block, r);
        return;
    }
    const schedule ks(rk, rounds);
    __m128i x = _mm_xor_si128(load(block), ks.k[0]);
    const int m = r < rounds ? r : rounds;
    for (int i = 1; i < m; i++)
        x = _mm_aesdec_si128(x, ks.k[i]);
    x = _mm_aesdeclast_si128(x, _mm_setzero_si128());
    if (r == rounds)
        x = _mm_xor_si128(x, ks.k[rounds]);
    store(block, x);
}

const aes_engine engine = {
    expand_key_encrypt, expand_key_decrypt, encrypt_ecb,  decrypt_ecb,    encrypt_cbc,
    decrypt_cbc,        encrypt_cfb1,       decrypt_cfb1, encrypt_rounds, decrypt_rounds,
};

} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const aes_engine *const aes_ni_engine = &engine;

bool aes_ni_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

#else

const aes_engine *const aes_ni_engine = nullptr;

bool aes_ni_supported()
{
    return false;
}

#endif
