#!/usr/bin/env bash
# What the kept texts of functions of polar literals cost LOAD, for one or
# more interpreter binaries side by side:
#   - LOAD of 20 functions of 1,000 polar literals each (complex, quaternion
#     and octonion in turn, pseudo-random as bench/savedforms.sh makes them),
#     timed by the interpreter (-t: the wall time of the sentence), best /
#     median of RUNS runs in milliseconds;
#   - the peak storage of the process (its maximum resident set) after
#     LOAD of those 20 functions and of 200 such functions, in kilobytes, the
#     least of RUNS runs (/usr/bin/time -f %M); and of a session that loads
#     nothing.
#
#   bench/polartextload.sh [-n RUNS] [BINARY ...]
#
# Defaults: 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"
cd "$TMP" || exit 1

polarfunctions 20 1000 > f20.in
polarfunctions 200 1000 > f200.in
: > none.in

loadms() {
    sentencems "$(printf "'f20.in' LOAD CLEAR .\nOFF .\n" | "$1" -t 2>&1 | grep -a 't = ' | tail -n 1)"
}
# The peak resident set in kilobytes (/usr/bin/time's maximum) of a session
# that loads file $2 and keeps what it gave on the stack.
peakkb() {
    local out
    out=$(printf "'%s' LOAD COUNTSTACK .\nOFF .\n" "$2" | /usr/bin/time -f 'peak %M' "$1" -q 2>&1 >/dev/null) || return 1
    [[ $out =~ peak\ ([0-9]+) ]] || { echo "x"; return 1; }
    echo "${BASH_REMATCH[1]}"
}
timeruns load loadms
timeruns peak20 peakkb f20.in
timeruns peak200 peakkb f200.in
timeruns peak0 peakkb none.in

printf '%-26s %22s %14s %14s %14s\n' binary "LOAD 20x1000 ms" "peak 0 KB" "peak 20 KB" "peak 200 KB"
for b in "${BINARIES[@]}"; do
    printf '%-26s %22s %14s %14s %14s\n' "$(label "$b")" "$(bestmedian "$b" load)" "$(best ${times[$b,peak0]})" \
        "$(best ${times[$b,peak20]})" "$(best ${times[$b,peak200]})"
done
