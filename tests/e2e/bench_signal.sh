#!/usr/bin/env bash
# A frame bench far too long to finish stops on SIGTERM and on SIGINT like the game does:
# bench_signal.sh MINDI
set -uo pipefail
mindi="$1"
work="$PWD/e2e-data/bench-signal"
rm -rf "$work"
mkdir -p "$work"
status=0
for sig in TERM INT; do
    out="$work/$sig.out"
    # A shell without job control starts background jobs with SIGINT ignored; give the
    # program the default disposition a terminal would.
    XDG_DATA_HOME="$work" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' \
        "$mindi" --offline --offscreen --table offline --bench-frames 2000000000 >"$out" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q '^measuring' "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if ! grep -q '^measuring' "$out"; then
        echo "SIG$sig: the bench never started measuring"; cat "$out"
        kill -KILL "$pid" 2>/dev/null; wait "$pid"; status=1; continue
    fi
    sleep 1
    kill -"$sig" "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "SIG$sig: still running 10 s after the signal"
        kill -KILL "$pid"; wait "$pid"; status=1; continue
    fi
    wait "$pid"
    rc=$?
    if [ "$rc" -ne 0 ] || ! grep -q 'stopped by a quit request' "$out"; then
        echo "SIG$sig: exit code $rc"; cat "$out"; status=1
    else
        echo "SIG$sig: stopped, exit code 0: $(grep 'stopped by' "$out")"
    fi
done
exit $status
