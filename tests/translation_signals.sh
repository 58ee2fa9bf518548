#!/usr/bin/env bash
# An interrupt is held while text is translated inside a running sentence
# through a flag that the handler reads: no handler is installed or changed
# for each sentence, nor for the fill of each shaped literal. LOAD, READ,
# EXECUTE of a text and ASSEMBLE of 1,000 sentences make exactly as many
# signal calls (rt_sigaction, rt_sigprocmask) as of 10 sentences, with a
# number or a 2x2 matrix literal in each. The calls are counted with strace;
# without it (or where it may not trace) the test is skipped (77).
#
#   tests/translation_signals.sh BINARY
bin=$1
command -v strace > /dev/null || { echo "strace is not installed"; exit 77; }
strace -f -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Sentences of the layout SAVE and DUMPSTACK write: an entry, then a full stop
# on a line of its own; a number (s) or a shaped literal (m).
for n in 10 1000; do
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf " %d @v SET\n.\n", i }' > "s$n"
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf " (%d 2 3 4)[2 2] @v SET\n.\n", i }' > "m$n"
done

# The signal calls of one session running the sentence given.
signalcalls() {
    printf '%s\nOFF .\n' "$1" | strace -f -qq -o trace -e trace=rt_sigaction,rt_sigprocmask "$bin" -q > out 2>&1
    grep -q 'Spent' out || { echo "the session did not end: $1" >&2; cat out >&2; return 1; }
    grep -cE 'rt_sig(action|procmask)\(' trace
}

failures=0
for kind in s m; do
    what=$([[ $kind == s ]] && echo "sentences" || echo "sentences with a shaped literal")
    for form in "'FILE' LOAD" "'FILE' READ" "'FILE' TEXTREAD EXECUTE" "'FILE' TEXTREAD ASSEMBLE"; do
        few=$(signalcalls "${form//FILE/${kind}10} COUNTSTACK .") || exit 1
        many=$(signalcalls "${form//FILE/${kind}1000} COUNTSTACK .") || exit 1
        if [[ $few != "$many" ]]; then
            echo "FAIL: ${form//\'FILE\' /}: $few signal calls for 10 $what, $many for 1,000"
            failures=$((failures + 1))
        else
            echo "${form//\'FILE\' /}: $few signal calls for 10 $what and for 1,000"
        fi
    done
done
((failures == 0))
