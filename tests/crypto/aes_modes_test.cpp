// AES records, modes and padding: result codes, the published mode examples, random data
// against OpenSSL on every implementation, padded round trips, and the fast modes held to the
// plain ones.

#include "modules/Crypto/c/aes_modes.h"
#include "tests/crypto/aes_test_support.h"

#include <climits>
#include <cstring>

namespace {

// The keys, the IV and the plaintext are hex text, the form in which the init calls take them. A
// key's digit count fixes its size: 32, 48 or 64 digits for 128, 192 or 256 bits. The plaintext
// has 128 digits, so it is 64 bytes or four blocks.
const char kKey128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kKey192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char kKey256[] = "600013d658fc57f678481754661b6d4a1f352c073b6108d72d9810a30914dff4";
const char kIv[] = "009e604a6e419cd6a010ed980eea3d8a";
const char kPlain[] = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// Takes the key size from the text, four bits per digit, so 48 digits ask for a 192-bit key. A
// failed init is reported through EXPECT and the record is still returned, so a bad text shows up
// here first and may cause more failures later in the calling test.
aes_key make_key(uint8_t direction, const char *text)
{
    aes_key key;
    memset(&key, 0, sizeof key);
    EXPECT_EQ(AES_OK, aes_key_init(&key, direction, static_cast<int>(strlen(text) * 4), text));
    return key;
}

// Returns a fresh record whose IV is at the start of a chain. The block calls move the IV held in
// the record, so tests build a new one whenever a message has to start again. A null text gives an
// IV of sixteen zero bytes.
aes_cipher make_cipher(uint8_t mode, const char *iv)
{
    aes_cipher cipher;
    EXPECT_EQ(AES_OK, aes_cipher_init(&cipher, mode, iv));
    return cipher;
}

// ---- records ----

TEST(AesKeyInitTest, ResultCodesAndWhatStaysStored)
{
    struct Row {
        const char *name;
        uint8_t direction;
        int key_bits;
        const char *material;
        int result;
        // A failed init may still have changed the record, so each row states what has to be there
        // afterwards and not only the result code.
        uint8_t stored_direction; // what the record holds afterwards
        int stored_bits;
    };
    // The rows pin the order of the checks. A bad direction stores nothing (9 and 99 survive), a
    // bad size stores only the direction, and a bad text stores both direction and size. Changing
    // that order in aes_key_init changes the stored columns here.
    const Row rows[] = {
        {"encrypt_128", 0, 128, kKey128, AES_OK, 0, 128},
        {"decrypt_256", 1, 256, kKey256, AES_OK, 1, 256},
        {"upper_case_digits", 0, 128, "2B7E151628AED2A6ABF7158809CF4F3C", AES_OK, 0, 128},
        {"longer_text_uses_first_digits", 0, 128, kKey256, AES_OK, 0, 128},
        {"direction_2", 2, 128, kKey128, AES_BAD_DIRECTION, 9, 99},
        {"key_bits_160", 1, 160, kKey256, AES_BAD_KEY, 1, 99},
        {"key_bits_0", 0, 0, kKey256, AES_BAD_KEY, 0, 99},
        {"digit_g", 0, 128, "2b7e151628aed2a6abf7158809cf4f3g", AES_BAD_KEY, 0, 128},
        {"short_text", 0, 192, kKey128, AES_BAD_KEY, 0, 192},
        {"empty_text", 0, 128, "", AES_BAD_KEY, 0, 128},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        aes_key key;
        memset(&key, 0, sizeof key);
        // None of the rows uses 9 or 99 as an input, so finding them afterwards proves that the
        // field was not written. The 0x33 fill does the same for the round keys.
        key.direction = 9;
        key.key_bits = 99;
        memset(key.round_keys, 0x33, sizeof key.round_keys);
        EXPECT_EQ(row.result, aes_key_init(&key, row.direction, row.key_bits, row.material));
        EXPECT_EQ(row.stored_direction, key.direction);
        EXPECT_EQ(row.stored_bits, key.key_bits);
        if (row.result == AES_OK) {
            // The round count follows from the key size: 128 / 32 + 6 = 10, 192 gives 12 and 256
            // gives 14.
            EXPECT_EQ(row.key_bits / 32 + 6, key.rounds);
            // The comparison runs over the stored length, because a longer text is cut to the
            // digits that the key needs. For the 64-digit row with a 128-bit key, only the first
            // 32 digits are kept.
            EXPECT_EQ(0, strncmp(row.material, key.key_material, strlen(key.key_material)));
        } else {
            // Four equal bytes read as the same word in either byte order, so this check does not
            // depend on the platform.
            EXPECT_EQ(0x33333333u, key.round_keys[0]) << "schedule changed after a failure";
        }
    }
    EXPECT_EQ(AES_BAD_KEY_RECORD, aes_key_init(nullptr, 0, 128, kKey128));
}

TEST(AesKeyInitTest, NullTextReusesStoredTextAndTextIsPaddedAndTerminated)
{
    aes_key key = make_key(AES_DIRECTION_ENCRYPT, kKey256);
    // Building a string from the field reads up to the first NUL, so equality also shows that a
    // full 64-digit text is terminated.
    EXPECT_EQ(kKey256, std::string(key.key_material));
    // A 128-bit key from the first 32 digits of the text already there.
    EXPECT_EQ(AES_OK, aes_key_init(&key, AES_DIRECTION_DECRYPT, 128, nullptr));
    // The same 32 digits passed as text, into a record that was zeroed first, give the schedules
    // that the reused record has to match.
    aes_key direct = make_key(AES_DIRECTION_DECRYPT, "600013d658fc57f678481754661b6d4a");
    // A 128-bit key has 10 + 1 round keys of four words, hence 44 words of 4 bytes. The record
    // held a 256-bit key before, whose schedule is 60 words, so the words past the first 44 may
    // differ and are left out.
    EXPECT_EQ(0, memcmp(direct.round_keys, key.round_keys, 44 * 4));
    // A decryption record carries the forward schedule too. CFB-1 runs the cipher forwards in both
    // directions, so it needs these words even when it decrypts.
    EXPECT_EQ(0, memcmp(direct.encrypt_round_keys, key.encrypt_round_keys, 44 * 4));

    // A short text is padded with NULs up to key_bits / 4 places, so it fails.
    memset(&key, 'x', sizeof key);
    // The record was filled with 'x' just before, so each NUL found below must have been written
    // by this call. With 256 bits there are 64 places: the text takes 0 to 3, and the padding
    // takes 4 to 63.
    EXPECT_EQ(AES_BAD_KEY, aes_key_init(&key, 0, 256, "abcd"));
    EXPECT_EQ("abcd", std::string(key.key_material));
    for (int i = 4; i < 64; i++)
        ASSERT_EQ('\0', key.key_material[i]) << i;
    // Index 64 lies behind the 64 places for digits and holds the terminator, so the field needs
    // at least 65 bytes.
    EXPECT_EQ('\0', key.key_material[64]);
}

TEST(AesCipherInitTest, ModesAndIvTexts)
{
    struct Row {
        const char *name;
        uint8_t mode;
        const char *iv;
        int result;
        uint8_t stored_mode;
        const char *stored_iv;
    };
    // An unknown mode is refused before anything is stored. A bad IV text is noticed only after
    // the mode is stored, and the bytes decoded up to that point stay: "0001x2..." leaves 00 and
    // 01, then the old 77 bytes. In "0a0b0" the last digit has no partner, so two bytes are
    // stored.
    const Row rows[] = {
        {"ecb", 1, kIv, AES_OK, 1, kIv},
        {"cbc_upper_case", 2, "000102030405060708090A0B0C0D0E0F", AES_OK, 2, kIv},
        {"cfb1_null_iv", 3, nullptr, AES_OK, 3, "00000000000000000000000000000000"},
        {"mode_0", 0, kIv, AES_BAD_MODE, 7, "77777777777777777777777777777777"},
        {"mode_4", 4, kIv, AES_BAD_MODE, 7, "77777777777777777777777777777777"},
        {"bad_third_byte", 2, "0001x2030405060708090a0b0c0d0e0f", AES_BAD_IV, 2,
         "00017777777777777777777777777777"},
        {"short_text", 1, "0a0b", AES_BAD_IV, 1, "0a0b7777777777777777777777777777"},
        {"odd_length", 1, "0a0b0", AES_BAD_IV, 1, "0a0b7777777777777777777777777777"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        aes_cipher cipher;
        // Mode 7 and IV bytes of 0x77 occur in no row's input, so they mark what the call left
        // alone.
        cipher.mode = 7;
        memset(cipher.iv, 0x77, sizeof cipher.iv);
        EXPECT_EQ(row.result, aes_cipher_init(&cipher, row.mode, row.iv));
        EXPECT_EQ(row.stored_mode, cipher.mode);
        // The expected text is in lower case whatever the input was, so the upper-case row
        // compares equal to kIv.
        EXPECT_EQ(row.stored_iv, hex(cipher.iv, 16));
    }
    EXPECT_EQ(AES_BAD_STATE, aes_cipher_init(nullptr, AES_MODE_ECB, kIv));
}

// ---- whole blocks ----

using AesModesTest = AesPathTest;

// The published mode examples; for CFB-1 the first sixteen bits of the published segments.
TEST_P(AesModesTest, PublishedModeExamples)
{
    struct Row {
        const char *name;
        uint8_t mode;
        const char *key;
        const char *cipher;
    };
    const Row rows[] = {
        {"ecb_128", AES_MODE_ECB, kKey128,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"ecb_192", AES_MODE_ECB, kKey192,
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {"ecb_256", AES_MODE_ECB, kKey256,
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {"cbc_128", AES_MODE_CBC, kKey128,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"cbc_192", AES_MODE_CBC, kKey192,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"cbc_256", AES_MODE_CBC, kKey256,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {"cfb1_128", AES_MODE_CFB1, kKey128, "68b3"},
        {"cfb1_192", AES_MODE_CFB1, kKey192, "9359"},
        {"cfb1_256", AES_MODE_CFB1, kKey256, "9029"},
    };
    const std::vector<uint8_t> plain = unhex(kPlain);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // CFB-1 is run on one whole block, 16 bytes, although its expected text covers only two
        // bytes. The block calls work in units of 128 bits, so two bytes alone would not be
        // processed.
        const size_t bytes = row.mode == AES_MODE_CFB1 ? 16 : 64;
        aes_key enc = make_key(AES_DIRECTION_ENCRYPT, row.key);
        aes_key dec = make_key(AES_DIRECTION_DECRYPT, row.key);
        aes_cipher cipher = make_cipher(row.mode, kIv);
        std::vector<uint8_t> out(bytes), back(bytes);
        // The block calls take and return a count of bits, not bytes: 64 bytes are passed as 512
        // and must come back as 512.
        ASSERT_EQ(static_cast<int>(bytes * 8),
                  aes_encrypt_blocks(&cipher, &enc, plain.data(), static_cast<int>(bytes * 8),
                                     out.data()));
        // The output is cut to the length of the expected text. That compares all 128 digits for
        // ECB and CBC, but only the first four for CFB-1.
        EXPECT_EQ(row.cipher, hex(out).substr(0, strlen(row.cipher)));
        // Both chaining modes leave the last cipher block as the IV.
        if (row.mode != AES_MODE_ECB) {
            // A block is 32 hex digits, so for 64 bytes the last one starts at digit 128 - 32 =
            // 96. CFB-1 ends with the same IV as CBC because 128 one-bit shifts have replaced the
            // whole register with cipher bits.
            EXPECT_EQ(hex(out).substr(2 * bytes - 32), hex(cipher.iv, 16));
        }

        // CFB-1 decrypts with a key of either direction.
        aes_key *keys[] = {&dec, &enc};
        for (aes_key *key : keys) {
            // ECB and CBC decryption refuse an encryption key with AES_BAD_STATE, so they are
            // tried with the decryption key alone.
            if (row.mode != AES_MODE_CFB1 && key == &enc)
                continue;
            // Encryption has moved the IV in the first record, so decryption needs a new one that
            // starts from kIv again.
            aes_cipher again = make_cipher(row.mode, kIv);
            ASSERT_EQ(static_cast<int>(bytes * 8),
                      aes_decrypt_blocks(&again, key, out.data(), static_cast<int>(bytes * 8),
                                         back.data()));
            EXPECT_EQ(hex(plain.data(), bytes), hex(back));
        }
    }
}

// Random keys, IVs and lengths against OpenSSL; each message goes through in two calls, so the
// IV must carry the chain from one call to the next.
TEST_P(AesModesTest, RandomDataMatchesOpenSslInTwoCalls)
{
    struct Mode {
        uint8_t mode;
        const char *name;
        // CFB-1 runs the cipher once for each bit, 128 times a block, so its messages are kept
        // much shorter than those of the other modes.
        int max_blocks;
    };
    const Mode modes[] = {{AES_MODE_ECB, "ECB", 40}, {AES_MODE_CBC, "CBC", 40},
                          {AES_MODE_CFB1, "CFB1", 6}};
    // The fixed seed gives the same keys, IVs and lengths on each run, so a failure can be
    // repeated. Adding or moving a draw shifts all the data that follow it.
    std::mt19937 rng(3838);
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.name);
        for (int bits : {128, 192, 256}) {
            SCOPED_TRACE(bits);
            for (int i = 0; i < 4; i++) {
                std::vector<uint8_t> key = random_bytes(rng, static_cast<size_t>(bits / 8));
                std::vector<uint8_t> iv = random_bytes(rng, 16);
                size_t blocks = 1 + rng() % static_cast<unsigned>(m.max_blocks);
                // The split may fall at either end, since the range is 0 to blocks inclusive. With
                // 5 blocks and a split of 2, the calls get 256 and 384 bits, and the second starts
                // at byte 32. A split of 0 or 5 makes one call empty.
                size_t first = rng() % (blocks + 1);
                std::vector<uint8_t> plain = random_bytes(rng, 16 * blocks);
                std::vector<uint8_t> expected = openssl_aes(
                    m.name, true, false, key, m.mode == AES_MODE_ECB ? std::vector<uint8_t>{} : iv,
                    plain);

                aes_key enc = make_key(AES_DIRECTION_ENCRYPT, key_text(key).c_str());
                aes_key dec = make_key(AES_DIRECTION_DECRYPT, key_text(key).c_str());
                aes_cipher cipher = make_cipher(m.mode, hex(iv).c_str());
                std::vector<uint8_t> out(plain.size()), back(plain.size());
                int first_bits = static_cast<int>(first * 128);
                int rest_bits = static_cast<int>((blocks - first) * 128);
                // An empty half must report AES_NOTHING_DONE and leave the IV as it was, otherwise
                // the other half would not match OpenSSL.
                EXPECT_EQ(first_bits ? first_bits : AES_NOTHING_DONE,
                          aes_encrypt_blocks(&cipher, &enc, plain.data(), first_bits, out.data()));
                EXPECT_EQ(rest_bits ? rest_bits : AES_NOTHING_DONE,
                          aes_encrypt_blocks(&cipher, &enc, plain.data() + 16 * first, rest_bits,
                                             out.data() + 16 * first));
                ASSERT_EQ(hex(expected), hex(out));

                // CFB-1 takes turns between the two key directions, using the encryption key on
                // odd passes. The other modes always get the decryption key.
                aes_key *key_back = m.mode == AES_MODE_CFB1 && i % 2 ? &enc : &dec;
                aes_cipher back_cipher = make_cipher(m.mode, hex(iv).c_str());
                // The results of these two calls are not checked, because an empty half is
                // possible. The comparison with the plaintext below shows whether both did their
                // work.
                aes_decrypt_blocks(&back_cipher, key_back, out.data(), first_bits, back.data());
                aes_decrypt_blocks(&back_cipher, key_back, out.data() + 16 * first, rest_bits,
                                   back.data() + 16 * first);
                ASSERT_EQ(hex(plain), hex(back));
                if (m.mode != AES_MODE_ECB) {
                    EXPECT_EQ(hex(out).substr(out.size() * 2 - 32), hex(cipher.iv, 16));
                    // Encryption and decryption must leave the same IV, the last cipher block, so
                    // that both sides can go on with a further message in step.
                    EXPECT_EQ(hex(cipher.iv, 16), hex(back_cipher.iv, 16));
                }
            }
        }
    }
}

// With one buffer for input and output, each cipher block that is still needed for chaining must
// be saved before it is overwritten. CBC decryption is the clearest case: it needs the previous
// cipher block after plaintext has taken its place.
TEST_P(AesModesTest, InPlaceGivesSameBytes)
{
    std::mt19937 rng(16);
    const uint8_t modes[] = {AES_MODE_ECB, AES_MODE_CBC, AES_MODE_CFB1};
    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, kKey256);
    aes_key dec = make_key(AES_DIRECTION_DECRYPT, kKey256);
    for (uint8_t mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Eleven blocks fill one eight-block group of the AES-NI code and leave three over, so
        // both the grouped and the single-block paths run in place.
        std::vector<uint8_t> plain = random_bytes(rng, 16 * 11);
        int bits = static_cast<int>(plain.size() * 8);
        std::vector<uint8_t> apart(plain.size()), buffer = plain;
        aes_cipher a = make_cipher(mode, kIv), b = make_cipher(mode, kIv);
        aes_encrypt_blocks(&a, &enc, plain.data(), bits, apart.data());
        aes_encrypt_blocks(&b, &enc, buffer.data(), bits, buffer.data());
        EXPECT_EQ(hex(apart), hex(buffer));
        a = make_cipher(mode, kIv);
        aes_decrypt_blocks(&a, &dec, buffer.data(), bits, buffer.data());
        EXPECT_EQ(hex(plain), hex(buffer));

        // The padded calls support only ECB and CBC and return AES_BAD_STATE for CFB-1.
        if (mode == AES_MODE_CFB1)
            continue;
        // Padding makes the message longer, so a buffer used in place needs room beyond the
        // plaintext. Here 37 bytes grow to 48, with eleven padding bytes of value 11.
        std::vector<uint8_t> padded(plain.size() + 16);
        memcpy(padded.data(), plain.data(), 37);
        a = make_cipher(mode, kIv);
        int n = aes_encrypt_padded(&a, &enc, padded.data(), 37, padded.data());
        ASSERT_EQ(48, n);
        EXPECT_EQ(hex(openssl_aes(mode == AES_MODE_ECB ? "ECB" : "CBC", true, true, unhex(kKey256),
                                  mode == AES_MODE_ECB ? std::vector<uint8_t>{} : unhex(kIv),
                                  std::vector<uint8_t>(plain.begin(), plain.begin() + 37))),
                  hex(padded.data(), 48));
        // The record is used again without a reset. That works because padded encryption leaves
        // the IV in the record unchanged, so decryption starts from kIv.
        EXPECT_EQ(37, aes_decrypt_padded(&a, &dec, padded.data(), 48, padded.data()));
        EXPECT_EQ(hex(plain.data(), 37), hex(padded.data(), 37));
    }
}

TEST_P(AesModesTest, BlockResultCodes)
{
    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, kKey128);
    aes_key dec = make_key(AES_DIRECTION_DECRYPT, kKey128);
    uint8_t in[64] = {}, out[64];
    struct Row {
        const char *name;
        bool encrypt;
        uint8_t mode;
        aes_key *key;
        bool null_cipher;
        const uint8_t *input;
        int bits;
        int result;
    };
    // The counts are rounded down to whole blocks: 200 bits give 128, and 127 give 0. The order of
    // checks differs by direction. With an unknown mode and null input, encryption reports
    // AES_NOTHING_DONE, while decryption reports AES_BAD_STATE because it looks at the mode first.
    const Row rows[] = {
        {"encrypt_200_bits_is_one_block", true, AES_MODE_ECB, &enc, false, in, 200, 128},
        {"encrypt_127_bits_is_none", true, AES_MODE_CBC, &enc, false, in, 127, 0},
        {"encrypt_with_decrypt_key", true, AES_MODE_ECB, &dec, false, in, 128, AES_BAD_STATE},
        {"encrypt_cfb1_with_decrypt_key", true, AES_MODE_CFB1, &dec, false, in, 128,
         AES_BAD_STATE},
        {"encrypt_null_key", true, AES_MODE_ECB, nullptr, false, in, 128, AES_BAD_STATE},
        {"encrypt_null_cipher", true, AES_MODE_ECB, &enc, true, in, 128, AES_BAD_STATE},
        {"encrypt_null_input", true, AES_MODE_ECB, &enc, false, nullptr, 128, AES_NOTHING_DONE},
        {"encrypt_zero_bits", true, AES_MODE_ECB, &enc, false, in, 0, AES_NOTHING_DONE},
        {"encrypt_negative_bits", true, AES_MODE_ECB, &enc, false, in, -128, AES_NOTHING_DONE},
        {"encrypt_unknown_mode", true, 9, &enc, false, in, 128, AES_BAD_STATE},
        {"encrypt_unknown_mode_null_input", true, 9, &enc, false, nullptr, 128,
         AES_NOTHING_DONE},
        {"decrypt_ecb_with_encrypt_key", false, AES_MODE_ECB, &enc, false, in, 128,
         AES_BAD_STATE},
        {"decrypt_cbc_with_encrypt_key", false, AES_MODE_CBC, &enc, false, in, 128,
         AES_BAD_STATE},
        {"decrypt_cfb1_with_encrypt_key", false, AES_MODE_CFB1, &enc, false, in, 256, 256},
        {"decrypt_cfb1_with_decrypt_key", false, AES_MODE_CFB1, &dec, false, in, 130, 128},
        {"decrypt_null_key", false, AES_MODE_CFB1, nullptr, false, in, 128, AES_BAD_STATE},
        {"decrypt_null_cipher", false, AES_MODE_ECB, &dec, true, in, 128, AES_BAD_STATE},
        {"decrypt_null_input", false, AES_MODE_CBC, &dec, false, nullptr, 128,
         AES_NOTHING_DONE},
        {"decrypt_zero_bits", false, AES_MODE_CFB1, &dec, false, in, 0, AES_NOTHING_DONE},
        {"decrypt_unknown_mode", false, 0, &dec, false, nullptr, 128, AES_BAD_STATE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        aes_cipher cipher;
        // The mode is written straight into the record, since aes_cipher_init would refuse mode 0
        // and the block calls have to be tested with it.
        cipher.mode = row.mode;
        memset(cipher.iv, 0, sizeof cipher.iv);
        memset(out, 0xee, sizeof out);
        aes_cipher *c = row.null_cipher ? nullptr : &cipher;
        int result = row.encrypt ? aes_encrypt_blocks(c, row.key, row.input, row.bits, out)
                                 : aes_decrypt_blocks(c, row.key, row.input, row.bits, out);
        EXPECT_EQ(row.result, result);
        // Nothing past the processed blocks is written.
        size_t written = result > 0 ? static_cast<size_t>(result / 8) : 0;
        // For a result of 128 bits, bytes 16 to 63 must still hold 0xee. After an error code the
        // whole buffer must be untouched.
        for (size_t i = written; i < sizeof out; i++)
            ASSERT_EQ(0xee, out[i]) << i;
    }
}

// ---- padding ----

// Every length from 0 to 64 in ECB and CBC against OpenSSL's padding, and back.
TEST_P(AesModesTest, PaddedRoundTripsEveryLength)
{
    std::mt19937 rng(5652);
    const std::vector<uint8_t> plain = random_bytes(rng, 64);
    for (const char *key_hex : {kKey128, kKey192, kKey256}) {
        aes_key enc = make_key(AES_DIRECTION_ENCRYPT, key_hex);
        aes_key dec = make_key(AES_DIRECTION_DECRYPT, key_hex);
        for (uint8_t mode : {AES_MODE_ECB, AES_MODE_CBC}) {
            const bool cbc = mode == AES_MODE_CBC;
            for (int len = 0; len <= 64; len++) {
                SCOPED_TRACE(std::string(cbc ? "cbc " : "ecb ") + std::to_string(len) + " " +
                             std::to_string(strlen(key_hex) * 4));
                aes_cipher cipher = make_cipher(mode, kIv);
                // The longest input, 64 bytes, pads to 80, which fits in 96.
                uint8_t out[96], back[96];
                int n = aes_encrypt_padded(&cipher, &enc, plain.data(), len, out);
                EXPECT_EQ(kIv, hex(cipher.iv, 16)) << "padded encryption moved the IV";
                // An empty message is not turned into a block of sixteen padding bytes, as PKCS#7
                // would do. It produces no output, so there is nothing to decrypt and the loop
                // moves on.
                if (len == 0) {
                    EXPECT_EQ(AES_NOTHING_DONE, n);
                    continue;
                }
                // Padding is always added, from 1 to 16 bytes. A length of 15 gives 16 * (0 + 1) =
                // 16, while 16 gives 32 because a full block of padding follows.
                ASSERT_EQ(16 * (len / 16 + 1), n);
                std::vector<uint8_t> piece(plain.begin(), plain.begin() + len);
                EXPECT_EQ(hex(openssl_aes(cbc ? "CBC" : "ECB", true, true, unhex(key_hex),
                                          cbc ? unhex(kIv) : std::vector<uint8_t>{}, piece)),
                          hex(out, static_cast<size_t>(n)));

                EXPECT_EQ(len, aes_decrypt_padded(&cipher, &dec, out, n, back));
                EXPECT_EQ(hex(piece), hex(back, static_cast<size_t>(len)));
                // CBC moves the IV through all blocks but the last.
                std::string iv_after = n > 16 ? hex(out + n - 32, 16) : std::string(kIv);
                // For n = 48 the IV ends as cipher bytes 16 to 31, the second of three blocks.
                // With a single block there is nothing before the last one, so the IV stays at
                // kIv, as it does in ECB at any length. A record must therefore be set up again
                // before the next message.
                EXPECT_EQ(cbc ? iv_after : std::string(kIv), hex(cipher.iv, 16));
            }
        }
    }
}

// Builds a last block whose decryption is `plain`, so any padding can be tried.
std::vector<uint8_t> encrypt_raw_block(const char *plain_hex)
{
    // The key must be the one that the padding test decrypts with. ECB without padding maps the
    // block as it stands, so the chosen bytes come back exactly, whether or not they form valid
    // padding.
    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, kKey128);
    aes_cipher cipher = make_cipher(AES_MODE_ECB, nullptr);
    std::vector<uint8_t> plain = unhex(plain_hex), out(16);
    // The call reads 16 bytes, so plain_hex must supply at least 32 digits.
    aes_encrypt_blocks(&cipher, &enc, plain.data(), 128, out.data());
    return out;
}

