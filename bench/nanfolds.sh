#!/usr/bin/env bash
# Folds over values holding NaNs against the same folds over numbers, for one
# or more interpreter binaries side by side. REDUCE's own loops give what
# their formulas give, NaNs included, so a fold over NaNs should cost about
# what the same fold over numbers costs: each case shows both times and
# their ratio, marked "over" where it exceeds 1.3.
#
# Every case is one function, one shape and one kind; the NaN value and the
# number value are the cells given, reshaped to the shape:
#
#   real      nan                        / 2.0 0.5 in turns
#   nani0     nani0 (NaN real part)      / 2i0 0.5i0
#   nani1     nani1                      / 0.6i0.8 0.8i0.6
#   quat      nani1j2k3                  / two unit quaternions
#   oct       nani1j2k3l4m5n6o7          / two unit octonions
#   mixed     nan 1 0.5i1 (ADD only)     / 2.0 1 0.5i1
#
# + and x REDUCE over 10,000,000 cells (octonions 2,000,000), and
# REDUCELASTAXIS over (1000000 10) and (100000 100) rows (octonions a fifth
# as many rows); - and / REDUCE of reals, nani1, quaternions and octonions;
# + of several kinds.
# Each session makes the value and runs the fold twice, timed by the
# interpreter (-t: the wall time of each sentence; the first call of a
# session is bench/shortrows.sh's); the best of RUNS sessions is shown in
# milliseconds, the binaries run in turns. The
# exit status is 1 when a ratio of some binary is over 1.3.
#
#   [ONLY=REGEX] bench/nanfolds.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel, every case (ONLY: those whose names, such
# as "quat * REDUCELASTAXIS (1000000 10)", match).
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"

# The cells of each kind: with NaNs, and numbers.
declare -A NANCELLS=(
    [real]="nan" [nani0]="nani0" [nani1]="nani1" [quat]="nani1j2k3" [oct]="nani1j2k3l4m5n6o7"
    [mixed]="(nan 1 0.5i1)"
)
declare -A NUMBERCELLS=(
    [real]="(2.0 0.5)" [nani0]="(2i0 0.5i0)" [nani1]="(0.6i0.8 0.8i0.6)" [quat]="(0i1j0k0 0.5i0.5j0.5k0.5)"
    [oct]="(0i1j0k0l0m0n0o0 0.5i0.5j0.5k0.5l0m0n0o0)" [mixed]="(2.0 1 0.5i1)"
)

# fold KIND FUNCTION WORD: the case KIND.FUNCTION.WORD for each shape, its
# NaN and number values "VALUE|FOLD" in NANS and NUMBERS.
declare -A NANS NUMBERS
CASES=()
fold() {
    local kind=$1 fn=$2 word=$3 shape c
    local -a shapes=(10000000)
    [ "$word" = REDUCELASTAXIS ] && shapes=("(1000000 10)" "(100000 100)")
    [ "$kind" = oct ] && { shapes=(2000000); [ "$word" = REDUCELASTAXIS ] && shapes=("(200000 10)" "(20000 100)"); }
    for shape in "${shapes[@]}"; do
        c="$kind $fn $word $shape"
        CASES+=("$c")
        NANS[$c]="${NANCELLS[$kind]} $shape RESHAPE|$fn $word"
        NUMBERS[$c]="${NUMBERCELLS[$kind]} $shape RESHAPE|$fn $word"
    done
}
for kind in real nani0 nani1 quat oct; do
    for fn in + '*'; do
        fold "$kind" "$fn" REDUCE
        fold "$kind" "$fn" REDUCELASTAXIS
    done
done
for kind in real nani1 quat oct; do
    for fn in - /; do fold "$kind" "$fn" REDUCE; done
done
fold mixed + REDUCE
fold mixed + REDUCELASTAXIS
# ONLY=REGEX: the cases whose names match it alone.
if [ -n "${ONLY:-}" ]; then
    for i in "${!CASES[@]}"; do [[ ${CASES[$i]} =~ $ONLY ]] || unset "CASES[$i]"; done
    CASES=("${CASES[@]}")
fi

# The time in milliseconds of the fold "VALUE|FOLD": the better of the
# second and third sentences of the session, each the fold (its result's
# shape shown, which must be there).
foldtime() {
    local bin=$1 value=${2%%|*} fold=${2#*|} out t
    out=$(printf '%s @v SET .\nv %s SHAPE COUNTSTACK .\nCLEAR v %s SHAPE COUNTSTACK .\nOFF .\n' \
        "$value" "$fold" "$fold" | "$bin" -q -t 2>&1)
    [[ $out =~ $'\n'" 1"$'\n' ]] || { echo "x"; return 1; }
    local -a ms=()
    while read -r t; do ms+=("$(sentencems "$t")") || return 1; done < <(grep -a 't = ' <<< "$out" | tail -2)
    best "${ms[@]}"
}

for c in "${CASES[@]}"; do
    timeruns "$c.nan" foldtime "${NANS[$c]}"
    timeruns "$c.num" foldtime "${NUMBERS[$c]}"
done
printf 'Folds over NaNs / over numbers in ms (best of %d runs), and their ratio\n%-36s' "$RUNS" case
for b in "${BINARIES[@]}"; do printf ' %26s' "$(label "$b")"; done
echo
status=0
for c in "${CASES[@]}"; do
    line=$(printf '%-36s' "$c")
    for b in "${BINARIES[@]}"; do
        n=$(best ${times[$b,$c.nan]}) m=$(best ${times[$b,$c.num]})
        cell=$(awk -v n="$n" -v m="$m" 'BEGIN { r = n / (m > 0 ? m : 0.1); printf "%s/%s %.2f%s", n, m, r, (r > 1.3 ? " over" : "") }')
        [[ $cell == *over ]] && status=1
        line+=$(printf ' %26s' "$cell")
    done
    echo "$line"
done
exit $status
