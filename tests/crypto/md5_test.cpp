// MD5: known answers, every way of cutting a message, random data against OpenSSL, and the plain
// step-by-step code as the yardstick for the fast one.

#include "modules/Crypto/c/md5.h"
#include "modules/Crypto/c/md5_internal.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Md5Impl {
    const char *name;
    void (*update)(md5_context *, const uint8_t *, size_t);
    void (*final)(uint8_t *, md5_context *);
};

const Md5Impl kImpls[] = {
    {"fast", md5_update, md5_final},
    {"reference", md5_reference_update, md5_reference_final},
};

std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

const uint8_t *bytes_of(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

// Hashes msg in pieces of the given sizes (cycled), the rest in one last piece.
std::string digest_in_pieces(const Md5Impl &impl, const uint8_t *msg, size_t len,
                             const std::vector<size_t> &pieces)
{
    md5_context ctx;
    md5_init(&ctx);
    size_t done = 0;
    // Empty pieces are fed too; a cycle of nothing but empty pieces ends the loop.
    for (size_t i = 0, idle = 0; done < len && idle < pieces.size(); i++) {
        size_t n = std::min(pieces[i % pieces.size()], len - done);
        impl.update(&ctx, msg + done, n);
        done += n;
        idle = n ? 0 : idle + 1;
    }
    impl.update(&ctx, msg + done, len - done);
    uint8_t digest[16];
    impl.final(digest, &ctx);
    return hex(digest, 16);
}

std::string openssl_md5(const uint8_t *msg, size_t len)
{
    uint8_t digest[16];
    unsigned int size = 0;
    EXPECT_EQ(1, EVP_Digest(msg, len, digest, &size, EVP_md5(), nullptr));
    return hex(digest, size);
}

struct KnownAnswer {
    const char *message;
    const char *digest;
};

const KnownAnswer kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, KnownAnswersWholeByteByByteAndSplitAnywhere)
{
    for (const Md5Impl &impl : kImpls) {
        SCOPED_TRACE(impl.name);
        for (const KnownAnswer &row : kRfc1321) {
            SCOPED_TRACE(row.message);
            std::string msg = row.message;
            EXPECT_EQ(row.digest, digest_in_pieces(impl, bytes_of(msg), msg.size(), {}));
            EXPECT_EQ(row.digest, digest_in_pieces(impl, bytes_of(msg), msg.size(), {1}));
            for (size_t cut = 0; cut <= msg.size(); cut++)
                EXPECT_EQ(row.digest, digest_in_pieces(impl, bytes_of(msg), msg.size(), {cut}));
        }
    }
}

// Every length across the one- and two-block padding cases, then longer messages, each fed in
// pieces around the block size and in random pieces.
TEST(Md5Test, RandomDataInPiecesMatchesOpenSsl)
{
    std::mt19937 rng(1321);
    std::vector<uint8_t> data(70000);
    for (uint8_t &b : data)
        b = static_cast<uint8_t>(rng());
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 200; len++)
        lengths.push_back(len);
    for (size_t len : {1000, 4095, 4096, 65536, 69999})
        lengths.push_back(len);
    const std::vector<std::vector<size_t>> fixed_pieces = {{1}, {63}, {64}, {65}, {7, 120, 3}};
    for (size_t len : lengths) {
        SCOPED_TRACE(len);
        std::string expected = openssl_md5(data.data(), len);
        for (const Md5Impl &impl : kImpls) {
            SCOPED_TRACE(impl.name);
            EXPECT_EQ(expected, digest_in_pieces(impl, data.data(), len, {}));
            for (const std::vector<size_t> &pieces : fixed_pieces)
                EXPECT_EQ(expected, digest_in_pieces(impl, data.data(), len, pieces));
            std::vector<size_t> random_pieces;
            for (int i = 0; i < 20; i++)
                random_pieces.push_back(rng() % 300);
            EXPECT_EQ(expected, digest_in_pieces(impl, data.data(), len, random_pieces));
        }
    }
}

TEST(Md5Test, TransformMatchesReference)
{
    std::mt19937 rng(64);
    for (int round = 0; round < 200; round++) {
        uint32_t state[4], expected[4];
        uint8_t block[64];
        for (uint32_t &w : state)
            w = static_cast<uint32_t>(rng());
        for (uint8_t &b : block)
            b = static_cast<uint8_t>(rng());
        memcpy(expected, state, sizeof state);
        md5_transform(state, block);
        md5_reference_transform(expected, block);
        ASSERT_EQ(0, memcmp(expected, state, sizeof state)) << round;
    }
}

TEST(Md5Test, InitSetsStandardStateAndFinalWipesContext)
{
    for (const Md5Impl &impl : kImpls) {
        SCOPED_TRACE(impl.name);
        md5_context ctx;
        memset(&ctx, 0xa5, sizeof ctx);
        md5_init(&ctx);
        EXPECT_EQ(0u, ctx.count[0]);
        EXPECT_EQ(0u, ctx.count[1]);
        EXPECT_EQ(0x67452301u, ctx.state[0]);
        EXPECT_EQ(0xefcdab89u, ctx.state[1]);
        EXPECT_EQ(0x98badcfeu, ctx.state[2]);
        EXPECT_EQ(0x10325476u, ctx.state[3]);
        impl.update(&ctx, reinterpret_cast<const uint8_t *>("abc"), 3);
        EXPECT_EQ(24u, ctx.count[0]);
        uint8_t digest[16];
        impl.final(digest, &ctx);
        const md5_context zero{};
        EXPECT_EQ(0, memcmp(&zero, &ctx, sizeof ctx));
    }
}

// One call of 2^32 + 3 bytes: the count must keep the 2^32 (as 8 in the high word), or the
// digest is that of a 3-byte message's padding. The zero bytes come from an untouched anonymous
// mapping, so they cost address space but no memory.
TEST(Md5Test, CountsSingleCallOfFourGibibytesOrMore)
{
    if (sizeof(size_t) < 8)
        GTEST_SKIP() << "size_t cannot hold 2^32";
    const size_t len = (size_t{1} << 32) + 3;
    void *zeros = mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, zeros);
    md5_context ctx;
    md5_init(&ctx);
    md5_update(&ctx, static_cast<const uint8_t *>(zeros), len);
    EXPECT_EQ(24u, ctx.count[0]);
    EXPECT_EQ(8u, ctx.count[1]);
    uint8_t digest[16];
    md5_final(digest, &ctx);
    munmap(zeros, len);
    // The digest of 4294967299 zero bytes.
    EXPECT_EQ("4ca27e0aa2e7592739ca3de160d1c3a6", hex(digest, 16));

    // The high word also takes the carry out of the low one.
    md5_init(&ctx);
    ctx.count[0] = 0xfffffff8u;
    uint8_t one = 0;
    md5_update(&ctx, &one, 1);
    EXPECT_EQ(0u, ctx.count[0]);
    EXPECT_EQ(1u, ctx.count[1]);
}

} // namespace
