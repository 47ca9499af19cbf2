#!/usr/bin/env bash
# Plays one online table over real sockets with every part a process of its own: the account
# service and the relay on ephemeral loopback ports, real clients (`mindi --offscreen --fast
# --online --script`, each on its own profile) and headless players (`mindi-bot`):
#   run_net.sh MINDI MINDI_BACKEND MINDI_RELAY MINDI_BOT FOLDER
# FOLDER/plan is a bash file run with the steps below; the other files of FOLDER are the
# clients' scripts, in which {{NAME}} stands for the value of the plan's variable NAME (e.g. a
# room code read from a log) when the client starts. A client runs in the case's own folder, so
# its `mark`, `await` and `shot` paths are relative to it: marks/ for marks, shots/ for
# screenshots, which are copied to shots/net_CASE/ at the end.
#
#   client NAME SCRIPT [ARGS...]     start a client on the profile NAME
#   bots NAME ARGS...                start mindi-bot (--relay given) with its output in NAME
#   await_mark FILE [SECONDS]        wait for a client's `mark marks/FILE`
#   signal FILE                      create marks/FILE for a client's `await marks/FILE`
#   await_log NAME REGEX [SECONDS]   wait for a line of NAME's output; its first group in $found
#   kill_client NAME                 SIGKILL, as when the device dies
#   finish NAME [SECONDS]            wait for NAME to end; anything but success fails the case
#   expect_log NAME REGEX            NAME's output holds a matching line
#   befriend NAME NAME               the two players' accounts become friends (service API)
#   fail MESSAGE                     the case fails
# Every wait is bounded (30 s by default); a client whose script fails is named with the step
# that failed and the end of its output.
set -euo pipefail
mindi="$1"
backend="$2"
relay="$3"
bot="$4"
folder="$5"
case_name="$(basename "$folder")"
work="$PWD/e2e-net/$case_name"
rm -rf "$work"
mkdir -p "$work/service" "$work/data" "$work/marks" "$work/shots" "$work/logs"

declare -A pid_of=()    # running processes
declare -A status_of=() # ended processes: their exit status
declare -A log_of=()
started=()

stop_all() {
    local name
    for name in "${started[@]}"; do
        [ -n "${pid_of[$name]:-}" ] && kill "${pid_of[$name]}" 2>/dev/null || true
    done
    for name in "${started[@]}"; do
        [ -n "${pid_of[$name]:-}" ] && wait "${pid_of[$name]}" 2>/dev/null || true
    done
}
trap stop_all EXIT

fail() {
    echo "FAIL [$case_name]: $*" >&2
    exit 1
}

# The tail of a process's output, for a failure message.
tail_of() { # NAME
    echo "--- last lines of $1 (${log_of[$1]}):" >&2
    tail -n 25 "${log_of[$1]}" >&2 || true
}

# What a client or bot said about its failure.
reason_of() { # NAME
    grep -m1 -E '^mindi(-bot)?: ' "${log_of[$1]}" || echo "no message"
}

# Notes every process that has ended; one that failed fails the case, named with its reason.
reap() {
    local name
    for name in "${started[@]}"; do
        local p="${pid_of[$name]:-}"
        [ -n "$p" ] || continue
        kill -0 "$p" 2>/dev/null && continue
        local status=0
        wait "$p" 2>/dev/null || status=$?
        pid_of[$name]=""
        status_of[$name]=$status
        if [ "$status" != 0 ]; then
            tail_of "$name"
            fail "$name failed (status $status): $(reason_of "$name")"
        fi
    done
}

running() { # NAME
    local p="${pid_of[$1]:-}"
    [ -n "$p" ] && kill -0 "$p" 2>/dev/null
}

launch() { # NAME COMMAND... (output to the log of NAME)
    local name="$1"
    shift
    log_of[$name]="$work/logs/$name.txt"
    "$@" >>"${log_of[$name]}" 2>&1 &
    pid_of[$name]=$!
    status_of[$name]=""
    started+=("$name")
}

# Real seconds since the epoch, with a fraction.
now() { date +%s.%N; }
past() { # DEADLINE
    awk -v n="$(now)" -v d="$1" 'BEGIN { exit !(n >= d) }'
}
deadline() { # SECONDS
    awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n + s }'
}

# Starts a program that prints "listening on ADDRESS:PORT"; its port lands in $port.
serve() { # NAME COMMAND...
    local name="$1"
    launch "$@"
    port=""
    local until
    until="$(deadline 10)"
    while [ -z "$port" ]; do
        port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "${log_of[$name]}" 2>/dev/null || true)"
        [ -n "$port" ] && break
        reap
        running "$name" || { tail_of "$name"; fail "$name ended before it listened"; }
        past "$until" && { tail_of "$name"; fail "$name did not start"; }
        sleep 0.02
    done
}

db="$work/service/backend.sqlite3"
# Advertisements would cover the menu now and then; these runs are about the tables.
"$backend" admin ads-set-fill all all 0 --db "$db" >/dev/null
serve service "$backend" --port 0 --db "$db"
service_url="http://127.0.0.1:$port"
# The relay's chat accepts the tickets this service signs.
serve relay "$relay" --port 0 --ticket-key-file "$db.key"
relay_url="ws://127.0.0.1:$port/"

