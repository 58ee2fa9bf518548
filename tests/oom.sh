#!/usr/bin/env bash
# Sessions that run out of address space again and again (random sentences,
# several asking for more than the limit allows, split over four processors):
# every failed allocation is reported as 27 "out of main storage", wherever it
# happens (a job, the translator, its housekeeping before a sentence), and the
# session goes on to its last sentence and ends normally.
#
#   tests/oom.sh BINARY
#
# A sanitizer build reserves its shadow memory first and cannot start under
# such a limit: the test is skipped there (status 77).
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Limits of virtual memory in KB, near 4.5 GB: where the storage runs out
# first differs from one to the next.
limits=(4394531 4394532 4400000)
if ! (ulimit -v "${limits[0]}" && echo 'OFF .' | "$bin" -q >/dev/null 2>&1); then
    echo "skipped: the interpreter cannot start under a limit of ${limits[0]} KB"
    exit 77
fi
failures=0
for limit in "${limits[@]}"; do
    # The sentences write files of their own: each session starts afresh.
    rm -rf ./*
    (
        ulimit -v "$limit"
        { cat "$here/oom/sentences.txt"; echo 'CLEAR 3 4 + .'; } | "$bin" -q -c4 >out 2>err
    )
    status=$?
    problems=()
    ((status == 0)) || problems+=("exit status $status")
    grep -q '^27 - out of main storage\.$' err || problems+=("no report 27")
    grep -aq 'terminate called\|cannot obtain' err && problems+=("$(grep -a 'terminate called\|cannot obtain' err | head -1)")
    [[ $(tail -n 3 out) == $' 7\n--- Spent: '*' ---'* ]] || problems+=("the last sentence did not run")
    if ((${#problems[@]})); then
        echo "FAIL: limit $limit KB: ${problems[*]}"
        tail -n 5 err
        failures=$((failures + 1))
    fi
done
if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "every failed allocation reported, every session ended normally"
