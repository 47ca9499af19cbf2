#!/usr/bin/env bash
# Headless players against the real relay program on an ephemeral loopback port:
#   run_fleet.sh MINDI_BOT MINDI_RELAY CASE [MINDI_BACKEND]
# random   four bots in one process meet at a random table and play two games;
# private  one process makes a private room, a second process joins it with three bots by code;
# leave    four bots meet, the last leaves 20 s in, the other three finish the game without it;
# timeout  a lone bot at a private room nobody joins gives up with a reason and a failing status,
#          a schedule naming a bot the fleet lacks is refused with status 2, and bots whose account
#          service does not answer give up with the reason;
# service  four bots log in to the real account service as guests of their own and play: each
#          account paid the stake once, the winners got twice the stake back, what each bot holds
#          is what the service holds, and each bot's chat signed in at the relay with its ticket;
# pause    a bot goes to the background for 5 s mid-game, comes back within its allowance and
#          finishes the game as a person;
# dropped  a bot stays in the background past its allowance: the relay drops it, the computer
#          takes its seat and the other three finish;
# kill     a bot dies mid-game without a leave: the relay sees the socket drop (not a silence
#          timeout) and the other three finish.
set -euo pipefail
bot="$1"
relay="$2"
case="$3"
backend="${4:-}"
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
# Waits for "listening on ADDR:PORT" in FILE and prints the port.
port_of() {
    local file="$1" found=""
    for _ in $(seq 1 100); do
        found="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$file")"
        [ -n "$found" ] && break
        sleep 0.05
    done
    echo "$found"
}
relayArgs=()
if [ "$case" = service ]; then
    # The account service first: the relay's chat checks tickets against its key.
    [ -n "$backend" ] || { echo "no account service program given"; exit 2; }
    "$backend" --port 0 --db "$work/backend.sqlite3" >"$work/backend.txt" 2>&1 &
    pids+=($!)
    sport="$(port_of "$work/backend.txt")"
    [ -n "$sport" ] || { echo "the account service did not start"; cat "$work/backend.txt"; exit 1; }
    relayArgs=(--ticket-key-file "$work/backend.sqlite3.key")
fi
"$relay" --port 0 "${relayArgs[@]}" >"$work/relay.txt" 2>&1 &
pids+=($!)
port="$(port_of "$work/relay.txt")"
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
service)
    "$bot" --relay "$url" --service "http://127.0.0.1:$sport" --chat --count 4 --fast --seed 5 --timeout 60 >"$work/out.txt"
    cat "$work/out.txt"
    check_games "$work/out.txt" 1 bot1 bot2 bot3 bot4
    line="$(grep '^game 1: ' "$work/out.txt")"
    ids=()
    for b in bot1 bot2 bot3 bot4; do
        id="$(sed -n "s/^$b logged in as \([0-9A-F]*\) (Bot ${b#bot}, coins 1000)$/\1/p" "$work/out.txt")"
        [ -n "$id" ] || { echo "$b did not log in as a new guest named Bot ${b#bot}"; exit 1; }
        grep -q "^$b chat signed in as $id$" "$work/out.txt" || { echo "$b's chat did not sign in with its ticket"; exit 1; }
        for other in "${ids[@]}"; do
            [ "$other" != "$id" ] || { echo "$b shares an account"; exit 1; }
        done
        ids+=("$id")
        account="$("$backend" admin player "$id" --db "$work/backend.sqlite3" | tr -d ' \n')"
        # The ledger: one stake taken, and twice the stake back for a win only.
        stakes="$({ grep -o '"delta":-[0-9]*,"reason":"SubtractUserVirtualCurrency"' <<<"$account" || true; } | wc -l)"
        [ "$stakes" = 1 ] || { echo "$b: $stakes stakes taken"; echo "$account"; exit 1; }
        grep -q '"delta":-100,"reason":"SubtractUserVirtualCurrency"' <<<"$account" || { echo "$b: the stake was not 100"; exit 1; }
        wins="$({ grep -o '"delta":200,"reason":"AddUserVirtualCurrency"' <<<"$account" || true; } | wc -l)"
        if grep -q "$b at [^ ]* with 4 people won" <<<"$line"; then
            [ "$wins" = 1 ] || { echo "$b won but was paid $wins times"; echo "$account"; exit 1; }
        else
            [ "$wins" = 0 ] || { echo "$b lost but was paid"; echo "$account"; exit 1; }
        fi
        balance="$(grep -o '"VirtualCurrency":{"CN":[0-9]*' <<<"$account" | grep -o '[0-9]*$')"
        grep -q "^$b has $balance coins on its account$" "$work/out.txt" ||
            { echo "$b: the service holds $balance coins, the bot another number"; exit 1; }
    done
    ;;
pause)
    "$bot" --relay "$url" --count 4 --fast --seed 5 --timeout 60 --pause 2@30:5 >"$work/out.txt"
    cat "$work/out.txt"
    grep -q "^bot2 went to the background at 30.0 s for 5.0 s (allowance [0-9.]* s)$" "$work/out.txt" ||
        { echo "bot2 did not go away"; exit 1; }
    grep -q "^bot2 came back at 35.0 s; 3 others saw it away$" "$work/out.txt" || { echo "bot2 did not come back in time, or the others did not see it away"; exit 1; }
    check_games "$work/out.txt" 1 bot1 bot2 bot3 bot4
    ;;
dropped)
    "$bot" --relay "$url" --count 4 --fast --seed 5 --timeout 60 --pause 2@30:40 >"$work/out.txt"
    cat "$work/out.txt"
    grep -q "^bot2 came back at 70.0 s and was dropped from the table" "$work/out.txt" || { echo "bot2 was not dropped"; exit 1; }
    line="$(grep '^game 1: ' "$work/out.txt")" || { echo "no game line"; exit 1; }
    for b in bot1 bot3 bot4; do
        grep -q "$b at [^ ]* with 3 people \(won\|lost\)" <<<"$line" || { echo "$b did not finish: $line"; exit 1; }
    done
    grep -q " bot2 dropped;" <<<"$line" || { echo "bot2 is not shown as dropped: $line"; exit 1; }
    ;;
