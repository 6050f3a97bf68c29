#!/usr/bin/env bash
# Times our MD5 and AES against OpenSSL and Nettle on one core and prints the ratios
# our time / peer time: first our fastest AES path against OpenSSL as it is, then our table path
# against OpenSSL with its AES-NI code masked off.
# Usage: benchmarks/md5_aes_ratios.sh [path/to/md5_aes_benchmark]   (CPU=N picks the core)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bench/benchmarks/md5_aes_benchmark}
cpu=${CPU:-2}
if [ ! -x "$bin" ]; then
    echo "build it first: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release" \
        "-DPRAVIK_BUILD_BENCHMARKS=ON && cmake --build build/bench --target md5_aes_benchmark" >&2
    exit 2
fi
taskset -c "$cpu" "$bin"
echo
OPENSSL_ia32cap="~0x200000200000000" taskset -c "$cpu" "$bin" --aes_path=table \
    --benchmark_filter=aes
