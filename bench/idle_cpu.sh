#!/usr/bin/env bash
# CPU share of the game (and of the X server) on the screen it opens on, measured over a
# stretch after the screen's entry animations: bench/idle_cpu.sh MINDI DATA_HOME [seconds] [args]
# Runs under xvfb-run; DATA_HOME is an XDG_DATA_HOME holding the profile to open (a returning
# player's opens on the main menu). WARMUP (seconds, default 10) is skipped before measuring.
set -euo pipefail
mindi="$1"; data="$2"; secs="${3:-20}"; shift 3 || true
tck=$(getconf CLK_TCK)
cputime() { awk '{print $14+$15}' /proc/$1/stat; }
name="$(basename "$mindi")"
XDG_DATA_HOME="$data" xvfb-run -a -s "-screen 0 1280x720x24" "$mindi" "$@" &
wrapper=$!
pid=""
for i in $(seq 1 100); do
  pid=$(pgrep -P $wrapper -x "$name" || true)
  [ -n "$pid" ] && break; sleep 0.1
done
if [ -z "$pid" ]; then
  echo "idle_cpu: $name did not start" >&2
  kill $wrapper 2>/dev/null || true
  exit 1
fi
xvfb=$(pgrep -P $wrapper -x Xvfb || true)
sleep "${WARMUP:-10}"
a=$(cputime $pid); ax=$( [ -n "$xvfb" ] && cputime $xvfb || echo 0); t0=$(date +%s.%N)
sleep "$secs"
b=$(cputime $pid); bx=$( [ -n "$xvfb" ] && cputime $xvfb || echo 0); t1=$(date +%s.%N)
awk -v a=$a -v b=$b -v ax=$ax -v bx=$bx -v t0=$t0 -v t1=$t1 -v tck=$tck 'BEGIN{w=t1-t0; printf "mindi %.1f%% of one core, Xvfb %.1f%% (over %.1f s)\n", 100*(b-a)/tck/w, 100*(bx-ax)/tck/w, w}'
kill $pid 2>/dev/null || true
wait $wrapper 2>/dev/null || true
