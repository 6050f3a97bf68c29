#pragma once
// tests/crypto/bn_test_util.h: conversions between big-number records, limb vectors and GMP
// numbers (the independent reference), a seeded operand generator and the assertion-text matcher.

#include "modules/Crypto/c/bignum.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bntest {

struct BnDeleter {
    void operator()(bignum *num) const
    {
        bn_free(num);
    }
};
using Bn = std::unique_ptr<bignum, BnDeleter>;

// GMP value with RAII.
class Mpz {
  public:
    Mpz()
    {
        mpz_init(v_);
    }
    explicit Mpz(const char *decimal)
    {
        mpz_init_set_str(v_, decimal, 10);
    }
    Mpz(const Mpz &o)
    {
        mpz_init_set(v_, o.v_);
    }
    Mpz &operator=(const Mpz &o)
    {
        mpz_set(v_, o.v_);
        return *this;
    }
    ~Mpz()
    {
        mpz_clear(v_);
    }
    mpz_ptr get()
    {
        return v_;
    }
    mpz_srcptr get() const
    {
        return v_;
    }
    std::string str() const
    {
        char *s = mpz_get_str(nullptr, 16, v_);
        std::string out(s);
        free(s);
        return out;
    }

  private:
    mpz_t v_;
};

inline Mpz pow2(unsigned bit)
{
    Mpz m;
    mpz_setbit(m.get(), bit);
    return m;
}

inline Mpz to_mpz(const uint32_t *data, size_t n)
{
    Mpz m;
    if (n)
        mpz_import(m.get(), n, -1, sizeof(uint32_t), 0, 0, data);
    return m;
}

inline Mpz to_mpz(const bignum *num)
{
    return to_mpz(num->data, num->len);
}

inline std::vector<uint32_t> to_limbs(const Mpz &m, size_t n)
{
    std::vector<uint32_t> v(n + mpz_sizeinbase(m.get(), 2) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(v.data(), &count, -1, sizeof(uint32_t), 0, 0, m.get());
    v.resize(n);
    return v;
}

// A record with the given capacity holding m (normalised, clean tail).
inline Bn from_mpz(const Mpz &m, size_t size)
{
    if (mpz_sizeinbase(m.get(), 2) > 32 * size && mpz_sgn(m.get()))
        abort(); // the test asked for a record too small for its value
    Bn num(bn_new_sized(0, 0));
    free(num->data);
    num->data = static_cast<uint32_t *>(calloc(size ? size : 1, sizeof(uint32_t)));
    num->size = size;
    size_t count = 0;
    if (mpz_sgn(m.get()))
        mpz_export(num->data, &count, -1, sizeof(uint32_t), 0, 0, m.get());
    num->len = count;
    return num;
}

inline Bn from_limbs(const std::vector<uint32_t> &limbs, size_t size)
{
    return from_mpz(to_mpz(limbs.data(), limbs.size()), size);
}

// Normal form and clean tail hold.
inline ::testing::AssertionResult well_formed(const bignum *num)
{
    if (num->len > num->size)
        return ::testing::AssertionFailure() << "len " << num->len << " > size " << num->size;
    if (num->len && num->data[num->len - 1] == 0)
        return ::testing::AssertionFailure() << "top limb zero at len " << num->len;
    for (size_t i = num->len; i < num->size; i++) {
        if (num->data[i])
            return ::testing::AssertionFailure() << "dirty tail at limb " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult has_value(const bignum *num, const Mpz &expected)
{
    Mpz got = to_mpz(num);
    if (mpz_cmp(got.get(), expected.get()) != 0)
        return ::testing::AssertionFailure()
               << "got 0x" << got.str() << ", expected 0x" << expected.str();
    return well_formed(num);
}

// Operands with the shapes that break carries and borrows: random limbs, all-ones limbs, powers of
// two and their neighbours, sparse values.
class Operands {
  public:
    explicit Operands(uint32_t seed) : rng_(seed)
    {
    }
    uint32_t word()
    {
        return uint32_t(rng_());
    }
    size_t below(size_t n)
    {
        return size_t(rng_() % n);
    }

    std::vector<uint32_t> limbs(size_t n)
    {
        std::vector<uint32_t> v(n);
        switch (below(6)) {
        case 0: // all ones
            for (auto &l : v)
                l = 0xFFFFFFFFu;
            break;
        case 1: // a power of two
            if (n)
                v[n - 1] = uint32_t(1) << below(32);
            break;
        case 2: // a power of two minus one or plus one
            for (auto &l : v)
                l = below(2) ? 0xFFFFFFFFu : 0;
            if (n)
                v[0] ^= 1;
            break;
        case 3: // sparse
            for (auto &l : v)
                l = below(4) == 0 ? word() : 0;
            break;
        default:
            for (auto &l : v)
                l = word();
        }
        if (n && v[n - 1] == 0)
            v[n - 1] = 1 + below(0xFFFF);
        return v;
    }

    Mpz number(size_t n)
    {
        std::vector<uint32_t> v = limbs(n);
        return to_mpz(v.data(), v.size());
    }

  private:
    std::mt19937 rng_;
};

// Regex matching the glibc assertion report for the expression text.
inline std::string assertion_report(const std::string &expression)
{
    std::string out = "Assertion `";
    for (char c : expression) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out + "' failed";
}

} // namespace bntest
