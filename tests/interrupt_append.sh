#!/usr/bin/env bash
# APPEND and TEXTAPPEND of a value whose writing never ends (a nested value of
# 2^40 leaves, its parts shared, which is no literal: its full form is written
# as it is walked), interrupted by the process id once part of the new text
# has reached the file: the file gets its old length back, the
# name is taken off the stack and the value under it stays. The interrupt is
# sent only when the file has grown, whatever the load; the session runs
# under a file-size limit so that a slow interrupter lets it fill no more
# than 16 MiB (past the limit the writes fail, and the writing goes on until
# the interrupt comes all the same).
#
#   tests/interrupt_append.sh BINARY
here=$(cd "$(dirname "$0")" && pwd)
source "$here/interrupt_session.sh"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
failures=0
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir" || exit 1

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The length of a file in bytes.
length() { stat -c %s "$1"; }

# Waits until the file $1 is longer than $2 bytes, at most $3 seconds.
grown() {
    local end=$((SECONDS + $3))
    while ((SECONDS <= end)); do
        (($(length "$1") > $2)) && return 0
        sleep 0.05
    done
    return 1
}

huge="1 'a' , 40 MONADIC ENCLOSE DUP , ; REPEAT"
session_start bash -c 'ulimit -f 16384 && exec "$0"' "$bin" || { echo "FAIL: no session"; exit 1; }
for word in APPEND TEXTAPPEND; do
    printf 'old\n' >kept
    session_send "CLEAR 5 $huge 0 ."
    session_prompt 60 || { fail "$word: no prompt after the preparation"; break; }
    session_send "DISCARD 'kept' $word ."
    grown kept 4 60 || { fail "$word: nothing of the new text reached the file"; break; }
    kill -INT "$session_pid"
    session_prompt 60 || { fail "$word: no prompt after the interrupt"; break; }
    [[ $output == *"** User interrupt. **"* && $depth == 2 ]] ||
        fail "$word: stopped without the report, or depth $depth"
    [[ $(cat kept) == old && $(length kept) == 4 ]] ||
        fail "$word: the file was not given back its old length (now $(length kept) bytes)"
    session_send "DEPTH ."
    session_prompt 30 && [[ $output == $'\n\n 41\n\nOmbrel [2]>' ]] || fail "$word: the value did not stay"
done
session_stop
[[ $session_status == 0 ]] || fail "exit status $session_status"
[[ $session_errors != *Sanitizer* ]] || fail "$session_errors"
((failures == 0)) && echo "APPEND and TEXTAPPEND interrupted: the file keeps its old length"
exit $((failures > 0))