TEST_P(AesModesTest, PaddedDecryptionRejectsMalformedPadding)
{
    struct Row {
        const char *name;
        const char *last_plain;
        int result;
        const char *kept;
    };
    // The last byte gives the padding length. It must be 1 to 16, and that many final bytes must
    // all have the same value. Bytes ending in 03 04 03 claim three but have 04 among them, so
    // they fail. In the last row only the first byte is wrong, so the check must reach back over
    // all sixteen. A full block of 10 is valid and leaves 0 bytes.
    const Row rows[] = {
        {"pad_1", "000102030405060708090a0b0c0d0e01", 15, "000102030405060708090a0b0c0d0e"},
        {"pad_16", "10101010101010101010101010101010", 0, ""},
        {"pad_3", "00010203040506070809101112030303", 13, "00010203040506070809101112"},
        {"pad_0", "000102030405060708090a0b0c0d0e00", AES_BAD_PADDED_DATA, nullptr},
        {"pad_17", "11111111111111111111111111111111", AES_BAD_PADDED_DATA, nullptr},
        {"pad_255", "ffffffffffffffffffffffffffffffff", AES_BAD_PADDED_DATA, nullptr},
        {"wrong_pad_byte", "000102030405060708090a0b0c030403", AES_BAD_PADDED_DATA, nullptr},
        {"wrong_first_of_16", "11101010101010101010101010101010", AES_BAD_PADDED_DATA, nullptr},
    };
    aes_key dec = make_key(AES_DIRECTION_DECRYPT, kKey128);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> in = encrypt_raw_block(row.last_plain);
        aes_cipher cipher = make_cipher(AES_MODE_ECB, nullptr);
        uint8_t out[16];
        EXPECT_EQ(row.result, aes_decrypt_padded(&cipher, &dec, in.data(), 16, out));
        // Rows that fail have no expected text, and nothing is asserted about the output buffer
        // for them.
        if (row.kept) {
            EXPECT_EQ(row.kept, hex(out, static_cast<size_t>(row.result)));
        }
    }

    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, kKey128);
    aes_cipher ecb = make_cipher(AES_MODE_ECB, nullptr);
    aes_cipher cfb = make_cipher(AES_MODE_CFB1, nullptr);
    uint8_t in[32] = {}, out[32];
    // Twenty bytes are not a whole number of blocks. Both modes give the same code for them, so
    // the length is tested before the mode; with 32 bytes CFB-1 gets AES_BAD_STATE instead.
    EXPECT_EQ(AES_BAD_PADDED_DATA, aes_decrypt_padded(&ecb, &dec, in, 20, out));
    EXPECT_EQ(AES_BAD_PADDED_DATA, aes_decrypt_padded(&cfb, &dec, in, 20, out));
    EXPECT_EQ(AES_BAD_STATE, aes_decrypt_padded(&cfb, &dec, in, 32, out));
    EXPECT_EQ(AES_BAD_STATE, aes_decrypt_padded(&ecb, &enc, in, 32, out));
    EXPECT_EQ(AES_BAD_STATE, aes_decrypt_padded(nullptr, &dec, in, 32, out));
    EXPECT_EQ(AES_BAD_STATE, aes_decrypt_padded(&ecb, nullptr, in, 32, out));
    // Missing input and lengths of zero or less count as no work, not as malformed data, even
    // though their padding could never be valid.
    EXPECT_EQ(AES_NOTHING_DONE, aes_decrypt_padded(&ecb, &dec, nullptr, 32, out));
    EXPECT_EQ(AES_NOTHING_DONE, aes_decrypt_padded(&ecb, &dec, in, 0, out));
    EXPECT_EQ(AES_NOTHING_DONE, aes_decrypt_padded(&ecb, &dec, in, -16, out));
}

