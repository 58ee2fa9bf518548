#!/usr/bin/env bash
# Keeps every core busy, for running the tests (or bench/interrupt.sh) on a
# loaded machine: one process per core, half of them mapping, touching and
# unmapping blocks of 512 MB in a loop, half starting short processes in a
# loop. It runs for SECONDS (until killed by default) and ends its children
# when it ends; each child also stops once this script is gone, however it
# ended, so that nothing is left behind.
#
#   tests/busyload.sh [SECONDS] [PROCESSES]
#
# PROCESSES is the number of cores by default. The mappers need 512 MB each.
seconds=${1:-0}
count=${2:-$(nproc 2>/dev/null || echo 2)}
((count >= 1)) || count=1
parent=$$

stop() {
    trap - EXIT INT TERM
    local kids
    kids=$(jobs -p)
    [[ -n $kids ]] && kill $kids 2>/dev/null
    wait 2>/dev/null
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mapper() {
    exec python3 -c '
import mmap, os, sys
parent = int(sys.argv[1])
size = 512 << 20
while os.getppid() == parent:
    block = mmap.mmap(-1, size)
    for offset in range(0, size, mmap.PAGESIZE):
        block[offset] = 1
    block.close()
' "$parent"
}

starter() {
    while kill -0 "$parent" 2>/dev/null; do /bin/true; done
}

for ((k = 0; k < count; ++k)); do
    if ((k % 2 == 0)); then mapper & else starter & fi
done
if ((seconds > 0)); then
    sleep "$seconds" &
    wait $!
else
    wait
fi
