#!/usr/bin/env bash
# Load figures from fleets of real headless players: the relay pinned to one core, and mindi-bot
# processes (pinned to other cores) of up to 64 bots each playing whole games at random tables in
# real time, with real think times.
#   bench/relay/run-fleet.sh [BOTS] [THINK_MS] [GAMES] [RUNS] [RELAY_CORE] [BOT_CORES]
# BOTS 400, THINK_MS 1000, GAMES 1, RUNS 3, RELAY_CORE 14, BOT_CORES 8-13 by default;
# BOTS_PER_PROCESS (default 48) sets the size of each mindi-bot process, BIN the build folder
# (default build/release: cmake --preset release && cmake --build --preset release --target
# mindi-relay mindi-bot), RELAY_ARGS extra relay options, KEEP=1 keeps the run folders.
#
# Per run it reports: bot results and games finished (a game is four results), bot processes
# that failed, the relay's CPU per delivered message (its user+system time over the run from
# /proc against relay_messages_out_total from /metrics), the relay's memory per connection
# (resident size and heap at the peak of connections, less what it held before the first bot,
# over that peak), the relay's own send-queue latency p99 (/metrics), turn-to-delivery latency
# between the bots (each process plays at a stake of its own, so its bots share tables; a table
# message is stamped when the sender hands it to its link and when a receiver takes it from its
# link, on one machine clock, so the time includes the receivers' polling), the bots' CPU and
# memory, and the machine's load. Then min/median/max over the runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
bots="${1:-400}"
think="${2:-1000}"
games="${3:-1}"
runs="${4:-3}"
relayCore="${5:-14}"
botCores="${6:-8-13}"
perProcess="${BOTS_PER_PROCESS:-48}"
bin="${BIN:-build/release}"
relayBin="$bin/server/relay/mindi-relay"
botBin="$bin/tools/bot/mindi-bot"
[ -x "$relayBin" ] && [ -x "$botBin" ] || { echo "build $relayBin and $botBin first" >&2; exit 2; }
[ "$perProcess" -ge 1 ] && [ "$perProcess" -le 64 ] || { echo "BOTS_PER_PROCESS is 1 to 64" >&2; exit 2; }
export MINDI_ASSETS="${MINDI_ASSETS:-$PWD/assets}"
ulimit -n "$(ulimit -Hn)"
hz="$(getconf CLK_TCK)"
top="$(mktemp -d)"
relay=""
botPids=()
cleanup() {
    for p in "${botPids[@]}" $relay; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ "${KEEP:-0}" = 1 ] && echo "run folders kept in $top" || rm -rf "$top"
}
trap cleanup EXIT

metric() { # PORT NAME: one value from the relay's /metrics
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET /metrics HTTP/1.0\r\nHost: relay\r\n\r\n' >&3
    local value
    value="$(awk -v n="$2" '$1 == n { print $2; exit }' <&3)"
    exec 3<&-
    echo "${value:-0}"
}
# The p99 of the relay's send-latency histogram, in ms (the bound of the bucket it falls in).
relay_p99() {
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET /metrics HTTP/1.0\r\nHost: relay\r\n\r\n' >&3
    awk -F'[{}" ]+' '/^relay_send_latency_seconds_bucket/ { le[n] = $3; c[n++] = $NF }
        END { if (!n) { print "n/a"; exit } total = c[n - 1]; if (!total) { print "n/a"; exit }
              for (i = 0; i < n; i++) if (c[i] >= 0.99 * total) { printf "%.3f", le[i] * 1000; exit } }' <&3
    exec 3<&-
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
busy_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $2 + $3 + $4 + $5 + $6 + $7 + $8 }' /proc/stat; }

