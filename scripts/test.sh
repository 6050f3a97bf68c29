#!/usr/bin/env bash
# Builds and runs the whole suite twice: a plain build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report). Between the two, the tool's tests run
# again with pravik under valgrind's memcheck. Last, every fuzz target runs briefly
# (scripts/fuzz.sh; FUZZ_SECONDS per target).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "${generator[@]}" -DPRAVIK_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The plain build also compiles the benchmarks (they are run by hand, not here).
run_suite build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRAVIK_BUILD_BENCHMARKS=ON
# The tool's tests once more, with every run of pravik under memcheck: a memory error or a leak
# makes the run exit 1, which the end-to-end tests report.
memcheck_start=$SECONDS
PRAVIK_TOOL_WRAPPER="valgrind -q --tool=memcheck --error-exitcode=1 --leak-check=full" \
    ctest --test-dir build/plain --output-on-failure -j "$jobs" -L '^tool$'
echo "Memcheck pass over the tool's tests: $((SECONDS - memcheck_start)) s."
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRAVIK_SANITIZE=ON
./scripts/fuzz.sh
echo "All tests passed (plain and sanitizer builds, fuzz smoke runs)."
