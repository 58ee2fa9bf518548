#!/usr/bin/env bash
# The storage of an abandoned reading comes back for what follows it. Under a
# limit of the address space, TEXTREAD of an endless device (-u) reads until
# it fails for want of storage (27), or until an interrupt stops it once it
# holds 3 GB; its storage is then given back by a thread of its own. The next
# sentence asks at once for a block (60,000,000 cells, 2.4 GB) that fits only
# once that storage is back: the allocation that finds no room waits for it
# and gets it. Three times each serially, once each split over four
# processors (whose stacks take a GB each of the address space: their limit
# is that much larger).
#
# Freed blocks that the allocator keeps for reuse (up to 1 GiB) come back too:
# under a tighter limit, where the block of those 60,000,000 cells fits only
# without them, the same sentence follows one that freed a block of 1 GB (the
# cells of 25,000,000 INTERVAL), and a reading interrupted once it holds 1 GB
# (its pieces, freed by the thread, are all kept). Once each, serially and
# split.
#
# A request that can never be met, made where the heap is full of freed
# holes, fails at once (27); an interrupt while an allocation waits for the
# storage of a failed reading stops the sentence with the interrupt's report
# alone, and that storage still comes back for the next one. Once each,
# serially and split.
#
#   tests/givenback.sh BINARY
#
# A sanitizer build reserves its shadow memory first and cannot start under
# such a limit: the test is skipped there (status 77).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/interrupt_session.sh"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
limit=8000000
if ! (ulimit -v "$limit" && echo 'OFF .' | "$bin" -q >/dev/null 2>&1); then
    echo "skipped: the interpreter cannot start under a limit of $limit KB"
    exit 77
fi
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A reading stopped by an interrupt once the session holds $1 KB, then a
# sentence that needs its storage: interrupted KB NAME COMMAND...
interrupted() {
    local held=$1 name=$2
    shift 2
    if ! session_start "$@"; then
        fail "$name: no prompt at start"
        session_kill
        return
    fi
    session_send "'/dev/zero' TEXTREAD SHAPE ."
    session_holding "$held" 120 || fail "$name: the reading did not reach $held KB"
    kill -INT "$session_pid"
    interruptedthen "$name" 60000000
}

# Once the interrupt is sent: the prompt with its report, then room for the
# INTERVAL of CELLS at once, and the end of the session. With "again", a
# sentence that ran to its end (CELLS shown, no report: the interrupt came
# before the sentence was read, and the prompt dropped it) ends the session
# and returns 2, to be tried again: interruptedthen NAME CELLS [again]
interruptedthen() {
    local name=$1 cells=$2 again=${3:-}
    if session_prompt 60; then
        if [[ -n $again && $output != *"** User interrupt. **"* && $output == *" $cells"* ]]; then
            session_stop
            return 2
        fi
        [[ $output == *"** User interrupt. **"* ]] || fail "$name: not stopped by the interrupt"
        session_send "CLEAR $cells INTERVAL SHAPE ."
        session_prompt 120 && [[ $output == $'\n\n '"$cells"$'\n\nOmbrel [1]>' ]] ||
            fail "$name: no room for the INTERVAL: $(tail -c 300 <<<"$output")"
    else
        fail "$name: no prompt after the interrupt"
    fi
    session_stop
    [[ $session_status == 0 ]] || fail "$name: exit status $session_status"
}

