#!/usr/bin/env bash
# REDUCELASTAXIS over short rows of numbers, the first call in a session and
# the calls after it, for one or more interpreter binaries side by side: a
# session meets the first call's cost every time it starts.
#
#   real    2000000 INTERVAL 0.5 x            (the rows' products overflow
#                                              at 100: infinities, no NaN)
#   complex the same over 2,000,000, + 0.5,   magnitudes 0.5 to 1.5
#           times 0.6i0.8
#
# under + and x, as (100000 20) and (100000 100) rows (RESHAPE repeats
# the 2,000,000 cells). Each session makes
# the value, then runs the fold six times; "first" is the first fold's time,
# "later" the best of the other five (-t: the wall time of each sentence).
# Both are the best of RUNS sessions, in milliseconds, the binaries in turns.
#
#   bench/shortrows.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"

declare -A VALUES=(
    [real]="2000000 INTERVAL 0.5 *"
    [complex]="2000000 INTERVAL 2000000 / 0.5 + 0.6i0.8 *"
)
CASES=()
for kind in real complex; do
    for shape in "(100000 20)" "(100000 100)"; do
        for fn in + '*'; do CASES+=("$kind|$shape|$fn"); done
    done
done

# "FIRST LATER": the times of the first fold of a session and the best of
# the five after it.
foldtimes() {
    local bin=$1 kind shape fn out t
    IFS='|' read -r kind shape fn <<< "$2"
    out=$({
        printf '%s %s RESHAPE @v SET .\n' "${VALUES[$kind]}" "$shape"
        for _ in 1 2 3 4 5 6; do printf 'v %s REDUCELASTAXIS SHAPE COUNTSTACK .\n' "$fn"; done
        printf 'OFF .\n'
    } | "$bin" -q -t 2>&1)
    local -a ms=()
    while read -r t; do ms+=("$(sentencems "$t")") || return 1; done < <(grep -a 't = ' <<< "$out" | tail -6)
    [ ${#ms[@]} -eq 6 ] || return 1
    echo "${ms[0]} $(best "${ms[@]:1}")"
}

# The first and later times kept apart (times and LATER).
declare -A LATER
for c in "${CASES[@]}"; do
    for r in $(seq "$RUNS"); do
        for b in "${BINARIES[@]}"; do
            t=$(foldtimes "$b" "$c") || { echo "$b: $c failed" >&2; exit 1; }
            times[$b,$c]+=" ${t% *}"
            LATER[$b,$c]+=" ${t#* }"
        done
    done
done
printf 'REDUCELASTAXIS over short rows in ms, first call / later calls (best of %d sessions)\n%-26s' "$RUNS" case
for b in "${BINARIES[@]}"; do printf ' %24s' "$(label "$b")"; done
echo
for c in "${CASES[@]}"; do
    IFS='|' read -r kind shape fn <<< "$c"
    line=$(printf '%-26s' "$kind $fn $shape")
    for b in "${BINARIES[@]}"; do line+=$(printf ' %24s' "$(best ${times[$b,$c]}) / $(best ${LATER[$b,$c]})"); done
    echo "$line"
done
