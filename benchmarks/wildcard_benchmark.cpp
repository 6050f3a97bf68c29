// wildcard_match against the plain recursive matcher it replaced, on patterns with many stars
// and no match: the recursion grows exponentially with the text, the backtracking matcher does
// not. Both run in the same program so the figures compare directly.

#include "os/file_util.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char many_stars[] = "*a*a*a*a*a*a*a*a*a*a*b";

int recursive_match(const char *text, const char *pattern)
{
    if (!*text) {
        while (*pattern == '*')
            pattern++;
        return *pattern == '\0';
    }
    if (*pattern == '*')
        return recursive_match(text, pattern + 1) || recursive_match(text + 1, pattern) ||
               recursive_match(text + 1, pattern + 1);
    if (*pattern && (*pattern == '?' || *pattern == *text))
        return recursive_match(text + 1, pattern + 1);
    return 0;
}

void BM_WildcardManyStars(benchmark::State &state)
{
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        int match = wildcard_match(text.c_str(), many_stars);
        if (match != 0)
            state.SkipWithError("unexpected match");
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_WildcardManyStars)->Arg(12)->Arg(16)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RecursiveManyStars(benchmark::State &state)
{
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        int match = recursive_match(text.c_str(), many_stars);
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_RecursiveManyStars)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