client() { # NAME SCRIPT [ARGS...]
    local name="$1" script="$folder/$2"
    shift 2
    [ -f "$script" ] || fail "no script $script"
    local expanded="$work/$name-$(basename "$script")"
    local text
    text="$(cat "$script")"
    # {{VAR}} becomes the plan's variable VAR.
    while [[ "$text" =~ \{\{([A-Za-z_][A-Za-z0-9_]*)\}\} ]]; do
        local var="${BASH_REMATCH[1]}"
        [ -n "${!var+x}" ] || fail "$script uses {{$var}}, which the plan has not set"
        text="${text//\{\{$var\}\}/${!var}}"
    done
    printf '%s\n' "$text" >"$expanded"
    echo "-- $name plays $(basename "$script")"
    launch "$name" env -C "$work" XDG_DATA_HOME="$work/data" "$mindi" --offscreen --fast --online --log \
        --profile "$name" --service "$service_url" --relay "$relay_url" "$@" --script "$expanded"
}

bots() { # NAME ARGS...
    local name="$1"
    shift
    echo "-- $name: mindi-bot $*"
    launch "$name" "$bot" --relay "$relay_url" "$@"
}

await_mark() { # FILE [SECONDS]
    local file="$work/marks/$1" until
    until="$(deadline "${2:-30}")"
    while [ ! -e "$file" ]; do
        reap
        past "$until" && fail "no mark $1 within ${2:-30} s"
        sleep 0.01
    done
}

signal() { # FILE
    : >"$work/marks/$1.part"
    mv "$work/marks/$1.part" "$work/marks/$1"
}

# Waits for a line of NAME's output matching REGEX (extended); its first group lands in $found.
await_log() { # NAME REGEX [SECONDS]
    local name="$1" regex="$2" until line
    until="$(deadline "${3:-30}")"
    while :; do
        line="$(grep -m1 -E "$regex" "${log_of[$name]}" 2>/dev/null || true)"
        if [ -n "$line" ]; then
            [[ "$line" =~ $regex ]]
            found="${BASH_REMATCH[1]:-}"
            return 0
        fi
        reap
        [ -n "${status_of[$name]}" ] && { tail_of "$name"; fail "$name ended without a line matching '$regex'"; }
        past "$until" && { tail_of "$name"; fail "$name printed no line matching '$regex' within ${3:-30} s"; }
        sleep 0.01
    done
}

expect_log() { # NAME REGEX
    grep -q -E "$2" "${log_of[$1]}" || { tail_of "$1"; fail "$1 printed no line matching '$2'"; }
}

kill_client() { # NAME
    running "$1" || { reap; fail "$1 is not running to be killed"; }
    kill -KILL "${pid_of[$1]}"
    wait "${pid_of[$1]}" 2>/dev/null || true
    pid_of[$1]=""
    status_of[$1]=killed
    echo "-- killed $1"
}

finish() { # NAME [SECONDS]
    local name="$1" until
    until="$(deadline "${2:-30}")"
    while [ -z "${status_of[$name]}" ]; do
        reap
        past "$until" && { tail_of "$name"; fail "$name did not finish within ${2:-30} s"; }
        sleep 0.02
    done
    echo "-- $name finished"
}

# The account of a client's profile, logged in through the service's API as another session
# of the same device would: sets $player and $ticket.
session_of() { # NAME
    local id reply
    # The game logs in with the first 30 characters of its device identifier.
    id="$(tr -d '\n' <"$work/data/mindi/$1/device-id" | head -c 30)"
    reply="$(curl -sf -X POST "$service_url/Client/LoginWithCustomID" \
        -d "{\"TitleId\":\"MINDI\",\"CustomId\":\"$id\",\"CreateAccount\":false}")" ||
        fail "no session for $1's account"
    player="$(sed -n 's/.*"PlayFabId":"\([^"]*\)".*/\1/p' <<<"$reply")"
    ticket="$(sed -n 's/.*"SessionTicket":"\([^"]*\)".*/\1/p' <<<"$reply")"
    [ -n "$player" ] && [ -n "$ticket" ] || fail "no account for $1: $reply"
}

befriend() { # NAME NAME
    session_of "$1"
    local a_id="$player" a_ticket="$ticket"
    session_of "$2"
    local b_id="$player" b_ticket="$ticket"
    curl -sf -X POST "$service_url/Client/AddFriend" -H "X-Authorization: $a_ticket" \
        -d "{\"FriendPlayFabId\":\"$b_id\"}" >/dev/null || fail "$1 could not add $2 as a friend"
    curl -sf -X POST "$service_url/Client/AddFriend" -H "X-Authorization: $b_ticket" \
        -d "{\"FriendPlayFabId\":\"$a_id\"}" >/dev/null || fail "$2 could not add $1 as a friend"
    echo "-- $1 and $2 are friends"
}

collect_shots() {
    local dest="$PWD/shots/net_$case_name"
    rm -rf "$dest"
    mkdir -p "$dest"
    cp "$work"/shots/*.png "$dest"/ 2>/dev/null || true
    echo "screenshots in $dest: $(ls "$dest" | tr '\n' ' ')"
}

echo "== $case_name: service $service_url, relay $relay_url"
# shellcheck source=/dev/null
source "$folder/plan"
collect_shots
echo "== $case_name passed"
