#!/usr/bin/env bash
# Load benchmark of mindi-backend with wrk: login of existing accounts with the full payload,
# and GetLeaderboardAroundPlayer, at MINDI_BENCH_PLAYERS seeded players (default 1,000000),
# on SQLite and on PostgreSQL. The service runs on SERVICE_CPUS, wrk on LOAD_CPUS and
# PostgreSQL on PG_CPUS; each figure is three runs, printed as min / median / max.
#
#   bench/backend/run.sh [sqlite] [postgresql]      (both when none is named)
#
# Settings (environment): MINDI_BENCH_PLAYERS, RUNS (3), DURATION (10s), SERVICE_CPUS (0,1),
# LOAD_CPUS (2-5), PG_CPUS (6-9), MINDI_BENCH_DIR (/tmp/mindi-bench; seeded data is kept there).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
PLAYERS=${MINDI_BENCH_PLAYERS:-1000000}
RUNS=${RUNS:-3}
DURATION=${DURATION:-10s}
SERVICE_CPUS=${SERVICE_CPUS:-0,1}
LOAD_CPUS=${LOAD_CPUS:-2-5}
PG_CPUS=${PG_CPUS:-6-9}
DIR=${MINDI_BENCH_DIR:-/tmp/mindi-bench}
PORT=${PORT:-18451}
DBS=("$@")
[ ${#DBS[@]} -eq 0 ] && DBS=(sqlite postgresql)

cmake --preset release >/dev/null
cmake --build --preset release -j4 --target mindi-backend >/dev/null
BIN=$ROOT/build/release/server/backend/mindi-backend
mkdir -p "$DIR"
chmod 755 "$DIR"

SVC_PID=""
PG_BIN=""
PG_AS=()
cleanup() {
  [ -n "$SVC_PID" ] && kill "$SVC_PID" 2>/dev/null && wait "$SVC_PID" 2>/dev/null || true
  if [ -n "$PG_BIN" ] && [ -f "$DIR/pg/postmaster.pid" ]; then
    "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$DIR/pg" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

start_postgres() {
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  if [ "$(id -u)" -eq 0 ]; then PG_AS=(runuser -u nobody --); chown nobody "$DIR"; fi
  if [ ! -f "$DIR/pg/PG_VERSION" ]; then
    "${PG_AS[@]}" "$PG_BIN/initdb" -D "$DIR/pg" -A trust -U postgres -E UTF8 >/dev/null
  fi
  # As the reference service was measured: commits not waiting for the disk.
  taskset -c "$PG_CPUS" "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$DIR/pg" -l "$DIR/pg.log" -w -o \
    "-p 15433 -k $DIR -c listen_addresses=127.0.0.1 -c shared_buffers=1GB -c synchronous_commit=off -c max_connections=200" \
    start >/dev/null
  "$PG_BIN/createdb" -h 127.0.0.1 -p 15433 -U postgres mindi_bench 2>/dev/null || true
}

start_service() { # db
  taskset -c "$SERVICE_CPUS" "$BIN" --port "$PORT" --db "$1" --key-file "$DIR/key" >"$DIR/service.log" 2>&1 &
  SVC_PID=$!
  for _ in $(seq 1 600); do
    grep -q "listening on" "$DIR/service.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the service did not start:"; cat "$DIR/service.log"; exit 1
}

stop_service() {
  kill "$SVC_PID"; wait "$SVC_PID" || true; SVC_PID=""
}

# Prints "min / median / max" of the numbers on stdin.
spread() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[int((NR+1)/2)], v[NR]}'; }

bench() { # name script
  local rates=() p99s=() cpus=()
  MINDI_BENCH_PLAYERS=$PLAYERS MINDI_BENCH_TICKETS=$DIR/tickets.txt \
    taskset -c "$LOAD_CPUS" wrk -t4 -c64 -d3s -s "bench/backend/$2" "http://127.0.0.1:$PORT" >/dev/null # warm-up
  for run in $(seq 1 "$RUNS"); do
    local line cpu=""
    # The service's own CPU time per request (perf, when present) does not depend on what else
    # shares its cores, unlike the rate on a busy machine.
    if command -v perf >/dev/null; then
      perf stat -e task-clock -x, -o "$DIR/perf.txt" -p "$SVC_PID" >/dev/null 2>&1 &
      local perf_pid=$!
    fi
    line=$(MINDI_BENCH_PLAYERS=$PLAYERS MINDI_BENCH_TICKETS=$DIR/tickets.txt \
      taskset -c "$LOAD_CPUS" wrk -t4 -c64 -d"$DURATION" --latency -s "bench/backend/$2" "http://127.0.0.1:$PORT" | grep RESULT)
    if [ -n "${perf_pid:-}" ]; then
      kill -INT "$perf_pid"; wait "$perf_pid" || true
      local ms requests
      ms=$(grep task-clock "$DIR/perf.txt" | cut -d, -f1)
      requests=$(echo "$line" | awk -v d="${DURATION%s}" '{print $3 * d}')
      cpu=$(awk -v ms="$ms" -v n="$requests" 'BEGIN {printf "%.1f", ms * 1000 / n}')
      cpus+=("$cpu")
      cpu=" service CPU us/request $cpu"
    fi
    echo "  $1 run $run: $line$cpu"
    rates+=("$(echo "$line" | awk '{print $3}')")
    p99s+=("$(echo "$line" | awk '{print $8}')")
  done
  echo "  $1: requests/s $(printf '%s\n' "${rates[@]}" | spread), p99 ms $(printf '%s\n' "${p99s[@]}" | spread)"
  if [ ${#cpus[@]} -gt 0 ]; then
    echo "  $1: service CPU us/request $(printf '%s\n' "${cpus[@]}" | spread)"
  fi
}

for db in "${DBS[@]}"; do
  case $db in
    sqlite) SPEC=$DIR/sqlite.db ;;
    postgresql) start_postgres; SPEC=postgresql://postgres@127.0.0.1:15433/mindi_bench ;;
    *) echo "unknown database $db"; exit 2 ;;
  esac
  if [ ! -f "$DIR/seeded-$db-$PLAYERS" ]; then
    echo "seeding $PLAYERS players on $db"
    "$BIN" admin seed-players "$PLAYERS" bench- --db "$SPEC" --key-file "$DIR/key"
    touch "$DIR/seeded-$db-$PLAYERS"
  fi
  : >"$DIR/tickets.txt"
  for i in $(seq 0 63); do
    "$BIN" admin ticket "bench-$(( (i * 15485863) % PLAYERS ))" --db "$SPEC" --key-file "$DIR/key" >>"$DIR/tickets.txt"
  done
  start_service "$SPEC"
  echo "$db, $PLAYERS players, service on CPUs $SERVICE_CPUS, wrk -t4 -c64 on $LOAD_CPUS (machine load: $(cut -d' ' -f1-3 /proc/loadavg)):"
  bench login login.lua
  bench around-player around_player.lua
  stop_service
done