kill)
    "$bot" --relay "$url" --count 4 --fast --seed 5 --timeout 60 --kill 3@25 >"$work/out.txt"
    cat "$work/out.txt"
    grep -q "^bot3 was killed at 25.0 s$" "$work/out.txt" || { echo "bot3 was not killed"; exit 1; }
    line="$(grep '^game 1: ' "$work/out.txt")" || { echo "no game line"; exit 1; }
    for b in bot1 bot2 bot4; do
        grep -q "$b at [^ ]* with 3 people \(won\|lost\)" <<<"$line" || { echo "$b did not finish: $line"; exit 1; }
    done
    grep -q " bot3 killed;" <<<"$line" || { echo "bot3 is not shown as killed: $line"; exit 1; }
    # The socket dropped: the relay did not have to wait out a silence.
    metrics="$(exec 3<>"/dev/tcp/127.0.0.1/$port" && printf 'GET /metrics HTTP/1.0\r\nHost: x\r\n\r\n' >&3 && cat <&3)"
    grep -q '^relay_timeouts_total 0' <<<"$metrics" || { echo "the relay timed the killed bot out"; echo "$metrics"; exit 1; }
    ;;
timeout)
    status=0
    "$bot" --relay "$url" --count 1 --create-private --timeout 1 >"$work/out.txt" 2>"$work/err.txt" || status=$?
    cat "$work/out.txt" "$work/err.txt"
    [ "$status" = 1 ] || { echo "status $status, not 1"; exit 1; }
    grep -q "timed out after .*results missing for bot1 (0)" "$work/err.txt" || { echo "no reason given"; exit 1; }
    # A schedule that names a bot the fleet does not have is refused before anything starts.
    status=0
    "$bot" --relay "$url" --count 2 --kill 3@5 >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" = 2 ] || { echo "status $status for a bad schedule, not 2"; exit 1; }
    grep -q "^mindi-bot: --kill names bot 3, but there are bots 1 to 2$" "$work/err.txt" || { echo "no reason given"; cat "$work/err.txt"; exit 1; }
    # An account service that does not answer: the bots cannot log in, and say so.
    status=0
    "$bot" --relay "$url" --service "http://127.0.0.1:1" --count 2 --timeout 10 >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" = 1 ] || { echo "status $status without a service, not 1"; exit 1; }
    grep -q "^mindi-bot: bot1 could not log in to http://127.0.0.1:1: " "$work/err.txt" || { echo "no reason given"; cat "$work/err.txt"; exit 1; }
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