results="$top/results.txt"
: >"$results"
processes=$(((bots + perProcess - 1) / perProcess))
echo "fleet: $bots bots in $processes processes of up to $perProcess, think $think ms, $games game(s), $runs run(s);" \
    "relay on core $relayCore, bots on cores $botCores; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
    dir="$top/run$run"
    mkdir -p "$dir"
    taskset -c "$relayCore" "$relayBin" --port 0 --bind 127.0.0.1 ${RELAY_ARGS:-} >"$dir/relay.txt" 2>&1 &
    relay=$!
    port=""
    for _ in $(seq 100); do
        port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$dir/relay.txt")"
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "the relay did not start" >&2; cat "$dir/relay.txt" >&2; exit 1; }
    sleep 0.5
    rss0="$(rss_kb "$relay")"
    heap0="$(metric "$port" relay_heap_bytes)"
    msgs0="$(metric "$port" relay_messages_out_total)"
    cpu0="$(cpu_ticks "$relay")"
    read -r busy0 all0 < <(busy_ticks)
    start=$(date +%s.%N)

    botPids=()
    left=$bots
    for k in $(seq 1 "$processes"); do
        n=$((left < perProcess ? left : perProcess))
        left=$((left - n))
        # A stake of its own per process: its bots meet one another only, so every table message
        # is timed by the process that sent it.
        taskset -c "$botCores" "$botBin" --relay "ws://127.0.0.1:$port/" --count "$n" --think "$think" --stake $((100 + k)) \
            --games "$games" --latency --seed $((run * 100000 + k)) --timeout $((300 + 200 * games)) \
            >"$dir/bots$k.txt" 2>"$dir/bots$k.err" &
        botPids+=($!)
    done

    # Samples while they play: the peak of connections with the relay's memory there, and the
    # bot processes' CPU and memory as last seen.
    peak=0 rssPeak="$rss0" heapPeak="$heap0"
    declare -A botCpu=() botRss=()
    while :; do
        alive=0
        for p in "${botPids[@]}"; do
            if [ -e "/proc/$p/stat" ]; then
                alive=$((alive + 1))
                c="$(cpu_ticks "$p")"; r="$(rss_kb "$p")"
                [ "${c:-0}" -gt 0 ] && botCpu[$p]=$c
                [ "${r:-0}" -gt "${botRss[$p]:-0}" ] && botRss[$p]=$r
            fi
        done
        conns="$(metric "$port" relay_connections)"
        if [ "${conns%.*}" -gt "$peak" ]; then
            peak="${conns%.*}"
            rssPeak="$(rss_kb "$relay")"
            heapPeak="$(metric "$port" relay_heap_bytes)"
        fi
        [ "$alive" = 0 ] && break
        sleep 1
    done
    failed=0
    for p in "${botPids[@]}"; do wait "$p" || failed=$((failed + 1)); done
    botPids=()
    end=$(date +%s.%N)
    msgs1="$(metric "$port" relay_messages_out_total)"
    cpu1="$(cpu_ticks "$relay")"
    sendP99="$(relay_p99 "$port")"
    read -r busy1 all1 < <(busy_ticks)
    load="$(cut -d' ' -f1 /proc/loadavg)"
    kill "$relay" 2>/dev/null || true
    wait "$relay" 2>/dev/null || true
    relay=""

    botResults="$(cat "$dir"/bots*.txt | grep '^game ' | grep -o ' \(won\|lost\|drew\) (' | wc -l || true)"
    # The bots' latency buckets added up, then the quantiles of the whole.
    latency="$(cat "$dir"/bots*.txt | grep '^latency-buckets-us:' | tr ' ' '\n' | grep '=' |
        awk -F= '{ if ($1 == "inf") $1 = 1e12; c[$1 + 0] += $2 } END { for (k in c) print k, c[k] }' | sort -g |
        awk '{ k[NR] = $1; c[NR] = $2; t += $2 }
            END { if (!t) { print "n/a n/a 0"; exit }
                  s = 0; p50 = p99 = ""
                  for (i = 1; i <= NR; i++) { s += c[i]
                      if (p50 == "" && s >= 0.5 * t) p50 = k[i]; if (p99 == "" && s >= 0.99 * t) p99 = k[i] }
                  printf "%s %s %d\n", (p50 >= 1e12 ? ">10000" : p50 / 1000), (p99 >= 1e12 ? ">10000" : p99 / 1000), t }')"
    read -r latP50 latP99 latN <<<"$latency"
    botCpuTicks=0
    for v in "${botCpu[@]}"; do botCpuTicks=$((botCpuTicks + v)); done
    botRssKb=0
    for v in "${botRss[@]}"; do botRssKb=$((botRssKb + v)); done
    awk -v run="$run" -v secs="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v results="$botResults" -v failed="$failed" \
        -v dm="$((${msgs1%.*} - ${msgs0%.*}))" -v dcpu="$((cpu1 - cpu0))" -v hz="$hz" -v peak="$peak" \
        -v drss="$((rssPeak - rss0))" -v dheap="$(awk -v a="$heap0" -v b="$heapPeak" 'BEGIN { print b - a }')" \
        -v p50="$latP50" -v p99="$latP99" -v latn="$latN" -v sendp99="$sendP99" -v bcpu="$botCpuTicks" \
        -v brss="$botRssKb" -v bots="$bots" -v busy="$((busy1 - busy0))" -v all="$((all1 - all0))" -v load="$load" '
        BEGIN {
            relayCpu = dcpu / hz
            printf "run %d: %.0f s; %d bot results = %.2f games; %d bot processes failed; peak %d connections\n", \
                run, secs, results, results / 4, failed, peak
            printf "  relay: %.3f s CPU for %d delivered messages = %.2f us/message; %.0f B resident and %.0f B heap per connection; send p99 %s ms\n", \
                relayCpu, dm, dm ? relayCpu * 1e6 / dm : 0, peak ? drss * 1024 / peak : 0, peak ? dheap / peak : 0, sendp99
            printf "  turn-to-delivery (%d messages): p50 %s ms, p99 %s ms\n", latn, p50, p99
            printf "  bots: %.1f s CPU (%.1f cores), %.1f MB resident = %.0f KB per bot; machine %.0f%% busy, load %s\n", \
                bcpu / hz, bcpu / hz / secs, brss / 1024, brss / bots, all ? 100 * busy / all : 0, load
            printf "R games=%.2f failed=%d us_per_msg=%.3f bytes_per_conn=%.0f heap_per_conn=%.0f p99_ms=%s send_p99_ms=%s bot_cores=%.2f kb_per_bot=%.0f machine_busy=%.0f load=%s\n", \
                results / 4, failed, dm ? relayCpu * 1e6 / dm : 0, peak ? drss * 1024 / peak : 0, peak ? dheap / peak : 0, \
                p99, sendp99, bcpu / hz / secs, brss / bots, all ? 100 * busy / all : 0, load > "/dev/stderr"
        }' 2>>"$results"
    unset botCpu botRss
done

echo "over $runs run(s): min / median / max"
for key in games failed us_per_msg bytes_per_conn heap_per_conn p99_ms send_p99_ms bot_cores kb_per_bot machine_busy load; do
    tr ' ' '\n' <"$results" | sed -n "s/^$key=//p" | sort -g |
        awk -v key="$key" '{ v[NR] = $1 } END { if (!NR) exit; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "  %-15s %s / %s / %s\n", key, v[1], m, v[NR] }'
done
