#pragma once
// benchmarks/md5_aes_peers.h: the peer libraries behind plain functions, in their own unit so
// that their headers (which define macros named like our MD5 calls) never meet ours.

#include <cstddef>
#include <cstdint>

void openssl_md5(const uint8_t *msg, size_t len, uint8_t digest[16]);
void nettle_md5(const uint8_t *msg, size_t len, uint8_t digest[16]);

// An OpenSSL cipher context for AES in ECB or CBC without padding, set up once.
struct openssl_aes;
openssl_aes *openssl_aes_new(int key_bits, bool cbc, bool encrypt, const uint8_t *key,
                             const uint8_t *iv);
// Runs len bytes (a multiple of 16) through the context; CBC continues the chain.
void openssl_aes_run(openssl_aes *aes, const uint8_t *in, uint8_t *out, int len);
void openssl_aes_free(openssl_aes *aes);
