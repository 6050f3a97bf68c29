// modules/Crypto/c/md5_reference.cpp: MD5 the plain way, one table-driven loop over the 64 steps,
// whole blocks always through the buffer and the padding fed through the update.
// Kept only as the yardstick for the fast code in md5.cpp; it is not on any caller's path.

#include "modules/Crypto/c/md5_internal.h"

#include <cstring>

namespace {

// Entry i is the constant md5_reference_transform adds in step i, so the order of the entries is
// the order of the steps.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391,
};

// The row is the round i / 16 and the column i % 4: step 18 takes row 1, column 2 and rotates by
// 14.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Writes each word low byte first by shifting, so the result does not depend on the host's byte
// order: 0x67452301 becomes 01 23 45 67.
void encode(uint8_t *out, const uint32_t *in, size_t words)
{
    for (size_t i = 0; i < words; i++) {
        out[4 * i] = static_cast<uint8_t>(in[i]);
        out[4 * i + 1] = static_cast<uint8_t>(in[i] >> 8);
        out[4 * i + 2] = static_cast<uint8_t>(in[i] >> 16);
        out[4 * i + 3] = static_cast<uint8_t>(in[i] >> 24);
    }
}

} // namespace

void md5_reference_transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    // Each byte is widened before its shift; as a plain int, a high byte shifted by 24 could run
    // into the sign bit.
    for (int i = 0; i < 16; i++)
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int k;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Picks the message word for the step: i = 16 gives 81 % 16 = 1 and i = 17 gives 86 %
            // 16 = 6, the x1 and x6 that open the G steps in md5.cpp.
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        uint32_t sum = a + f + x[k] + kSine[i];
        int s = kShift[i / 16][i % 4];
        // The values move between the variables here, where md5.cpp renames the macro arguments.
        // The names line up again after every four steps, so after 64 each variable belongs to its
        // own state word.
        a = d;
        d = c;
        c = b;
        b = b + ((sum << s) | (sum >> (32 - s)));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5_reference_update(md5_context *ctx, const uint8_t *input, size_t len)
{
    size_t index = (ctx->count[0] >> 3) & 0x3f;
    uint32_t add_low = static_cast<uint32_t>(len << 3);
    ctx->count[0] += add_low;
    // An unsigned sum is smaller than its addend exactly when it wrapped: 0xfffffff8 + 16 gives 8,
    // so one is carried into the high word.
    if (ctx->count[0] < add_low)
        ctx->count[1]++;
    ctx->count[1] += static_cast<uint32_t>(len >> 29);

    size_t part = 64 - index;
    size_t i = 0;
    if (len >= part) {
        memcpy(&ctx->buffer[index], input, part);
        md5_reference_transform(ctx->state, ctx->buffer);
        // i + 63 < len means a whole block is left. With an empty buffer and len = 130, blocks
        // start at 0 and 64, and the last 2 bytes are left for the copy below.
        for (i = part; i + 63 < len; i += 64) {
            memcpy(ctx->buffer, input + i, 64);
            md5_reference_transform(ctx->state, ctx->buffer);
        }
        index = 0;
    }
    if (len > i)
        memcpy(&ctx->buffer[index], input + i, len - i);
}

void md5_reference_final(uint8_t digest[16], md5_context *ctx)
{
    static const uint8_t padding[64] = {0x80};
    uint8_t bits[8];
    // The length has to be saved before the padding goes in, because md5_reference_update adds the
    // padding to count as well.
    encode(bits, ctx->count, 2);
    size_t index = (ctx->count[0] >> 3) & 0x3f;
    // Brings the buffer to 56 bytes modulo 64, so that the 8 length bytes complete a block. Index
    // 55 needs 1 byte; index 56 needs 64, the most ever taken from padding.
    size_t pad_len = index < 56 ? 56 - index : 120 - index;
    md5_reference_update(ctx, padding, pad_len);
    md5_reference_update(ctx, bits, 8);
    encode(digest, ctx->state, 4);
    memset(ctx, 0, sizeof *ctx);
}
