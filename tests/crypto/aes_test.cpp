// AES block cipher: the published examples on every implementation, random blocks against
// OpenSSL, and each fast implementation held to the plain one.

#include "modules/Crypto/c/aes.h"
#include "tests/crypto/aes_test_support.h"

#include <cstdio>
#include <cstring>

namespace {

// One known-answer row. The round count is the return value expected from both key expansions, and
// the hex must be lowercase because results are compared as text with what hex() prints.
struct BlockExample {
    const char *key;
    int rounds;
    const char *plain;
    const char *cipher;
};

// The same plaintext under each of the three key sizes: 32, 48 and 64 hex digits give 128, 192 and
// 256 bits, hence 10, 12 and 14 rounds.
const BlockExample kExamples[] = {
    {"000102030405060708090a0b0c0d0e0f", 10, "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", 12, "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 14,
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

using AesBlockTest = AesPathTest;

// AesPathTest::SetUp has already sent the public functions down the path under test, so the body
// never names an implementation.
TEST_P(AesBlockTest, PublishedExamplesBothWaysAndInPlace)
{
    for (const BlockExample &row : kExamples) {
        SCOPED_TRACE(row.key);
        std::vector<uint8_t> key = unhex(row.key);
        int bits = static_cast<int>(key.size() * 8);
        // 60 words hold the longest schedule: 14 rounds need 15 round keys of 4 words. Shorter
        // keys leave the tail unset.
        uint32_t ek[60], dk[60];
        ASSERT_EQ(row.rounds, aes_expand_key_encrypt(ek, key.data(), bits));
        ASSERT_EQ(row.rounds, aes_expand_key_decrypt(dk, key.data(), bits));
        std::vector<uint8_t> block = unhex(row.plain);
        uint8_t out[16];
        aes_encrypt_block(ek, row.rounds, block.data(), out);
        EXPECT_EQ(row.cipher, hex(out, 16));
        // Input and output are the same buffer here, which covers in-place decryption; the
        // encryption below does the same with block, which still holds the plaintext.
        aes_decrypt_block(dk, row.rounds, out, out);
        EXPECT_EQ(row.plain, hex(out, 16));
        aes_encrypt_block(ek, row.rounds, block.data(), block.data());
        EXPECT_EQ(row.cipher, hex(block));
    }
}

// The expanded keys of the published key-expansion examples, by their first and last words.
TEST_P(AesBlockTest, KeyExpansionExamples)
{
    // first_derived is the first schedule word that is computed rather than copied from the key,
    // and last is the final word of the last round key.
    struct Row {
        const char *key;
        int rounds;
        uint32_t first_derived, last;
    };
    const Row rows[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", 10, 0xa0fafe17, 0xb6630ca6},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 12, 0xfe0c91f7, 0x01002202},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 14, 0x9ba35411,
         0x706c631e},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        std::vector<uint8_t> key = unhex(row.key);
        // Key length in 32-bit words: 4, 6 or 8. It is also the index of the first derived word,
        // and nk * 32 gives back the bit count.
        int nk = static_cast<int>(key.size() / 4);
        uint32_t ek[60], dk[60];
        ASSERT_EQ(row.rounds, aes_expand_key_encrypt(ek, key.data(), nk * 32));
        // Schedule words hold key bytes in big-endian order, so a key starting 2b 7e 15 16 gives
        // ek[0] = 0x2b7e1516.
        EXPECT_EQ(aes_load_be32(key.data()), ek[0]);
        EXPECT_EQ(row.first_derived, ek[nk]);
        // With 10 rounds this is ek[43]; with 14 it is ek[59], the last element of the array.
        EXPECT_EQ(row.last, ek[4 * row.rounds + 3]);
        // The decryption schedule starts with the last round key and ends with the key itself.
        ASSERT_EQ(row.rounds, aes_expand_key_decrypt(dk, key.data(), nk * 32));
        EXPECT_EQ(0, memcmp(dk, ek + 4 * row.rounds, 16));
        EXPECT_EQ(0, memcmp(dk + 4 * row.rounds, ek, 16));
    }
}

TEST_P(AesBlockTest, OtherKeySizesWriteNothing)
{
    uint8_t key[32] = {};
    // Sizes between and beyond the valid ones, plus zero and a negative. The key buffer has only
    // 32 bytes, so 512 must be refused before any key material is read.
    for (int bits : {0, 64, 160, 224, 512, -128}) {
        SCOPED_TRACE(bits);
        uint32_t rk[60];
        // Filling every byte with 0x5a makes each word 0x5a5a5a5a, so one changed word shows a
        // write made before the size was refused.
        memset(rk, 0x5a, sizeof rk);
        EXPECT_EQ(0, aes_expand_key_encrypt(rk, key, bits));
        EXPECT_EQ(0, aes_expand_key_decrypt(rk, key, bits));
        for (uint32_t w : rk)
            ASSERT_EQ(0x5a5a5a5au, w);
    }
}

// The published intermediate states of the 128-bit example: after the first key addition, after
// one round; all rounds give the full encryption, and more than all stop before the last round.
TEST_P(AesBlockTest, RoundsCutShort)
{
    std::vector<uint8_t> key = unhex("000102030405060708090a0b0c0d0e0f");
    uint32_t ek[60], dk[60];
    aes_expand_key_encrypt(ek, key.data(), 128);
    aes_expand_key_decrypt(dk, key.data(), 128);
    const std::vector<uint8_t> plain = unhex("00112233445566778899aabbccddeeff");
    struct Row {
        int r;
        const char *state;
    };
    // A count of zero or less leaves only the first key addition: 00^00, 11^01, 22^02 gives 00,
    // 10, 20 and so on.
    const Row rows[] = {
        {-3, "00102030405060708090a0b0c0d0e0f0"},
        {0, "00102030405060708090a0b0c0d0e0f0"},
        {1, "89d810e8855ace682d1843d8cb128fe4"},
        {10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.r);
        // The rounds functions work in place, so each row starts from a new copy of the plaintext.
        std::vector<uint8_t> block = plain;
        aes_encrypt_rounds(ek, 10, block.data(), row.r);
        EXPECT_EQ(row.state, hex(block));
    }
    std::vector<uint8_t> block = unhex("69c4e0d86a7b0430d8cdb78070b4c55a");
    // Passing the full round count must make this a complete decryption, so the published
    // ciphertext returns to the plaintext.
    aes_decrypt_rounds(dk, 10, block.data(), 10);
    EXPECT_EQ(hex(plain), hex(block));
}

TEST_P(AesBlockTest, RandomBlocksMatchOpenSsl)
{
    // A fixed seed makes mt19937 produce the same keys and blocks on each run, so a failure can be
    // repeated.
    std::mt19937 rng(197);
    for (int bits : {128, 192, 256}) {
        SCOPED_TRACE(bits);
        for (int i = 0; i < 20; i++) {
            std::vector<uint8_t> key = random_bytes(rng, static_cast<size_t>(bits / 8));
            std::vector<uint8_t> block = random_bytes(rng, 16);
            uint32_t ek[60], dk[60];
            int rounds = aes_expand_key_encrypt(ek, key.data(), bits);
            aes_expand_key_decrypt(dk, key.data(), bits);
            uint8_t out[16];
            aes_encrypt_block(ek, rounds, block.data(), out);
            // Padding is off because OpenSSL would otherwise append a whole block to a 16-byte
            // input, giving 32 bytes to compare with 16.
            EXPECT_EQ(hex(openssl_aes("ECB", true, false, key, {}, block)), hex(out, 16));
            // Decrypts the random block itself, not the ciphertext made above, so an encryption
            // error cannot hide a matching decryption error.
            aes_decrypt_block(dk, rounds, block.data(), out);
            EXPECT_EQ(hex(openssl_aes("ECB", false, false, key, {}, block)), hex(out, 16));
        }
    }
}

// Creates one run of each TEST_P above per path; SetUp skips those whose path the processor lacks.
INSTANTIATE_AES_PATHS(AesBlockTest);

// Every fast implementation against the plain one, called directly: schedules both ways, blocks
// both ways and every cut-short round count, for each key size.
TEST(AesReferenceTest, FastImplementationsMatchReference)
{
    // The AES-NI engine is added only after the availability check, since running its instructions
    // on a processor without them would fault.
    std::vector<const aes_engine *> fast = {&aes_table_engine};
    if (aes_path_available(AES_PATH_AESNI))
        fast.push_back(aes_ni_engine);
    else
        std::printf("note: no AES-NI on this processor; only the table path is compared\n");
    const aes_engine &ref = aes_reference_engine;
    std::mt19937 rng(38);
    for (const aes_engine *engine : fast) {
        SCOPED_TRACE(engine == &aes_table_engine ? "table" : "aesni");
        for (int bits : {128, 192, 256}) {
            SCOPED_TRACE(bits);
            for (int i = 0; i < 10; i++) {
                std::vector<uint8_t> key = random_bytes(rng, static_cast<size_t>(bits / 8));
                uint32_t ek[60], dk[60], ref_ek[60], ref_dk[60];
                int rounds = engine->expand_key_encrypt(ek, key.data(), bits);
                ASSERT_EQ(ref.expand_key_encrypt(ref_ek, key.data(), bits), rounds);
                ASSERT_EQ(ref.expand_key_decrypt(ref_dk, key.data(), bits),
                          engine->expand_key_decrypt(dk, key.data(), bits));
                // Only the filled part is compared: 44, 52 or 60 words. The rest of these local
                // arrays is uninitialised.
                size_t words = static_cast<size_t>(4 * (rounds + 1));
                ASSERT_EQ(0, memcmp(ref_ek, ek, words * 4));
                ASSERT_EQ(0, memcmp(ref_dk, dk, words * 4));

                // 19 is odd and no multiple of a larger power of two, so an engine that handles
                // blocks in groups must also get the leftover blocks right.
                std::vector<uint8_t> in = random_bytes(rng, 16 * 19);
                std::vector<uint8_t> out(in.size()), expected(in.size());
                engine->encrypt_ecb(ek, rounds, in.data(), out.data(), 19);
                ref.encrypt_ecb(ek, rounds, in.data(), expected.data(), 19);
                ASSERT_EQ(hex(expected), hex(out));
                engine->decrypt_ecb(dk, rounds, in.data(), out.data(), 19);
                ref.decrypt_ecb(dk, rounds, in.data(), expected.data(), 19);
                ASSERT_EQ(hex(expected), hex(out));

                // Starts below zero and ends one past the full count, so the out-of-range handling
                // has to agree as well.
                for (int r = -1; r <= rounds + 1; r++) {
                    SCOPED_TRACE(r);
                    uint8_t a[16], b[16];
                    memcpy(a, in.data(), 16);
                    memcpy(b, in.data(), 16);
                    engine->encrypt_rounds(ek, rounds, a, r);
                    ref.encrypt_rounds(ek, rounds, b, r);
                    ASSERT_EQ(hex(b, 16), hex(a, 16));
                    // Both blocks were overwritten by the encryption, so they are reloaded before
                    // the decryption rounds.
                    memcpy(a, in.data(), 16);
                    memcpy(b, in.data(), 16);
                    engine->decrypt_rounds(dk, rounds, a, r);
                    ref.decrypt_rounds(dk, rounds, b, r);
                    ASSERT_EQ(hex(b, 16), hex(a, 16));
                }
            }
        }
    }
}

// A round count outside 10, 12 and 14 is no standard cipher, but every implementation still
// computes the same thing.
TEST(AesReferenceTest, UnusualRoundCountsAgree)
{
    std::vector<const aes_engine *> fast = {&aes_table_engine};
    if (aes_path_available(AES_PATH_AESNI))
        fast.push_back(aes_ni_engine);
    uint32_t ek[60];
    std::vector<uint8_t> key(32, 7);
    // One 256-bit schedule serves every count below: 13 rounds use 14 round keys, or 56 of its 60
    // words.
    aes_reference_engine.expand_key_encrypt(ek, key.data(), 256);
    for (const aes_engine *engine : fast) {
        for (int rounds : {1, 4, 11, 13}) {
            SCOPED_TRACE(rounds);
            // Two blocks, the second all zero, so the step from one block to the next is compared
            // too.
            uint8_t block[32] = {1, 2, 3}, a[32], b[32];
            engine->encrypt_ecb(ek, rounds, block, a, 2);
            aes_reference_engine.encrypt_ecb(ek, rounds, block, b, 2);
            EXPECT_EQ(hex(b, 32), hex(a, 32));
        }
    }
}

} // namespace
