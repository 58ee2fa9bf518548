#!/usr/bin/env bash
# Helpers of the benchmarks that run one sentence per session and read its
# time from the interpreter's -t line, for one or more binaries side by side.
# Sourced by bench/loadspeed.sh, bench/appendspeed.sh, bench/savedforms.sh and
# bench/polartextload.sh (from the top of the tree):
#
#   sentenceoptions "$@"   reads [-n RUNS] [BINARY ...]: sets RUNS (default 5)
#                          and BINARIES (default build/ombrel), made absolute,
#                          and TMP, a directory removed at the end
#   sentencems OUTPUT      prints the time of the sentence in milliseconds from
#                          the -t line of a session's OUTPUT (fails without one)
#   timeruns CASE F ARGS   RUNS times, the binaries in turn: F BINARY ARGS
#                          prints a time, kept in times[BINARY,CASE]; a
#                          failure ends the benchmark
#   bestmedian B CASE      "best / median" of the times kept
#   median, best           of the numbers given
#   label PATH             the last 24 characters of a binary's path
#   polarfunctions F L     F functions (NILADIC, each a sentence of its own)
#                          of L pseudo-random polar literals each, complex,
#                          quaternion and octonion in turn (the same each run)

sentenceoptions() {
    local o OPTIND=1
    RUNS=5
    while getopts "n:" o; do
        case $o in
            n) RUNS=$OPTARG ;;
            *) echo "usage: $0 [-n RUNS] [BINARY ...]" >&2; exit 2 ;;
        esac
    done
    shift $((OPTIND - 1))
    BINARIES=("$@")
    [ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/ombrel)
    for b in "${BINARIES[@]}"; do
        [ -x "$b" ] || { echo "$b: not built (make build)" >&2; exit 1; }
    done
    for i in "${!BINARIES[@]}"; do BINARIES[$i]=$(cd "$(dirname "${BINARIES[$i]}")" && pwd)/$(basename "${BINARIES[$i]}"); done
    TMP=$(mktemp -d)
    trap 'rm -rf "$TMP"' EXIT
}

sentencems() {
    [[ $1 =~ t\ =\ ([0-9]+)\.([0-9]+)\ ([0-9]+)mS\ ([0-9]+)uS ]] || { echo "x"; return 1; }
    awk -v m="${BASH_REMATCH[1]}" -v s="${BASH_REMATCH[2]}" -v ms="${BASH_REMATCH[3]}" -v us="${BASH_REMATCH[4]}" \
        'BEGIN { printf "%.1f", m * 60000 + s * 1000 + ms + us / 1000 }'
}

declare -A times
timeruns() {
    local c=$1 f=$2 r b t
    shift 2
    for r in $(seq "$RUNS"); do
        for b in "${BINARIES[@]}"; do
            t=$("$f" "$b" "$@") || { echo "$b: $c failed" >&2; exit 1; }
            times[$b,$c]+=" $t"
        done
    done
}

bestmedian() { echo "$(best ${times[$1,$2]}) / $(median ${times[$1,$2]})"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

label() { local p=$1; [ ${#p} -gt 24 ] && p=${p: -24}; printf '%s' "$p"; }

polarfunctions() {
    awk -v nf="$1" -v nl="$2" 'BEGIN {
        srand(7)
        for (f = 0; f < nf; f++) {
            printf "NILADIC"
            for (i = 0; i < nl; i++) {
                n = (i % 3 == 0) ? 2 : (i % 3 == 1) ? 4 : 8
                printf " %.6g", rand() * 1000
                for (k = 1; k < n; k++) printf "%s%.5g", substr("pqrstuv", k, 1), rand() * 6.4 - 3.2
            }
            print " ; ."
        }
    }'
}