TEST_P(AesModesTest, PaddedEncryptionResultCodes)
{
    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, kKey128);
    aes_key dec = make_key(AES_DIRECTION_DECRYPT, kKey128);
    aes_cipher ecb = make_cipher(AES_MODE_ECB, nullptr);
    aes_cipher cfb = make_cipher(AES_MODE_CFB1, nullptr);
    uint8_t in[32] = {}, out[48];
    // Five bytes fit into one padded block. Sixteen already need two, since the padding then takes
    // a block of its own.
    EXPECT_EQ(16, aes_encrypt_padded(&ecb, &enc, in, 5, out));
    EXPECT_EQ(32, aes_encrypt_padded(&ecb, &enc, in, 16, out));
    EXPECT_EQ(AES_NOTHING_DONE, aes_encrypt_padded(&ecb, &enc, in, 0, out));
    EXPECT_EQ(AES_NOTHING_DONE, aes_encrypt_padded(&ecb, &enc, nullptr, 16, out));
    EXPECT_EQ(AES_BAD_STATE, aes_encrypt_padded(&ecb, &dec, in, 16, out));
    EXPECT_EQ(AES_BAD_STATE, aes_encrypt_padded(&cfb, &enc, in, 16, out));
    EXPECT_EQ(AES_BAD_STATE, aes_encrypt_padded(nullptr, &enc, in, 16, out));
    EXPECT_EQ(AES_BAD_STATE, aes_encrypt_padded(&ecb, nullptr, in, 16, out));
    // A length whose padded size is past INT_MAX is refused before anything is read (the buffer
    // here is far too short: a read would be caught by the address sanitizer).
    EXPECT_EQ(AES_NOTHING_DONE, aes_encrypt_padded(&ecb, &enc, in, INT_MAX, out));
    // This is the smallest length that is refused. INT_MAX - 15 is a multiple of 16, so a whole
    // padding block is added and the size becomes 2147483648, one more than an int can hold. One
    // byte less would pad to 2147483632 and still fit.
    EXPECT_EQ(AES_NOTHING_DONE, aes_encrypt_padded(&ecb, &enc, in, INT_MAX - 15, out));
}

