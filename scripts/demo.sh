#!/usr/bin/env bash
# Builds pravik and the stand-in Halvek server (no test suite: a compiler and cmake suffice),
# starts the stand-in on a free port of 127.0.0.1, writes an agent.conf that names it, and runs
# `pravik agent.conf test` against it. Nothing leaves the machine and nothing is scanned; the
# server and the temporary files are removed on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh demo
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build/demo
work=$(mktemp -d)
server_pid=

cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "Building pravik and pravik-standin in $build ..."
if ! { cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j "$jobs" --target pravik pravik-standin; } >"$work/build.log" 2>&1
then
    cat "$work/build.log" >&2
    echo "The build failed." >&2
    exit 1
fi

# One connection, then the server exits by itself; it gives up after 60 idle seconds anyway.
"$build/standin/pravik-standin" --port 0 --answer offer --connections 1 --idle-timeout 60 \
    >"$work/port" 2>"$work/server.log" &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^port //p' "$work/port")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    cat "$work/server.log" >&2
    echo "The stand-in server did not start." >&2
    exit 1
fi

cat >"$work/agent.conf" <<EOF
# Halvek agent settings for the demonstration
name=demo-agent
domain=.
server_list=127.0.0.1
server_port=$port
EOF
echo "Stand-in Halvek server listening on 127.0.0.1:$port; agent.conf:"
sed 's/^/    /' "$work/agent.conf"
echo
echo "\$ pravik agent.conf test"
"$build/tool/pravik" "$work/agent.conf" test
