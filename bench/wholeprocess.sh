#!/usr/bin/env bash
# Whole-process timings of the interpreter: each sentence is piped into a new
# process (-q, serial), and the median wall time of RUNS runs is shown, for one
# or more interpreter binaries side by side (e.g. one built before a change and
# one after). Each kernel's own share is its sentence less the sentence that
# only sets it up; with the benchmark binary it is shown against the kernel's
# in-process time; a plain loop that writes as many 40-byte records into fresh
# memory shows what first touches cost on this machine, for a first block and
# for a second one written after it (as a kernel's result block comes after its
# operand's). Start-up is an empty session against a C++ program, built and
# linked the same way, that prints one line and exits.
#
# Wall times of fresh memory swing widely when the machine is a virtual one
# that hands freed memory back to its host: a page the host has taken back
# costs far more on its first touch than one freed a moment ago. The page
# faults of each sentence, and how much of its memory sits on huge pages, do
# not swing: they are shown for each binary, read while the session sleeps
# after the sentence. What ran just before matters too: a process that has
# just freed memory leaves pages that the next one gets cheaply. The binaries
# therefore take turns at going first, and with -p every timed process follows
# one that wrote and freed as much memory as the largest sentence holds, so
# that all start alike (this hides what fresh memory costs the host; the
# second-block floor and the system times still show it).
#
#   bench/wholeprocess.sh [-p] [-n RUNS] [-e ELEMENTS] [-b BENCHBINARY] [BINARY ...]
#
# Defaults: 5 runs, 10,000,000 elements, build/ombrel, build/bench/ombrel_bench.
set -u
cd "$(dirname "$0")/.."

RUNS=5
N=10000000
BENCH=build/bench/ombrel_bench
ONELINE=build/bench/oneline
FRESHWRITE=build/bench/freshwrite
PRIME=0
while getopts "pn:e:b:" o; do
    case $o in
        p) PRIME=1 ;;
        n) RUNS=$OPTARG ;;
        e) N=$OPTARG ;;
        b) BENCH=$OPTARG ;;
        *) echo "usage: $0 [-p] [-n RUNS] [-e ELEMENTS] [-b BENCHBINARY] [BINARY ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
BINARIES=("$@")
[ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/ombrel)
for b in "${BINARIES[@]}" "$ONELINE" "$FRESHWRITE"; do
    [ -x "$b" ] || { echo "$b: not built (make build)" >&2; exit 1; }
