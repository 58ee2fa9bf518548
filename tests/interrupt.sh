#!/usr/bin/env bash
# Interrupts long single operations of a running session by its process id
# (SIGINT), serial and split over four processors, and checks that the prompt
# comes back at once with the interrupt reported, the top of the stack
# discarded and the rest of the stack usable. Then LOAD and READ of a long
# file and EXECUTE and ASSEMBLE of its text, endless loops through the editor (EDIT, TEXTEDIT) and a line typed at
# the Inspect prompt of a stepped sentence: an interrupt ends the whole
# sentence and the main prompt returns. A long shaped literal being filled
# while its sentence is translated, the display and the writing to a file of a
# nested value whose shared parts make 2^40 leaves, the translation of one
# very long sentence (EXECUTE, ASSEMBLE, LOAD, the prompt), TEXTREAD of a long
# file, the gathering of a long text for EXECUTE and TEXTREAD of an endless
# device stop as well: the last three within a few clock ticks of the
# processor time of the session's thread, whatever the load (outside the
# sanitizer builds); the storage read is given back after the prompt.
#
#   tests/interrupt.sh BINARY [PART]
#
# PART runs one part alone: serial (the session without coprocessors), split
# (with four) or endless (the TEXTREAD of an endless device); all three by
# default. CTest runs them as three tests, side by side.
#
# Time limits are generous: the machine may be loaded (tests/busyload.sh makes
# such a load). An operation that ends before the interrupt reaches it is
# tried again.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/interrupt_session.sh"
bin=$1
part=${2:-all}
case $part in
    all) modes=("" "-c4") ;;
    serial) modes=("") ;;
    split) modes=("-c4") ;;
    endless) modes=() ;;
    *) echo "unknown part: $part" >&2 && exit 2 ;;
esac
failures=0
# The editor of EDIT and TEXTEDIT: one that leaves the file as it is.
export EDITOR=true
# A limit of the address space for the endless reading below. A sanitizer
# build cannot start under one; it also runs unoptimised, with an allocator
# that checks what it is given back: there the ticks are shown, not checked,
# and the work is a quarter of the size (it is at least ten times slower; the
# interrupts meet the same paths, and the run fits a small machine).
limit=8000000
timed=0
if (ulimit -v "$limit" && echo 'OFF .' | "$bin" -q >/dev/null 2>&1); then timed=1; fi
if ((timed)); then scale=4; else scale=1; fi
# The sessions run in a directory of their own, beside the file they read:
# a first sentence that sets a to 0 and prints "started", then 1,000
# sentences (250 in a sanitizer build), each a long comment (its
# translation is nearly all the work) and the setting of a to the sentence's
# number; 30 MB, read whole in a second or less.
sentences=$((250 * scale))
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir" || exit 1
comment=$(head -c 30000 /dev/zero | tr '\0' x)
{
    printf "0 @a SET 'started' PRINT .\n"
    for ((i = 0; i < sentences; i++)); do printf '"%s" %d @a SET .\n' "$comment" "$i"; done
} >sentences.txt
# One sentence of 4,000,000 numbers on one line (8 MB; a quarter of it in a
# sanitizer build).
numbers=$((1000000 * scale))
awk -v n=$((numbers / 2)) 'BEGIN { for (i = 0; i < n; i++) printf "1 2 "; printf ".\n" }' >longsentence.txt