// ---- cut-short rounds ----

TEST_P(AesModesTest, CipherRounds)
{
    aes_key enc = make_key(AES_DIRECTION_ENCRYPT, "009e604a6e419cd6a010ed980eea3d8a");
    aes_key dec = make_key(AES_DIRECTION_DECRYPT, "009e604a6e419cd6a010ed980eea3d8a");
    aes_cipher cipher = make_cipher(AES_MODE_ECB, nullptr);
    const std::vector<uint8_t> plain = unhex("00112233445566778899aabbccddeeff");
    const std::vector<uint8_t> sealed = unhex("69c4e0d86a7b0430d8cdb78070b4c55a");
    uint8_t out[16];
    // A length of 0 still yields a full block, and the calls below with 16 behave the same way.
    // Ten rounds are the complete cipher for this 128-bit key.
    EXPECT_EQ(AES_OK, aes_cipher_rounds(&cipher, &enc, plain.data(), 0, out, 10));
    EXPECT_EQ(hex(sealed), hex(out, 16));
    // One round gives the state after the first key addition and the first full round, an
    // intermediate value and not a finished cipher block.
    EXPECT_EQ(AES_OK, aes_cipher_rounds(&cipher, &enc, plain.data(), 16, out, 1));
    EXPECT_EQ("89d810e8855ace682d1843d8cb128fe4", hex(out, 16));
    // No argument names the direction: the key record decides, so the same call decrypts when it
    // is given a decryption key.
    EXPECT_EQ(AES_OK, aes_cipher_rounds(&cipher, &dec, sealed.data(), 16, out, 10));
    EXPECT_EQ(hex(plain), hex(out, 16));

    // The range goes one past each end of the valid 0 to 10 rounds. For each count the record call
    // must agree with the function that works directly on the round keys, including for -1 and 11.
    for (int r = -1; r <= 11; r++) {
        SCOPED_TRACE(r);
        uint8_t expected[16];
        memcpy(expected, plain.data(), 16);
        // This function changes its block in place, so the input is copied into the buffer first
        // and the result is read from there.
        aes_encrypt_rounds(enc.round_keys, 10, expected, r);
        ASSERT_EQ(AES_OK, aes_cipher_rounds(&cipher, &enc, plain.data(), 0, out, r));
        EXPECT_EQ(hex(expected, 16), hex(out, 16));
        memcpy(expected, sealed.data(), 16);
        aes_decrypt_rounds(dec.round_keys, 10, expected, r);
        ASSERT_EQ(AES_OK, aes_cipher_rounds(&cipher, &dec, sealed.data(), 0, out, r));
        EXPECT_EQ(hex(expected, 16), hex(out, 16));
    }

    EXPECT_EQ(AES_BAD_STATE, aes_cipher_rounds(nullptr, &enc, plain.data(), 16, out, 10));
    EXPECT_EQ(AES_BAD_STATE, aes_cipher_rounds(&cipher, nullptr, plain.data(), 16, out, 10));
    // The field is set by hand because aes_key_init would refuse direction 2. The schedule stays
    // valid, so only the direction can cause the error.
    enc.direction = 2;
    EXPECT_EQ(AES_BAD_DIRECTION, aes_cipher_rounds(&cipher, &enc, plain.data(), 16, out, 10));
}

