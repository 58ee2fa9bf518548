#!/usr/bin/env bash
# Latency of a user interrupt (SIGINT by process id) during long single
# operations on 40,000,000 cells, serial and with -c4: seconds from the signal
# to the prompt, as seen by a reader of the session (RUNS runs each). Then
# EXECUTE of a text of 3,000,000 sentences (48 MB, the signal sent 2 s into
# it), EXECUTE and ASSEMBLE of one sentence of 2,000,000 numbers ("1"; each
# past the programme's storage reported, 807), TEXTREAD of the file of that
# text (the signal sent 0.1 s into it) and TEXTREAD EXECUTE of it (0.5 s and
# 2 s into it), the fill of a shaped literal of 100,000,000 cells while its
# sentence is translated, and the display of a nested value whose shared parts
# make 2^40 leaves (interrupted a second after it starts: it soon waits for its
# reader, which reads only after the interrupt, in large chunks, so that the
# time is the interpreter's). Last, TEXTREAD of /dev/zero (-u, under a limit
# of 8,000,000 KB of address space, serial and with -c4), interrupted 0.2, 0.5
# and 1 s into it and once it holds 2 GB, with a line of the median, the
# maximum and the count over 0.1 s of all its tries in each mode (RUNS 3: 12
# tries); SMALLPAGES=1 runs it without transparent huge pages. A case that is not
# stopped within 30 s shows "hang". PATTERN, a regular expression, picks the
# operations by name (all by default). With BUSY=1 the whole run goes on
# beside tests/busyload.sh (every core kept busy).
#
#   [BUSY=1] [SMALLPAGES=1] bench/interrupt.sh [BINARY] [RUNS] [PATTERN]
#   bench/interrupt.sh build/ombrel 3 /dev/zero    # Ctrl-C in TEXTREAD of /dev/zero
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/interrupt_session.sh"
bin=${1:-$here/../build/ombrel}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
runs=${2:-3}
pattern=${3:-.}

huge="(1 2) 40 MONADIC ENCLOSE DUP , ; REPEAT"
# prep|op|name, and "sleep" where the operation is interrupted a second
# after it is sent rather than once it has used some processor time.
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
    "CLEAR 5 long 0 .|DISCARD EXECUTE COUNTSTACK .|EXECUTE 1"
    "CLEAR 5 long 0 .|DISCARD ASSEMBLE COUNTSTACK .|ASSEMBLE 1"
    "CLEAR 5 0 .|DISCARD 'big' TEXTREAD SHAPE .|TEXTREAD|0.05"
    "CLEAR 5 0 .|DISCARD 'big' TEXTREAD EXECUTE COUNTSTACK .|TEXTREAD EXECUTE 0.5s|0.45"
    "CLEAR 5 0 .|DISCARD 'big' TEXTREAD EXECUTE COUNTSTACK .|TEXTREAD EXECUTE 2s|1.95"
    "CLEAR 5 6 .|(1 2 3)[10000 10000] SHAPE .|literal"
    "CLEAR 5 $huge 0 .|DISCARD .|2^40 shown|sleep"
)
selected=()
for c in "${cases[@]}"; do
    IFS='|' read -r _ _ name _ <<<"$c"
    [[ $name =~ $pattern ]] && selected+=("$c")
done

# EXECUTE's text: 3,000,000 sentences of 16 bytes, each setting a; the
# sessions run beside it and keep it under the name big.
work=$(mktemp -d)
load=""
trap 'rm -rf "$work"; [[ -n $load ]] && kill "$load" && wait "$load"' EXIT
if [[ ${BUSY:-0} == 1 ]]; then
    "$here/../tests/busyload.sh" &
    load=$!
fi
cd "$work" || exit 1
setup=()
if printf '%s\n' "${selected[@]}" | grep -q "|EXECUTE|\|'big'"; then
    awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "%06d @a SET .\n", i % 1000000 }' > big
fi
if printf '%s\n' "${selected[@]}" | grep -q '|EXECUTE|'; then
    setup+=("'big' TEXTREAD @big SET 0 .")
fi
if printf '%s\n' "${selected[@]}" | grep -q ' 1$'; then
    setup+=("'1 2 ' 1000000 REPLICATE @long SET 0 .")
fi

