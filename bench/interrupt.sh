#!/usr/bin/env bash
# Latency of a user interrupt (SIGINT by process id) during long single
# operations on 40,000,000 cells, serial and with -c4: seconds from the signal
# to the prompt, as seen by a reader of the session (RUNS runs each).
#
#   bench/interrupt.sh [BINARY] [RUNS]
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/interrupt_session.sh"
bin=${1:-$here/../build/ombrel}
runs=${2:-3}

cases=(
    "CLEAR 5 0 .|DISCARD 40000000 INTERVAL COUNTSTACK .|INTERVAL"
    "CLEAR 5 0 .|DISCARD 1.5 40000000 RESHAPE COUNTSTACK .|RESHAPE"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD 1 CIRCULAR COUNTSTACK .|CIRCULAR"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD 2 MULTIPLY COUNTSTACK .|MULTIPLY"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD FACTORIAL COUNTSTACK .|FACTORIAL"
    "CLEAR 5 40000000 INTERVAL 0.5 ADD 0 .|DISCARD REDUCE + COUNTSTACK .|REDUCE +"
    "CLEAR 5 40000000 INTERVAL [400 100 1000] RESHAPE 0 .|DISCARD TRANSPOSE COUNTSTACK .|TRANSPOSE"
    "CLEAR 5 40000000 INTERVAL DUP 0 .|DISCARD MATCH COUNTSTACK .|MATCH"
    "CLEAR 5 20000 INTERVAL ENCLOSE 2000 RESHAPE 0 .|DISCARD ENLIST COUNTSTACK .|ENLIST"
    "CLEAR 5 (1 2) ENCLOSE 20000000 RESHAPE 0 .|DISCARD ENLIST COUNTSTACK .|ENLIST 20M"
)

printf '%-10s %-6s %s\n' operation mode "latency in seconds (- : the operation ended first)"
for mode in "" "-c4"; do
    session_start "$bin" $mode || { echo "no prompt"; exit 1; }
    for c in "${cases[@]}"; do
        IFS='|' read -r prep op name <<<"$c"
        line=""
        for r in $(seq "$runs"); do
            session_send "$prep"
            session_prompt 300 || { echo "no prompt"; exit 1; }
            base=$(cputicks "$session_pid")
            session_send "$op"
            session_busy "$base" 60
            start=$EPOCHREALTIME
            kill -INT "$session_pid"
            session_prompt 300 || { echo "no prompt"; exit 1; }
            if [[ $output == *"** User interrupt. **"* ]]; then
                line+=" $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')"
            else
                line+=" -"
            fi
        done
        printf '%-10s %-6s%s\n' "$name" "${mode:-serial}" "$line"
    done
    session_stop
done
