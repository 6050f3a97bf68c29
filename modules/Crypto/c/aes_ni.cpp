// modules/Crypto/c/aes_ni.cpp: AES with the processor's AES instructions (not built yet).

#include "modules/Crypto/c/aes_internal.h"

const aes_engine *const aes_ni_engine = nullptr;

bool aes_ni_supported()
{
    return false;
}
