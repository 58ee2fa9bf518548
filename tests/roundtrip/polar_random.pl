#!/usr/bin/env perl
# POLAR cells must come back exactly: a first session makes each cell and
# writes them with DUMPSTACK, a second one reads the files and compares each
# entry with the sentence run again by EXACT MATCH. The cells come in two
# families:
# - quaternions and octonions made POLAR from random cartesian values in
#   three classes: components of every scale (1e-320 to 1e308, either sign),
#   integer components from -9 to 9, and components on a grid of small and
#   signed values (0, -0.0, +-1e-16 and the like beside -3 .. 1) whose
#   angles fall on 0, +-pi/2 and +-pi;
# - random polar literals of four kinds, each in radians and in degrees
#   (the "d" prefix): complex (m p a), quaternion (m p a q b r c), octonion
#   (m p a ... v g) and a quaternion of one angle (m q a). Magnitudes are
#   integers to 99999 or numbers of one to six digits of every scale, a few
#   negative; angles are numbers of one to five digits from -3.3 to 3.3 (in
#   degrees from -370 to 370, half of them integers), a few of them 0. Such
#   a cell is the polar form of its literal's cartesian form, so a text that
#   gives it back always exists.
# The count of differing cells of each class and kind is printed; more than
# LIMIT percent (3 by default) of the cartesian ones, or more than
# LITERALLIMIT percent (2 by default) of the literals, in any class and kind
# fails. Then cells that arithmetic made of polar literals (PITIMES, a
# product by 2, a square, a reciprocal), of each kind, which a text seldom
# gives back: a second session reads what the first wrote and writes it
# again, and the two texts must be the same (a cell moves once at most).
# Usage: polar_random.pl BINARY [COUNT [SEED [LIMIT [LITERALLIMIT]]]]:
# COUNT cells of each class and kind (100 by default); BINARY may be a
# relative path.
use strict;
use warnings;
use File::Spec;
use File::Temp qw(tempdir);

my $bin = shift or die "usage: $0 BINARY [COUNT [SEED [LIMIT [LITERALLIMIT]]]]\n";
# The sessions run in a directory of their own.
$bin = File::Spec->rel2abs($bin) if $bin =~ m{/};
my $count = shift // 100;
my $seed = shift // 7;
my $limit = shift // 3;
my $literallimit = shift // 2;
srand($seed);

sub pick { return $_[int(rand(@_))]; }
sub number { my $t = sprintf('%.17g', shift); return $t eq '-0' ? '-0.0' : $t; }
sub digits { my ($v, $d) = @_; return sprintf("%.${d}g", $v); }

my %component = (
    'every scale' => sub { number((rand() < 0.5 ? -1 : 1) * (1 + 9 * rand()) * 10 ** (int(rand(628)) - 320)) },
    'integers -9..9' => sub { int(rand(19)) - 9 },
    'grid at +-pi' => sub { pick('-3', '-2', '-1', '-0.0', '0', '1', '1e-16', '-1e-16', '-1.2e-16', '3e-17') },
);
my @letters = ('', qw(i j k l m n o));

sub magnitude {
    my $r = rand();
    my $m = $r < 0.3 ? int(rand(99999)) + 1
          : $r < 0.6 ? digits((1 + 9 * rand()) * 10 ** (int(rand(9)) - 4), 1 + int(rand(6)))
          : digits((1 + 9 * rand()) * 10 ** (int(rand(627)) - 320), 1 + int(rand(4)));
    return rand() < 0.1 ? "-$m" : $m;
}
sub angle {
    my $degrees = shift;
    my $r = rand();
    return '0' if $r < 0.05;
    return int(rand(741)) - 370 if $degrees && $r < 0.5;
    return digits($degrees ? rand() * 740 - 370 : rand() * 6.6 - 3.3, 1 + int(rand(5)));
}
my %literal = (complex => ['p'], quaternion => [qw(p q r)], octonion => [qw(p q r s t u v)], 'one angle' => ['q']);

my @groups;  # [name, limit]
my @cells;   # [group, sentence]
for my $class (sort keys %component) {
    for my $n (4, 8) {
        my $group = "$class " . ($n == 4 ? 'quaternions' : 'octonions');
        push @groups, [$group, $limit];
        for (1 .. $count) {
            my @c = map { $component{$class}->() } 1 .. $n;
            push @cells, [$group, join('', map { $letters[$_] . $c[$_] } 0 .. $n - 1) . ' POLAR'];
        }
    }
}
for my $kind ('complex', 'quaternion', 'octonion', 'one angle') {
    for my $degrees (0, 1) {
        my $group = "literal $kind " . ($degrees ? 'degrees' : 'radians');
        push @groups, [$group, $literallimit];
        for (1 .. $count) {
            push @cells, [$group, ($degrees ? 'd' : '') . magnitude() . join('', map { $_ . angle($degrees) } @{$literal{$kind}})];
        }
    }
}

