#!/usr/bin/env bash
# Runs the relay with its chat endpoint on the given cores and the chat load client on others,
# and prints the figures. A throwaway account-service key is made for the tickets.
#   bench/relay/run-chat-load.sh [MODE] [CLIENTS] [RATE] [SECONDS] [RELAY_CORES] [CLIENT_CORES]
# MODE fanout (every connection in one channel) or rooms (rooms of four); RATE lines a second.
# RELAY_ARGS passes options to the relay (say "--threads 4"), RELAY_BIN runs another relay binary.
# Uses the release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/../.."
mode="${1:-fanout}"
clients="${2:-10000}"
rate="${3:-2}"
seconds="${4:-15}"
relayCores="${5:-14}"
clientCores="${6:-10-13}"
bin=build/release
ulimit -n "$(ulimit -Hn)"
dir=$(mktemp -d)
relay=
backend=
trap 'kill $relay $backend 2>/dev/null || true; rm -rf "$dir"' EXIT
# The account service makes its ticket key at its first start; that is all it is needed for.
"$bin/server/backend/mindi-backend" --port 0 --db "$dir/backend.sqlite3" --key-file "$dir/backend.key" >"$dir/backend.out" 2>&1 &
backend=$!
for _ in $(seq 50); do grep -q listening "$dir/backend.out" && break; sleep 0.1; done
kill $backend
wait $backend 2>/dev/null || true
backend=
taskset -c "$relayCores" "${RELAY_BIN:-$bin/server/relay/mindi-relay}" --port 0 --ticket-key-file "$dir/backend.key" \
    ${RELAY_ARGS:-} >"$dir/relay.out" 2>&1 &
relay=$!
for _ in $(seq 50); do grep -q listening "$dir/relay.out" && break; sleep 0.1; done
port=$(grep listening "$dir/relay.out" | grep -o '[0-9]*$' | head -n 1)
taskset -c "$clientCores" "$bin/bench/relay/mindi-chat-load" --port "$port" --key-file "$dir/backend.key" --mode "$mode" \
    --clients "$clients" --rate "$rate" --threads 4 --seconds "$seconds" --warmup 3 --relay-pid "$relay"
# How many frames each socket write carried, and how soon after each event the relay wrote it
# (its own histogram: the bound within which 50 % and 99 % of the frames left).
curl -s "http://127.0.0.1:$port/metrics" | awk '
    $1 == "chat_frames_out_total" { f = $2 }
    $1 == "chat_socket_writes_total" { w = $2 }
    index($1, "chat_send_latency_seconds_bucket{le=") == 1 {
        n++; bound[n] = substr($1, 38); gsub(/["}]/, "", bound[n]); count[n] = $2 }
    END {
        if (w > 0) printf "chat frames per socket write: %.3f\n", f / w
        total = count[n]; p50 = ""; p99 = ""
        for (i = 1; i <= n && total > 0; i++) {
            if (p50 == "" && count[i] >= 0.5 * total) p50 = bound[i]
            if (p99 == "" && count[i] >= 0.99 * total) p99 = bound[i]
        }
        if (total > 0) printf "relay-side write delay: 50%% within %s s, 99%% within %s s\n", p50, p99
    }'
