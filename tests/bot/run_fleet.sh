#!/usr/bin/env bash
# Headless players against the real relay program on an ephemeral loopback port:
#   run_fleet.sh MINDI_BOT MINDI_RELAY CASE
# random   four bots in one process meet at a random table and play two games;
# private  one process makes a private room, a second process joins it with three bots by code;
# leave    four bots meet, the last leaves 20 s in, the other three finish the game without it;
# timeout  a lone bot at a private room nobody joins gives up with a reason and a failing status.
set -euo pipefail
bot="$1"
relay="$2"
case="$3"
work="$PWD/bot-fleet/$case"
rm -rf "$work"
mkdir -p "$work"
pids=()
stop() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
}
trap stop EXIT
"$relay" --port 0 >"$work/relay.txt" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/relay.txt")"
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the relay did not start"; cat "$work/relay.txt"; exit 1; }
url="ws://127.0.0.1:$port/"

# Every game line shows the named bots at one room of four people, two winning and two losing.
check_games() { # FILE GAMES BOT...
    local file="$1" games="$2"
    shift 2
    local lines
    lines="$(grep -c '^game ' "$file" || true)"
    [ "$lines" = "$games" ] || { echo "$lines game lines, not $games"; cat "$file"; exit 1; }
    while IFS= read -r line; do
        local rooms
        rooms="$(grep -o 'at [^ ]* with 4 people' <<<"$line" | sort -u | wc -l)"
        [ "$rooms" = 1 ] || { echo "not one table of four people: $line"; exit 1; }
        for b in "$@"; do
            grep -q "$b at [^ ]* with 4 people" <<<"$line" || { echo "$b is missing: $line"; exit 1; }
        done
        [ "$(grep -o ' won ' <<<"$line" | wc -l)" = 2 ] || { echo "not two winners: $line"; exit 1; }
        [ "$(grep -o ' lost ' <<<"$line" | wc -l)" = 2 ] || { echo "not two losers: $line"; exit 1; }
    done < <(grep '^game ' "$file")
}

case "$case" in
random)
    "$bot" --relay "$url" --count 4 --fast --games 2 --seed 5 --timeout 60 >"$work/out.txt"
    cat "$work/out.txt"
    check_games "$work/out.txt" 2 bot1 bot2 bot3 bot4
    ;;
private)
    "$bot" --relay "$url" --count 1 --create-private --mode hide --fast --seed 7 --timeout 60 >"$work/host.txt" &
    host=$!
    pids+=($host)
    code=""
    for _ in $(seq 1 100); do
        code="$(sed -n 's/^room code \([0-9]*\)$/\1/p' "$work/host.txt")"
        [ -n "$code" ] && break
        sleep 0.05
    done
    [ -n "$code" ] || { echo "no room code"; cat "$work/host.txt"; exit 1; }
    "$bot" --relay "$url" --count 3 --code "$code" --mode cut --fast --seed 9 --timeout 60 >"$work/friends.txt"
    wait "$host"
    cat "$work/host.txt" "$work/friends.txt"
    grep -q "^game 1: bot1 at MindiRoom_$code with 4 people" "$work/host.txt" || { echo "the host's game is missing"; exit 1; }
    grep -q "^game 1: bot1 at MindiRoom_$code with 4 people" "$work/friends.txt" || { echo "the friends' game is missing"; exit 1; }
    ;;
leave)
    "$bot" --relay "$url" --count 4 --fast --leave-after 20 --seed 5 --timeout 60 >"$work/out.txt"
    cat "$work/out.txt"
    grep -q "^bot4 left the table at 20" "$work/out.txt" || { echo "bot4 did not leave"; exit 1; }
    line="$(grep '^game 1: ' "$work/out.txt")" || { echo "no game line"; exit 1; }
    for b in bot1 bot2 bot3; do
        grep -q "$b at [^ ]* with 3 people \(won\|lost\)" <<<"$line" || { echo "$b did not finish: $line"; exit 1; }
    done
    grep -q "bot4 left$" <<<"$line" || { echo "bot4 is not shown as gone: $line"; exit 1; }
    ;;
timeout)
    status=0
    "$bot" --relay "$url" --count 1 --create-private --timeout 1 >"$work/out.txt" 2>"$work/err.txt" || status=$?
    cat "$work/out.txt" "$work/err.txt"
    [ "$status" = 1 ] || { echo "status $status, not 1"; exit 1; }
    grep -q "timed out after .*results missing for bot1 (0)" "$work/err.txt" || { echo "no reason given"; exit 1; }
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