my @moving;  # [kind, sentence]
for my $kind ('complex', 'quaternion', 'octonion') {
    for (1 .. $count) {
        my $cell = sprintf('%.3g', 0.5 + rand(50)) . join('', map { $_ . sprintf('%.4g', rand(6.2) - 3.1) } @{$literal{$kind}});
        push @moving, [$kind, "$cell " . pick('PITIMES', '2 *', 'DUP *', 'RECIPROCAL')];
    }
}

my $dir = tempdir(CLEANUP => 1);
sub run {
    my ($input, $tag) = @_;
    open(my $f, '>', "$dir/$tag.in") or die;
    print $f $input;
    close $f;
    system("cd '$dir' && '$bin' -q < $tag.in > $tag.out 2>&1");
    local $/;
    open(my $o, '<', "$dir/$tag.out") or die;
    return <$o>;
}
# The cells go in files of BATCH each (the stack holds a few thousand
# entries), the entries of each compared from the top down.
my $BATCH = 500;
my ($write, $read) = ('', '');
for (my $b = 0; $b * $BATCH < @cells; ++$b) {
    my @i = grep { $_ < @cells } $b * $BATCH .. ($b + 1) * $BATCH - 1;
    $write .= join('', map { "$cells[$_][1] .\n" } @i) . "'d$b' DUMPSTACK CLEAR .\n";
    $read .= "'d$b' READ COUNTSTACK 'count$b' PRINT PRINT .\n"
           . join('', map { "$cells[$_][1] EXACT MATCH 'CELL$_' PRINT PRINT .\n" } reverse @i) . "CLEAR .\n";
}
run($write, 'write');
my $out = run($read, 'read');
my %answer = $out =~ /CELL(\d+)\n ([TF])\n/g;
my %read = $out =~ /count(\d+)\n (\d+)\n/g;
my $failed = 0;
for (my $b = 0; $b * $BATCH < @cells; ++$b) {
    my $want = ($b + 1) * $BATCH <= @cells ? $BATCH : @cells - $b * $BATCH;
    next if ($read{$b} // -1) == $want;
    print "READ of file $b gave ", $read{$b} // 'no', " values of $want\n";
    $failed = 1;
}
my %differ;
for my $i (0 .. $#cells) {
    next if ($answer{$i} // 'F') eq 'T';
    $differ{$cells[$i][0]}++;
    print "differs: $cells[$i][1]\n" if $ENV{OMBREL_ROUNDTRIP_SHOW};
}
for my $g (@groups) {
    my ($group, $bound) = @$g;
    my $d = $differ{$group} // 0;
    printf "%-30s %d of %d differ\n", "$group:", $d, $count;
    $failed = 1 if $d * 100 > $bound * $count;
}

# Each cell of arithmetic a value of its own, one line of the files each,
# in files of BATCH.
my ($first, $again) = ('', '');
for (my $b = 0; $b * $BATCH < @moving; ++$b) {
    my @i = grep { $_ < @moving } $b * $BATCH .. ($b + 1) * $BATCH - 1;
    $first .= join('', map { "$moving[$_][1] .\n" } @i) . "'m$b' DUMPSTACK CLEAR .\n";
    $again .= "'m$b' READ 'n$b' DUMPSTACK CLEAR .\n";
}
run($first, 'moving1');
run($again, 'moving2');
my (@first, @second);
for (my $b = 0; $b * $BATCH < @moving; ++$b) {
    for (["m$b", \@first], ["n$b", \@second]) {
        my ($name, $lines) = @$_;
        open(my $f, '<', "$dir/$name") or next;
        push @$lines, grep { $_ ne ".\n" } <$f>;
    }
}
if (@first != @moving || @second != @moving) {
    print "the writings of the cells of arithmetic hold ", scalar(@first), " and ", scalar(@second), " values of ", scalar(@moving), "\n";
    $failed = 1;
}
my %moved;
for my $i (0 .. $#moving) {
    next if defined $first[$i] && defined $second[$i] && $first[$i] eq $second[$i];
    $moved{$moving[$i][0]}++;
    print "written again otherwise: $moving[$i][1]\n" if $ENV{OMBREL_ROUNDTRIP_SHOW};
}
for my $kind ('complex', 'quaternion', 'octonion') {
    my $d = $moved{$kind} // 0;
    printf "%-30s %d of %d written again otherwise\n", "arithmetic $kind:", $d, $count;
    $failed = 1 if $d > 0;
}
exit($failed);
