#!/usr/bin/env bash
# The writing of POLAR cells in full form, where each cell that its polar
# literal would not give back costs a search for the cartesian value it
# came from: processor seconds of WRITE (the session's own time less that
# of the same session without the WRITE), best of RUNS, for each binary.
#   - the 20 octonion cells of the issue (an infinite part beside tiny ones);
#   - 64 octonion cells of a NaN magnitude, which no cartesian value gives:
#     each search runs to its bound (SEARCHES caps such searches at 64 a
#     value), so their time over 64 is the bound's cost for one cell;
#   - 600 cells of each class of random cartesian values made POLAR (every
#     scale, integers -9..9, a grid of angles 0, +-pi/2, +-pi), quaternions
#     and octonions in values of 100 cells;
#   - 600 cells of random polar literals of each kind (complex, quaternion,
#     octonion, a quaternion of one angle), in radians and in degrees, in
#     values of 100 cells;
#   - 2,560 cells that arithmetic made of random polar quaternion literals
#     and as many of octonion ones (PITIMES), which seldom have a text that
#     gives them back (the search runs to its bound), in values of 64;
#   - 100,000 POLAR quaternion cells of a polar literal that does not read
#     back as it (a search each), 100,000 of one that does (no search), and
#     100,000 POLAR complex cells.
# Then POLAR itself (the conversions the search shares the angle of a pair
# with): 3,000,000 complex cells and quaternions, 2,000,000 octonions,
# serially, per cell.
#
#   bench/polarwrite.sh [RUNS] BINARY...
runs=${1:-3}
shift
bins=()
for bin in "$@"; do bins+=("$(realpath -s "$bin")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The random values, the same for every binary.
perl -e '
    srand(11);
    sub pick { return $_[int(rand(@_))]; }
    my %c = (scale => sub { sprintf("%.17g", (rand() < 0.5 ? -1 : 1) * (1 + 9 * rand()) * 10 ** (int(rand(628)) - 320)) =~ s/^-0$/-0.0/r },
             integers => sub { int(rand(19)) - 9 },
             grid => sub { pick("-3", "-2", "-1", "-0.0", "0", "1", "1e-16", "-1e-16", "-1.2e-16", "3e-17") });
    my @l = ("", qw(i j k l m n o));
    for my $class (sort keys %c) {
        open(my $f, ">", "$class.txt") or die;
        for my $n (4, 8) {
            for my $v (1 .. 3) {
                print $f "MARK ", join(" ", map { my @x = map { $c{$class}->() } 1 .. $n; join("", map { $l[$_] . $x[$_] } 0 .. $n - 1) . " POLAR" } 1 .. 100), " COLLECT .\n";
            }
        }
    }
    my %kinds = (complex => ["p"], quaternion => [qw(p q r)], octonion => [qw(p q r s t u v)], single => ["q"]);
    open(my $f, ">", "literals.txt") or die;
    for my $kind (sort keys %kinds) {
        for my $degrees (0, 1) {
            for my $v (1 .. 6) {
                print $f "MARK ", join(" ", map { ($degrees ? "d" : "") . sprintf("%.5g", rand(1000)) . join("", map { $_ . sprintf("%.4g", $degrees ? rand(740) - 370 : rand(6.6) - 3.3) } @{$kinds{$kind}}) } 1 .. 100), " COLLECT .\n";
            }
        }
    }
    for my $kind ("quaternion", "octonion") {
        open(my $a, ">", "$kind.txt") or die;
        for my $v (1 .. 40) {
            print $a "MARK ", join(" ", map { sprintf("%.3g", 0.5 + rand(5)) . join("", map { $_ . sprintf("%.4g", rand(6.2) - 3.1) } @{$kinds{$kind}}) . " PITIMES" } 1 .. 64), " COLLECT .\n";
        }
    }'
cases=(
    "issue's 20 octonion cells|-0.00064899243474581534i1e-320j-184.32716558732631k-3l-infm-0.0n-3.25o2.5 POLAR 20 RESHAPE .|20"
    "a NaN magnitude (the bound)|nani1j2k3l4m5n6o7 POLAR 64 RESHAPE .|64"
    "random, every scale|'scale.txt' READ .|600"
    "random, integers -9..9|'integers.txt' READ .|600"
    "random, grid at +-pi|'grid.txt' READ .|600"
    "random polar literals|'literals.txt' READ .|4800"
    "arithmetic, quaternions|'quaternion.txt' READ .|2560"
    "arithmetic, octonions|'octonion.txt' READ .|2560"
    "polar literal, searched|1p0.5q0.25r0.125 100000 RESHAPE .|100000"
    "polar literal that reads back|2p0.5q0.25 100000 RESHAPE .|100000"
    "POLAR complex cells|3i4 POLAR 100000 RESHAPE .|100000"
)
cpu() {  # user + system seconds of one session reading $1
    local t
    t=$( { TIMEFORMAT=%3U+%3S; time "$bin" -q <"$1" >/dev/null 2>&1; } 2>&1)
    echo "$t" | bc
}
best() {  # the least of $runs sessions
    local b="" t
    for ((r = 0; r < runs; r++)); do
        t=$(cpu "$1")
        [[ -z $b ]] || (($(echo "$t < $b" | bc))) && b=$t
    done
    echo "$b"
}
# One line: the time of write.in less that of base.in for each binary, over
# $2 cells.
row() {
    printf '%-32s' "$1"
    for bin in "${bins[@]}"; do
        w=$(best write.in)
        b=$(best base.in)
        printf '%14.3f s %8.3f us/cell' "$(echo "$w - $b" | bc)" "$(echo "($w - $b) * 1000000 / $2" | bc -l)"
    done
    printf '\n'
}
printf '%-32s' "case"
# A binary is named by its file, or for build/ombrel by its tree.
for bin in "${bins[@]}"; do
    name=$(basename "$bin")
    [[ $name == ombrel ]] && name=$(basename "$(dirname "$(dirname "$bin")")")
    printf '%28s' "$name"
done
printf '\n'
for c in "${cases[@]}"; do
    IFS='|' read -r name make cells <<<"$c"
    printf '%s\n' "$make" >base.in
    printf "%s\n'out' DUMPSTACK .\n" "$make" >write.in
    row "$name" "$cells"
done
for c in "complex|1i2 3000000 RESHAPE|3000000" "quaternion|1i2j3k4 3000000 RESHAPE|3000000" \
    "octonion|1i2j3k4l5m6n7o8 2000000 RESHAPE|2000000"; do
    IFS='|' read -r name make cells <<<"$c"
    printf '1 SERIAL . %s @v SET .\n' "$make" >base.in
    printf '1 SERIAL . %s @v SET . v POLAR DISCARD .\n' "$make" >write.in
    row "POLAR of $name cells" "$cells"
done
