// Random numbers: the device source and its reopening, byte order and masking of random numbers,
// the range and witness draws with a scripted byte source, and the bounded failure paths.
#include "modules/Crypto/c/random.h"

#include "modules/Crypto/c/random_internal.h"
#include "tests/crypto/bn_test_util.h"
#include "tests/crypto/scripted_fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace bntest;

namespace {

// The result has its low bits all set, the largest value that fits in that many bits: 48 gives the
// maximum of six bytes.
Mpz pow2_minus_1(unsigned bit)
{
    Mpz m = pow2(bit);
    mpz_sub_ui(m.get(), m.get(), 1);
    return m;
}

TEST(RandomTest, DeviceSourceReopensAfterTenMebibytes)
{
    // This state is shared by every reader in the process, so earlier tests may have left any
    // count in it. The checks up to the reopening are therefore relative to the current count.
    urandom_source *src = urandom_source_internal();
    std::vector<uint8_t> buf(1 << 20);
    urandom_read(buf.data(), 0); // opens the device
    ASSERT_NE(nullptr, src->stream);
    uint32_t before = src->count;
    urandom_read(buf.data(), 1000);
    EXPECT_EQ(before + 1000, src->count);

    // Read up to just below 10 MiB: still open; the read that reaches it closes the stream.
    const uint32_t limit = 10u * 1024 * 1024;
    // Whole buffers are read only while the count stays below the limit, so this loop cannot close
    // the stream.
    while (src->count + buf.size() < limit)
        urandom_read(buf.data(), buf.size());
    // The loop ended with less than one buffer to go, so this read fits in buf and leaves the
    // count exactly one byte short.
    urandom_read(buf.data(), limit - 1 - src->count);
    ASSERT_NE(nullptr, src->stream);
    EXPECT_EQ(limit - 1, src->count);
    urandom_read(buf.data(), 1);
    EXPECT_EQ(nullptr, src->stream);
    // The next read opens the device again and counts from zero, hence 16 below.
    urandom_read(buf.data(), 16);
    ASSERT_NE(nullptr, src->stream);
    EXPECT_EQ(16u, src->count);

    // The bytes are not all the same (a 1 MiB draw, so this is no statistical test).
    urandom_read(buf.data(), buf.size());
    size_t zeros = 0;
    for (uint8_t b : buf)
        zeros += b == 0;
    // About one byte in 256 should be zero, some 4096 of 1048576. The bound is twice that, 8192,
    // far outside normal variation.
    EXPECT_LT(zeros, buf.size() / 128);
}

TEST(RandomTest, RandomBytesKeepExactlyNBytes)
{
    Bn num = from_mpz(Mpz("0"), 16);
    ScriptedFill &f = ScriptedFill::reset();
    // With every source byte 0xFF, a byte left unmasked would show: the fill gets 8 bytes for the
    // 6 wanted, and the top two have to be cleared.
    f.constant = 0xFF;
    EXPECT_EQ(0, bn_random_bytes(6, num.get(), ScriptedFill::fill));
    EXPECT_TRUE(has_value(num.get(), pow2_minus_1(48)));
    EXPECT_EQ((std::vector<size_t>{8}), f.requests); // whole limbs

    ScriptedFill::reset();
    for (int round = 0; round < 50; round++) {
        ASSERT_EQ(0, bn_random_bytes(5, num.get(), ScriptedFill::fill));
        EXPECT_LT(mpz_cmp(to_mpz(num.get()).get(), pow2(40).get()), 0);
        // Five bytes take two limbs, but len is smaller when the high limb happens to be zero.
        EXPECT_LE(num->len, 2u);
        EXPECT_TRUE(well_formed(num.get()));
    }

    // Byte k of the fill output becomes bits 8k to 8k + 7.
    ScriptedFill::reset().script = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // Seven bytes are scripted though a whole-limb fill asks for eight; the eighth is masked off,
    // so its value does not matter.
    EXPECT_EQ(0, bn_random_bytes(7, num.get(), ScriptedFill::fill));
    EXPECT_TRUE(has_value(num.get(), Mpz("1976943448883713"))); // 0x07060504030201

    EXPECT_EQ(0, bn_random_bytes(0, num.get(), ScriptedFill::fill));
    EXPECT_EQ(0u, num->len);
    // 64 bytes fill the 16 limbs of num exactly, and one byte more would need a 17th.
    EXPECT_EQ(0, bn_random_bytes(64, num.get(), ScriptedFill::fill));
    EXPECT_EQ(-1, bn_random_bytes(65, num.get(), ScriptedFill::fill));
}

TEST(RandomTest, PoorRandomCapacityAndFailureLine)
{
    ScriptedFill::reset();
    Bn zero(bn_poor_random(0, ScriptedFill::fill));
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ(0u, zero->len);
    // Small requests still get the minimum capacity of 16 limbs.
    EXPECT_EQ(16u, zero->size);
    Bn ten(bn_poor_random(10, ScriptedFill::fill));
    EXPECT_EQ(17u, ten->size); // 10 + 5 + 2
    EXPECT_LT(mpz_cmp(to_mpz(ten.get()).get(), pow2(80).get()), 0);

    testing::internal::CaptureStderr();
    // A length no allocation can satisfy, so the call has to return null and print its failure
    // line.
    size_t huge = SIZE_MAX / 4;
    EXPECT_EQ(nullptr, bn_poor_random(huge, ScriptedFill::fill));
    EXPECT_EQ("Cannot create bignum in bn_poor_random (length = " + std::to_string(huge) + ")\n",
              testing::internal::GetCapturedStderr());
}

TEST(RandomTest, RangeIsLoPlusRandomModuloWidth)
{
    // The upper bound is exclusive: from 5 to 6 the width is 1, each remainder is 0 and the result
    // is always 5.
    Bn lo = from_mpz(Mpz("5"), 1), hi = from_mpz(Mpz("6"), 1);
    Bn diff = from_mpz(Mpz("0"), 4), scratch = from_mpz(Mpz("0"), 4),
       result = from_mpz(Mpz("0"), 4);
    ScriptedFill::reset();
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(0, bn_random_range(lo.get(), hi.get(), diff.get(), scratch.get(), result.get(),
                                     ScriptedFill::fill));
        EXPECT_TRUE(has_value(result.get(), Mpz("5")));
    }

