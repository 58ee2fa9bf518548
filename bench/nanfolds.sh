#!/usr/bin/env bash
# Folds over values holding NaNs against the same folds without them, for one
# or more interpreter binaries side by side: REDUCE's own loops over
# 10,000,000 cells (2,000,000 octonions) and REDUCELASTAXIS over 2 x 5,000,000
# cells. Once a run's partial result holds a NaN, the pairs that follow must
# cost about what the formulas cost: each case shows the NaN fold, the fold of
# numbers, and their ratio, marked "over" where it exceeds 1.5.
#
#   real+      + REDUCE          NaNs / 10,000,000 INTERVAL 0.5 x
#   real*      * REDUCE          NaNs / the same reals
#   real-      - REDUCE          NaNs of both signs in turns / the same reals
#   real/      / REDUCE          NaNs of both signs in turns / the same reals
#   last+      + REDUCELASTAXIS  2 x 5,000,000 NaNs / reals
#   last*      * REDUCELASTAXIS  the same
#   complex+   + REDUCE          nani1 / 1i1
#   quat+      + REDUCE          nani1j2k3 / 1i1j2k3
#   quat*      * REDUCE          nani1j2k3 / 0i1j0k0 (a unit: no overflow)
#   oct*       * REDUCE          2,000,000 nani1j2k3l4m5n6o7 / 0i1j0k0l0m0n0o0
#
# Each fold is the second sentence of its own session (the first makes the
# value), timed by the interpreter (-t: the wall time of the sentence); the
# best of RUNS runs is shown in milliseconds. The exit status is 1 when a
# ratio of some binary is over 1.5.
#
#   bench/nanfolds.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"

REALS="10000000 INTERVAL 0.5 *"
SIGNS="nan nan NEGATIVE CATENATE 5000000 RESHAPE"
declare -A NANS=(
    [real+]="nan 10000000 RESHAPE|+ REDUCE"
    [real*]="nan 10000000 RESHAPE|* REDUCE"
    [real-]="$SIGNS|- REDUCE"
    [real/]="$SIGNS|/ REDUCE"
    [last+]="nan (2 5000000) RESHAPE|+ REDUCELASTAXIS"
    [last*]="nan (2 5000000) RESHAPE|* REDUCELASTAXIS"
    [complex+]="nani1 10000000 RESHAPE|+ REDUCE"
    [quat+]="nani1j2k3 10000000 RESHAPE|+ REDUCE"
    [quat*]="nani1j2k3 10000000 RESHAPE|* REDUCE"
    [oct*]="nani1j2k3l4m5n6o7 2000000 RESHAPE|* REDUCE"
)
declare -A NUMBERS=(
    [real+]="$REALS|+ REDUCE"
    [real*]="$REALS|* REDUCE"
    [real-]="$REALS|- REDUCE"
    [real/]="$REALS|/ REDUCE"
    [last+]="$REALS (2 5000000) RESHAPE|+ REDUCELASTAXIS"
    [last*]="$REALS (2 5000000) RESHAPE|* REDUCELASTAXIS"
    [complex+]="1i1 10000000 RESHAPE|+ REDUCE"
    [quat+]="1i1j2k3 10000000 RESHAPE|+ REDUCE"
    [quat*]="0i1j0k0 10000000 RESHAPE|* REDUCE"
    [oct*]="0i1j0k0l0m0n0o0 2000000 RESHAPE|* REDUCE"
)
CASES=(real+ real* real- real/ last+ last* complex+ quat+ quat* oct*)

# The time in milliseconds of the fold "VALUE|FOLD": the second sentence of
# the session (its result's shape shown, which must be there).
foldtime() {
    local bin=$1 value=${2%%|*} fold=${2#*|} out
    out=$(printf '%s @v SET .\nv %s SHAPE COUNTSTACK .\nOFF .\n' "$value" "$fold" | "$bin" -q -t 2>&1)
    [[ $out =~ $'\n'" 1"$'\n' ]] || { echo "x"; return 1; }
    sentencems "$(grep -a 't = ' <<< "$out" | tail -1)"
}

printf 'Folds over NaNs / over numbers in ms (best of %d runs), and their ratio\n%-26s' "$RUNS" binary
for c in "${CASES[@]}"; do printf ' %22s' "$c"; done
echo
for c in "${CASES[@]}"; do
    timeruns "$c.nan" foldtime "${NANS[$c]}"
    timeruns "$c.num" foldtime "${NUMBERS[$c]}"
done
status=0
for b in "${BINARIES[@]}"; do
    line=$(printf '%-26s' "$(label "$b")")
    for c in "${CASES[@]}"; do
        n=$(best ${times[$b,$c.nan]}) m=$(best ${times[$b,$c.num]})
        cell=$(awk -v n="$n" -v m="$m" 'BEGIN { r = n / (m > 0 ? m : 0.1); printf "%s/%s %.2f%s", n, m, r, (r > 1.5 ? " over" : "") }')
        [[ $cell == *over ]] && status=1
        line+=$(printf ' %22s' "$cell")
    done
    echo "$line"
done
exit $status
