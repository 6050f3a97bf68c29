// modules/Crypto/c/aes_tables.cpp: the round tables, S-boxes and round constants, computed by the
// compiler from the field arithmetic that defines the S-box.

#include "modules/Crypto/c/aes_internal.h"

namespace {

// Builds the AES lookup tables at compile time from byte arithmetic in GF(2^8). Doubling, which
// folds an overflowing top bit back in with 0x1b, is the base for general multiplication, for the
// powers of 3 and for the round constants. The powers give inverses, the inverses give the S-box
// and its inverse, and these two then give the encryption and decryption round tables.
constexpr uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

constexpr uint8_t gf_mul(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    // Adds up the doublings of a selected by the bits of b: for b = 3 the product is a ^ xtime(a).
    for (; b; b >>= 1, a = xtime(a))
        if (b & 1)
            product ^= a;
    return product;
}

constexpr uint8_t rotl8(uint8_t x, int s)
{
    return static_cast<uint8_t>((x << s) | (x >> (8 - s)));
}

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<uint32_t>(b0) << 24 | static_cast<uint32_t>(b1) << 16 |
           static_cast<uint32_t>(b2) << 8 | b3;
}

constexpr uint32_t rotr32(uint32_t x, int s)
{
    // A shift by 32 is undefined, so a rotation by 0 returns x directly.
    return s ? (x >> s) | (x << (32 - s)) : x;
}

constexpr aes_table_set make_tables()
{
    aes_table_set t{};
    // Powers of the generator 3 give logarithms, hence inverses.
    uint8_t exp[256] = {};
    uint8_t log[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        exp[i] = x;
        log[x] = static_cast<uint8_t>(i);
        // x ^ 2x is 3x, the next power.
        x = static_cast<uint8_t>(x ^ xtime(x));
    }
    for (int v = 0; v < 256; v++) {
        // The inverse of 3^k is 3^(255 - k); the % 255 maps log 0 back to index 0, so 1 is its own
        // inverse. Zero has no inverse and uses 0.
        uint8_t inverse = v ? exp[(255 - log[v]) % 255] : 0;
        // For v = 1 the rotations give 0x1f, and 0x1f ^ 0x63 = 0x7c.
        uint8_t s = static_cast<uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^
                                         rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
        t.sbox[v] = s;
        t.inv_sbox[s] = static_cast<uint8_t>(v);
    }
    // Needs a second pass, because inv_sbox is filled in the order of s and is complete only after
    // the first.
    for (int v = 0; v < 256; v++) {
        uint8_t s = t.sbox[v];
        uint8_t is = t.inv_sbox[v];
        // For v = 0, s is 0x63 and the word is 0xc66363a5.
        uint32_t e = word(gf_mul(s, 2), s, s, gf_mul(s, 3));
        uint32_t d = word(gf_mul(is, 14), gf_mul(is, 9), gf_mul(is, 13), gf_mul(is, 11));
        for (int i = 0; i < 4; i++) {
            t.te[i][v] = rotr32(e, 8 * i);
            t.td[i][v] = rotr32(d, 8 * i);
        }
    }
    uint8_t r = 1;
    for (int i = 0; i < 10; i++, r = xtime(r))
        t.rcon[i] = static_cast<uint32_t>(r) << 24;
    return t;
}

} // namespace

alignas(64) constexpr aes_table_set aes_tables = make_tables();
