#!/usr/bin/env perl
# POLAR quaternion and octonion cells made from random cartesian values must
# come back exactly: a first session makes each cell (the cartesian literal
# and POLAR) and writes them all with DUMPSTACK, a second one reads the file
# and compares each entry with the sentence run again by EXACT MATCH. The
# values come in three classes: components of every scale (1e-320 to 1e308,
# either sign), integer components from -9 to 9, and components on a grid of
# small and signed values (0, -0.0, +-1e-16 and the like beside -3 .. 1)
# whose angles fall on 0, +-pi/2 and +-pi. The count of differing cells of
# each class and kind is printed; more than LIMIT percent (3 by default) in
# any of them fails.
# Usage: polar_random.pl BINARY [COUNT [SEED [LIMIT]]]: COUNT cells of each
# class and kind (100 by default).
use strict;
use warnings;
use File::Temp qw(tempdir);

my $bin = shift or die "usage: $0 BINARY [COUNT [SEED [LIMIT]]]\n";
my $count = shift // 100;
my $seed = shift // 7;
my $limit = shift // 3;
srand($seed);

sub pick { return $_[int(rand(@_))]; }
sub number { my $t = sprintf('%.17g', shift); return $t eq '-0' ? '-0.0' : $t; }
my %component = (
    'every scale' => sub { number((rand() < 0.5 ? -1 : 1) * (1 + 9 * rand()) * 10 ** (int(rand(628)) - 320)) },
    'integers -9..9' => sub { int(rand(19)) - 9 },
    'grid at +-pi' => sub { pick('-3', '-2', '-1', '-0.0', '0', '1', '1e-16', '-1e-16', '-1.2e-16', '3e-17') },
);
my @classes = sort keys %component;
my @letters = ('', qw(i j k l m n o));
my @cells;  # [class, kind, literal]
for my $class (@classes) {
    for my $n (4, 8) {
        for (1 .. $count) {
            my @c = map { $component{$class}->() } 1 .. $n;
            push @cells, [$class, $n, join('', map { $letters[$_] . $c[$_] } 0 .. $n - 1) . ' POLAR'];
        }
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
run(join('', map { "$_->[2] .\n" } @cells) . "'d' DUMPSTACK .\n", 'write');
# The entries are compared from the top down.
my $out = run("'d' READ COUNTSTACK 'count' PRINT PRINT .\n"
              . join('', map { "$cells[$_][2] EXACT MATCH 'CELL$_' PRINT PRINT .\n" } reverse 0 .. $#cells), 'read');
my ($read) = $out =~ /count\n (\d+)\n/;
my %answer = $out =~ /CELL(\d+)\n ([TF])\n/g;
my $failed = 0;
if (($read // -1) != @cells) {
    print "READ gave ", $read // 'no', " values of ", scalar(@cells), "\n";
    $failed = 1;
}
my %differ;
for my $i (0 .. $#cells) {
    my ($class, $n) = @{$cells[$i]};
    next if ($answer{$i} // 'F') eq 'T';
    $differ{"$class $n"}++;
    print "differs: $cells[$i][2]\n" if $ENV{OMBREL_ROUNDTRIP_SHOW};
}
for my $class (@classes) {
    for my $n (4, 8) {
        my $d = $differ{"$class $n"} // 0;
        printf "%-15s %s: %d of %d differ\n", $class, $n == 4 ? 'quaternions' : 'octonions  ', $d, $count;
        $failed = 1 if $d * 100 > $limit * $count;
    }
}
exit($failed);
