#!/usr/bin/env bash
# The norms and quotients of two builds side by side: every case of
# bench_norms.cpp (DIVIDE of complex numbers, quaternions and octonions with
# themselves and with reals both ways, RECIPROCAL, MAGNITUDE and DIRECTION)
# on one processor, OLD and NEW alternating, ROUNDS runs of each; the least
# and the median time of each in milliseconds and their ratios NEW / OLD.
# The time is the CPU time of the thread that computes (one processor): on a
# machine shared with other work it leaves out the time the thread waits for
# a processor, which the wall-clock time of a pass would count.
# With --instructions, the instructions each build runs per cell instead,
# counted by callgrind on 2,000 cells (one pass through the function's
# driver: the same count whatever the load of the machine).
#
#   bench/norms.sh [--instructions] OLD NEW [ROUNDS] [CELLS...]
#
# OLD and NEW are ombrel_bench binaries built from the same bench_norms.cpp;
# CELLS are the sizes timed (1000000 and 10000000 unless given).
set -euo pipefail
instructions=0
if [ "${1:-}" = --instructions ]; then
    instructions=1
    shift
fi
if [ $# -lt 2 ]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
old=$1
new=$2
rounds=${3:-5}
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)

# Each case: the benchmark's name, what it computes, and the driver it runs.
cases=(
    "DivideComplex complex/complex divide"
    "DivideRealByComplex real/complex divide"
    "DivideComplexByReal complex/real divide"
    "DivideQuaternion quaternion/quaternion divide"
    "DivideRealByQuaternion real/quaternion divide"
    "DivideQuaternionByReal quaternion/real divide"
    "DivideOctonion octonion/octonion divide"
    "DivideRealByOctonion real/octonion divide"
    "DivideOctonionByReal octonion/real divide"
    "ReciprocalComplex RECIPROCAL-complex reciprocal"
    "ReciprocalQuaternion RECIPROCAL-quaternion reciprocal"
    "ReciprocalOctonion RECIPROCAL-octonion reciprocal"
    "MagnitudeComplex MAGNITUDE-complex magnitude"
    "MagnitudeQuaternion MAGNITUDE-quaternion magnitude"
    "MagnitudeOctonion MAGNITUDE-octonion magnitude"
    "DirectionComplex DIRECTION-complex direction"
    "DirectionQuaternion DIRECTION-quaternion direction"
    "DirectionOctonion DIRECTION-octonion direction"
)

# Milliseconds (of CPU time) of one run of the case $2 on $3 cells by the
# binary $1.
timed() {
    "$1" --benchmark_filter="^BM_Norm$2/cells:$3/p:1/" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null |
        awk -F, '/^"BM_Norm/ { print $4 }'
}

# Instructions of one pass over 2,000 cells in the driver $3 by the binary $1.
counted() {
    local out
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$3(*" \
        "$1" --benchmark_filter="^BM_Norm$2/cells:2000/p:1/" --benchmark_min_time=0 >/dev/null 2>&1
    awk '/^totals:/ { printf "%.1f\n", $2 / 2000 }' "$out"
    rm -f "$out"
}

# The least and the median of the numbers on standard input.
stats() {
    sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}

if [ $instructions = 1 ]; then
    printf '%-24s %10s %10s %7s\n' "instructions per cell" old new ratio
    for c in "${cases[@]}"; do
        read -r name what driver <<<"$c"
        o=$(counted "$old" "$name" "$driver")
        n=$(counted "$new" "$name" "$driver")
        awk -v w="${what//-/ }" -v o="$o" -v n="$n" 'BEGIN { printf "%-24s %10.1f %10.1f %7.3f\n", w, o, n, n / o }'
    done
    exit 0
fi

printf '%-24s %9s %9s %9s %9s %9s %7s %7s\n' "milliseconds" cells "old min" "old med" "new min" "new med" \
    "ratio" "median"
for c in "${cases[@]}"; do
    read -r name what driver <<<"$c"
    for cells in "${sizes[@]}"; do
        olds=()
        news=()
        for _ in $(seq "$rounds"); do
            olds+=("$(timed "$old" "$name" "$cells")")
            news+=("$(timed "$new" "$name" "$cells")")
        done
        read -r omin omed <<<"$(printf '%s\n' "${olds[@]}" | stats)"
        read -r nmin nmed <<<"$(printf '%s\n' "${news[@]}" | stats)"
        awk -v w="${what//-/ }" -v c="$cells" -v a="$omin" -v b="$omed" -v x="$nmin" -v y="$nmed" \
            'BEGIN { printf "%-24s %9d %9.2f %9.2f %9.2f %9.2f %7.3f %7.3f\n", w, c, a, b, x, y, x / a, y / b }'
    done
done