    Operands gen(40);
    for (int round = 0; round < 200; round++) {
        Mpz a = gen.number(gen.below(6)), b = gen.number(1 + gen.below(6));
        if (mpz_cmp(a.get(), b.get()) >= 0)
            std::swap(a, b);
        // Equal bounds are an empty range, which fails by design and is tested separately.
        if (mpz_cmp(a.get(), b.get()) == 0)
            continue;
        // The draw is as long as the upper bound in whole limbs: 33 bits give (33 + 31) / 32 = 2
        // limbs, so 8 bytes are scripted.
        size_t l = (mpz_sizeinbase(b.get(), 2) + 31) / 32;
        ScriptedFill &f = ScriptedFill::reset(uint32_t(round));
        std::vector<uint8_t> bytes(4 * l);
        for (auto &x : bytes)
            x = uint8_t(gen.word());
        f.script.assign(bytes.begin(), bytes.end());
        Mpz r, width, expected;
        // The -1 means least significant byte first, the order in which the random bytes are
        // placed in the number.
        mpz_import(r.get(), bytes.size(), -1, 1, 0, 0, bytes.data());
        mpz_sub(width.get(), b.get(), a.get());
        mpz_fdiv_r(expected.get(), r.get(), width.get());
        mpz_add(expected.get(), expected.get(), a.get());
        Bn x = from_mpz(a, 8), y = from_mpz(b, 8);
        Bn made(bn_new_random_range(x.get(), y.get(), ScriptedFill::fill));
        ASSERT_NE(nullptr, made);
        EXPECT_TRUE(has_value(made.get(), expected));
        // Capacity is the length plus half of it rounded up plus 2, but at least 16: six limbs
        // give 6 + 3 + 2 = 11, so 16 is expected.
        size_t cap = l + (l + 1) / 2 + 2;
        EXPECT_EQ(cap < 16 ? 16 : cap, made->size);
    }
}

