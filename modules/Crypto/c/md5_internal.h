#pragma once
// modules/Crypto/c/md5_internal.h: the plain, step-by-step MD5 the tests hold the fast code to.
// Same contracts as md5_update, md5_final and md5_transform; md5_init serves both.

#include "modules/Crypto/c/md5.h"

#include <cstddef>
#include <cstdint>

void md5_reference_update(md5_context *ctx, const uint8_t *input, size_t len);
void md5_reference_final(uint8_t digest[16], md5_context *ctx);
void md5_reference_transform(uint32_t state[4], const uint8_t block[64]);
