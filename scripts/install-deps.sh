#!/usr/bin/env bash
# Installs the Debian packages that a fresh machine lacks for the given job (demo or test).
# Needs root (or sudo) only when something is missing.
set -euo pipefail
job=${1:-test}
packages=(g++ cmake make)
if [ "$job" = test ]; then
    packages+=(ninja-build libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev libssl-dev
               nettle-dev iproute2 util-linux procps valgrind clang libclang-rt-14-dev llvm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
command -v apt-get >/dev/null 2>&1 || {
    echo "Please install: ${missing[*]}" >&2
    exit 1
}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