TEST(RandomTest, RangeFailures)
{
    Bn five = from_mpz(Mpz("5"), 2), six = from_mpz(Mpz("6"), 2);
    Bn diff = from_mpz(Mpz("0"), 4), scratch = from_mpz(Mpz("0"), 4),
       result = from_mpz(Mpz("0"), 4);
    ScriptedFill &f = ScriptedFill::reset();
    EXPECT_EQ(BN_EMPTY_RANGE, bn_random_range(six.get(), five.get(), diff.get(), scratch.get(),
                                              result.get(), ScriptedFill::fill));
    EXPECT_EQ(BN_EMPTY_RANGE, bn_random_range(five.get(), five.get(), diff.get(), scratch.get(),
                                              result.get(), ScriptedFill::fill));
    EXPECT_EQ(nullptr, bn_new_random_range(six.get(), five.get(), ScriptedFill::fill));
    // The bounds are checked before anything is drawn, so a refused range uses up no random bytes.
    EXPECT_TRUE(f.requests.empty());

    // 2^100 has four limbs and so does a draw for it, one more than the result can hold.
    Bn big = from_mpz(pow2(100), 4), empty = from_mpz(Mpz("0"), 3);
    EXPECT_EQ(-1, bn_random_range(five.get(), big.get(), diff.get(), scratch.get(), empty.get(),
                                  ScriptedFill::fill));
}

TEST(RandomTest, WitnessDrawsShortNumbersInRange)
{
    ScriptedFill::reset();
    // Witnesses lie from 1 to n - 1, so for 3 only 1 and 2 are allowed, and 200 draws should show
    // both.
    Bn three = from_mpz(Mpz("3"), 1), out = from_mpz(Mpz("0"), 16);
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(0, bn_random_witness(three.get(), out.get(), ScriptedFill::fill));
        ASSERT_EQ(1u, out->len);
        ASSERT_TRUE(out->data[0] == 1 || out->data[0] == 2);
        seen[out->data[0]] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2]);

    // Bytes per draw: 1 below 8 limbs, 2 from 8 limbs, at most 9 from 64 limbs.
    struct Case {
        size_t limbs, bytes;
    };
    for (Case c : {Case{7, 1}, Case{8, 2}, Case{63, 8}, Case{64, 9}, Case{100, 9}}) {
        ScriptedFill &f = ScriptedFill::reset();
        // Only the top bit is set, so n has exactly the wanted number of limbs.
        Bn n = from_mpz(pow2(unsigned(32 * c.limbs - 1)), c.limbs);
        Bn w(bn_new_random_witness(n.get(), ScriptedFill::fill));
        ASSERT_NE(nullptr, w);
        ASSERT_FALSE(f.requests.empty());
        // The fill works in whole limbs, so 9 bytes become a request for 12 and a single byte one
        // for 4. Only the first request is checked, as a rejected draw adds more.
        EXPECT_EQ((c.bytes + 3) / 4 * 4, f.requests[0]) << c.limbs;
        EXPECT_LT(mpz_cmp(to_mpz(w.get()).get(), pow2(unsigned(8 * c.bytes)).get()), 0);
        EXPECT_GT(w->len, 0u);
    }

    // The byte count is compared with the limb capacity.
    Bn n64 = from_mpz(pow2(64 * 32 - 1), 64), small = from_mpz(Mpz("0"), 8);
    // For 64 limbs a witness takes 9 bytes, and 9 exceeds the 8 limbs of the output, so the call
    // returns -1.
    EXPECT_EQ(-1, bn_random_witness(n64.get(), small.get(), ScriptedFill::fill));
}

TEST(RandomTest, WitnessFailuresAreBounded)
{
    // Below 2 there is no number from 1 to n - 1, so both are refused as empty ranges before any
    // byte is drawn.
    Bn one = from_mpz(Mpz("1"), 1), zero = from_mpz(Mpz("0"), 1), out = from_mpz(Mpz("0"), 16);
    ScriptedFill &f = ScriptedFill::reset();
    EXPECT_EQ(BN_EMPTY_RANGE, bn_random_witness(one.get(), out.get(), ScriptedFill::fill));
    EXPECT_EQ(BN_EMPTY_RANGE, bn_random_witness(zero.get(), out.get(), ScriptedFill::fill));
    EXPECT_TRUE(f.requests.empty());
    // A source that only ever gives zero bytes never yields a witness: the draw gives up.
    f.constant = 0;
    Bn seven = from_mpz(Mpz("7"), 1);
    EXPECT_EQ(BN_RANDOM_EXHAUSTED, bn_random_witness(seven.get(), out.get(), ScriptedFill::fill));
    // One request per draw shows that the limit was reached and not passed. This has to come
    // before the next call, which adds requests of its own.
    EXPECT_EQ(size_t(BN_MAX_DRAWS), f.requests.size());
    EXPECT_EQ(nullptr, bn_new_random_witness(seven.get(), ScriptedFill::fill));
}

} // namespace
