#pragma once
// modules/Crypto/c/aes_internal.h: the AES tables and the interchangeable implementations behind
// the public block and mode operations. All of them keep round keys in the one form of aes.h,
// so a schedule made by one serves every other.

#include <cstddef>
#include <cstdint>

// Everything derives from the S-box. te[i] holds, for each byte value x, MixColumns of
// SubBytes(x) placed in row i of a column, rotated so that one XOR of four look-ups makes an
// output column; td[i] the same for InvMixColumns of InvSubBytes(x). rcon[i] is x^i in the top
// byte.
struct aes_table_set {
    uint32_t te[4][256];
    uint32_t td[4][256];
    uint8_t sbox[256];
    uint8_t inv_sbox[256];
    uint32_t rcon[10];
};
extern const aes_table_set aes_tables;

// One implementation. Counts are whole 16-byte blocks; in and out may be the same buffer but must
// not overlap otherwise. CBC and CFB-1 leave iv as the next call continues from. CFB-1 takes the
// encryption schedule in both directions.
struct aes_engine {
    int (*expand_key_encrypt)(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits);
    int (*expand_key_decrypt)(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits);
    void (*encrypt_ecb)(const uint32_t *round_keys, int rounds, const uint8_t *in, uint8_t *out,
                        size_t blocks);
    void (*decrypt_ecb)(const uint32_t *round_keys, int rounds, const uint8_t *in, uint8_t *out,
                        size_t blocks);
    void (*encrypt_cbc)(const uint32_t *round_keys, int rounds, uint8_t iv[16], const uint8_t *in,
                        uint8_t *out, size_t blocks);
    void (*decrypt_cbc)(const uint32_t *round_keys, int rounds, uint8_t iv[16], const uint8_t *in,
                        uint8_t *out, size_t blocks);
    void (*encrypt_cfb1)(const uint32_t *round_keys, int rounds, uint8_t iv[16],
                         const uint8_t *in, uint8_t *out, size_t blocks);
    void (*decrypt_cfb1)(const uint32_t *round_keys, int rounds, uint8_t iv[16],
                         const uint8_t *in, uint8_t *out, size_t blocks);
    void (*encrypt_rounds)(const uint32_t *round_keys, int rounds, uint8_t block[16], int r);
    void (*decrypt_rounds)(const uint32_t *round_keys, int rounds, uint8_t block[16], int r);
};

// The plain method, one table-driven round at a time, as the yardstick for the others.
extern const aes_engine aes_reference_engine;
// Rounds written out over the same tables; the choice where the processor lacks AES-NI.
extern const aes_engine aes_table_engine;
// The processor's AES instructions: no look-up depends on key or data. Null where this build has
// no such code; run it only when aes_path_available(AES_PATH_AESNI).
extern const aes_engine *const aes_ni_engine;
bool aes_ni_supported();

enum aes_path { AES_PATH_REFERENCE, AES_PATH_TABLE, AES_PATH_AESNI };

// Whether this build and processor can take path.
bool aes_path_available(aes_path path);
// Sends the public operations down path from now on; false, and nothing changed, when it is not
// available. Meant for tests and benchmarks; the default is the fastest available path.
bool aes_use_path(aes_path path);
aes_path aes_active_path();
const char *aes_path_name(aes_path path);
const aes_engine *aes_active_engine();

// Overwrites secrets on the stack in a way the compiler keeps.
inline void aes_wipe(void *p, size_t n)
{
    __builtin_memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Big-endian words: one load or store and a byte swap, which compilers otherwise do not always
// see through shifts of single bytes.
inline uint32_t aes_load_be32(const uint8_t *p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void aes_store_be32(uint8_t *p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    __builtin_memcpy(p, &v, 4);
}
