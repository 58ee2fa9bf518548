#!/usr/bin/env bash
# Splitting must not make an operation slower than serial: ADD of a one-element
# value nested DEPTH levels deep with a vector of N cells, timed in a running
# session (start-up excluded), serial and with -c4, alternating, RUNS times.
#
#   bench/split_nested.sh [BINARY] [DEPTH] [N] [RUNS]
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/interrupt_session.sh"
bin=${1:-$here/../build/ombrel}
depth=${2:-300}
n=${3:-20000}
runs=${4:-5}
open=$(printf '(%.0s' $(seq "$depth"))
close=$(printf ')%.0s' $(seq "$depth"))
sentence="DUPLICATE $n INTERVAL + DISCARD 0 ."

# Seconds of one run of the sentence in a session started with $1.
timed() {
    session_start "$bin" $1 || return 1
    session_send "CLEAR ${open}1 2${close} 0 ."
    session_prompt 120 || return 1
    session_send "DISCARD $sentence"  # a first run warms the allocator
    session_prompt 600 || return 1
    local t0=$EPOCHREALTIME
    session_send "DISCARD $sentence"
    session_prompt 600 || return 1
    local t1=$EPOCHREALTIME
    session_stop
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

echo "ADD of a value nested $depth deep with $n cells (seconds; serial, -c4, ratio)"
for r in $(seq "$runs"); do
    s=$(timed "")
    c=$(timed "-c4")
    awk -v s="$s" -v c="$c" -v r="$r" 'BEGIN { printf "run %d: %s %s %.2f\n", r, s, c, c / s }'
done
