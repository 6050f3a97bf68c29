// benchmarks/bignum_benchmark.cpp: our big-number operations beside OpenSSL and GMP in one run,
// then the ratios our time / peer time (lower is better) against the goals. Every row runs several
// times; the ratios use the fastest run (the one least disturbed by other work on the machine)
// and show the median beside it. The parameter generation row times single calls and is judged
// by their median.

#include "modules/Crypto/c/bignum_reference_internal.h"
#include "modules/Crypto/c/crypto.h"

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- operands --------------------------------------------------------------------------------

// Random limbs with the top bit set, so that a number has exactly 32 * limbs bits; odd on request.
std::vector<uint32_t> random_limbs(size_t limbs, uint32_t seed, bool odd)
{
    // The fixed seed makes the sequence repeatable, so rows of the same size that ask for the same
    // seed get identical limbs and their times can be compared.
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(limbs);
    for (uint32_t &l : v)
        l = uint32_t(rng());
    // Limbs run from least to most significant, so back() holds the top 32 bits. At least one limb
    // is needed, because back() on an empty vector is undefined.
    v.back() |= 0x80000000u;
    if (odd)
        v[0] |= 1;
    return v;
}

// Copies the limbs into data by hand and only then sets len, so the size asked of bn_new_sized
// must cover them all. The caller releases the result with bn_free.
bignum *make_bignum(const std::vector<uint32_t> &limbs)
{
    bignum *num = bn_new_sized(0, limbs.size());
    for (size_t i = 0; i < limbs.size(); i++)
        num->data[i] = limbs[i];
    num->len = limbs.size();
    bn_normalize(num);
    return num;
}

// Spreads the limbs into bytes, least significant first, by shifting rather than by copying
// memory, so the result doesn't depend on the byte order of the machine. Byte 5, for example, is
// limb 1 shifted right by 8. With a null third argument BN_lebin2bn allocates the BIGNUM, which
// the caller frees with BN_free.
BIGNUM *make_openssl(const std::vector<uint32_t> &limbs)
{
    std::vector<uint8_t> le(4 * limbs.size());
    for (size_t i = 0; i < le.size(); i++)
        le[i] = uint8_t(limbs[i / 4] >> (8 * (i % 4)));
    return BN_lebin2bn(le.data(), int(le.size()), nullptr);
}

// Initialises out itself, so the caller must pass an mpz_t that is not yet initialised and must
// clear it afterwards.
void make_gmp(mpz_t out, const std::vector<uint32_t> &limbs)
{
    mpz_init(out);
    // The -1 says that the least significant word comes first, matching random_limbs. The first 0
    // means the machine's own byte order within a word, and the second means that no bits of a
    // word are left unused.
    mpz_import(out, limbs.size(), -1, sizeof(uint32_t), 0, 0, limbs.data());
}

struct Operands {
    std::vector<uint32_t> base, exp, mod, wide;
    // Expects bits to be a multiple of 32: 1024 gives 32 limbs for base, exp and mod and 64 for
    // wide. Different seeds keep the numbers from being copies of one another, while the same bits
    // give the same operands in every benchmark that builds them. The modulus alone is forced odd,
    // the form that Montgomery reduction needs.
    explicit Operands(int bits)
    {
        size_t limbs = size_t(bits) / 32;
        base = random_limbs(limbs, 1, false);
        exp = random_limbs(limbs, 2, false);
        mod = random_limbs(limbs, 3, true);
        wide = random_limbs(2 * limbs, 4, false);
    }
};

// ---- modular exponentiation ------------------------------------------------------------------

