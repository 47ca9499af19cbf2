#!/usr/bin/env bash
# Runs the relay pinned to one core and the load client on others, and prints the figures.
#   bench/relay/run-load.sh [PLAYERS] [THINK_MS] [SECONDS] [RELAY_CORE] [CLIENT_CORES]
# RELAY_NICE=-10 runs both at a higher priority on a busy machine; RELAY_ARGS passes options to
# the relay (say "--flush-delay-us 200"), RELAY_BIN runs another relay binary.
# Uses the release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/../.."
players="${1:-19000}"
think="${2:-1000}"
seconds="${3:-20}"
relayCore="${4:-14}"
clientCores="${5:-10-13}"
bin=build/release
ulimit -n "$(ulimit -Hn)"
out=$(mktemp)
${RELAY_NICE:+nice -n "$RELAY_NICE"} taskset -c "$relayCore" "${RELAY_BIN:-$bin/server/relay/mindi-relay}" --port 0 ${RELAY_ARGS:-} >"$out" 2>&1 &
relay=$!
trap 'kill $relay 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
port=$(grep -o '[0-9]*$' "$out" | head -n 1)
${RELAY_NICE:+nice -n "$RELAY_NICE"} taskset -c "$clientCores" "$bin/bench/relay/mindi-relay-load" --port "$port" --players "$players" --threads 4 \
    --think "$think" --seconds "$seconds" --warmup 5 --relay-pid "$relay"
# How many frames each socket write carried, and how soon after each event the relay wrote it
# (its own histogram over the whole run: the bound within which 50 % and 99 % of the frames left).
curl -s "http://127.0.0.1:$port/metrics" | awk '
    $1 == "relay_frames_out_total" { f = $2 }
    $1 == "relay_socket_writes_total" { w = $2 }
    index($1, "relay_send_latency_seconds_bucket{le=") == 1 {
        n++; bound[n] = substr($1, 39); gsub(/["}]/, "", bound[n]); count[n] = $2 }
    END {
        if (w > 0) printf "relay frames per socket write: %.3f\n", f / w
        total = count[n]; p50 = ""; p99 = ""
        for (i = 1; i <= n && total > 0; i++) {
            if (p50 == "" && count[i] >= 0.5 * total) p50 = bound[i]
            if (p99 == "" && count[i] >= 0.99 * total) p99 = bound[i]
        }
        if (total > 0) printf "relay-side write delay: 50%% within %s s, 99%% within %s s\n", p50, p99
    }'
