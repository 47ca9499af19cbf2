#!/usr/bin/env bash
# Plays a folder of scripts as successive launches of an online run on one profile, against a
# real account service on an ephemeral loopback port with a fresh SQLite file:
#   run_online.sh MINDI MINDI_BACKEND FOLDER
# A script holding the line "# service: stopped" runs after the service was stopped; a line
# "# args: ..." adds options to its launch (e.g. a seed for the deals). A file service.admin in the
# folder holds admin commands for the service (one per line, quoted words as in a shell),
# run on the fresh database before the service starts.
set -euo pipefail
mindi="$1"
backend="$2"
folder="$3"
name="$(basename "$folder")"
work="$PWD/e2e-online/$name"
rm -rf "$work"
mkdir -p "$work/data" "$work/service" shots
if [ -f "$folder/service.admin" ]; then
    while IFS= read -r line; do
        case "$line" in '' | '#'*) continue ;; esac
        # xargs splits the words as the shell would, quotes included, without running the line.
        printf '%s\n' "$line" |
            DB="$work/service/backend.sqlite3" xargs sh -c '"$0" admin "$@" --db "$DB"' "$backend" >/dev/null
    done <"$folder/service.admin"
fi
"$backend" --port 0 --db "$work/service/backend.sqlite3" >"$work/service/out.txt" 2>&1 &
service=$!
stop() { kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; }
trap stop EXIT
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/service/out.txt")"
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the account service did not start"; cat "$work/service/out.txt"; exit 1; }
for script in "$folder"/*.txt; do
    if grep -q '^# service: stopped' "$script"; then
        stop
    fi
    echo "== $(basename "$script")"
    extra=()
    args_line="$(grep -m1 '^# args:' "$script" || true)"
    if [ -n "$args_line" ]; then
        read -r -a extra <<< "${args_line#\# args:}"
    fi
    XDG_DATA_HOME="$work/data" "$mindi" --offscreen --fast --online --service "http://127.0.0.1:$port" \
        "${extra[@]}" --script "$script"
done