done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Wall time in milliseconds of: program < input.
walltime() {
    local input=$1 t0 t1
    shift
    t0=$EPOCHREALTIME
    "$@" < "$input" > /dev/null 2>&1
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A column heading: the binary's path, its last 15 characters.
label() { local p=$1; [ ${#p} -gt 15 ] && p=${p: -15}; printf '%s' "$p"; }

# Sentences: name, text. A kernel's share is its sentence less its set-up's.
NAMES=(setup-interval interval setup-add add setup-negative negative)
TEXTS=("$N SHAPE ." "$N .. SHAPE ." "$N .. DUP DUP SHAPE ." "$N .. DUP DUP + SHAPE ." "$N .. DUP SHAPE ."
       "$N .. DUP NEGATIVE SHAPE .")
for k in "${!NAMES[@]}"; do echo "${TEXTS[$k]}" > "$TMP/${NAMES[$k]}.in"; done
: > "$TMP/empty.in"

# With -p, the process that runs before a timed one: it writes and frees as
# much as the largest sentence holds (two blocks of N cells).
prime() { [ $PRIME = 1 ] && "$FRESHWRITE" $((2 * N)) huge > /dev/null; }

# Runs interleave the binaries, so that a change in the machine's load falls on
# all of them alike; run r starts at binary r (modulo their number).
declare -A MS
# The floor: a plain loop writing as many 40-byte records into fresh memory.
declare -A FLOOR
for ((r = 0; r < RUNS; r++)); do
    for name in "${NAMES[@]}"; do
        for ((j = 0; j < ${#BINARIES[@]}; j++)); do
            b=${BINARIES[(r + j) % ${#BINARIES[@]}]}
            prime
            MS[$b,$name]+=" $(walltime "$TMP/$name.in" "$b" -q)"
        done
    done
    for pages in small huge; do
        prime
        FLOOR[$pages]+=" $("$FRESHWRITE" "$N" $pages)"
    done
    prime
    FLOOR[second]+=" $("$FRESHWRITE" "$N" huge 2)"
done
for b in "${BINARIES[@]}"; do
    for name in "${NAMES[@]}"; do MS[$b,$name]=$(median ${MS[$b,$name]}); done
done

printf '\nWhole process, %s elements, serial, median of %s runs (ms)' "$N" "$RUNS"
[ $PRIME = 1 ] && printf ', each after a process that freed %s cells' $((2 * N))
printf '\n'
printf '%-34s' "sentence"
for b in "${BINARIES[@]}"; do printf '%16s' "$(label "$b")"; done
printf '\n'
for k in "${!NAMES[@]}"; do
    printf '%-34s' "${TEXTS[$k]}"
    for b in "${BINARIES[@]}"; do printf '%16s' "${MS[$b,${NAMES[$k]}]}"; done
    printf '\n'
done

printf '%-34s%16s\n' "plain loop, fresh small pages" "$(median ${FLOOR[small]})"
printf '%-34s%16s\n' "plain loop, fresh huge pages" "$(median ${FLOOR[huge]})"
printf '%-34s%16s\n' "  the same, a second block" "$(median ${FLOOR[second]})"

# Page faults, huge pages and processor time: each sentence RUNS times more,
# with a pause before its SHAPE, read from /proc while the session sleeps there
# (medians); the session is then ended. Faults and huge pages hardly move with the machine's load; user
# time is the interpreter's own work, system time mostly the kernel's filling
# of fresh pages.
TICK=$(getconf CLK_TCK)
probe() {
    local input=$1 b=$2 pid w
    "$b" -q < "$input" > /dev/null 2>&1 &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
        w=$(cat "/proc/$pid/wchan" 2> /dev/null)
        if [[ $w == *nanosleep* ]]; then
            awk -v tick="$TICK" '{ printf "%s %d %d ", $10, $14 * 1000 / tick, $15 * 1000 / tick }' "/proc/$pid/stat"
            awk '/^AnonHugePages:/ { h = $2 } /^Anonymous:/ { a = $2 } END { printf "%d %d", h / 1024, a / 1024 }' \
                "/proc/$pid/smaps_rollup"
            kill "$pid" 2> /dev/null
            break
        fi
        sleep 0.02
    done
    wait "$pid" 2> /dev/null
}
declare -A PROBE
for ((r = 0; r < RUNS; r++)); do
    for k in "${!NAMES[@]}"; do
        echo "${TEXTS[$k]% SHAPE .} 10 SLEEP SHAPE ." > "$TMP/probe.in"
        for ((j = 0; j < ${#BINARIES[@]}; j++)); do
            b=${BINARIES[(r + j) % ${#BINARIES[@]}]}
            prime
            PROBE[$b,$k]+="$(probe "$TMP/probe.in" "$b")"$'\n'
        done
    done
done
# The median of each column of the lines given.
columnmedians() {
    local line c out=""
    for c in 1 2 3 4 5; do
        out+=" $(median $(printf '%s' "$1" | awk -v c=$c 'NF >= 5 { print $c }'))"
    done
    printf '%s' "$out"
}
printf '\nPage faults, MiB on huge pages / anonymous MiB, user and system ms, after the sentence\n'
printf '%-34s' "sentence"
for b in "${BINARIES[@]}"; do printf '%32s' "$(label "$b")"; done
printf '\n%-34s' ""
for b in "${BINARIES[@]}"; do printf '%8s%10s%7s%7s' faults huge/anon user sys; done
printf '\n'
for k in "${!NAMES[@]}"; do
    printf '%-34s' "${TEXTS[$k]}"
    for b in "${BINARIES[@]}"; do
        read -r faults user sys huge anon <<< "$(columnmedians "${PROBE[$b,$k]}")"
        printf '%8s%10s%7s%7s' "$faults" "$huge/$anon" "$user" "$sys"
    done
    printf '\n'
done

# In-process kernel times (warm memory), when the benchmarks are built.
declare -A KERNEL=([none]=)
if [ -x "$BENCH" ] && [ "$N" = 10000000 ]; then
    "$BENCH" --benchmark_filter='^BM_(IntervalSerial|AddSerialNewBlock|NegativeSerialNewBlock)/' \
        --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true --benchmark_format=csv \
        2> /dev/null > "$TMP/bench.csv"
    while IFS=, read -r name _ real _; do
        name=${name//\"/}
        case $name in
            BM_IntervalSerial*_median) KERNEL[interval]=$real ;;
            BM_AddSerialNewBlock*_median) KERNEL[add]=$real ;;
            BM_NegativeSerialNewBlock*_median) KERNEL[negative]=$real ;;
        esac
    done < "$TMP/bench.csv"
fi

printf '\nKernel share of the whole process (sentence less its set-up, ms)'
[ ${#KERNEL[@]} -gt 1 ] && printf ', and its ratio to the in-process kernel'
printf '\n%-34s' "kernel"
for b in "${BINARIES[@]}"; do printf '%16s' "$(label "$b")"; done
[ ${#KERNEL[@]} -gt 1 ] && printf '%16s' "in-process"
printf '\n'
for kernel in interval add negative; do
    printf '%-34s' "$kernel"
    for b in "${BINARIES[@]}"; do
        share=$(awk -v a="${MS[$b,$kernel]}" -v s="${MS[$b,setup-$kernel]}" 'BEGIN { printf "%.1f", a - s }')
        if [ -n "${KERNEL[$kernel]:-}" ]; then
            share="$share ($(awk -v a="$share" -v k="${KERNEL[$kernel]}" 'BEGIN { printf "%.1fx", a / k }'))"
        fi
        printf '%16s' "$share"
    done
    [ -n "${KERNEL[$kernel]:-}" ] && printf '%16.1f' "${KERNEL[$kernel]}"
    printf '\n'
done

# Start-up: an empty session against the one-line program.
STARTRUNS=$((RUNS * 4 + 1))
printf '\nStart-up, median of %s runs (ms), peak RSS (KiB), page faults\n' "$STARTRUNS"
declare -A START
for ((r = 0; r < STARTRUNS; r++)); do
    START[oneline]+=" $(walltime "$TMP/empty.in" "$ONELINE")"
    for b in "${BINARIES[@]}"; do START[$b]+=" $(walltime "$TMP/empty.in" "$b" -q)"; done
done
startline() {
    local label=$1 times=$2 rss="-" faults="-"
    shift 2
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -o "$TMP/usage" -f '%M %R' "$@" < "$TMP/empty.in" > /dev/null 2>&1
        read -r rss faults < "$TMP/usage"
    fi
    printf '%-34s%10s%10s%10s\n' "$label" "$(median $times)" "$rss" "$faults"
}
startline "one-line C++ program" "${START[oneline]}" "$ONELINE"
for b in "${BINARIES[@]}"; do startline "$b (empty session)" "${START[$b]}" "$b" -q; done
