#!/usr/bin/env bash
# How long one full discovery takes with 1, 10 and 100 servers answering, against its floor of
# three seconds (three passes, each ending after one second of silence). Every run is made in a
# fresh network namespace of its own (unshare -n), where only lo exists: nothing leaves it.
# Usage: benchmarks/discovery_bench.sh [SERVERS ...]   (default 1 10 100; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
jobs=${JOBS:-6}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 10 100)

if ! command -v unshare >/dev/null 2>&1 || ! unshare -n true 2>/dev/null; then
    echo "discovery_bench: cannot create a network namespace (needs root and unshare);" \
         "not run" >&2
    exit 1
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPRAVIK_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target discovery_bench >/dev/null

echo "discovery with N servers answering every pass (floor: 3 passes x 1 s of silence)"
for n in "${counts[@]}"; do
    unshare -n "$build/benchmarks/discovery_bench" "$n"
done
