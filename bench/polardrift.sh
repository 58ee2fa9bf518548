#!/usr/bin/env bash
# The drift of polar literals in a function over save cycles: for COUNT
# pseudo-random polar literals of each kind (complex, quaternion, octonion;
# angles in radians, and in degrees with the "d" prefix), seeded with SEED,
# a session lists a function holding them with DUMPSTACK, and three more
# each LOAD the last listing and list it again. A literal drifts when its
# text in the last listing is not the one of the first (its value moved).
# Prints, for each binary, the count of literals that drift of each kind and
# unit, and the time of the first listing (the sentence's wall time, best /
# median of RUNS runs, in milliseconds).
#
#   COUNT=400 SEED=5 bench/polardrift.sh [-n RUNS] [BINARY ...]
#
# Defaults: 400 literals of each kind and unit, seed 5, 5 runs, build/ombrel.
set -u
cd "$(dirname "$0")/.."
source bench/sentencetimes.sh
sentenceoptions "$@"
N=${COUNT:-400} SEED=${SEED:-5}
cd "$TMP" || exit 1

# One function of one literal per line (so that a listing has one literal a
# line), the six classes in turn: magnitudes to 1000 with six digits, angles
# with five, in radians (-3.2..3.2) or degrees (-185..185).
KINDS=(complex quaternion octonion)
awk -v n="$N" -v seed="$SEED" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++)
        for (unit = 0; unit < 2; unit++)
            for (kind = 0; kind < 3; kind++) {
                m = kind == 0 ? 2 : kind == 1 ? 4 : 8
                printf "NILADIC %s%.6g", unit ? "d" : "", rand() * 1000
                for (k = 1; k < m; k++)
                    printf "%s%.5g", substr("pqrstuv", k, 1), unit ? rand() * 370 - 185 : rand() * 6.4 - 3.2
                print " ; ."
            }
}' > functions.in

# The literal lines of a listing, in order.
literals() { grep -a '^    ' "$1"; }

printf '%-26s' binary
for u in radians degrees; do for k in "${KINDS[@]}"; do printf ' %12s' "${k:0:4} $u"; done; done
printf ' %18s\n' "list ms"
listing() { sentencems "$(printf "'functions.in' LOAD COUNTSTACK @n SET .\n'c1' DUMPSTACK CLEAR .\nOFF .\n" | "$1" -t 2>&1 | grep -a 't = ' | tail -n 1)"; }
timeruns list listing
for b in "${BINARIES[@]}"; do
    listing "$b" > /dev/null  # c1 of this binary
    for i in 1 2 3; do
        echo "'c$i' LOAD 'c$((i + 1))' DUMPSTACK ." | "$b" -q > /dev/null 2>&1
    done
    literals c1 > l1
    literals c4 > l4
    [ "$(wc -l < l1)" -eq $((6 * N)) ] || { echo "$b: $(wc -l < l1) literals listed, not $((6 * N))" >&2; exit 1; }
    printf '%-26s' "$(label "$b")"
    paste -d '|' l1 l4 | awk -F'|' -v n="$N" '
        { class = (NR - 1) % 6; if ($1 != $2) drift[class]++ }
        END { for (c = 0; c < 6; c++) printf " %12s", (drift[c] + 0) "/" n }'
    printf ' %18s\n' "$(bestmedian "$b" list)"
done