fail() {
    echo "FAIL: $*"
    # The end of a long output is enough (a display that did not stop).
    local shown=$output
    ((${#shown} > 2000)) && shown="...${shown: -2000}"
    printf 'output: %q\n' "$shown"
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

# The processor time of the session's thread from an interrupt to the prompt,
# in clock ticks: the work that the prompt waits for once the interrupt has
# come, which the load of the machine does not stretch. $1 is
# sent and, once it has used more than $2 ticks, the session is stopped
# (SIGSTOP) so that the count starts exactly where the interrupt is sent; it
# is sent, the session goes on (SIGCONT) and the prompt is awaited (1 when
# none comes). $2 may instead be a size, "2000000KB": the operation is
# interrupted once the session holds more. Sets $after and $took (the seconds to the prompt), and
# $output and $depth.
maxafter=3
# The thread of the session that has used the most processor time (the one
# that runs the sentences; the process's first thread only waits for it, the
# coprocessors and the threads that give storage back work less): its id.
busiesttask() {
    local task f most=-1 busiest=""
    for task in /proc/"$1"/task/*; do
        read -r -a f <"$task/stat" 2>/dev/null || continue
        ((f[13] + f[14] > most)) && most=$((f[13] + f[14])) && busiest=${task##*/}
    done
    echo "$busiest"
}
# A thread's processor time in clock ticks (user + system), and its state
# (R, S, T...): $1 the process, $2 the thread.
taskticks() {
    local f
    read -r -a f <"/proc/$1/task/$2/stat" || return 1
    echo $((f[13] + f[14]))
}
taskstate() {
    local f
    read -r -a f <"/proc/$1/task/$2/stat" || return 1
    echo "${f[2]}"
}
interruptafter() {
    local base at start task
    # A point of the storage held is that of this sentence: the storage of
    # one before it (the reading stopped last) is given back first.
    [[ $2 == *KB ]] && session_holding "${2%KB}" 120 below
    base=$(cputicks "$session_pid")
    session_send "$1"
    if [[ $2 == *KB ]]; then session_holding "${2%KB}" 120; else session_busy "$base" 30 "$2" 0.002; fi
    kill -STOP "$session_pid"
    task=$(busiesttask "$session_pid")
    for _ in $(seq 1000); do [[ $(taskstate "$session_pid" "$task") == T ]] && break; sleep 0.005; done
    at=$(taskticks "$session_pid" "$task")
    start=$EPOCHREALTIME
    kill -INT "$session_pid"
    kill -CONT "$session_pid"
    session_prompt 30 || return 1
    after=$(($(taskticks "$session_pid" "$task") - at))
    took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
}

# prep: a sentence that leaves the operand with 5 below it; op: the long
# operation. After the interrupt the top is an empty vector: the operand, or
# the half-made result, or what the sentence had pushed above it by then
# (a split job's slices may be stopped after the main thread went on).
# (A quarter of the cells in a sanitizer build.)
cells=$((10000000 * scale))
cases=(
    "CLEAR 5 0 .|DISCARD $cells INTERVAL COUNTSTACK .|INTERVAL"
    "CLEAR 5 $cells INTERVAL 0 .|DISCARD 1 CIRCULAR COUNTSTACK .|CIRCULAR (dyadic scalar)"
    "CLEAR 5 $cells INTERVAL 0 .|DISCARD 2.5 POWER COUNTSTACK .|POWER with a real exponent"
    "CLEAR 5 $cells INTERVAL 0 .|DISCARD FACTORIAL COUNTSTACK .|FACTORIAL (monadic scalar)"
    "CLEAR 5 0 .|DISCARD 1.5 $cells RESHAPE COUNTSTACK .|RESHAPE"
    "CLEAR 5 0 .|DISCARD (1 2) ENCLOSE $cells RESHAPE COUNTSTACK .|RESHAPE of a nested value"
)

# A file that DUMPSTACK and WRITE replace: an interrupted write keeps it.
printf 'old\n' >kept
# A nested value of 2^40 leaves, its parts shared: no printing of it ends.
huge="(1 2) 40 MONADIC ENCLOSE DUP , ; REPEAT"

# The file as it was, and no new text of it left beside it.
keptfile() {
    [[ $(cat kept) == old ]] || fail "$1: the old file was not kept"
    local left=(.ombrel-*)
    [[ ! -e ${left[0]} ]] || fail "$1: a temporary file was left: ${left[*]}"
    rm -f .ombrel-*
}

for mode in "${modes[@]}"; do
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
            if ((attempt < 3)); then session_busy "$base" 60; else session_busy "$base" 60 0 0.002; fi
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
    # A shaped literal of 100,000,000 cells is filled while its sentence is
    # translated, at the prompt or by EXECUTE: the interrupt stops the fill
    # and drops the sentence (nothing of it runs). The prompt's stack stays
    # as it was; EXECUTE's own sentence ends there, as any interrupted
    # sentence does (its top discarded).
    for c in "(1 2 3)[10000 10000] SHAPE .|prompt|6 MATCH .|1" \
        "'(1 2 3)[10000 10000] SHAPE' EXECUTE .|EXECUTE|SHAPE .|0"; do
        IFS='|' read -r sentence where check top <<<"$c"
        session_send "CLEAR 5 6 ."
        session_prompt 30 || { fail "[$mode] literal ($where): no prompt after CLEAR"; break; }
        if ! session_interrupt "$sentence" 120; then
            fail "[$mode] literal ($where): no prompt after the interrupt"
            break
        fi
        [[ $output == *"** User interrupt. **"* && $output != *10000* && $depth == 2 ]] ||
            fail "[$mode] literal ($where): the fill was not stopped, or depth $depth"
        session_send "$check"
        session_prompt 30 && [[ $output == $'\n\n '"$top"$'\n\nOmbrel [2]>' ]] ||
            fail "[$mode] literal ($where): the stack is not as it should be"
        goeson "[$mode] literal ($where)"
    done
    # The display and the writing of the 2^40 leaves to a file stop with the
    # report. The display leaves the stack as it was; a word that writes a
    # file pops its name before it writes, and leaves the stack as an
    # interrupt just after that pop does: the name gone, the values below
    # it as they were. A file that is replaced keeps its old text and no
    # temporary file stays. The display soon waits for its reader (this
    # script), which reads only after the interrupt: it is given a second
    # to start. (Should an interrupt come before the word runs, a second one
    # is sent.)
    for c in "DISCARD .|display" "DISCARD 'kept' DUMPSTACK .|DUMPSTACK" "DISCARD 'kept' WRITE .|WRITE" \
        "DISCARD 'kept' SAVE .|SAVE" "DISCARD 'kept' TEXTWRITE .|TEXTWRITE"; do
        IFS='|' read -r op name <<<"$c"
        session_send "CLEAR 5 $huge 0 ."
        session_prompt 30 || { fail "[$mode] 2^40 leaves: no prompt after the preparation"; break; }
        base=$(cputicks "$session_pid")
        session_send "$op"
        if [[ $name == display ]]; then sleep 1; else session_busy "$base" 60; fi
        kill -INT "$session_pid"
        if ! session_prompt 30; then
            kill -INT "$session_pid"
            if ! session_prompt 60; then
                fail "[$mode] $name of 2^40 leaves: not stopped by an interrupt"
                session_kill
                continue 2
            fi
        fi
        [[ $output == *$'\n\n** User interrupt. **\n\n\nOmbrel ['*']>' && $depth == 2 ]] ||
            fail "[$mode] $name of 2^40 leaves: stopped without the report, or depth $depth"
        [[ $name == display ]] || keptfile "[$mode] $name of 2^40 leaves"
        # The value stays on top.
        session_send "DEPTH ."
        session_prompt 30 && [[ $output == $'\n\n 41\n\nOmbrel ['*']>' ]] ||
            fail "[$mode] $name of 2^40 leaves: the value did not stay"
        goeson "[$mode] $name of 2^40 leaves"
    done
    # WRITE and SAVE of 200,000 POLAR octonion cells, each written after a
    # search for the cartesian value it came from: an interrupt stops the
    # writing well within a second of processor time (a search that ran
    # unpolled took half a minute), with the report; the name is gone, the
    # value and the old file stay.
    polar="-0.00064899243474581534i1e-320j-184.32716558732631k-3l-infm-0.0n-3.25o2.5 POLAR 200000 RESHAPE"
    for c in "DISCARD 'kept' WRITE .|WRITE" "DISCARD 'kept' SAVE .|SAVE"; do
        IFS='|' read -r op name <<<"$c"
        session_send "CLEAR 5 $polar 0 ."
        session_prompt 60 || { fail "[$mode] $name of POLAR cells: no prompt after the preparation"; break; }
        interruptafter "$op" 20 || { fail "[$mode] $name of POLAR cells: no prompt after the interrupt"; break; }
        echo "[$mode] $name of POLAR cells: prompt $took s and $after ticks after the interrupt"
        [[ $output == *$'\n\n** User interrupt. **\n\n\nOmbrel ['*']>' && $depth == 2 ]] ||
            fail "[$mode] $name of POLAR cells: stopped without the report, or depth $depth"
        ((!timed || after <= 100)) || fail "[$mode] $name of POLAR cells: $after ticks from the interrupt to the prompt"
        keptfile "[$mode] $name of POLAR cells"
        session_send "SHAPE ."
        session_prompt 30 && [[ $output == $'\n\n 200000\n\nOmbrel ['*']>' ]] ||
            fail "[$mode] $name of POLAR cells: the value did not stay"
        goeson "[$mode] $name of POLAR cells"
    done
    # TEXTREAD of the 30 MB file spends most of its time making the
    # characters (1.2 GB of cells in fresh storage), EXECUTE of its text
    # first gathers them again: an interrupt a third into the TEXTREAD (as
    # long as a whole one takes) or as soon as the EXECUTE has begun stops
    # either within a few ticks. The top is discarded: the file's name, the
    # text not yet run, or what its sentences had left. (A TEXTREAD that
    # ends before the interrupt is tried again, interrupted sooner.)
    # The whole reading is timed the second time, when its storage comes
    # back from the allocator's store instead of fresh pages, as it does for
    # the readings interrupted below.
    session_send "CLEAR 5 ."
    session_prompt 30 || fail "[$mode] TEXTREAD: no prompt after CLEAR"
    for reading in 1 2; do
        base=$(cputicks "$session_pid")
        session_send "'sentences.txt' TEXTREAD SHAPE ."
        session_prompt 60 || fail "[$mode] TEXTREAD: no prompt after the whole reading"
        whole=$(($(cputicks "$session_pid") - base))
    done
    for c in "CLEAR 5 .|'sentences.txt' TEXTREAD SHAPE .|TEXTREAD|$((whole / 3))|2" \
        "CLEAR 'sentences.txt' TEXTREAD @text SET 5 .|text EXECUTE COUNTSTACK .|EXECUTE of the text|0|[12]"; do
        IFS='|' read -r prep op name ticks depths <<<"$c"
        for attempt in 1 2 3 4 5; do
            session_send "$prep"
            session_prompt 60 || { fail "[$mode] $name: no prompt after the preparation"; break 2; }
            interruptafter "$op" "$ticks" || { fail "[$mode] $name: no prompt after the interrupt"; break 2; }
            [[ $output == *"** User interrupt. **"* ]] && break
            ticks=$((ticks / 2))
        done
        echo "[$mode] $name: prompt $took s and $after ticks after the interrupt"
        [[ $output == *"** User interrupt. **"*"Discarding the bad TOS value..."* && $depth == $depths ]] ||
            fail "[$mode] $name: not stopped by the interrupt, or depth $depth"
        ((!timed || after <= maxafter)) || fail "[$mode] $name: $after ticks from the interrupt to the prompt"
        goeson "[$mode] $name"
    done
    # LOAD and READ of a long file, and EXECUTE and ASSEMBLE of its text,
    # spend nearly all their time translating its sentences: an interrupt
    # that comes then is held until the sentence is translated, and the work
    # stops there, far before the text's end. The interrupt is sent once the
    # first sentence has printed "started" (ASSEMBLE runs none: once the
    # translation has used some processor time). The text is kept under a
    # name first (LOAD wipes the names).
    for run in "text EXECUTE" "text ASSEMBLE" "'sentences.txt' LOAD" "'sentences.txt' READ"; do
        word=${run##* }
        for attempt in 1 2 3; do
            session_send "CLEAR 'sentences.txt' TEXTREAD @text SET 5 ."
            session_prompt 60 || { fail "[$mode] $word: no prompt after the preparation"; continue 2; }
            base=$(cputicks "$session_pid")
            session_send "$run COUNTSTACK ."
            if [[ $word == ASSEMBLE ]]; then
                session_busy "$base" 60 0 0.002
            else
                session_readuntil 60 $'\n' $'(^|\n)started\n' || fail "[$mode] $word: the first sentence did not run"
            fi
            kill -INT "$session_pid"
            if ! session_prompt 60; then
                fail "[$mode] $word: no prompt after the interrupt"
                break 2
            fi
            # A starved script may send the interrupt only after a short
            # ASSEMBLE has ended: it is tried again.
            [[ $word == ASSEMBLE && $output != *"** User interrupt. **"* ]] || break
        done
        [[ $output == *"** User interrupt. **"* ]] ||
            fail "[$mode] $word: the interrupt was not answered"
        if [[ $word == ASSEMBLE ]]; then
            # A function for each sentence assembled before the interrupt,
            # above the 5 (the top discarded): fewer than the 1,001 (251) of the
            # whole text (the interrupt is sent as soon as the translation
            # has used a tick, but a starved script may send it late).
            ((depth < sentences)) || fail "[$mode] $word: the translation did not stop (depth $depth)"
        else
            session_send "a ."
            session_prompt 30 && [[ $output =~ ^$'\n\n '([0-9]+)$'\n' ]] && ((BASH_REMATCH[1] < sentences - 1)) ||
                fail "[$mode] $word: the reading did not stop"
        fi
        goeson "[$mode] $word"
    done
    # One sentence of 4,000,000 numbers, far past the programme's storage
    # (each record beyond it is reported, 807), by EXECUTE and ASSEMBLE of
    # its text, LOAD of its file and typed at the prompt: an interrupt that
    # comes while it is translated abandons the translation at once, far
    # before its end (few reports), and nothing of it runs. The prompt's
    # stack stays as it was; EXECUTE, ASSEMBLE and LOAD end their own
    # sentence as any interrupted one (the top discarded; LOAD had cleared
    # the stack). An interrupt that comes while EXECUTE or ASSEMBLE still
    # gathers the text from its cells (a slow build) finds the text on top.
    for c in "long EXECUTE|[12]" "long ASSEMBLE|[12]" "'longsentence.txt' LOAD|0" "prompt|1"; do
        IFS='|' read -r run expected <<<"$c"
        word=${run##* }
        session_send "CLEAR 'longsentence.txt' TEXTREAD @long SET 5 ."
        session_prompt 60 || { fail "[$mode] long sentence ($word): no prompt after the preparation"; continue; }
        reports=$(grep -c '^807 ' "$session_dir/err")
        base=$(cputicks "$session_pid")
        writer=""
        if [[ $run == prompt ]]; then
            cat longsentence.txt >&7 &
            writer=$!
        else
            session_send "$run COUNTSTACK ."
        fi
        session_busy "$base" 60
        start=$EPOCHREALTIME
        kill -INT "$session_pid"
        if ! session_prompt 60; then
            fail "[$mode] long sentence ($word): no prompt after the interrupt"
            break
        fi
        took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
        [[ -n $writer ]] && wait "$writer"
        echo "[$mode] long sentence ($word): prompt $took s after the interrupt"
        [[ $output == *"** User interrupt. **"* && $depth == $expected ]] ||
            fail "[$mode] long sentence ($word): the interrupt was not answered, or depth $depth"
        reported=$(($(grep -c '^807 ' "$session_dir/err") - reports))
        ((reported < numbers / 4)) ||
            fail "[$mode] long sentence ($word): the translation went on after the interrupt (807 reported $reported times)"
        awk -v t="$took" 'BEGIN { exit !(t < 5) }' ||
            fail "[$mode] long sentence ($word): the prompt came $took s after the interrupt"
        if [[ $run == prompt ]]; then
            session_send "5 MATCH ."
            session_prompt 30 && [[ $output == $'\n\n 1\n\nOmbrel [1]>' ]] ||
                fail "[$mode] long sentence ($word): the stack is not as it was"
        fi
        goeson "[$mode] long sentence ($word)"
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
            session_send "$cells INTERVAL DISCARD"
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

# TEXTREAD of an endless device (a path outside the working directory: -u)
# reads until an interrupt stops it: the name on top is discarded. It is
# stopped within a few ticks at any point of the reading, the first ones
# and later ones, when 3 GB have been read, of which the allocator keeps one
# for reuse and gives the rest back to the kernel. The session runs without
# transparent huge pages, as on a busy machine whose storage is too broken up
# for them: giving back a GB of small pages takes the kernel several ticks,
# which the prompt does not wait for. On a loaded machine (a virtual one
# above all) the session's thread is charged for time that is not its own
# work while another thread of the process gives gigabytes back (the
# session's own calls stay a few system calls and page faults): a count
# over the limit is tried again, twice, and the least of the three is
# checked. A session that gave the storage back itself, or read on after
# the interrupt, is over the limit every time. Under a limit of the address space
# where the build starts under one, so that a reading that is not stopped
# ends with 27 instead of taking the machine's storage.
if [[ $part == all || $part == endless ]]; then
    limited=("${smallpages[@]}" "$bin")
    ((timed)) && limited=(bash -c 'ulimit -v "$0" && exec "$@"' "$limit" "${smallpages[@]}" "$bin")
    if session_start "${limited[@]}" -u; then
        # (A sanitizer build, where the ticks are not checked, is stopped at
        # fewer points, once it holds 1 GB.)
        points=(5 10 15 20 25 30 35 40 3000000KB 3000000KB)
        ((timed)) || points=(5 20 40 1000000KB)
        for ticks in "${points[@]}"; do
            name="TEXTREAD of /dev/zero after $ticks"
            [[ $ticks == *KB ]] || name+=" ticks"
            least=""
            for try in 1 2 3; do
                session_send "CLEAR 5 ."
                session_prompt 30 || { fail "$name: no prompt after CLEAR"; break 2; }
                if ! interruptafter "'/dev/zero' TEXTREAD SHAPE ." "$ticks"; then
                    fail "$name: no prompt after the interrupt"
                    break 2
                fi
                echo "$name: prompt $took s and $after ticks after the interrupt"
                [[ $output == *"** User interrupt. **"*"Discarding the bad TOS value..."* && $depth == 2 ]] ||
                    fail "$name: not stopped by the interrupt, or depth $depth"
                emptytop "$name"
                goeson "$name"
                [[ -z $least ]] || ((after < least)) && least=$after
                ((!timed || least <= maxafter)) && break
            done
            ((!timed || least <= maxafter)) || fail "$name: $least ticks from the interrupt to the prompt (the least of 3 tries)"
        done
    else
        fail "TEXTREAD: no prompt at start"
    fi
    session_stop
    [[ $session_status == 0 ]] || fail "TEXTREAD: exit status $session_status"
    [[ $session_errors != *Sanitizer* ]] || fail "TEXTREAD: $session_errors"
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all interrupts answered"
