#!/usr/bin/env bash
# Interrupts long single operations of a running session by its process id
# (SIGINT), serial and split over four processors, and checks that the prompt
# comes back at once with the interrupt reported, the top of the stack
# discarded and the rest of the stack usable. Then LOAD and READ of a long
# file and EXECUTE and ASSEMBLE of its text, endless loops through the editor (EDIT, TEXTEDIT) and a line typed at
# the Inspect prompt of a stepped sentence: an interrupt ends the whole
# sentence and the main prompt returns.
#
#   tests/interrupt.sh BINARY
#
# Time limits are generous: the machine may be loaded. An operation that ends
# before the interrupt reaches it is tried again.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/interrupt_session.sh"
bin=$1
failures=0
# The editor of EDIT and TEXTEDIT: one that leaves the file as it is.
export EDITOR=true
# The sessions run in a directory of their own, beside the file they read:
# a first sentence that sets a to 0 and prints "started", then 1,000
# sentences, each a long comment (its translation is nearly all the work)
# and the setting of a to the sentence's number; 30 MB, read whole in a
# second or less.
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir" || exit 1
comment=$(head -c 30000 /dev/zero | tr '\0' x)
{
    printf "0 @a SET 'started' PRINT .\n"
    for i in $(seq 0 999); do printf '"%s" %d @a SET .\n' "$comment" "$i"; done
} >sentences.txt

fail() {
    echo "FAIL: $*"
    printf 'output: %q\n' "$output"
    failures=$((failures + 1))
}

# After an interrupt the top is an empty vector, the entries below it stay.
emptytop() {
    session_send "SHAPE ."
    session_prompt 30 && [[ $output == $'\n\n 0\n\nOmbrel ['*']>' ]] || fail "$1: the top is not an empty vector"
}

# The session goes on: a sentence on a cleared stack.
goeson() {
    session_send "CLEAR 3 4 + ."
    session_prompt 30 && [[ $output == $'\n\n 7\n\nOmbrel [1]>' ]] || fail "$1: the stack is not usable"
}

# prep: a sentence that leaves the operand with 5 below it; op: the long
# operation. After the interrupt the top is an empty vector: the operand, or
# the half-made result, or what the sentence had pushed above it by then
# (a split job's slices may be stopped after the main thread went on).
cases=(
    "CLEAR 5 0 .|DISCARD 40000000 INTERVAL COUNTSTACK .|INTERVAL"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD 1 CIRCULAR COUNTSTACK .|CIRCULAR (dyadic scalar)"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD 2.5 POWER COUNTSTACK .|POWER with a real exponent"
    "CLEAR 5 40000000 INTERVAL 0 .|DISCARD FACTORIAL COUNTSTACK .|FACTORIAL (monadic scalar)"
    "CLEAR 5 0 .|DISCARD 1.5 40000000 RESHAPE COUNTSTACK .|RESHAPE"
    "CLEAR 5 0 .|DISCARD (1 2) ENCLOSE 40000000 RESHAPE COUNTSTACK .|RESHAPE of a nested value"
)

