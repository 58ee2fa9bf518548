#!/usr/bin/env bash
# Latency of a user interrupt (SIGINT by process id) during long single
# operations on 40,000,000 cells, and during EXECUTE of a text of 3,000,000
# sentences (48 MB, the signal sent 2 s into it), serial and with -c4:
# seconds from the signal to the prompt, as seen by a reader of the session
# (RUNS runs each). PATTERN, a regular expression, picks the operations by
# name (all by default).
#
#   bench/interrupt.sh [BINARY] [RUNS] [PATTERN]
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/interrupt_session.sh"
bin=${1:-$here/../build/ombrel}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
runs=${2:-3}
pattern=${3:-.}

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
    "CLEAR 5 big 0 .|DISCARD EXECUTE COUNTSTACK .|EXECUTE|2"
)
selected=()
for c in "${cases[@]}"; do
    IFS='|' read -r _ _ name _ <<<"$c"
    [[ $name =~ $pattern ]] && selected+=("$c")
done

# EXECUTE's text: 3,000,000 sentences of 16 bytes, each setting a; the
# sessions run beside it and keep it under the name big.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
setup=()
if printf '%s\n' "${selected[@]}" | grep -q '|EXECUTE|'; then
    awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "%06d @a SET .\n", i % 1000000 }' > big
    setup+=("'big' TEXTREAD @big SET 0 .")
fi

printf '%-10s %-6s %s\n' operation mode "latency in seconds (-(s): the operation ended first, s seconds after the signal)"
for mode in "" "-c4"; do
    session_start "$bin" $mode || { echo "no prompt"; exit 1; }
    for line in "${setup[@]}"; do
        session_send "$line"
        session_prompt 600 || { echo "no prompt"; exit 1; }
    done
    for c in "${selected[@]}"; do
        IFS='|' read -r prep op name delay <<<"$c"
        line=""
        for r in $(seq "$runs"); do
            session_send "$prep"
            session_prompt 300 || { echo "no prompt"; exit 1; }
            base=$(cputicks "$session_pid")
            session_send "$op"
            session_busy "$base" 60
            # EXECUTE first copies its text: the signal comes once it runs
            # the sentences.
            [[ -n $delay ]] && sleep "$delay"
            start=$EPOCHREALTIME
            kill -INT "$session_pid"
            session_prompt 300 || { echo "no prompt"; exit 1; }
            took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
            if [[ $output == *"** User interrupt. **"* ]]; then
                line+=" $took"
            else
                line+=" -($took)"
            fi
        done
        printf '%-10s %-6s%s\n' "$name" "${mode:-serial}" "$line"
    done
    session_stop
done
