// halml::to_html and base64_decode over 1 MiB inputs: mixed markup, one long text run and dense
// tags for the renderer; Base64 with and without line breaks for the decoder.

#include "base/encoding.h"
#include "base/halml_render.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = 1 << 20;

// piece repeated up to 1 MiB; whole pieces only, so the markup stays well-formed.
std::string fill(const std::string &piece)
{
    std::string s;
    s.reserve(kMiB);
    while (s.size() + piece.size() <= kMiB)
        s += piece;
    return s;
}

std::string random_bytes(size_t size)
{
    std::mt19937 rng(1);
    std::string s(size, '\0');
    for (char &c : s)
        c = static_cast<char>(rng());
    return s;
}

void run_to_html(benchmark::State &state, const std::string &input)
{
    std::string out;
    out.reserve(2 * input.size());
    for (auto _ : state) {
        out.clear();
        halml::to_html(out, input, "_blank");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_ToHtmlMixed(benchmark::State &state)
{
    run_to_html(state, fill("Status of <b>host 12</b> is <i>fine</i>, load <u>0.3</u>.\r\n"
                            "See <link url='http://example.invalid/p?a=1&b=\"2\"'> for more.<hr>\n"));
}
BENCHMARK(BM_ToHtmlMixed)->Unit(benchmark::kMicrosecond);

void BM_ToHtmlPlainText(benchmark::State &state)
{
    run_to_html(state, std::string(kMiB, 'x'));
}
BENCHMARK(BM_ToHtmlPlainText)->Unit(benchmark::kMicrosecond);

void BM_ToHtmlDenseTags(benchmark::State &state)
{
    run_to_html(state, fill("<b>x</b><i>y</i>\n"));
}
BENCHMARK(BM_ToHtmlDenseTags)->Unit(benchmark::kMicrosecond);

void run_base64_decode(benchmark::State &state, const std::string &text, size_t expected)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        base64_decode(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    if (out.size() != expected)
        state.SkipWithError("wrong decoded size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Base64Decode(benchmark::State &state)
{
    std::string text;
    base64_encode(text, random_bytes(kMiB / 4 * 3));
    run_base64_decode(state, text, kMiB / 4 * 3);
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMicrosecond);

void BM_Base64DecodeLines(benchmark::State &state)
{
    // 76 characters and CR LF per line, as in mail bodies: 1 MiB of text in all.
    const size_t lines = kMiB / 78;
    std::string encoded;
    base64_encode(encoded, random_bytes(lines * 57));
    std::string text;
    for (size_t i = 0; i < encoded.size(); i += 76)
        text += encoded.substr(i, 76) + "\r\n";
    run_base64_decode(state, text, lines * 57);
}
BENCHMARK(BM_Base64DecodeLines)->Unit(benchmark::kMicrosecond);

} // namespace
