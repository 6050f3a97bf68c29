#pragma once
// tests/crypto/prime_replay.h: bn_find_prime replayed with GMP from the bytes a ScriptedFill with
// the same seed hands out: the random start, the move down to residue 1, and the walk to the first
// prime (GMP's test stands in for the rounds, whose witnesses come from the device).

#include "modules/Crypto/c/prime.h"

#include "tests/crypto/bn_test_util.h"

#include <random>
#include <vector>

namespace bntest {

inline Mpz replay_find_prime(const Mpz &lo, const Mpz &hi, const Mpz &step, std::mt19937 &rng)
{
    size_t bytes = 4 * ((mpz_sizeinbase(hi.get(), 2) + 31) / 32);
    Mpz width;
    mpz_sub(width.get(), hi.get(), lo.get());
    for (int start = 0; start < BN_MAX_PRIME_STARTS; start++) {
        std::vector<uint8_t> r(bytes);
        for (auto &b : r)
            b = uint8_t(rng());
        Mpz x, rem;
        mpz_import(x.get(), bytes, -1, 1, 0, 0, r.data());
        mpz_fdiv_r(x.get(), x.get(), width.get());
        mpz_add(x.get(), x.get(), lo.get());
        mpz_setbit(x.get(), 0);
        mpz_fdiv_r(rem.get(), x.get(), step.get());
        mpz_sub(x.get(), x.get(), rem.get());
        mpz_add_ui(x.get(), x.get(), 1);
        if (mpz_cmp(x.get(), lo.get()) < 0)
            continue;
        for (; mpz_cmp(x.get(), hi.get()) <= 0; mpz_add(x.get(), x.get(), step.get())) {
            if (mpz_probab_prime_p(x.get(), 40))
                return x;
        }
    }
    return Mpz("0");
}

} // namespace bntest
