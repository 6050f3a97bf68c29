#pragma once
// modules/Crypto/c/crypto.h: the crypto module's whole public interface: big numbers, random
// numbers and primes, key exchange, MD5 and AES.