# Reads the session's output in large chunks up to the next prompt, at most
# $1 seconds: 0 when the interrupt was reported before it, 2 when not, 1 when
# no prompt came.
drainprompt() {
    perl -e '$SIG{ALRM} = sub { exit 1 }; alarm shift;
        my $t = "";
        while (sysread(STDIN, my $b, 1 << 16)) {
            $t = substr($t . $b, -256);
            exit($t =~ /User interrupt/ ? 0 : 2) if $t =~ /Ombrel \[\d+\]> $/;
        }
        exit 1' "$1" <&8
}

# Sends the interrupt and adds to $line the seconds to the prompt, "-" when
# the operation had ended first, or "hang" (the session is then killed).
interruptnow() {
    local start=$EPOCHREALTIME
    kill -INT "$session_pid"
    drainprompt 30
    case $? in
        0) line+=" $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')" ;;
        2) line+=" -" ;;
        *) line+=" hang"; session_kill ;;
    esac
}

printf '%-10s %-6s %s\n' operation mode "latency in seconds (- : the operation ended first)"
for mode in "" "-c4"; do
    session_start "$bin" $mode || { echo "no prompt"; exit 1; }
    for line in "${setup[@]}"; do
        session_send "$line"
        session_prompt 600 || { echo "no prompt"; exit 1; }
    done
    for c in "${selected[@]}"; do
        IFS='|' read -r prep op name wait <<<"$c"
        line=""
        for r in $(seq "$runs"); do
            [[ -n $session_pid ]] || session_start "$bin" $mode || { echo "no prompt"; exit 1; }
            session_send "$prep"
            session_prompt 300 || { echo "no prompt"; exit 1; }
            base=$(cputicks "$session_pid")
            session_send "$op"
            # "sleep": a second after the operation is sent; a number: that
            # many seconds after it has begun to use processor time
            # (EXECUTE first copies its text: the signal comes once it runs
            # the sentences).
            if [[ $wait == sleep ]]; then
                sleep 1
            else
                session_busy "$base" 60
                [[ -n $wait ]] && sleep "$wait"
            fi
            interruptnow
        done
        printf '%-10s %-6s%s\n' "$name" "${mode:-serial}" "$line"
    done
    [[ -n $session_pid ]] && session_stop
done

# TEXTREAD of /dev/zero: a session of its own, under the limit, serial and
# with -c4; RUNS tries at each wait (the last: once it holds 2 GB), then a
# line for all the tries of the mode: their number, median, maximum and how
# many took over 0.1 s. With SMALLPAGES=1 the session has no transparent huge
# pages, as on a machine whose storage is too broken up for them.
[[ ${SMALLPAGES:-0} == 1 ]] || smallpages=()
if [[ /dev/zero =~ $pattern ]]; then
    for mode in "" "-c4"; do
        limited=(bash -c 'ulimit -v "$0" && exec "$@"' 8000000 "${smallpages[@]}" "$bin" -u $mode)
        all=""
        for wait in 0.2 0.5 1 2GB; do
            line=""
            for r in $(seq "$runs"); do
                [[ -n $session_pid ]] || session_start "${limited[@]}" || { echo "no prompt"; exit 1; }
                session_send "CLEAR 5 0 ."
                session_prompt 300 || { echo "no prompt"; exit 1; }
                base=$(cputicks "$session_pid")
                session_send "DISCARD '/dev/zero' TEXTREAD SHAPE ."
                session_busy "$base" 60
                if [[ $wait == 2GB ]]; then session_holding 2000000 60; else sleep "$wait"; fi
                interruptnow
            done
            label=$wait
            [[ $wait == 2GB ]] || label+=s
            printf '%-10s %-6s%s\n' "/dev/zero $label" "${mode:-serial}" "$line"
            all+=$line
        done
        printf '%s\n' $all | awk -v mode="${mode:-serial}" '
            $1 ~ /^[0-9.]+$/ { t[++n] = $1; if ($1 > 0.1) ++over }
            $1 !~ /^[0-9.]+$/ { ++other }
            END {
                for (i = 2; i <= n; ++i) for (j = i; j > 1 && t[j - 1] > t[j]; --j) { x = t[j]; t[j] = t[j - 1]; t[j - 1] = x }
                median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
                printf "%-10s %-6s %d tries: median %.3f s, max %.3f s, %d over 0.1 s%s\n", "/dev/zero", mode, n,
                    median, t[n], over, other ? sprintf(", %d not timed (- or hang)", other) : ""
            }'
        [[ -n $session_pid ]] && session_stop
    done
fi
