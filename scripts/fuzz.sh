#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a short time, several at
# once, failing on any crash, leak, undefined behaviour, time-out or failed check. Each run works
# on a scratch copy of fuzz/corpus/<target>/, so the committed corpus is never written.
#
#   scripts/fuzz.sh [target...]             smoke run: FUZZ_SECONDS (30) per target
#   FUZZ_RUNS=10000000 scripts/fuzz.sh ...  a campaign: that many executions per target instead
#   scripts/fuzz.sh --merge DIR [target...] minimise fuzz/corpus/<target>/ together with DIR/<target>/
#
# FUZZ_JOBS (default: JOBS, else the number of cores) runs that many targets at once. Inputs that
# fail are kept in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
targets_all=(tags values messages agent_config halml encoding numbers address arguments wildcard)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_jobs=${FUZZ_JOBS:-$jobs}
seconds=${FUZZ_SECONDS:-30}
runs=${FUZZ_RUNS:-}
build=build/fuzz

merge_from=
if [ "${1:-}" = --merge ]; then
    merge_from=${2:?--merge needs a directory}
    shift 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${targets_all[@]}")

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
echo "Building the fuzz targets with clang in $build ..."
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DPRAVIK_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzzers

if [ -n "$merge_from" ]; then
    for t in "${targets[@]}"; do
        merged=$(mktemp -d)
        "$build/fuzz/fuzz_$t" -merge=1 "$merged" "fuzz/corpus/$t" "$merge_from/$t" \
            >"$build/merge-$t.log" 2>&1 || { tail -20 "$build/merge-$t.log"; exit 1; }
        rm -rf "fuzz/corpus/$t"
        mkdir -p "fuzz/corpus/$t"
        cp "$merged"/* "fuzz/corpus/$t/"
        rm -rf "$merged"
        echo "$t: $(ls "fuzz/corpus/$t" | wc -l) inputs after merging"
    done
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/crashes"

# Runs one target; its log goes to $work/<target>.log and the outcome to $work/<target>.rc.
run_target() {
    local t=$1
    local limit=(-max_total_time="$seconds")
    [ -n "$runs" ] && limit=(-runs="$runs")
    mkdir -p "$work/corpus/$t"
    local rc=0
    # Standard input is closed off: no target may wait on it.
    "$root/$build/fuzz/fuzz_$t" "${limit[@]}" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$root/$build/crashes/$t-" \
        "$work/corpus/$t" "$root/fuzz/corpus/$t" </dev/null >"$work/$t.log" 2>&1 || rc=$?
    echo "$rc" >"$work/$t.rc"
}
export -f run_target
export root build work seconds runs

limit_text="${seconds}s"
[ -n "$runs" ] && limit_text="$runs runs"
echo "Fuzzing ${#targets[@]} targets, $limit_text each, $fuzz_jobs at a time ..."
start=$SECONDS
printf '%s\n' "${targets[@]}" | xargs -P "$fuzz_jobs" -I{} bash -c 'run_target {}'

failed=0
for t in "${targets[@]}"; do
    rc=$(cat "$work/$t.rc" 2>/dev/null || echo missing)
    stats=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$work/$t.log" | tail -1 |
        sed -E 's/^#([0-9]+)[^c]*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 runs, cov \2, ft \3, corpus \4/')
    if [ "$rc" = 0 ]; then
        echo "fuzz $t: ok ($stats)"
    else
        failed=$((failed + 1))
        echo "fuzz $t: FAILED (exit $rc)"
        tail -60 "$work/$t.log"
    fi
done
echo "Fuzz runs took $((SECONDS - start))s; with the build, ${SECONDS}s."
if [ "$failed" -ne 0 ]; then
    echo "$failed fuzz target(s) failed; failing inputs are in $build/crashes/." >&2
    exit 1
fi
