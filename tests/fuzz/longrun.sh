#!/usr/bin/env bash
# A long run of the random sentences of mode sanitize (tests/fuzz/sentences.py)
# against a build with the sanitizers: BATCHES batches of SENTENCES sentences,
# each a session of its own with seed SEED, SEED+1, ..., run serially (-q) and
# with -c4 by split_property.sh, JOBS batches at a time.
#
#   tests/fuzz/longrun.sh BINARY [BATCHES] [SENTENCES] [SEED] [JOBS]
#
# Defaults: 100 batches of 40 sentences from seed 1, one job per processor
# this process may run on. OMBREL_FUZZ_RUNS chooses the runs of each batch as
# in split_property.sh (here "serial c4" unless set). At the end it prints the
# sentences run and the batches that failed by kind: a sanitizer report, an
# internal error text, a hang or a crash; the failing batches' inputs and the
# failing runs' output are kept in the directory named on the last line
# (OMBREL_FUZZ_KEEP, or a new one under /tmp), each with the log of its batch.
# A batch is reproduced by running its .in file into the binary in an empty
# scratch directory that holds a directory d (split_property.sh's run()).
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,17p' "$0"; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
batches=${2:-100}
count=${3:-40}
seed=${4:-1}
jobs=${5:-$(nproc)}
keep=${OMBREL_FUZZ_KEEP:-$(mktemp -d /tmp/longrun.XXXXXX)}
mkdir -p "$keep"
export OMBREL_FUZZ_KEEP=$keep
export OMBREL_FUZZ_RUNS=${OMBREL_FUZZ_RUNS:-serial c4}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

start=$EPOCHREALTIME
seq "$seed" $((seed + batches - 1)) |
    xargs -P "$jobs" -I{} sh -c '"$1" "$2" {} 1 "$3" sanitize > "$4/{}.log" 2>&1' sh \
        "$here/split_property.sh" "$bin" "$count" "$logs"
end=$EPOCHREALTIME

# Each log ends with "N sentences in 1 batches from seed S"; a failing batch
# has the line "seed S batch 0 (sanitize): RUN: KIND ..." above it.
sentences=$(cat "$logs"/*.log | awk '/ sentences in / { n += $1 } END { print n + 0 }')
kind() { grep -l "(sanitize): [a-z0-9]*: $1" "$logs"/*.log 2>/dev/null | wc -l; }
for f in $(grep -l "(sanitize): " "$logs"/*.log 2>/dev/null); do
    cp "$f" "$keep/"
done
unfinished=$(grep -L " sentences in " "$logs"/*.log | wc -l)
echo "binary $bin, runs: $OMBREL_FUZZ_RUNS"
echo "$sentences sentences in $batches batches of $count from seed $seed, $jobs at a time," \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }') s"
echo "sanitizer reports: $(kind 'sanitizer report')"
echo "internal error texts: $(kind 'internal error text')"
echo "hangs: $(kind hang)"
echo "crashes: $(kind crash)"
[ "$unfinished" -eq 0 ] || echo "batches that did not finish: $unfinished"
grep -h "(sanitize): " "$logs"/*.log | sort -k2,2n
echo "kept in $keep"
failed=$(grep -l "(sanitize): " "$logs"/*.log 2>/dev/null | wc -l)
[ "$failed" -eq 0 ] && [ "$unfinished" -eq 0 ]
