#!/usr/bin/env bash
# APPEND and TEXTAPPEND, for one or more interpreter binaries side by side:
#
#   append    20,000 APPENDs of a number to a new file (the first makes it)
#   appendbig the same to a file that already holds 1 GiB (sparse): what an
#             append costs does not grow with the file
#   text      20,000 TEXTAPPENDs of a number
#   large     one APPEND of 2,000,000 INTERVAL (15 MB of text)
#
# Each is one sentence of its own session, in a fresh directory, timed by the
# interpreter (-t: the wall time of the sentence, start-up and shutdown left
# out); the best and the median of RUNS runs are shown in milliseconds.
#
#   bench/appendspeed.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"

declare -A SENTENCE=(
    [append]="5 20000 MONADIC 'f' APPEND ; REPEAT"
    [appendbig]="5 20000 MONADIC 'f' APPEND ; REPEAT"
    [text]="5 20000 MONADIC 'f' TEXTAPPEND ; REPEAT"
    [large]="2000000 INTERVAL 'f' APPEND"
)
# The length the file must have after the sentence.
declare -A LENGTH=([append]=40000 [appendbig]=$((1073741824 + 40000)) [text]=40000 [large]=14888900)
CASES=(append appendbig text large)

# The sentence time in milliseconds from the -t line; fails when the file
# has not the length expected.
appendtime() {
    local bin=$1 c=$2 out
    rm -rf "$TMP/run" && mkdir "$TMP/run" || return 1
    [ "$c" = appendbig ] && truncate -s 1G "$TMP/run/f"
    out=$(cd "$TMP/run" && printf '%s COUNTSTACK .\nOFF .\n' "${SENTENCE[$c]}" | "$bin" -t 2>&1)
    [ "$(stat -c %s "$TMP/run/f")" = "${LENGTH[$c]}" ] || { echo "x"; return 1; }
    sentencems "$out"
}

printf 'APPEND and TEXTAPPEND in ms, best / median of %d runs\n%-26s' "$RUNS" binary
for c in "${CASES[@]}"; do printf ' %16s' "$c"; done
echo
for c in "${CASES[@]}"; do timeruns "$c" appendtime "$c"; done
for b in "${BINARIES[@]}"; do
    line=$(printf '%-26s' "$(label "$b")")
    for c in "${CASES[@]}"; do line+=$(printf ' %16s' "$(bestmedian "$b" "$c")"); done
    echo "$line"
done
