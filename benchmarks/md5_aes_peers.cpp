// benchmarks/md5_aes_peers.cpp: OpenSSL and Nettle calls for the side-by-side benchmark.

#include "benchmarks/md5_aes_peers.h"

#include <nettle/md5.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Looks the algorithm up once, on the first call, and keeps it for the life of the process.
// Fetching it per message would add the provider lookup to the time of each hash.
EVP_MD *fetched_md5()
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// One context is shared by all calls of openssl_md5, so that function must not run on two threads
// at once.
EVP_MD_CTX *md5_context()
{
    static EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    return ctx;
}

// These OpenSSL calls return 1 for success, and some report errors with 0 or a negative number, so
// anything but 1 stops the program before a failed call can be timed.
void check(int ok, const char *what)
{
    if (ok != 1) {
        fprintf(stderr, "OpenSSL failed: %s\n", what);
        abort();
    }
}

} // namespace

void openssl_md5(const uint8_t *msg, size_t len, uint8_t digest[16])
{
    EVP_MD_CTX *ctx = md5_context();
    unsigned int size = 0;
    // Starting a digest again clears what the last message left in the context, which is what
    // makes reuse possible.
    check(EVP_DigestInit_ex2(ctx, fetched_md5(), nullptr), "EVP_DigestInit_ex2");
    check(EVP_DigestUpdate(ctx, msg, len), "EVP_DigestUpdate");
    check(EVP_DigestFinal_ex(ctx, digest, &size), "EVP_DigestFinal_ex");
}

void nettle_md5(const uint8_t *msg, size_t len, uint8_t digest[16])
{
    struct md5_ctx ctx;
    md5_init(&ctx);
    // Nettle takes the length before the data, the reverse of our md5_update.
    md5_update(&ctx, len, msg);
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
}

struct openssl_aes {
    EVP_CIPHER_CTX *ctx;
    EVP_CIPHER *cipher;
    bool encrypt;
};

openssl_aes *openssl_aes_new(int key_bits, bool cbc, bool encrypt, const uint8_t *key,
                             const uint8_t *iv)
{
    char name[32];
    // Builds the OpenSSL name, for example "AES-256-CBC".
    snprintf(name, sizeof name, "AES-%d-%s", key_bits, cbc ? "CBC" : "ECB");
    openssl_aes *aes = new openssl_aes;
    aes->ctx = EVP_CIPHER_CTX_new();
    aes->cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    aes->encrypt = encrypt;
    check(aes->cipher != nullptr, "EVP_CIPHER_fetch");
    check(EVP_CipherInit_ex2(aes->ctx, aes->cipher, key, cbc ? iv : nullptr, encrypt ? 1 : 0,
                             nullptr),
          "EVP_CipherInit_ex2");
    // With padding on, decryption would hold back the last block until a final call, which
    // openssl_aes_run doesn't make.
    check(EVP_CIPHER_CTX_set_padding(aes->ctx, 0), "EVP_CIPHER_CTX_set_padding");
    return aes;
}

void openssl_aes_run(openssl_aes *aes, const uint8_t *in, uint8_t *out, int len)
{
    int written = 0;
    check(EVP_CipherUpdate(aes->ctx, out, &written, in, len), "EVP_CipherUpdate");
}

void openssl_aes_free(openssl_aes *aes)
{
    // The context holds its own reference to the cipher, so this one can be dropped first.
    EVP_CIPHER_free(aes->cipher);
    EVP_CIPHER_CTX_free(aes->ctx);
    delete aes;
}
