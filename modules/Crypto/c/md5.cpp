// modules/Crypto/c/md5.cpp: MD5 with the 64 steps written out and whole blocks hashed in place.
// The message length is counted in bits as one 64-bit number split into two words, low first; the
// bytes waiting in the buffer are always (count[0] / 8) mod 64.

#include "modules/Crypto/c/md5.h"

#include <cstring>

namespace {

inline uint32_t load_le32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void store_le32(uint8_t *p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    memcpy(p, &v, 4);
}

inline uint32_t rotl(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// Each step is latency-bound on b, the value the previous step produced. Message word and
// constant go into a first, and every term that does not involve b is formed before b arrives:
// c ^ d for F, c & ~d for G (its two terms never share a bit, so they can be added apart),
// ~d for I.
#define MD5_F(a, b, c, d, x, t, s)                                                                 \
    a += (x) + (t);                                                                                \
    a += (d) ^ ((b) & ((c) ^ (d)));                                                                \
    a = rotl(a, s) + (b)
#define MD5_G(a, b, c, d, x, t, s)                                                                 \
    a += (x) + (t);                                                                                \
    a += (c) & ~(d);                                                                               \
    a += (b) & (d);                                                                                \
    a = rotl(a, s) + (b)
#define MD5_H(a, b, c, d, x, t, s)                                                                 \
    a += (x) + (t);                                                                                \
    a += (b) ^ ((c) ^ (d));                                                                        \
    a = rotl(a, s) + (b)
#define MD5_I(a, b, c, d, x, t, s)                                                                 \
    a += (x) + (t);                                                                                \
    a += (c) ^ ((b) | ~(d));                                                                       \
    a = rotl(a, s) + (b)

void md5_blocks(uint32_t state[4], const uint8_t *p, size_t blocks)
{
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (; blocks; blocks--, p += 64) {
        const uint32_t x0 = load_le32(p), x1 = load_le32(p + 4), x2 = load_le32(p + 8),
                       x3 = load_le32(p + 12), x4 = load_le32(p + 16), x5 = load_le32(p + 20),
                       x6 = load_le32(p + 24), x7 = load_le32(p + 28), x8 = load_le32(p + 32),
                       x9 = load_le32(p + 36), x10 = load_le32(p + 40), x11 = load_le32(p + 44),
                       x12 = load_le32(p + 48), x13 = load_le32(p + 52), x14 = load_le32(p + 56),
                       x15 = load_le32(p + 60);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        MD5_F(a, b, c, d, x0, 0xd76aa478, 7);
        MD5_F(d, a, b, c, x1, 0xe8c7b756, 12);
        MD5_F(c, d, a, b, x2, 0x242070db, 17);
        MD5_F(b, c, d, a, x3, 0xc1bdceee, 22);
        MD5_F(a, b, c, d, x4, 0xf57c0faf, 7);
        MD5_F(d, a, b, c, x5, 0x4787c62a, 12);
        MD5_F(c, d, a, b, x6, 0xa8304613, 17);
        MD5_F(b, c, d, a, x7, 0xfd469501, 22);
        MD5_F(a, b, c, d, x8, 0x698098d8, 7);
        MD5_F(d, a, b, c, x9, 0x8b44f7af, 12);
        MD5_F(c, d, a, b, x10, 0xffff5bb1, 17);
        MD5_F(b, c, d, a, x11, 0x895cd7be, 22);
        MD5_F(a, b, c, d, x12, 0x6b901122, 7);
        MD5_F(d, a, b, c, x13, 0xfd987193, 12);
        MD5_F(c, d, a, b, x14, 0xa679438e, 17);
        MD5_F(b, c, d, a, x15, 0x49b40821, 22);

        MD5_G(a, b, c, d, x1, 0xf61e2562, 5);
        MD5_G(d, a, b, c, x6, 0xc040b340, 9);
        MD5_G(c, d, a, b, x11, 0x265e5a51, 14);
        MD5_G(b, c, d, a, x0, 0xe9b6c7aa, 20);
        MD5_G(a, b, c, d, x5, 0xd62f105d, 5);
        MD5_G(d, a, b, c, x10, 0x02441453, 9);
        MD5_G(c, d, a, b, x15, 0xd8a1e681, 14);
        MD5_G(b, c, d, a, x4, 0xe7d3fbc8, 20);
        MD5_G(a, b, c, d, x9, 0x21e1cde6, 5);
        MD5_G(d, a, b, c, x14, 0xc33707d6, 9);
        MD5_G(c, d, a, b, x3, 0xf4d50d87, 14);
        MD5_G(b, c, d, a, x8, 0x455a14ed, 20);
        MD5_G(a, b, c, d, x13, 0xa9e3e905, 5);
        MD5_G(d, a, b, c, x2, 0xfcefa3f8, 9);
        MD5_G(c, d, a, b, x7, 0x676f02d9, 14);
        MD5_G(b, c, d, a, x12, 0x8d2a4c8a, 20);

        MD5_H(a, b, c, d, x5, 0xfffa3942, 4);
        MD5_H(d, a, b, c, x8, 0x8771f681, 11);
        MD5_H(c, d, a, b, x11, 0x6d9d6122, 16);
        MD5_H(b, c, d, a, x14, 0xfde5380c, 23);
        MD5_H(a, b, c, d, x1, 0xa4beea44, 4);
        MD5_H(d, a, b, c, x4, 0x4bdecfa9, 11);
        MD5_H(c, d, a, b, x7, 0xf6bb4b60, 16);
        MD5_H(b, c, d, a, x10, 0xbebfbc70, 23);
        MD5_H(a, b, c, d, x13, 0x289b7ec6, 4);
        MD5_H(d, a, b, c, x0, 0xeaa127fa, 11);
        MD5_H(c, d, a, b, x3, 0xd4ef3085, 16);
        MD5_H(b, c, d, a, x6, 0x04881d05, 23);
        MD5_H(a, b, c, d, x9, 0xd9d4d039, 4);
        MD5_H(d, a, b, c, x12, 0xe6db99e5, 11);
        MD5_H(c, d, a, b, x15, 0x1fa27cf8, 16);
        MD5_H(b, c, d, a, x2, 0xc4ac5665, 23);

        MD5_I(a, b, c, d, x0, 0xf4292244, 6);
        MD5_I(d, a, b, c, x7, 0x432aff97, 10);
        MD5_I(c, d, a, b, x14, 0xab9423a7, 15);
        MD5_I(b, c, d, a, x5, 0xfc93a039, 21);
        MD5_I(a, b, c, d, x12, 0x655b59c3, 6);
        MD5_I(d, a, b, c, x3, 0x8f0ccc92, 10);
        MD5_I(c, d, a, b, x10, 0xffeff47d, 15);
        MD5_I(b, c, d, a, x1, 0x85845dd1, 21);
        MD5_I(a, b, c, d, x8, 0x6fa87e4f, 6);
        MD5_I(d, a, b, c, x15, 0xfe2ce6e0, 10);
        MD5_I(c, d, a, b, x6, 0xa3014314, 15);
        MD5_I(b, c, d, a, x13, 0x4e0811a1, 21);
        MD5_I(a, b, c, d, x4, 0xf7537e82, 6);
        MD5_I(d, a, b, c, x11, 0xbd3af235, 10);
        MD5_I(c, d, a, b, x2, 0x2ad7d2bb, 15);
        MD5_I(b, c, d, a, x9, 0xeb86d391, 21);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

} // namespace

void md5_init(md5_context *ctx)
{
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void md5_update(md5_context *ctx, const uint8_t *input, size_t len)
{
    if (len == 0)
        return;
    size_t index = (ctx->count[0] >> 3) & 63;
    // The bit count is len * 8 modulo 2^64: its low 32 bits into count[0] with the carry, the
    // next 32 bits (len >> 29, including any length of 2^32 bytes or more) into count[1].
    uint32_t low = ctx->count[0] + static_cast<uint32_t>(len << 3);
    ctx->count[1] += static_cast<uint32_t>(len >> 29) + (low < ctx->count[0]);
    ctx->count[0] = low;

    if (index) {
        size_t fill = 64 - index;
        if (len < fill) {
            memcpy(ctx->buffer + index, input, len);
            return;
        }
        memcpy(ctx->buffer + index, input, fill);
        md5_blocks(ctx->state, ctx->buffer, 1);
        input += fill;
        len -= fill;
    }
    size_t blocks = len / 64;
    if (blocks)
        md5_blocks(ctx->state, input, blocks);
    len -= blocks * 64;
    if (len)
        memcpy(ctx->buffer, input + blocks * 64, len);
}

void md5_final(uint8_t digest[16], md5_context *ctx)
{
    size_t index = (ctx->count[0] >> 3) & 63;
    const uint32_t low = ctx->count[0];
    const uint32_t high = ctx->count[1];
    // The padding is one 0x80 byte, zeros up to 56 mod 64 and the bit count; a block with no room
    // for the count is finished with zeros and the count goes into one more block.
    ctx->buffer[index++] = 0x80;
    if (index > 56) {
        memset(ctx->buffer + index, 0, 64 - index);
        md5_blocks(ctx->state, ctx->buffer, 1);
        index = 0;
    }
    memset(ctx->buffer + index, 0, 56 - index);
    store_le32(ctx->buffer + 56, low);
    store_le32(ctx->buffer + 60, high);
    md5_blocks(ctx->state, ctx->buffer, 1);
    for (int i = 0; i < 4; i++)
        store_le32(digest + 4 * i, ctx->state[i]);
    memset(ctx, 0, sizeof *ctx);
    // Keeps the wipe even where the context dies right after this call.
    __asm__ __volatile__("" : : "r"(ctx) : "memory");
}

void md5_transform(uint32_t state[4], const uint8_t block[64])
{
    md5_blocks(state, block, 1);
}
