# Sourced by the scripts that time interpreter binaries side by side, each
# sentence timed by the interpreter itself (-t): the options (-n RUNS), the
# binaries, a scratch directory to work in, and the figures of the times.
#
# After it: RUNS (default 5), BINARIES (the arguments, default build/ombrel,
# each built and named by its absolute path), and the working directory a
# scratch one that is removed at the end.
set -u
cd "$(dirname "$0")/.."

RUNS=5
while getopts "n:" o; do
    case $o in
        n) RUNS=$OPTARG ;;
        *) echo "usage: $0 [-n RUNS] [BINARY ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
BINARIES=("$@")
[ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/ombrel)
for b in "${BINARIES[@]}"; do
    [ -x "$b" ] || { echo "$b: not built (make build)" >&2; exit 1; }
done
for i in "${!BINARIES[@]}"; do BINARIES[$i]=$(cd "$(dirname "${BINARIES[$i]}")" && pwd)/$(basename "${BINARIES[$i]}"); done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
cd "$TMP" || exit 1

# The milliseconds of the first -t line in $1; fails when there is none.
milliseconds() {
    [[ $1 =~ t\ =\ ([0-9]+)\.([0-9]+)\ ([0-9]+)mS\ ([0-9]+)uS ]] || { echo "x"; return 1; }
    awk -v m="${BASH_REMATCH[1]}" -v s="${BASH_REMATCH[2]}" -v ms="${BASH_REMATCH[3]}" -v us="${BASH_REMATCH[4]}" \
        'BEGIN { printf "%.1f", m * 60000 + s * 1000 + ms + us / 1000 }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
label() { local p=$1; [ ${#p} -gt 24 ] && p=${p: -24}; printf '%s' "$p"; }
