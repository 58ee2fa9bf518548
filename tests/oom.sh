#!/usr/bin/env bash
# Sessions that run out of address space again and again (random sentences,
# several asking for more than the limit allows, split over four processors):
# every failed allocation is reported as 27 "out of main storage", wherever it
# happens (a job, the translator, its housekeeping before a sentence), and the
# session goes on to its last sentence and ends normally. Then literals too
# large for the storage, in each place a sentence is translated.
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

# A shaped literal whose fill would take 16 GB, and a string of 20,000,000
# characters (800 MB of cells) under a limit of 800 MB, drop their whole
# sentence wherever it is translated: the failure is reported (27), nothing
# of the sentence runs (neither the 5 before the literal nor the words after
# it, whose text is not read as words of its own) and the stack is as before
# it. A sentence after it on the line runs; READ and LOAD read no further
# (LOAD had cleared the stack).
rm -rf ./*
printf "5 (1 2 3)[20000 4 5000] 100 7 '@@ran' PRINT .\n8 9 .\n" >literal
text="'5 (1 2 3)[20000 4 5000] 100 7 ''@@ran'' PRINT .'"
string=$(head -c 20000000 /dev/zero | tr '\0' x)
# where|limit in KB (the first above when empty)|sentence (STRING: the long string)|entries after it
cases=(
    "prompt||5 (1 2 3)[20000 4 5000] 100 7 '@@ran' PRINT . COUNTSTACK .|1"
    "EXECUTE||$text EXECUTE COUNTSTACK .|1"
    "ASSEMBLE||$text ASSEMBLE COUNTSTACK .|1"
    "READ||'literal' READ COUNTSTACK .|1"
    "LOAD||'literal' LOAD COUNTSTACK .|0"
    "prompt, a string|800000|5 'STRING' 100 7 '@@ran' PRINT . COUNTSTACK .|1"
)
for mode in "" "-c4"; do
    for c in "${cases[@]}"; do
        IFS='|' read -r where limit sentence count <<<"$c"
        (
            ulimit -v "${limit:-${limits[0]}}"
            printf 'CLEAR 1 .\n%s\n' "${sentence//STRING/$string}" | "$bin" -q $mode >out 2>err
        )
        problems=()
        grep -q '^27 - out of main storage\.$' err || problems+=("no report 27")
        grep -q '@@ran' out && problems+=("the words after it ran")
        other=$(grep -aE '^[0-9]+ - ' err | grep -v '^27 - ' | head -1)
        [[ -z $other ]] || problems+=("the rest read as words: ${other:0:80}")
        [[ $(tail -n 3 out) == $' '"$count"$'\n--- Spent: '*' ---'* ]] || problems+=("not $count entries after it")
        if ((${#problems[@]})); then
            echo "FAIL: a literal out of storage ($where${mode:+ $mode}): ${problems[*]}"
            head -c 1000 out
            echo
            head -c 1000 err
            echo
            failures=$((failures + 1))
        fi
    done
done
if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "every failed allocation reported, every session ended normally"
