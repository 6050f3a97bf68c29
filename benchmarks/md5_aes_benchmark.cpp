// benchmarks/md5_aes_benchmark.cpp: our MD5 and AES beside OpenSSL and Nettle in one run, then
// the ratios our time / peer time (lower is better) against the goals.
// --aes_path=table|aesni|reference picks our AES implementation (default: the fastest available).
// With OPENSSL_ia32cap masking AES-NI the peer rows measure OpenSSL's code without it; the
// table rows of the ratio list are meant for that run (see md5_aes_ratios.sh).

#include "benchmarks/md5_aes_peers.h"
#include "modules/Crypto/c/aes_internal.h"
#include "modules/Crypto/c/crypto.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Each call restarts a xorshift generator from the same state, so equal lengths give equal bytes
// and a shorter buffer is a prefix of a longer one. This gives our rows and the peer rows the same
// messages and keys without passing them around. The starting value must not be zero, since shifts
// and XORs would then yield zeros for ever.
std::vector<uint8_t> random_bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 0x9e3779b9;
    for (uint8_t &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// ---- MD5 ----

void pravik_md5(const uint8_t *msg, size_t len, uint8_t digest[16])
{
    // The context is set up anew for every message, so the time covers the whole hash from start
    // to digest. That weighs most in the 64-byte row.
    md5_context ctx;
    md5_init(&ctx);
    md5_update(&ctx, msg, len);
    md5_final(digest, &ctx);
}

// The hash function is a template argument, so each instance names its target at compile time and
// the three libraries share one loop.
template <void (*Hash)(const uint8_t *, size_t, uint8_t *)>
void bm_md5(benchmark::State &state)
{
    const size_t len = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> msg = random_bytes(len);
    uint8_t digest[16];
    for (auto _ : state) {
        Hash(msg.data(), len, digest);
        benchmark::DoNotOptimize(digest);
        // Makes the compiler treat memory as read and changed here, so the digest has to be
        // written on every pass.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

// Every row runs a few times and reports its fastest run beside mean and median: on a shared
// machine the minimum is the figure least disturbed by other work.
double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Returns its argument so that it can wrap a registration call. ReportRuns keeps just the
// aggregate named "min", so that name must be the same in both places.
benchmark::internal::Benchmark *repeated(benchmark::internal::Benchmark *b)
{
    return b->Repetitions(15)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true)
        ->MinTime(0.03);
}

// The sizes become part of the reported name: 1 << 20 gives "md5/pravik/1048576", the key that
// print_ratios looks up. A 64-byte message costs two MD5 blocks, because the padding and length
// need at least 9 bytes more.
BENCHMARK(bm_md5<pravik_md5>)->Name("md5/pravik")->Arg(1 << 20)->Arg(64)->Apply(
    [](benchmark::internal::Benchmark *b) { repeated(b); });
BENCHMARK(bm_md5<openssl_md5>)->Name("md5/openssl")->Arg(1 << 20)->Arg(64)->Apply(
    [](benchmark::internal::Benchmark *b) { repeated(b); });
BENCHMARK(bm_md5<nettle_md5>)->Name("md5/nettle")->Arg(1 << 20)->Arg(64)->Apply(
    [](benchmark::internal::Benchmark *b) { repeated(b); });

// ---- AES ----

const int kAesBytes = 8192;

void bm_aes_pravik(benchmark::State &state, int key_bits, bool cbc, bool encrypt)
{
    std::vector<uint8_t> key_bytes = random_bytes(32);
    static const char hexdigits[] = "0123456789abcdef";
    char key_text[65] = {};
    // aes_key_init takes the key as hexadecimal text, so each byte becomes two digits, high half
    // first: 0x3c turns into "3c". A 256-bit key fills 64 characters, and the zeroed 65th ends the
    // string; shorter keys end at the first character left zero.
    for (int i = 0; i < key_bits / 8; i++) {
        key_text[2 * i] = hexdigits[key_bytes[i] >> 4];
        key_text[2 * i + 1] = hexdigits[key_bytes[i] & 15];
    }
    aes_key key;
    aes_cipher cipher;
    // The direction is fixed when the key is set up, so it must agree with the encrypt flag that
    // picks the call in the loop. The || stops at the first failure, and the row is then skipped
    // with an error.
    if (aes_key_init(&key, encrypt ? AES_DIRECTION_ENCRYPT : AES_DIRECTION_DECRYPT, key_bits,
                     key_text) != AES_OK ||
        aes_cipher_init(&cipher, cbc ? AES_MODE_CBC : AES_MODE_ECB,
                        "000102030405060708090a0b0c0d0e0f") != AES_OK) {
        state.SkipWithError("key or cipher set-up failed");
        return;
    }
    std::vector<uint8_t> in = random_bytes(kAesBytes);
    std::vector<uint8_t> out(kAesBytes);
    for (auto _ : state) {
        // The length is given in bits, hence the factor 8: 8192 bytes are passed as 65536.
        int done = encrypt ? aes_encrypt_blocks(&cipher, &key, in.data(), kAesBytes * 8, out.data())
                           : aes_decrypt_blocks(&cipher, &key, in.data(), kAesBytes * 8, out.data());
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAesBytes));
}

// random_bytes restarts on each call, so key and input equal those of bm_aes_pravik for the same
// row. The IV does not come from the same place: here it is generated, there it is a fixed string.
void bm_aes_openssl(benchmark::State &state, int key_bits, bool cbc, bool encrypt)
{
    std::vector<uint8_t> key = random_bytes(32);
    std::vector<uint8_t> iv = random_bytes(16);
    openssl_aes *aes = openssl_aes_new(key_bits, cbc, encrypt, key.data(), iv.data());
    std::vector<uint8_t> in = random_bytes(kAesBytes);
    std::vector<uint8_t> out(kAesBytes);
    for (auto _ : state) {
        // The context is created before the loop and reused, so key expansion stays outside the
        // time, as it does in our row.
        openssl_aes_run(aes, in.data(), out.data(), kAesBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAesBytes));
    openssl_aes_free(aes);
}

struct AesRow {
    int key_bits;
    bool cbc;
    bool encrypt;
};

// Both key sizes in both modes and both directions. Registration and the ratio list walk this one
// table, so a new entry appears in both.
const AesRow kAesRows[] = {
    {128, false, true}, {128, false, false}, {128, true, true}, {128, true, false},
    {256, false, true}, {256, false, false}, {256, true, true}, {256, true, false},
};

// The shared source of the names, such as "aes128_cbc_encrypt", which register_aes extends with
// "/pravik" or "/openssl" and print_ratios looks up the same way.
std::string aes_row_name(const AesRow &row)
{
    char name[64];
    snprintf(name, sizeof name, "aes%d_%s_%s", row.key_bits, row.cbc ? "cbc" : "ecb",
             row.encrypt ? "encrypt" : "decrypt");
    return name;
}

void register_aes()
{
    for (const AesRow &row : kAesRows) {
        std::string name = aes_row_name(row);
        // The values after the function are bound and handed to it on each run. No Arg is set, so
        // these names carry no size suffix.
        repeated(benchmark::RegisterBenchmark((name + "/pravik").c_str(), bm_aes_pravik,
                                              row.key_bits, row.cbc, row.encrypt));
        repeated(benchmark::RegisterBenchmark((name + "/openssl").c_str(), bm_aes_openssl,
                                              row.key_bits, row.cbc, row.encrypt));
    }
}

// ---- ratios ----

// Keeps the console output and remembers each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    // The fastest repetition is the one least disturbed by other work on the machine; only
    // that one is shown and kept.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "min")
                continue;
            // Rebuilds the key from its two parts: "md5/pravik" with argument 64 becomes
            // "md5/pravik/64", while the AES rows have no arguments and keep the bare name.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            seconds[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

struct RatioRow {
    std::string label;
    std::string ours;
    std::string peer;
    double goal;
};

// The path in use decides the wording and goals of the AES rows: 1.2 for aesni, 1.0 for table when
// masked is true, and otherwise 0, which prints the ratio without judging it. The MD5 goals don't
// depend on it.
void print_ratios(const RecordingReporter &reporter, const char *path, bool masked)
{
    std::vector<RatioRow> rows = {
        {"MD5 1 MiB vs OpenSSL", "md5/pravik/1048576", "md5/openssl/1048576", 1.0},
        {"MD5 64 B vs Nettle", "md5/pravik/64", "md5/nettle/64", 1.0},
        {"MD5 1 MiB vs Nettle (info)", "md5/pravik/1048576", "md5/nettle/1048576", 0},
        {"MD5 64 B vs OpenSSL (info)", "md5/pravik/64", "md5/openssl/64", 0},
    };
    bool table = strcmp(path, "table") == 0;
    bool aesni = strcmp(path, "aesni") == 0;
    for (const AesRow &row : kAesRows) {
        std::string name = aes_row_name(row);
        std::string label = name + (aesni ? " AES-NI vs OpenSSL" : " ") +
                            (table ? (masked ? "table vs OpenSSL without AES-NI"
                                             : "table vs OpenSSL with AES-NI (info)")
                                   : "");
        // For a path that is neither aesni nor table, the label pieced together above lacks a
        // description, so it is replaced whole.
        if (!aesni && !table)
            label = name + " " + path + " (info)";
        double goal = aesni ? 1.2 : (table && masked ? 1.0 : 0);
        rows.push_back({label, name + "/pravik", name + "/openssl", goal});
    }
    printf("\n%-58s %12s %12s %7s %6s\n", "ratio (our time / peer time)", "ours ns", "peer ns",
           "ratio", "goal");
    for (const RatioRow &row : rows) {
        // A row appears only when both sides were measured, so a filtered run prints a shorter
        // list.
        auto ours = reporter.seconds.find(row.ours);
        auto peer = reporter.seconds.find(row.peer);
        if (ours == reporter.seconds.end() || peer == reporter.seconds.end())
            continue;
        // With 110 ns against 100 ns the ratio is 1.10, which meets 1.2 but misses 1.0.
        double ratio = ours->second / peer->second;
        char goal[32] = "-";
        if (row.goal > 0)
            snprintf(goal, sizeof goal, "%.1f %s", row.goal, ratio <= row.goal ? "met" : "MISSED");
        printf("%-58s %12.1f %12.1f %6.2fx %s\n", row.label.c_str(), ours->second * 1e9,
               peer->second * 1e9, ratio, goal);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *path_name = nullptr;
    std::vector<char *> args;
    // Takes --aes_path out of the arguments, so the benchmark library sees only the rest. The
    // program name stays first, and if the option is repeated the last one counts. The 11 is the
    // length of "--aes_path=".
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "--aes_path=", 11) == 0)
            path_name = argv[i] + 11;
        else
            args.push_back(argv[i]);
    }
    if (path_name) {
        aes_path path = AES_PATH_TABLE;
        if (strcmp(path_name, "aesni") == 0)
            path = AES_PATH_AESNI;
        else if (strcmp(path_name, "reference") == 0)
            path = AES_PATH_REFERENCE;
        else if (strcmp(path_name, "table") != 0) {
            fprintf(stderr, "unknown --aes_path: %s\n", path_name);
            return 2;
        }
        // Stops when the path can't be used, so that figures of another implementation are not
        // taken for those of the one asked for.
        if (!aes_use_path(path)) {
            fprintf(stderr, "this processor has no %s path\n", path_name);
            return 2;
        }
    }
    // Asks which path is in effect rather than repeating the option, so the labels and goals are
    // right for the default choice as well.
    const char *active = aes_path_name(aes_active_path());
    // Only the presence of the variable is tested: any value, even an empty one, makes
    // print_ratios treat the run as masked.
    const char *mask = getenv("OPENSSL_ia32cap");
    printf("our AES path: %s; OPENSSL_ia32cap=%s\n", active, mask ? mask : "(unset)");

    register_aes();
    // Initialize removes the flags it recognises and lowers the count through the pointer, so it
    // needs a variable of its own.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter, active, mask != nullptr);
    benchmark::Shutdown();
    return 0;
}
