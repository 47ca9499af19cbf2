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
# How many frames each socket write carried (over the whole run, connecting included).
curl -s "http://127.0.0.1:$port/metrics" | awk '/^relay_frames_out_total/ {f=$2} /^relay_socket_writes_total/ {w=$2}
    END { if (w > 0) printf "relay frames per socket write: %.3f (%d frames, %d writes)\n", f / w, f, w }'
