#!/usr/bin/env bash
# The full form and the listing, for one or more interpreter binaries side by
# side: each sentence below is timed by the interpreter (-t: the wall time of
# the sentence, start-up and shutdown left out), the best and the median of
# RUNS runs in milliseconds.
#
#   ints      DUMPSTACK of 1,000,000 integers (an array literal)
#   hyper     DUMPSTACK of 300,000 quaternions and 100,000 octonions
#   codes     DUMPSTACK of 100,000 FUNCTIONCODE integers (built by words)
#   loadcodes LOAD of those 100,000 integers, as the same binary wrote them
#             with DUMPSTACK in a session before (the size of its file is
#             shown below the table)
#   list      DUMPSTACK of 40 functions of 150 polar literals each (complex,
#             quaternion and octonion; a polar literal is listed as the text
#             that reads back as it, which may take a search)
#   read      LOAD of those 40 functions (the translation of polar literals)
#
#   bench/savedforms.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"
cd "$TMP" || exit 1

# Functions of pseudo-random polar literals of all three kinds (the same each run).
polarfunctions 40 150 > functions.in

# The sentence time in milliseconds from the -t line of the last sentence.
sentencetime() {
    local bin=$1 setup=$2 timed=$3
    sentencems "$(printf "%s\n%s\nOFF .\n" "$setup" "$timed" | "$bin" -t 2>&1 | grep -a 't = ' | tail -n 1)"
}

declare -A setup timed written
# Each value is made by a sentence of its own, and written (or read) by the
# timed one, which leaves the stack empty. A file to be read is written by a
# session of its own first (written), with the binary that reads it.
setup[ints]="1000000 INTERVAL 1 + 0 + @v SET ."
timed[ints]="v 'v.txt' DUMPSTACK CLEAR ."
setup[hyper]="300000 INTERVAL 1i2j3k-4 * @q SET 100000 INTERVAL 1i2j3k4l5m6n7o8 * @o SET ."
timed[hyper]="q o 'v.txt' DUMPSTACK CLEAR ."
setup[codes]="#SIN DEASCII 100000 RESHAPE @v SET ."
timed[codes]="v 'v.txt' DUMPSTACK CLEAR ."
setup[list]="'functions.in' LOAD COUNTSTACK @n SET ."
timed[list]="'v.txt' DUMPSTACK CLEAR ."
setup[read]="1 @n SET ."
timed[read]="'functions.in' LOAD CLEAR ."
written[loadcodes]="#SIN DEASCII 100000 RESHAPE 'codes.txt' DUMPSTACK CLEAR ."
setup[loadcodes]="1 @n SET ."
timed[loadcodes]="'codes.txt' LOAD CLEAR ."

NAMES=(ints hyper codes list read loadcodes)
declare -A times sizes
for w in "${NAMES[@]}"; do
    for r in $(seq "$RUNS"); do
        for b in "${BINARIES[@]}"; do
            if [ -n "${written[$w]:-}" ]; then
                rm -f codes.txt
                printf "%s\nOFF .\n" "${written[$w]}" | "$b" -q > /dev/null 2>&1
                [ -s codes.txt ] || { echo "$b: $w: no file written" >&2; exit 1; }
                sizes[$b]=$(wc -c < codes.txt)
            fi
            t=$(sentencetime "$b" "${setup[$w]}" "${timed[$w]}") || { echo "$b: $w failed" >&2; exit 1; }
            times[$b,$w]+=" $t"
        done
    done
done
printf 'ms, best / median of %d runs\n%-26s' "$RUNS" binary
for w in "${NAMES[@]}"; do printf ' %18s' "$w"; done
echo
for b in "${BINARIES[@]}"; do
    line=$(printf '%-26s' "$(label "$b")")
    for w in "${NAMES[@]}"; do line+=$(printf ' %18s' "$(best ${times[$b,$w]}) / $(median ${times[$b,$w]})"); done
    echo "$line"
done
echo "The file of loadcodes, in bytes:"
for b in "${BINARIES[@]}"; do printf '%-26s %18s\n' "$(label "$b")" "${sizes[$b]}"; done
