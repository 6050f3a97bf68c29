// modules/Crypto/c/aes.cpp: the block cipher operations and the choice of implementation behind
// them: AES-NI where the processor has it, the round tables elsewhere.

#include "modules/Crypto/c/aes.h"

#include "modules/Crypto/c/aes_internal.h"

#include <atomic>

namespace {

// Null until the first operation asks; atomic so that a racing first call is harmless.
std::atomic<const aes_engine *> active_engine{nullptr};

// Null means the path cannot run here, and aes_path_available and aes_use_path both rest on that.
// The two table-driven engines need no check, so only AES-NI can be refused among the named paths.
const aes_engine *engine_for(aes_path path)
{
    switch (path) {
    case AES_PATH_REFERENCE:
        return &aes_reference_engine;
    case AES_PATH_TABLE:
        return &aes_table_engine;
    case AES_PATH_AESNI:
        // The pointer is tested first because a build without the AES-NI code leaves it null; the
        // processor is asked only when there is code to run.
        return aes_ni_engine && aes_ni_supported() ? aes_ni_engine : nullptr;
    }
    return nullptr;
}

} // namespace

bool aes_path_available(aes_path path)
{
    return engine_for(path) != nullptr;
}

bool aes_use_path(aes_path path)
{
    // The lookup comes before the store, so a refused path leaves the current engine in place.
    const aes_engine *engine = engine_for(path);
    if (!engine)
        return false;
    // Relaxed order is enough because the pointer itself is the only thing handed over between
    // threads.
    active_engine.store(engine, std::memory_order_relaxed);
    return true;
}

const aes_engine *aes_active_engine()
{
    const aes_engine *engine = active_engine.load(std::memory_order_relaxed);
    if (engine)
        return engine;
    engine = engine_for(AES_PATH_AESNI);
    if (!engine)
        engine = &aes_table_engine;
    active_engine.store(engine, std::memory_order_relaxed);
    return engine;
}

aes_path aes_active_path()
{
    // Asking through aes_active_engine makes the default choice if none was made yet, so there is
    // an answer even before the first cipher operation.
    const aes_engine *engine = aes_active_engine();
    if (engine == &aes_reference_engine)
        return AES_PATH_REFERENCE;
    if (engine == &aes_table_engine)
        return AES_PATH_TABLE;
    // What remains can only be AES-NI, as engine_for hands out just three engines; a further
    // engine needs its own test above.
    return AES_PATH_AESNI;
}

const char *aes_path_name(aes_path path)
{
    switch (path) {
    case AES_PATH_REFERENCE:
        return "reference";
    case AES_PATH_TABLE:
        return "table";
    case AES_PATH_AESNI:
        return "aesni";
    }
    return "unknown";
}

int aes_expand_key_encrypt(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits)
{
    return aes_active_engine()->expand_key_encrypt(round_keys, key_bytes, key_bits);
}

int aes_expand_key_decrypt(uint32_t round_keys[60], const uint8_t *key_bytes, int key_bits)
{
    return aes_active_engine()->expand_key_decrypt(round_keys, key_bytes, key_bits);
}

void aes_encrypt_block(const uint32_t *round_keys, int rounds, const uint8_t in[16],
                       uint8_t out[16])
{
    // A single block is ECB with a count of one, since ECB carries no chaining value.
    aes_active_engine()->encrypt_ecb(round_keys, rounds, in, out, 1);
}

void aes_decrypt_block(const uint32_t *round_keys, int rounds, const uint8_t in[16],
                       uint8_t out[16])
{
    aes_active_engine()->decrypt_ecb(round_keys, rounds, in, out, 1);
}

void aes_encrypt_rounds(const uint32_t *round_keys, int rounds, uint8_t block[16], int r)
{
    aes_active_engine()->encrypt_rounds(round_keys, rounds, block, r);
}

void aes_decrypt_rounds(const uint32_t *round_keys, int rounds, uint8_t block[16], int r)
{
    aes_active_engine()->decrypt_rounds(round_keys, rounds, block, r);
}
