#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and builds a consumer with find_package.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
    >/dev/null
cmake --build "$work/consumer" >/dev/null
test "$("$work/consumer/consumer")" = "installed ok"
