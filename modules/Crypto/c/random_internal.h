#pragma once
// modules/Crypto/c/random_internal.h: the state of the module's byte source, for tests.

#include <cstdint>
#include <cstdio>

struct urandom_source {
    FILE *stream;   // open read stream on the device, null while closed
    uint32_t count; // bytes read through stream since it was opened
};

urandom_source *urandom_source_internal();
