#pragma once
// Helpers for the AES tests: hex texts, OpenSSL as the outside yardstick, and a fixture that
// runs a test once per implementation (the table path even where the processor has AES-NI).

#include "modules/Crypto/c/aes_internal.h"
#include "modules/Crypto/c/aes_modes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

inline std::vector<uint8_t> unhex(const std::string &text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string hex(const std::vector<uint8_t> &v)
{
    return hex(v.data(), v.size());
}

inline std::vector<uint8_t> random_bytes(std::mt19937 &rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// OpenSSL's AES for mode ("ecb", "cbc", "cfb1") over whole bytes, with or without its padding.
inline std::vector<uint8_t> openssl_aes(const char *mode, bool encrypt, bool padding,
                                        const std::vector<uint8_t> &key,
                                        const std::vector<uint8_t> &iv,
                                        const std::vector<uint8_t> &in)
{
    std::string name = "AES-" + std::to_string(key.size() * 8) + "-" + mode;
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(in.size() + 32);
    int len = 0, tail = 0;
    bool ok = cipher && ctx &&
              EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.empty() ? nullptr : iv.data(),
                                 encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size())) ==
                  1 &&
              EVP_CipherFinal_ex(ctx, out.data() + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    EXPECT_TRUE(ok) << name;
    out.resize(ok ? static_cast<size_t>(len + tail) : 0);
    return out;
}

// The hex text of key bytes, as aes_key_init takes it.
inline std::string key_text(const std::vector<uint8_t> &key)
{
    return hex(key);
}

inline std::string aes_path_test_name(const testing::TestParamInfo<aes_path> &param)
{
    return aes_path_name(param.param);
}

// Runs each test with the public operations sent down one path, restoring the default after.
class AesPathTest : public testing::TestWithParam<aes_path> {
  protected:
    void SetUp() override
    {
        saved_ = aes_active_path();
        if (!aes_path_available(GetParam()))
            GTEST_SKIP() << "this processor has no " << aes_path_name(GetParam()) << " path";
        ASSERT_TRUE(aes_use_path(GetParam()));
    }
    void TearDown() override
    {
        aes_use_path(saved_);
    }

  private:
    aes_path saved_ = AES_PATH_TABLE;
};

#define INSTANTIATE_AES_PATHS(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                         \
                             testing::Values(AES_PATH_REFERENCE, AES_PATH_TABLE, AES_PATH_AESNI),  \
                             aes_path_test_name)
