#!/usr/bin/env bash
# The listing of functions of polar literals: the time of one sentence (its
# wall time from the -t line, best / median of RUNS runs, in milliseconds)
# for each binary, side by side:
#   - DUMPSTACK of a function of 1,020 octonion literals in degrees;
#   - a function of 100 octonion literals shown at the prompt (PRINT, the
#     listing the prompt shows);
#   - SAVE of a function of 600 octonion literals;
# and, for that SAVE, the literals whose text moves when the file is LOADed
# and SAVEd again. The literals are pseudo-random, seeded with SEED:
# magnitudes to 1000 with six digits, angles with five, in radians
# (-3.2..3.2) or degrees (-185..185), as bench/polardrift.sh makes them.
#
#   SEED=7 bench/polarlisting.sh [-n RUNS] [BINARY ...]
#
# Defaults: seed 7, 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"
SEED=${SEED:-7}
cd "$TMP" || exit 1

# NILADIC of n octonion literals (d: in degrees), SET to f.
function_of() {
    awk -v n="$1" -v degrees="$2" -v seed="$3" 'BEGIN {
        srand(seed)
        printf "NILADIC"
        for (i = 0; i < n; i++) {
            printf " %s%.6g", degrees ? "d" : "", rand() * 1000
            for (k = 1; k < 8; k++)
                printf "%s%.5g", substr("pqrstuv", k, 1), degrees ? rand() * 370 - 185 : rand() * 6.4 - 3.2
        }
        print " ; @f SET ."
    }'
}
function_of 1020 1 "$SEED" > degrees.in
function_of 100 0 "$((SEED + 1))" > shown.in
function_of 600 0 "$((SEED + 2))" > saved.in

# The time of the sentence that follows the LOAD of a function's file.
timed() {
    sentencems "$(printf "'%s' LOAD .\n%s\nOFF .\n" "$2" "$3" | "$1" -t 2>&1 | grep -a 't = ' | tail -n 1)"
}
dumped() { timed "$1" degrees.in "f 'c1' DUMPSTACK CLEAR ."; }
shown() { timed "$1" shown.in "f PRINT CLEAR ."; }
saved() { timed "$1" saved.in "'s1' SAVE ."; }
timeruns dumped dumped
timeruns shown shown
timeruns saved saved

printf '%-26s %20s %20s %20s %8s\n' binary "DUMPSTACK 1020 ms" "shown 100 ms" "SAVE 600 ms" moved
for b in "${BINARIES[@]}"; do
    saved "$b" > /dev/null
    echo "'s1' LOAD 's2' SAVE ." | "$b" -q > /dev/null 2>&1
    moved=$(diff <(tr ' ' '\n' < s1) <(tr ' ' '\n' < s2) | grep -c '^<')
    printf '%-26s %20s %20s %20s %8s\n' "$(label "$b")" "$(bestmedian "$b" dumped)" "$(bestmedian "$b" shown)" \
        "$(bestmedian "$b" saved)" "$moved/600"
done