void bm_powm_pravik(benchmark::State &state)
{
    // The operands are built before the loop, so their conversion isn't timed.
    Operands o(int(state.range(0)));
    bignum *b = make_bignum(o.base), *e = make_bignum(o.exp), *m = make_bignum(o.mod);
    for (auto _ : state) {
        // The result is a new number on each pass, so its allocation and release are part of the
        // time. The OpenSSL and GMP rows write into one result that they reuse.
        bignum *r = bn_new_power_modulo(b, e, m);
        benchmark::DoNotOptimize(r);
        bn_free(r);
    }
    bn_free(b);
    bn_free(e);
    bn_free(m);
}

void bm_powm_reference(benchmark::State &state)
{
    // Same size and seeds as in bm_powm_pravik, so at 512 bits both methods compute the same power
    // and their ratio compares the methods alone.
    Operands o(int(state.range(0)));
    bignum *b = make_bignum(o.base), *e = make_bignum(o.exp), *m = make_bignum(o.mod);
    for (auto _ : state) {
        bignum *r = reference::bn_new_power_modulo(b, e, m);
        benchmark::DoNotOptimize(r);
        bn_free(r);
    }
    bn_free(b);
    bn_free(e);
    bn_free(m);
}

void bm_powm_openssl(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    BIGNUM *b = make_openssl(o.base), *e = make_openssl(o.exp), *m = make_openssl(o.mod);
    BIGNUM *r = BN_new();
    // One context serves the whole loop, so OpenSSL can reuse its temporary numbers rather than
    // allocate a new pool for each call.
    BN_CTX *ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(r, b, e, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(b);
    BN_free(e);
    BN_free(m);
}

void bm_powm_gmp(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    mpz_t b, e, m, r;
    make_gmp(b, o.base);
    make_gmp(e, o.exp);
    make_gmp(m, o.mod);
    mpz_init(r);
    for (auto _ : state) {
        mpz_powm(r, b, e, m);
        benchmark::DoNotOptimize(r);
    }
    // The argument list is variadic and ends at the null pointer, so the closing nullptr has to
    // stay.
    mpz_clears(b, e, m, r, nullptr);
}

// ---- product and remainder -------------------------------------------------------------------

void bm_mul_pravik(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    // The modulus serves as second factor here: both factors have their top bit set, so this is a
    // full n by n bit product.
    bignum *a = make_bignum(o.base), *b = make_bignum(o.mod);
    for (auto _ : state) {
        bignum *r = bn_new_mul(a, b);
        benchmark::DoNotOptimize(r);
        bn_free(r);
    }
    bn_free(a);
    bn_free(b);
}

void bm_mul_openssl(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    BIGNUM *a = make_openssl(o.base), *b = make_openssl(o.mod), *r = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mul(r, a, b, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(a);
    BN_free(b);
}

// A number of twice the modulus's length reduced by it: the reduction after each product.
void bm_mod_pravik(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    bignum *a = make_bignum(o.wide), *m = make_bignum(o.mod);
    // Both buffers are made once, outside the timed loop. For a 1024-bit modulus they are sized
    // for 2 * 32 + 2 = 66 limbs, two more than the 64 of the dividend.
    bignum *scratch = bn_new_sized(0, 2 * o.mod.size() + 2);
    bignum *result = bn_new_sized(0, 2 * o.mod.size() + 2);
    for (auto _ : state) {
        bn_mod(a, m, scratch, result);
        benchmark::DoNotOptimize(result);
    }
    bn_free(a);
    bn_free(m);
    bn_free(scratch);
    bn_free(result);
}

void bm_mod_openssl(benchmark::State &state)
{
    Operands o(int(state.range(0)));
    BIGNUM *a = make_openssl(o.wide), *m = make_openssl(o.mod), *r = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod(r, a, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(a);
    BN_free(m);
}

// ---- parameter generation --------------------------------------------------------------------

void bm_dh_parameters(benchmark::State &state)
{
    for (auto _ : state) {
        // Both pointers start as null on each pass, so a search that sets no p shows up in the
        // test below. The error marks the run, and RecordingReporter then leaves it out of the
        // figures.
        bignum *p = nullptr, *g = nullptr;
        dh_generate_parameters(int(state.range(0)), &p, &g, urandom_read);
        if (!p)
            state.SkipWithError("parameter generation failed");
        bn_free(p);
        bn_free(g);
    }
}

// ---- registration and ratios -----------------------------------------------------------------

double fastest(const std::vector<double> &v)
{
    // Gets one time per repetition from the library. The vector must not be empty, because the
    // iterator is dereferenced unchecked.
    return *std::min_element(v.begin(), v.end());
}

// Seven repetitions of at least 0.1 s each feed the statistics. The name "min" is the one
// RecordingReporter looks for; the median comes from the library's built-in aggregates, which
// appear because there are several repetitions.
void repeated(benchmark::internal::Benchmark *b)
{
    b->Repetitions(7)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.1)
        ->Unit(benchmark::kMicrosecond);
}

void register_all()
{
    // The size is written into the name as well as passed as the argument, because
    // RecordingReporter keys on the function name without arguments. The names built here, such as
    // "powm/pravik/1024", must match the strings in print_ratios, or the row drops out of the
    // list.
    for (int bits : {512, 1024, 2048}) {
        std::string arg = "/" + std::to_string(bits);
        repeated(
            benchmark::RegisterBenchmark(("powm/pravik" + arg).c_str(), bm_powm_pravik)->Arg(bits));
        repeated(benchmark::RegisterBenchmark(("powm/openssl" + arg).c_str(), bm_powm_openssl)
                     ->Arg(bits));
        repeated(benchmark::RegisterBenchmark(("powm/gmp" + arg).c_str(), bm_powm_gmp)->Arg(bits));
    }
    // The reference method at its fastest size only: about 20 ms a call.
    benchmark::RegisterBenchmark("powm/reference/512", bm_powm_reference)
        ->Arg(512)
        ->Repetitions(3)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true)
        ->Iterations(10)
        ->Unit(benchmark::kMicrosecond);
    // The argument is the size of the modulus. In the mod rows the dividend is twice as long,
    // which is why print_ratios labels "mod/pravik/1024" as 2048 by 1024.
    for (int bits : {1024, 2048}) {
        std::string arg = "/" + std::to_string(bits);
        repeated(
            benchmark::RegisterBenchmark(("mul/pravik" + arg).c_str(), bm_mul_pravik)->Arg(bits));
        repeated(
            benchmark::RegisterBenchmark(("mul/openssl" + arg).c_str(), bm_mul_openssl)->Arg(bits));
        repeated(
            benchmark::RegisterBenchmark(("mod/pravik" + arg).c_str(), bm_mod_pravik)->Arg(bits));
        repeated(
            benchmark::RegisterBenchmark(("mod/openssl" + arg).c_str(), bm_mod_openssl)->Arg(bits));
    }
    // Single calls: the time of one search varies with the gaps between primes.
    benchmark::RegisterBenchmark("dh_parameters/pravik/1024", bm_dh_parameters)
        ->Arg(1024)
        ->Iterations(1)
        ->Repetitions(41)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

// Keeps the console output and remembers each row's min and median time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    // Times in seconds, keyed by the registered name. A benchmark that failed or didn't run has no
    // entry, and print_ratios relies on that to skip its row.
    std::map<std::string, double> min_seconds, median_seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate)
                continue;
            // The adjusted time is per iteration in the unit of the row, and the multiplier is the
            // number of such units in a second. A row of 250 µs gives 250 / 1e6 = 0.00025 s, so
            // microsecond and millisecond rows end up on one scale.
            double s = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::string name = run.run_name.function_name;
            if (run.aggregate_name == "min")
                min_seconds[name] = s;
            else if (run.aggregate_name == "median")
                median_seconds[name] = s;
            else
                continue;
            shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

struct RatioRow {
    const char *label, *ours, *peer;
    double goal; // 0: shown for information
};

void print_ratios(const RecordingReporter &r)
{
    // A row is the time of its second column divided by that of its third. The reference row puts
    // the slow method first, so its ratio says how many times faster bn_new_power_modulo is than
    // the reference.
    const RatioRow rows[] = {
        {"powm 512 vs OpenSSL BN_mod_exp (info)", "powm/pravik/512", "powm/openssl/512", 0},
        {"powm 1024 vs OpenSSL BN_mod_exp", "powm/pravik/1024", "powm/openssl/1024", 2.0},
        {"powm 2048 vs OpenSSL BN_mod_exp", "powm/pravik/2048", "powm/openssl/2048", 2.0},
        {"powm 512 vs GMP mpz_powm (info)", "powm/pravik/512", "powm/gmp/512", 0},
        {"powm 1024 vs GMP mpz_powm (info)", "powm/pravik/1024", "powm/gmp/1024", 0},
        {"powm 2048 vs GMP mpz_powm (info)", "powm/pravik/2048", "powm/gmp/2048", 0},
        {"powm 512 reference method vs ours (info)", "powm/reference/512", "powm/pravik/512", 0},
        {"mul 1024 x 1024 vs OpenSSL BN_mul (info)", "mul/pravik/1024", "mul/openssl/1024", 0},
        {"mul 2048 x 2048 vs OpenSSL BN_mul (info)", "mul/pravik/2048", "mul/openssl/2048", 0},
        {"mod 2048 by 1024 vs OpenSSL BN_mod (info)", "mod/pravik/1024", "mod/openssl/1024", 0},
        {"mod 4096 by 2048 vs OpenSSL BN_mod (info)", "mod/pravik/2048", "mod/openssl/2048", 0},
    };
    printf("\n%-44s %12s %12s %7s %12s %12s %7s %s\n", "ratio (our time / peer time)", "ours min",
           "peer min", "ratio", "ours median", "peer median", "ratio", "goal");
    for (const RatioRow &row : rows) {
        auto om = r.min_seconds.find(row.ours), pm = r.min_seconds.find(row.peer);
        auto od = r.median_seconds.find(row.ours), pd = r.median_seconds.find(row.peer);
        // All four figures must be present, so a run narrowed by a benchmark filter prints just
        // the rows it can complete.
        if (om == r.min_seconds.end() || pm == r.min_seconds.end() ||
            od == r.median_seconds.end() || pd == r.median_seconds.end())
            continue;
        // The goal is tested against the ratio of the minimums; the ratio of the medians is
        // printed but not judged. With 300 µs against 200 µs the ratio is 1.5, which meets a goal
        // of 2.0, and a ratio of exactly 2.0 meets it too.
        double ratio = om->second / pm->second;
        char goal[32] = "-";
        if (row.goal > 0)
            snprintf(goal, sizeof goal, "<= %.1f %s", row.goal,
                     ratio <= row.goal ? "met" : "MISSED");
        printf("%-44s %10.2fus %10.2fus %6.2fx %10.2fus %10.2fus %6.2fx %s\n", row.label,
               om->second * 1e6, pm->second * 1e6, ratio, od->second * 1e6, pd->second * 1e6,
               od->second / pd->second, goal);
    }
    // This row has no peer and is held to a fixed limit. The map holds seconds, so 0.25 is the 250
    // ms of the text.
    auto dh = r.median_seconds.find("dh_parameters/pravik/1024");
    if (dh != r.median_seconds.end())
        printf("%-44s median %.1f ms, goal <= 250 ms %s\n", "dh_generate_parameters(1024)",
               dh->second * 1e3, dh->second <= 0.25 ? "met" : "MISSED");
}

} // namespace

// Registration must come before the run, and the ratios after it, since they read what the
// reporter gathered. Initialize removes the flags it knows from argv, so whatever remains is
// reported as unrecognised and ends the program with 1. A missed goal is printed but leaves the
// exit status at 0.
int main(int argc, char **argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