for mode in "" "-c4"; do
    modelimit=$limit runs=3
    [[ $mode == -c4 ]] && modelimit=$((limit + 3 * 1048576)) runs=1
    limited=(bash -c 'ulimit -v "$0" && exec "$@"' "$modelimit" "$bin")
    for run in $(seq "$runs"); do
        # The reading fails.
        printf "'/dev/zero' TEXTREAD .\nCLEAR 60000000 INTERVAL SHAPE .\n" |
            "${limited[@]}" -q -u $mode >out 2>err
        status=$?
        problems=()
        ((status == 0)) || problems+=("exit status $status")
        grep -q '^27 - out of main storage\.$' err || problems+=("the reading did not fail")
        (($(grep -c '^27 - ' err) == 1)) || problems+=("27 reported $(grep -c '^27 - ' err) times")
        [[ $(tail -n 3 out) == $' 60000000\n--- Spent: '*' ---'* ]] || problems+=("no room for the INTERVAL")
        ((${#problems[@]})) && fail "[$mode] failed reading, run $run: ${problems[*]}" && tail -n 5 err

        # The reading is interrupted.
        interrupted 3000000 "[$mode] interrupted reading, run $run" "${limited[@]}" -u $mode
    done

    # The freed blocks kept for reuse.
    tightlimit=6000000
    [[ $mode == -c4 ]] && tightlimit=$((tightlimit + 4 * 1048576))
    tight=(bash -c 'ulimit -v "$0" && exec "$@"' "$tightlimit" "$bin")
    printf "25000000 INTERVAL SHAPE .\n60000000 INTERVAL SHAPE .\n" | "${tight[@]}" -q $mode >out 2>err
    status=$?
    problems=()
    ((status == 0)) || problems+=("exit status $status")
    grep -q '^27 - ' err && problems+=("$(grep '^27 - ' err | head -1)")
    grep -qx ' 25000000' out && grep -qx ' 60000000' out || problems+=("no room for the second INTERVAL")
    ((${#problems[@]})) && fail "[$mode] a freed block of 1 GB: ${problems[*]}" && tail -n 5 err
    interrupted 1000000 "[$mode] a reading interrupted at 1 GB" "${tight[@]}" -u $mode
done

# A request that cannot be met, with a heap full of freed holes (every other
# one of 100 values freed): 27 at once, and the session goes on. Once each,
# serially and split.
sets=$(for i in $(seq 0 99); do printf '500 INTERVAL @V%d SET ' "$i"; done)
forgets=$(for i in $(seq 0 2 98); do printf '@V%d FORGET ' "$i"; done)
for mode in "" "-c4"; do
    modelimit=4000000
    [[ $mode == -c4 ]] && modelimit=$((modelimit + 3 * 1048576))
    printf '%s.\n%s.\n3000000000 INTERVAL SHAPE .\nCLEAR 3 4 + .\n' "$sets" "$forgets" |
        timeout 120 bash -c 'ulimit -v "$0" && exec "$@"' "$modelimit" "$bin" -q $mode >out 2>err
    status=$?
    problems=()
    ((status == 0)) || problems+=("exit status $status")
    (($(grep -c '^27 - out of main storage\.$' err) == 1)) || problems+=("27 reported $(grep -c '^27 - ' err) times")
    [[ $(tail -n 3 out) == $' 7\n--- Spent: '*' ---'* ]] || problems+=("the last sentence did not run")
    ((${#problems[@]})) && fail "[$mode] a request that cannot be met: ${problems[*]}" && tail -n 5 err
done

# An interrupt while an allocation waits for the storage of a failed reading
# stops the sentence with the interrupt's report alone (no 27); the storage
# comes back all the same, for the INTERVAL after it. The allocation is a
# counted block's, a reallocation's (RESHAPE), or one in the translation (the
# fill of a shaped literal, which drops the sentence). Once each, serially
# and split (up to three times, on a machine so busy that the interrupt came
# before the sentence was read).
for mode in "" "-c4"; do
    for sentence in "100000000 INTERVAL SHAPE ." "1 2 CATENATE (100000000) RESHAPE SHAPE ." \
        "(1)[100000000] SHAPE ."; do
        modelimit=6000000
        [[ $mode == -c4 ]] && modelimit=$((modelimit + 4 * 1048576))
        name="[$mode] an interrupt while an allocation waits: $sentence"
        for try in 1 2 3; do
            if ! session_start bash -c 'ulimit -v "$0" && exec "$@"' "$modelimit" "$bin" -u $mode; then
                fail "$name: no prompt at start"
                session_kill
                break
            fi
            session_send "'/dev/zero' TEXTREAD ."
            if ! session_prompt 120 || ! grep -q '^27 - out of main storage\.$' "$session_dir/err"; then
                fail "$name: the reading did not fail: $(tail -c 300 <<<"$output")"
                session_stop
                break
            fi
            session_send "$sentence"
            sleep 0.05
            kill -INT "$session_pid"
            again=again
            ((try == 3)) && again=""
            interruptedthen "$name" 100000000 $again
            (($? == 2)) && continue
            reports=$(grep -c '^27 - ' <<<"$session_errors")
            ((reports == 1)) || fail "$name: 27 reported $reports times (the reading's only)"
            break
        done
    done
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "the storage of every abandoned reading and every freed block kept came back"