for mode in "" "-c4"; do
    if ! session_start "$bin" $mode; then
        fail "[$mode] no prompt at start"
        session_stop
        continue
    fi
    for c in "${cases[@]}"; do
        IFS='|' read -r prep op name <<<"$c"
        caught=0
        for attempt in 1 2 3 4 5; do
            session_send "$prep"
            if ! session_prompt 120; then
                fail "[$mode] $name: no prompt after the preparation"
                break 2
            fi
            base=$(cputicks "$session_pid")
            session_send "$op"
            session_busy "$base" 60
            start=$EPOCHREALTIME
            kill -INT "$session_pid"
            if ! session_prompt 30; then
                fail "[$mode] $name: no prompt within 30 s of the interrupt"
                break 2
            fi
            took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
            if [[ $output != *"** User interrupt. **"* ]]; then
                continue  # the operation ended first: try again
            fi
            caught=1
            echo "[$mode] $name: prompt $took s after the interrupt"
            [[ $output == *"Discarding the bad TOS value..."* ]] || fail "[$mode] $name: top not discarded"
            [[ $depth == 2 || $depth == 3 ]] || fail "[$mode] $name: stack depth $depth, expected 2 or 3"
            emptytop "[$mode] $name"
            goeson "[$mode] $name"
            break
        done
        ((caught)) || fail "[$mode] $name: the operation always ended before the interrupt"
    done
    # An interrupt while the result is being shown stops the display: the
    # report starts on a new line, the value stays on the stack.
    session_send "CLEAR 5 10000000 INTERVAL 0 ."
    if session_prompt 120; then
        session_send "DISCARD ."
        (sleep 1 && kill -INT "$session_pid") &
        interrupter=$!
        if ! session_prompt 120; then
            fail "[$mode] display: no prompt after the interrupt"
        else
            [[ $output == $'\n\n 1 2 3 '*[0-9]$'\n\n** User interrupt. **\n\n\nOmbrel [2]>' ]] ||
                fail "[$mode] display: not stopped with the report on a new line"
            ((${#output} < 20000000)) || fail "[$mode] display: the whole value was shown"
            session_send "SHAPE ."
            session_prompt 30 && [[ $output == $'\n\n 10000000\n\nOmbrel [2]>' ]] ||
                fail "[$mode] display: the value did not stay"
        fi
        wait "$interrupter"
    else
        fail "[$mode] display: no prompt after the preparation"
    fi
    # LOAD and READ of a long file, and EXECUTE and ASSEMBLE of its text,
    # spend nearly all their time translating its sentences: an interrupt
    # that comes then is held until the sentence is translated, and the work
    # stops there, far before the text's end. The interrupt is sent once the
    # first sentence has printed "started" (ASSEMBLE runs none: once the
    # translation has used some processor time). The text is kept under a
    # name first (LOAD wipes the names).
    for run in "text EXECUTE" "text ASSEMBLE" "'sentences.txt' LOAD" "'sentences.txt' READ"; do
        word=${run##* }
        session_send "CLEAR 'sentences.txt' TEXTREAD @text SET 5 ."
        session_prompt 60 || { fail "[$mode] $word: no prompt after the preparation"; continue; }
        base=$(cputicks "$session_pid")
        session_send "$run COUNTSTACK ."
        if [[ $word == ASSEMBLE ]]; then
            session_busy "$base" 60
        else
            session_readuntil 60 $'\n' $'(^|\n)started\n' || fail "[$mode] $word: the first sentence did not run"
        fi
        kill -INT "$session_pid"
        if ! session_prompt 60; then
            fail "[$mode] $word: no prompt after the interrupt"
            break
        fi
        [[ $output == *"** User interrupt. **"* ]] ||
            fail "[$mode] $word: the interrupt was not answered"
        if [[ $word == ASSEMBLE ]]; then
            # A function for each sentence assembled before the interrupt,
            # above the 5 (the top discarded): far fewer than 1,001.
            ((depth < 500)) || fail "[$mode] $word: the translation did not stop (depth $depth)"
        else
            session_send "a ."
            session_prompt 30 && [[ $output =~ ^$'\n\n '([0-9]+)$'\n' ]] && ((BASH_REMATCH[1] < 999)) ||
                fail "[$mode] $word: the reading did not stop"
        fi
        goeson "[$mode] $word"
    done
    # Endless loops through the editor. The interpreter waits for the editor
    # most of the time: an interrupt that comes then is held until the editor
    # returns, as one that comes while the edited text is translated is held
    # until its sentence is translated. (Should one still be lost, a second
    # one is sent.)
    for loop in "5 EDIT DISCARD 1 JUMP ." "5 TEXTEDIT DISCARD 1 JUMP ." \
        "5 EDIT DISCARD 1 JUMP ." "5 TEXTEDIT DISCARD 1 JUMP ."; do
        session_send "CLEAR ."
        session_prompt 30 || { fail "[$mode] $loop: no prompt after CLEAR"; break; }
        session_send "$loop"
        sleep 0.5
        kill -INT "$session_pid"
        if ! session_prompt 5; then
            kill -INT "$session_pid"
            session_prompt 30 || { fail "[$mode] $loop: not stopped by an interrupt"; break; }
        fi
        [[ $output == *"** User interrupt. **"* && $depth == [01] ]] ||
            fail "[$mode] $loop: stopped without the report, or depth $depth"
        goeson "[$mode] $loop"
    done
    # A line typed at the Inspect prompt runs long and is interrupted: the
    # stepped sentence ends with it, and the main prompt comes back.
    caught=0
    session_send "CLEAR 5 STEP 1 2 + ."
    if session_anyprompt 30 && [[ $prompt == Inspect ]]; then
        for attempt in 1 2 3 4 5; do
            # A line that ended before the interrupt lets the stepper go on
            # a record: the depth to expect is the one this prompt shows.
            before=$depth
            base=$(cputicks "$session_pid")
            session_send "40000000 INTERVAL DISCARD"
            session_busy "$base" 60
            kill -INT "$session_pid"
            session_anyprompt 30 || { fail "[$mode] stepped line: no prompt after the interrupt"; break; }
            [[ $output == *"** User interrupt. **"* ]] || continue  # the line ended first: again
            caught=1
            [[ $prompt == Ombrel ]] || { fail "[$mode] stepped line: back at the $prompt prompt"; break; }
            # What the stepped sentence had pushed, and the operand of
            # INTERVAL in place of the top.
            [[ $output == *"Discarding the bad TOS value..."* && $depth == $((before + 1)) ]] ||
                fail "[$mode] stepped line: top not discarded, or depth $depth"
            emptytop "[$mode] stepped line"
            goeson "[$mode] stepped line"
            break
        done
        ((caught)) || fail "[$mode] stepped line: the line always ended before the interrupt"
    else
        fail "[$mode] stepped line: no Inspect prompt"
    fi
    session_stop
    # Nothing leaked or broken (the sanitizer builds report at exit).
    [[ $session_status == 0 ]] || fail "[$mode] exit status $session_status"
    [[ $session_errors != *Sanitizer* ]] || fail "[$mode] $session_errors"
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all interrupts answered"
