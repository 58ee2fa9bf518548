#!/usr/bin/env bash
# Runs one transcript: NAME.in is piped into the interpreter, whose standard
# output and standard error must equal NAME.out and NAME.err exactly. Both
# files must be there (an empty NAME.err for a session that writes nothing
# on standard error): a transcript without one fails at once.
# NAME.args, when present, holds the command-line options (default: -q).
# Variable parts (the time spent, the memory line, the build) are masked.
# With NAME.splitargs present, the same input runs again with the options of
# each of its lines (for example "-q -c4"), and must give the same NAME.out,
# NAME.err (and NAME.rc).
# Each run starts in a new, empty scratch directory. NAME.setup, when present,
# is sourced there first (in the subshell that starts the interpreter, so it
# can make files and export variables such as EDITOR); TRANSCRIPTS names the
# directory of the transcripts for fixtures and OMBREL_BIN the interpreter
# (a setup can run a session of its own, e.g. to save a file for the test).
# (Few programs are started beside the interpreter: on a small machine a
# start costs more than many a transcript.)
set -u
bin=$1; in=$2
[[ $in == /* ]] || in=$PWD/$in
dir=${in%/*}
base=${in%.in}
for f in "$base.out" "$base.err"; do
  if [ ! -f "$f" ]; then
    echo "$(basename "$f") is missing: every transcript compares standard output and standard error"
    exit 1
  fi
done
args="-q"
[ -f "$base.args" ] && args=$(<"$base.args")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Masked: the time spent, the memory line, the program's path in the usage
# text, the two lines of the build description (-v, -vv), and the measured
# times and rates of the -t, -p and -pp lines. Left out: the line that the
# interpreter's own allocator writes when it gets no memory (before error 27),
# which the platform allocator of the sanitizer builds does not write
# (tests/unit/test_memory.cpp checks it).
export LC_ALL=C
mask() {
  sed -E -i -e 's/--- Spent: [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6} ---/--- Spent: TIME ---/' \
         -e 's/^(--> \t.t = ).*$/\1TIME/' \
         -e 's/^(-->\tPerformance:\t)[^ ]+ /\1RATE /' \
         -e 's/^(\t\t\t)[^ ]+ (scalar operations\/sec\.)$/\1RATE \2/' \
         -e 's/^(-->\tProcessor performance: )[^ ]+ /\1RATE /' \
         -e 's/^Available memory: .*$/Available memory: MASKED/' \
         -e '/^No more active memory available$/d' \
         -e 's/^Usage: .* -h -v -vv /Usage: ombrel -h -v -vv /' \
         -e '/^ Compiled on: /{s/^ Compiled on: .*$/ Compiled on: MASKED/;n;s/^.*$/ MASKED/}' "$@"
}
status=0
runs=0
run() {
  local opts=$1 tag=$2
  # shellcheck disable=SC2086
  local work="$tmp/work.$tag.$((++runs))"
  mkdir "$work"
  (cd "$work" && export TRANSCRIPTS="$dir" OMBREL_BIN="$bin" && { [ ! -f "$base.setup" ] || . "$base.setup"; } &&
     timeout 150 "$bin" $opts < "$in" > "$tmp/out.$tag" 2> "$tmp/err.$tag")
  echo "exit $?" > "$tmp/rc.$tag"
  mask "$tmp/out.$tag" "$tmp/err.$tag"
  if ! diff -u "$base.out" "$tmp/out.$tag"; then
    echo "standard output differs ($opts)"; status=1
  fi
  if ! diff -u "$base.err" "$tmp/err.$tag"; then
    echo "standard error differs ($opts)"; status=1
  fi
  if [ -f "$base.rc" ] && ! diff -u "$base.rc" "$tmp/rc.$tag"; then
    echo "exit status differs ($opts)"; status=1
  fi
}
run "$args" a
if [ -f "$base.splitargs" ]; then
  while read -r line; do
    [ -n "$line" ] && run "$line" b
  done < "$base.splitargs"
fi
exit $status
