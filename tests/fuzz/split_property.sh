#!/usr/bin/env bash
# Splitting never changes a result: batches of random sentences
# (tests/fuzz/sentences.py) each run serially (-q), split with everything
# splitting (-q -c2 -th2 after 1 SERIAL) and split at the usual thresholds
# (-q -c4); standard output, standard error and the exit status must be the
# same byte for byte. Every run starts in a new scratch directory of its own.
#
#   tests/fuzz/split_property.sh BINARY [SEED] [BATCHES] [SENTENCES] [MODE]
#
# MODE split (the default) compares the runs. MODE sanitize (for a build with
# the sanitizers) uses the sentences of sentences.py --mode sanitize, which
# may differ from run to run, and does not compare them; they step (with the
# lines for the Inspect prompt after the sentence, which stay in its batch)
# and run the editor, here always `true`, which leaves the file as it is. In
# both modes a run fails on a crash, a hang, a sanitizer report or an internal
# error text.
#
# OMBREL_PYTHON3 names the python3 that runs sentences.py (the tests pass
# the one the configuration found; default: python3 from PATH).
# OMBREL_FUZZ_BATCHES, when set, overrides BATCHES (for long runs),
# OMBREL_FUZZ_PROGRESS names a file that shows the batch being run, and
# OMBREL_FUZZ_RUNS names the runs (default "serial everything c4"; mode split
# compares each with the first). The sentences are those of
# `sentences.py --seed SEED --count BATCHES*SENTENCES`, SENTENCES to a batch
# (each batch is a session of its own). A failure prints the batch's number,
# what failed (a sanitizer report, an internal error text, a hang, a crash,
# or a difference) and the lines that show it, and keeps the batch in
# $OMBREL_FUZZ_KEEP (default /tmp) as split-difference-SEED-BATCH.in, with
# the failing run's output and error output beside it (.TAG.out).
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seed=${2:-1}
batches=${OMBREL_FUZZ_BATCHES:-${3:-10}}
count=${4:-40}
mode=${5:-split}
keep=${OMBREL_FUZZ_KEEP:-/tmp}
runs=${OMBREL_FUZZ_RUNS:-serial everything c4}
alarms="SERIOUS INTERNAL ERROR\|UNKNOWN SIGNAL\|SEGMENTATION VIOLATION"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C
# The editor of EDIT and TEXTEDIT: never one that waits for a person.
export EDITOR=true

# Runs the batch with the given options and prelude; the result in $tmp/$tag.
run() {
    local tag=$1 prelude=$2
    shift 2
    local work="$tmp/work.$tag"
    rm -rf "$work" && mkdir -p "$work/d"
    { printf '%s\n' "$prelude"; cat "$tmp/batch.in"; } > "$tmp/in.$tag"
    (cd "$work" && timeout 300 "$bin" "$@" < "$tmp/in.$tag" > "$tmp/out.$tag" 2> "$tmp/err.$tag")
    echo "$?" > "$tmp/rc.$tag"
    # The time spent is the only line that may differ: the session's own clock.
    sed -E -i 's/--- Spent: [0-9:.]+ ---/--- Spent: TIME ---/' "$tmp/out.$tag"
    { cat "$tmp/out.$tag" "$tmp/err.$tag"; echo "exit $(cat "$tmp/rc.$tag")"; } > "$tmp/$tag"
}

"${OMBREL_PYTHON3:-python3}" "$here/sentences.py" --seed "$seed" --count $((batches * count)) --mode "$mode" > "$tmp/all.in" || exit 2
failed=0
sentences=0
for ((k = 0; k < batches; k++)); do
    # Sentences k*count+1 to (k+1)*count, each with the lines after it that
    # do not end a sentence (the Inspect prompt's).
    awk -v a=$((k * count)) -v b=$(((k + 1) * count)) '/ \.$/ { n++ } n > a && n <= b' "$tmp/all.in" > "$tmp/batch.in"
    # The same prelude output in every run: 1 SERIAL and CLEAR both leave an empty stack.
    for tag in $runs; do
        case $tag in
            serial) run serial "CLEAR ." -q ;;
            everything) run everything "1 SERIAL ." -q -c2 -th2 ;;
            c4) run c4 "CLEAR ." -q -c4 ;;
        esac
    done
    sentences=$((sentences + count))
    [ -z "${OMBREL_FUZZ_PROGRESS:-}" ] || echo "batch $k of $batches" > "$OMBREL_FUZZ_PROGRESS"
    bad=
    first=
    for tag in $runs; do
        # A sanitizer's report, the interpreter's own alarm texts, a hang
        # (timeout's 124) or a crash (a signal, 128 and above).
        rc=$(cat "$tmp/rc.$tag")
        if grep -q "Sanitizer\|runtime error:" "$tmp/$tag"; then
            bad="$tag: sanitizer report, exit $rc"
        elif grep -q "$alarms" "$tmp/$tag"; then
            bad="$tag: internal error text, exit $rc"
        elif [ "$rc" -eq 124 ]; then
            bad="$tag: hang"
        elif [ "$rc" -gt 124 ]; then
            bad="$tag: crash, exit $rc"
        fi
        if [ -n "$bad" ]; then
            grep -m5 "Sanitizer\|runtime error:\|$alarms\|#[0-9] " "$tmp/$tag"
            break
        fi
        if [ "$mode" = split ] && [ -n "$first" ] && ! cmp -s "$tmp/$first" "$tmp/$tag"; then
            bad="$first and $tag differ"
            diff "$tmp/$first" "$tmp/$tag" | head -20
            break
        fi
        first=${first:-$tag}
    done
    if [ -n "$bad" ]; then
        failed=$((failed + 1))
        cp "$tmp/batch.in" "$keep/split-difference-$seed-$k.in"
        cp "$tmp/$tag" "$keep/split-difference-$seed-$k.$tag.out"
        echo "seed $seed batch $k ($mode): $bad (kept in $keep/split-difference-$seed-$k.in)"
    fi
done
echo "$sentences sentences in $batches batches from seed $seed"
echo "$((batches - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