// The TEST_P bodies above run only through this instantiation, once for each path it supplies. The
// test below is a plain TEST, because it calls the engines directly.
INSTANTIATE_AES_PATHS(AesModesTest);

// ---- fast modes against the plain ones ----

TEST(AesModesReferenceTest, FastModesMatchReference)
{
    std::vector<const aes_engine *> fast = {&aes_table_engine};
    // The AES-NI engine joins only where its path is available, since those instructions fault on
    // a processor that lacks them. The table engine is tested everywhere.
    if (aes_path_available(AES_PATH_AESNI))
        fast.push_back(aes_ni_engine);
    const aes_engine &ref = aes_reference_engine;
    std::mt19937 rng(800);
    for (const aes_engine *engine : fast) {
        SCOPED_TRACE(engine == &aes_table_engine ? "table" : "aesni");
        for (int bits : {128, 192, 256}) {
            SCOPED_TRACE(bits);
            std::vector<uint8_t> key = random_bytes(rng, static_cast<size_t>(bits / 8));
            // Sixty words hold the longest schedule, 4 * (14 + 1) for a 256-bit key. Shorter keys
            // use fewer.
            uint32_t ek[60], dk[60];
            // The reference expands the keys for both sides. The fast engines must therefore
            // accept its schedule layout, and a difference found below comes from the mode code
            // and not from key expansion.
            int rounds = ref.expand_key_encrypt(ek, key.data(), bits);
            ref.expand_key_decrypt(dk, key.data(), bits);
            // Lengths around the eight-block groups of the AES-NI code.
            for (size_t blocks : {1, 7, 8, 9, 16, 17, 31}) {
                SCOPED_TRACE(blocks);
                // The block counts cover less than one group, exact groups and remainders; 31 is
                // three groups of eight and seven more. The same random bytes serve as plaintext
                // and as ciphertext, which works because no padding is checked at this level.
                std::vector<uint8_t> in = random_bytes(rng, 16 * blocks);
                const std::vector<uint8_t> iv = random_bytes(rng, 16);
                std::vector<uint8_t> a(in.size()), b(in.size());
                uint8_t iv_a[16], iv_b[16];

                // Each engine gets its own copy of the IV, because the calls move it. Both copies
                // are set again before each pair of calls and compared afterwards, so a wrong
                // final IV is caught even when the output matches.
                memcpy(iv_a, iv.data(), 16);
                memcpy(iv_b, iv.data(), 16);
                engine->encrypt_cbc(ek, rounds, iv_a, in.data(), a.data(), blocks);
                ref.encrypt_cbc(ek, rounds, iv_b, in.data(), b.data(), blocks);
                ASSERT_EQ(hex(b), hex(a));
                ASSERT_EQ(hex(iv_b, 16), hex(iv_a, 16));

                memcpy(iv_a, iv.data(), 16);
                memcpy(iv_b, iv.data(), 16);
                engine->decrypt_cbc(dk, rounds, iv_a, in.data(), a.data(), blocks);
                ref.decrypt_cbc(dk, rounds, iv_b, in.data(), b.data(), blocks);
                ASSERT_EQ(hex(b), hex(a));
                ASSERT_EQ(hex(iv_b, 16), hex(iv_a, 16));

                // Of the lengths listed, only the single block gets past this line. Thirty-one
                // blocks would take 3968 cipher runs for each direction and engine.
                if (blocks > 2)
                    continue; // a CFB-1 block costs 128 encryptions
                // Both directions are given the encryption schedule, since CFB-1 uses the forward
                // cipher to decrypt as well.
                for (bool encrypt : {true, false}) {
                    memcpy(iv_a, iv.data(), 16);
                    memcpy(iv_b, iv.data(), 16);
                    (encrypt ? engine->encrypt_cfb1 : engine->decrypt_cfb1)(
                        ek, rounds, iv_a, in.data(), a.data(), blocks);
                    (encrypt ? ref.encrypt_cfb1 : ref.decrypt_cfb1)(ek, rounds, iv_b, in.data(),
                                                                    b.data(), blocks);
                    ASSERT_EQ(hex(b), hex(a));
                    ASSERT_EQ(hex(iv_b, 16), hex(iv_a, 16));
                }
            }
        }
    }
}

} // namespace
