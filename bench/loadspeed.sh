#!/usr/bin/env bash
# LOAD of programme files, for one or more interpreter binaries side by side:
#
#   each      16,000 stack entries as DUMPSTACK writes them, a full stop after
#             every entry (16,000 sentences)
#   every300  the same entries with a full stop after every 300th only
#             (54 sentences): what a sentence read from a file costs is the
#             difference between the two
#   save      100,000 variables as SAVE writes them (a full stop after each)
#
# The files are written by the first binary (DUMPSTACK and SAVE of values it
# has read), so that they are what the interpreter itself writes. Each LOAD
# is one sentence of its own session, timed by the interpreter (-t: the wall
# time of the sentence, start-up and shutdown left out); the best and the
# median of RUNS runs are shown in milliseconds, and the ratio each / every300
# of the best times (on a loaded machine the best time is the steadier one).
#
#   bench/loadspeed.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
. "$(dirname "$0")/sidebyside.sh"

# The entries: integers, reals, strings, vectors and complex numbers in turn.
awk 'BEGIN {
    for (i = 0; i < 16000; i++) {
        k = i % 5
        if (k == 0) print i
        else if (k == 1) print i ".25"
        else if (k == 2) printf "\047s%d\047\n", i
        else if (k == 3) print "(" i " " i + 1 " " i + 2 ")"
        else print i "i3"
        print "."
    }
}' > entries.in
awk 'BEGIN { for (i = 0; i < 100000; i++) { printf "%d @v%d SET .\n", (i % 2) ? i : -i, i } }' > variables.in
printf "'entries.in' LOAD 'each.txt' DUMPSTACK .\nCLEAR 'variables.in' LOAD 'save.txt' SAVE .\nOFF .\n" |
    "${BINARIES[0]}" -q > /dev/null 2>&1
# The same entries with a full stop after every 300th (and after the last).
awk -v n="$(grep -c '^\.$' each.txt)" '
    $0 == "." { if (++k % 300 == 0 || k == n) print; next }
    { print }' each.txt > every300.txt
[ "$(grep -c '^\.$' each.txt)" = 16000 ] && [ "$(grep -c '^\.$' every300.txt)" = 54 ] &&
    [ "$(grep -c ' SET$' save.txt)" = 100000 ] || { echo "the files were not written as expected" >&2; exit 1; }

# The sentence time in milliseconds from the -t line of the LOAD sentence;
# fails when the load did not give the expected count.
loadtime() {
    local bin=$1 file=$2 expect=$3 out
    out=$(printf "'%s' LOAD COUNTSTACK .\nOFF .\n" "$file" | "$bin" -t 2>&1)
    [[ $out =~ $'\n'" $expect"$'\n' ]] || { echo "x"; return 1; }
    milliseconds "$out"
}

printf 'LOAD in ms, best / median of %d runs\n%-26s %16s %16s %8s %18s\n' "$RUNS" binary each every300 ratio save
declare -A times
for f in each every300 save; do
    expect=16000
    [ $f = save ] && expect=0
    for r in $(seq "$RUNS"); do
        # The binaries take turns at going first.
        for b in "${BINARIES[@]}"; do
            t=$(loadtime "$b" "$f.txt" "$expect") || { echo "$b: LOAD of $f.txt failed" >&2; exit 1; }
            times[$b,$f]+=" $t"
        done
    done
done
for b in "${BINARIES[@]}"; do
    line=$(printf '%-26s' "$(label "$b")")
    for f in each every300; do
        line+=$(printf ' %16s' "$(best ${times[$b,$f]}) / $(median ${times[$b,$f]})")
    done
    line+=$(printf ' %8s' "$(awk -v a="$(best ${times[$b,each]})" -v b="$(best ${times[$b,every300]})" 'BEGIN { printf "%.2f", a / b }')")
    line+=$(printf ' %18s' "$(best ${times[$b,save]}) / $(median ${times[$b,save]})")
    echo "$line"
done
