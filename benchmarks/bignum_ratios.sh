#!/usr/bin/env bash
# Times our big-number operations against OpenSSL and GMP on one core and prints the ratios
# our time / peer time.
# Usage: benchmarks/bignum_ratios.sh [path/to/bignum_benchmark] [benchmark options]
# (CPU=N picks the core)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bench/benchmarks/bignum_benchmark}
[ $# -gt 0 ] && shift
cpu=${CPU:-2}
if [ ! -x "$bin" ]; then
    echo "build it first: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release" \
        "-DPRAVIK_BUILD_BENCHMARKS=ON && cmake --build build/bench --target bignum_benchmark" >&2
    exit 2
fi
exec taskset -c "$cpu" "$bin" "$@"
