#!/usr/bin/env bash
# Scripts and options the program must refuse at once with a clear message (exit code 2)
# rather than hang, spin or report success: refused_input.sh MINDI
set -uo pipefail
mindi="$1"
work="$PWD/e2e-data/refused-input"
rm -rf "$work"
mkdir -p "$work"
mkfifo "$work/fifo"
printf 'wait 1\nwait inf\n' >"$work/wait_inf.txt"
printf 'wait 1e12\n' >"$work/wait_huge.txt"
printf 'wait nan\n' >"$work/wait_nan.txt"
status=0
check() { # MESSAGE ARGS...
    local want="$1"
    shift
    local out rc
    out="$(XDG_DATA_HOME="$work" timeout 20 "$mindi" --offline --offscreen --fast "$@" 2>&1)"
    rc=$?
    if [ "$rc" -ne 2 ] || ! grep -qF -- "$want" <<<"$out"; then
        echo "FAIL ($*): exit code $rc, output: $out"
        status=1
    else
        echo "ok ($*): $(head -n1 <<<"$out")"
    fi
}
check "is a folder, not a script file" --script "$work"
check "is not a regular file" --script "$work/fifo"
check "is not a regular file" --script /dev/zero
check "wait_inf.txt:2: wait needs a number of seconds" --script "$work/wait_inf.txt"
check "wait_huge.txt:1: wait needs a number of seconds" --script "$work/wait_huge.txt"
check "wait_nan.txt:1: wait needs a number of seconds" --script "$work/wait_nan.txt"
check "--seed wants a whole number" --script "$work/wait_nan.txt" --seed 4294967296
check "--size wants" --script "$work/wait_nan.txt" --size 100000x100000
exit $status
