#!/usr/bin/env perl
# SAVE in one process, LOAD in a new one: random values of every kind must
# come back exactly. A first session builds N values from random sentences
# and saves them; a second one loads the file and compares each value with
# the same sentence run again, by EXACT MATCH, by DISASSEMBLE of both and
# by the text DUMPSTACK writes of both, which carries depths,
# representations, marks and names, and in a third session by ISNUMBER of
# both (the representations of integers and reals, which EXACT MATCH does
# not compare). A few fixed values join the random ones.
# Usage: saveload_random.pl BINARY [COUNT [SEED]]; OMBREL_ROUNDTRIP_COUNT and
# OMBREL_ROUNDTRIP_SEED give a longer run, OMBREL_ROUNDTRIP_SHOW how many
# differing values of each kind are listed (40).
use strict;
use warnings;
use File::Temp qw(tempdir);

my $bin = shift or die "usage: $0 BINARY [COUNT [SEED]]\n";
my $count = shift // $ENV{OMBREL_ROUNDTRIP_COUNT} // 150;
my $seed = shift // $ENV{OMBREL_ROUNDTRIP_SEED} // 31;
srand($seed);

sub pick { return $_[int(rand(@_))]; }
sub chance { return rand() < $_[0]; }

# A real number as text: ordinary, integral, tiny, huge, signed zero.
sub realtext {
    my $r = rand();
    return pick('0.0', '-0.0', '-7.0', '7.0', '1.0e+18', '1e-300', '5e-324', '1.7976931348623157e+308',
                'inf', '-inf', 'nan', '0.1', '-2.5', '9.2233720368547758e+18') if $r < 0.3;
    return sprintf('%d.0', int(rand(2000)) - 1000) if $r < 0.5;
    return sprintf('%.17g', (rand() - 0.5) * 10 ** (int(rand(20)) - 10)) =~ s/^(-?\d+)$/$1.0/r;
}
sub component {
    return pick('0', '-0.0', '1', '-1', '0.5', '2.5', '-3.25') if chance(0.5);
    return sprintf('%.17g', (rand() - 0.5) * 10 ** (int(rand(6)) - 2));
}
sub components { my $n = shift; return map { component() } 1 .. $n; }
sub angles { my $n = shift; return map { sprintf('%.17g', rand() * 3) } 1 .. $n; }

sub bits { my ($v, $n) = @_; return join '', map { ($v >> ($n - 1 - $_)) & 1 } 0 .. $n - 1; }

# A hypercomplex literal of n components with the letters of the kind.
sub hyperliteral {
    my ($n, @c) = @_;
    my @sep = ('', qw(i j k l m n o));
    my $high = $n == 2 ? 1 : $n == 4 ? 2 : 4;
    return $c[0] . join '', map { $sep[$_] . $c[$_] } 1 .. $high, grep { $_ > $high && $c[$_] ne '0' } 1 .. $n - 1;
}

# A POLAR cell whose last angle is -pi: the last two non-zero components
# negative, the second so small beside the first that the angle rounds to
# -pi; or -pi as a product of POLAR complex cells, of a magnitude that no
# cartesian value gives at that angle.
sub minuspi {
    return pick('0.1 -1i-1e-16 POLAR *', 'inf -1i-1e-16 POLAR *', '1p-1.5707963267948966 DUPLICATE *',
                '-2.5 r-1i-1e-16 POLAR *') if chance(0.2);
    my $m = pick('3', '0.3', '0.75', '12.5', '1e16', '1e300', '1e308');
    my @last = ("-$m", sprintf('-%.17g', $m * pick(0.7e-16, 1.2e-16, 2e-16)));
    my $n = pick(2, 4, 8);
    my @c = $n == 2 ? @last : $n == 4 ? (@last, components(2)) : (components(int(rand(3)) + 3), @last);
    push @c, ('0') x ($n - @c);
    return pick('', '#', 'r', '#r') . hyperliteral($n, @c) . ' POLAR' . pick('', '', ' DEG');
}

# A sentence that pushes one scalar.
sub scalarsentence {
    my $k = int(rand(27));
    return minuspi() if $k == 26;
    return int(rand(2001)) - 1000 if $k == 0;
    return pick('9223372036854775807', '-9223372036854775808', '9007199254740993') if $k == 1;
    return '0#' . bits(int(rand(2**31)) * 2**31 + int(rand(2**31)), 64) . ' NUMBER' if $k == 2;
    return pick('T', 'F', '#T', '#FALSE') if $k == 3;
    return '0#' . bits(int(rand(1000)), 12) if $k == 4;
    return realtext() if $k <= 6;
    return realtext() . pick(' BINARY', ' NUMBER') if $k == 7;
    return pick('0.25', '0.0', '1.0', '0.75') . ' LOGICAL' if $k == 8;
    return pick("'a'", "''''", "'z'", "' '") if $k == 9;
    return int(rand(256)) . ' ENASCII' if $k == 10;
    return '0#' . bits(int(rand(256)), 8) if $k == 11;
    if ($k <= 15) {
        my $n = pick(2, 4, 8);
        return pick('', '#', 'r') . hyperliteral($n, components($n));
    }
    if ($k == 16) {
        # A polar literal; its magnitude now and then huge, tiny, infinite or NaN.
        my $n = pick(2, 4, 8);
        my @sep = ('', qw(p q r s t u v));
        my @a = angles($n - 1);
        my $m = chance(0.3) ? pick('1e300', '1e200', '1e-300', '1e-200', '5e-324', 'inf', 'nan') : abs(component() || 1);
        return pick('', 'r', 'd') . $m . join '', map { $sep[$_] . $a[$_ - 1] } 1 .. $n - 1;
    }
    if ($k <= 19) {
        my $n = pick(2, 4, 8);
        # Components now and then huge, tiny, infinite or NaN, made POLAR.
        my @c = map { chance(0.15) ? pick('1e300', '-1e200', '1e-300', '-1e-200', 'inf', '-inf', 'nan') : component() } 1 .. $n;
        return pick('', '#', 'r', '#r') . hyperliteral($n, @c) . pick(' POLAR', ' CARTESIAN', ' DEG', ' POLAR DEG', ' RAD', ' POLAR');
    }
    if ($k == 20) {
        my $n = pick(2, 4);
        # BOOLEAN of a component between 0 and 1 is drawn by chance: 0 and 1 only.
        return hyperliteral($n, map { pick('0', '1') } 1 .. $n) . ' BOOLEAN' if chance(0.5);
        return hyperliteral($n, map { pick('0', '1', '0.5') } 1 .. $n) . ' LOGICAL';
    }
    return pick('#PI', '-#PI', '#E', '#SIN', '#LOG2E', '#LOGE2', '#1_SQRT2', '#END', '#ATANH', '#SQRT2') if $k == 21;
    return pick('(1 2 3) (1 2 4) MATCH', '3 4 LESS', '2.5 FLOOR', '1i2 MAGNITUDE', '7 NEGATIVE', '#PI 2 *') if $k == 22;
    return realtext() . ' NEGATIVE' if $k == 23;
    return pick('1 2 3 4', '5') . ' ENCAPSULATE' if $k == 24;
    return '0.5 DEG';
}

# A sentence that pushes an enclosed value: the literal, ENCLOSE, ATOM (which
# nests scalars and enclosed values too) and FIRST of a nested value, holding
# empty, shaped, nested and enclosed values, strings, #NIL and POLAR cells.
sub enclosed {
    my $depth = shift;
    my $k = int(rand(9));
    return pick('`()', '`(0.1)[2 2]', '`()[0 3]', '`(1 2 3 4 5 6)[3 1 2]', "`((1 2)[2 1] 'ab'[2 1])", '`(`0#0101`)',
                "`('a' 'b')", '`(1 (2 (3 4)) ())', '`(T F #PI)', '`(1i2 #3j4 1j0k0l1)') if $k == 0;
    return pick('#NIL', "''", "'ab'", "'a'", "'ab'[2 1]", '()', '()[0 3]', '(1 2)[2 0 2]', '5', '2.5', '1i2')
           . pick(' ATOM FIRST', ' ATOM', ' ENCLOSE', ' ENCLOSE ATOM FIRST', ' ATOM ATOM FIRST', ' RAVEL ATOM FIRST') if $k == 1;
    return scalarsentence() . pick(' ATOM FIRST', ' ATOM', ' ATOM ATOM FIRST FIRST') if $k == 2;
    my $inner = $depth > 3 ? scalarsentence() : value($depth + 1);
    return "$inner ENCLOSE" if $k == 3;
    return "$inner ATOM" if $k == 4;
    return "$inner ATOM FIRST" if $k == 5;
    return "$inner ENCLOSE ATOM FIRST" if $k == 6;
    return "MARK $inner " . enclosed($depth + 1) . ' COLLECT' . pick('', ' ATOM FIRST', ' ENCLOSE') if $k == 7;
    return enclosed($depth + 1) . ' ' . enclosed($depth + 1) . ' ,';
}

# A sentence that pushes one value of any kind; depth bounds the nesting.
sub value {
    my $depth = shift;
    my $k = int(rand($depth > 2 ? 3 : 19));
    return enclosed($depth) if $k >= 14 && $k < 16;
    if ($k == 18) {
        # INTERVAL's ranges, whose cells are neither NUMBER nor BINARY: whole,
        # stepped, reshaped, changed, one cell of them, at the end of the
        # integers; ranges of reals.
        return pick('5 INTERVAL', '(1 10 3) INTERVAL', '(3 -2) INTERVAL', '12 INTERVAL (3 4) RESHAPE',
                    '7 INTERVAL 1 +', '7 INTERVAL REVERSE', '6 INTERVAL 3 RESIDUE', '5 INTERVAL FIRST',
                    '9 INTERVAL REST', 'MARK 9223372036854775807 DUPLICATE 1 - COLLECT INTERVAL',
                    'MARK 9223372036854775807 DUPLICATE 1 - COLLECT INTERVAL FIRST', '(0.5 3.5) INTERVAL',
                    '(1 2.5) INTERVAL');
    }
    if ($k == 16) {
        # Function cells: an enclosed function joined to a value, reshaped,
        # or collected as the scalar of its cell.
        my $f = pick('MONADIC 1 + ;', 'DYADIC * ;', 'NILADIC 7 ;', 'TRIADIC + + ;');
        my $r = int(rand(3));
        return value($depth + 1) . " $f" . pick(' ENCLOSE', ' ATOM', ' ATOM FIRST') . ' ,' if $r == 0;
        return "$f" . pick(' ENCLOSE', ' ATOM') . ' (' . join(' ', map { 1 + int(rand(3)) } 1 .. 1 + int(rand(2))) . ') RESHAPE' if $r == 1;
        return 'MARK ' . value($depth + 1) . " $f ATOM FIRST " . value($depth + 1) . ' COLLECT';
    }
    if ($k == 17) {
        # Enclosed scalars (ATOM keeps the depth of what it nests) reshaped
        # or joined to values: deeper than COLLECT makes their cells.
        my $e = value($depth + 1) . pick(' ENCLOSE ATOM', ' ATOM', ' ENCLOSE ATOM ATOM');
        my $r = int(rand(3));
        return "$e (" . join(' ', map { 1 + int(rand(3)) } 1 .. 1 + int(rand(2))) . ') RESHAPE' if $r == 0;
        return value($depth + 1) . " $e ," if $r == 1;
        return "$e " . value($depth + 1) . ' , ' . value($depth + 1) . ' ,';
    }
    return scalarsentence() if $k <= 2;
    if ($k == 3) {
        # A literal of simple numbers.
        my @e = map { pick(int(rand(100)), realtext() =~ s/^(inf|-inf|nan)$/1.5/r, 'T', 'F', '1i2', '#3j4', '#PI', '0#101') } 1 .. 1 + int(rand(6));
        return '(' . join(' ', @e) . ')';
    }
    if ($k == 4) {
        my $t = join '', map { pick('a', 'b', ' ', "''", 'Q', '`0#01000001`') } 1 .. int(rand(6));
        return "'$t'" . ($t eq '' ? pick('', '[0 3]') : pick('', '', '[2 2]', '[1]', '[0 3]', '[3 1 2]'));
    }
    if ($k == 5) {
        # Built on the stack from scalars and values.
        my @e = map { value($depth + 1) } 1 .. 1 + int(rand(5));
        return 'MARK ' . join(' ', @e) . ' COLLECT' if @e > 1;
        return "$e[0] RAVEL";
    }
    if ($k == 6) {
        return join(' ', value($depth + 1), value($depth + 1), ',');
    }
    if ($k == 7) {
        my @s = map { int(rand(3)) } 1 .. 1 + int(rand(3));
        return value($depth + 1) . ' (' . join(' ', @s) . ') RESHAPE';
    }
    if ($k == 8) {
        return value($depth + 1) . ' ENCLOSE';
    }
    if ($k == 9) {
        return pick('()', "''", '#NIL', 'MARK COLLECT', '()[0 3]', '(1 2)[0 3]', '() ENCLOSE', '(1 2)[2 0 2]');
    }
    if ($k == 10) {
        return pick('((1 2) 3)', "(1 'a' 2.5 (1i2 (T F) 'xy'))", '`(1 2)', '`((1 2) 3)', "('a' 1)", '(() 1)',
                    "(1 2 3 4)[2 2]", "((1 2)[2 1] 'ab'[2 1])", '((1 2 3 4)[2 2])', "(#PI -#PI T)");
    }
    if ($k == 11) {
        my @e = map { scalarsentence() } 1 .. 2 + int(rand(4));
        return 'MARK ' . join(' ', @e) . ' COLLECT (2 ' . int(@e / 2) . ') RESHAPE';
    }
    if ($k == 12) {
        return value($depth + 1) . pick(' NEGATIVE', ' CONJUGATE', ' POLAR', ' DEASCII', ' MAGNITUDE', ' REVERSE', ' RAVEL');
    }
    return value($depth + 1) . ' ' . value($depth + 1) . ' ,';
}

my $dir = tempdir(CLEANUP => 1);
my @values = map { value(0) } 1 .. $count;

sub run {
    my ($input, $tag, $merged) = @_;
    open(my $f, '>', "$dir/$tag.in") or die;
    print $f $input;
    close $f;
    my $err = $merged ? '&1' : " $tag.err";
    system("cd '$dir' && '$bin' -q < $tag.in > $tag.out 2>$err");
    local $/;
    open(my $o, '<', "$dir/$tag.out") or die;
    my $out = <$o>;
    return ($out, '') if $merged;
    open(my $e, '<', "$dir/$tag.err") or die;
    return ($out, <$e>);
}

# A sentence that reports an error or does not leave exactly one value (an
# empty value reshaped to a non-empty shape and the like) is left out.
my @good;
for (my $b = 0; $b < @values; $b += 200) {
    my @part = @values[$b .. ($b + 199 < $#values ? $b + 199 : $#values)];
    my $text = join '', map { "CLEAR 'ok' PRINT $_ COUNTSTACK PRINT .\n" } @part;
    my ($o, $e) = run($text, 'check', 1);
    # What each sentence printed (its reports included) follows its "ok".
    my @segments = split /ok\n/, $o;
    shift @segments;
    my @ok = map { defined $segments[$_] && $segments[$_] =~ /\A 1\n/ && $segments[$_] !~ /^\d+ - /m } 0 .. $#part;
    for my $k (0 .. $#part) { push @good, $part[$k] if $ok[$k]; }
}
# Fixed values besides: POLAR of numbers whose magnitude is infinite or NaN,
# or overflows (their cartesian form holds NaN where an angle gives 0).
my @fixed = ('infi0 POLAR', 'nani0 POLAR', '1e200i0 POLAR', '-1e200i1 POLAR DEG', 'r1e200i2e200 POLAR',
             'infi0j0k0 POLAR', 'nani0j0k0 POLAR', '1e200i1j2k3 POLAR', 'infi0j0k0l0 POLAR',
             'nani1j2k3l4m5 POLAR', '1e200i0j0k0l1e200 POLAR', '#1e300i1e300j1e300k1e300l1e300 POLAR',
             # POLAR complex cells of a huge, infinite or NaN magnitude and any angle.
             'inf 1p1 *', 'nan 1p2 *', '1e300 1p3 * 1e8 *', 'nan r1p-2 * DEG', '1e-300 1p3.1415926535897931 * 1e-20 *',
             # Enclosed values of the report.
             '`()', '`(0.1)[2 2]', "`(#NIL)", 'MARK `() `(0.1)[2 2] 7 COLLECT',
             # Function cells, enclosed scalars deeper than COLLECT makes them,
             # complex cells made CARTESIAN of NUMBER ones, and TIME's value.
             '(1 2) MONADIC 1 + ; ENCLOSE ,', 'MONADIC 1 + ; ENCLOSE (3) RESHAPE', '(1 2) ENCLOSE ATOM (2) RESHAPE',
             '#-1i1 CARTESIAN', '#infi0 CARTESIAN', 'MARK #2i-3 CARTESIAN #-0.0i2 CARTESIAN COLLECT', 'TIME',
             # POLAR cells at an angle of -pi, and INTERVAL's integers.
             '#-3i-1e-16 POLAR', '#-2i-1e-16 POLAR DEG', '#-1e16i-1 POLAR', '#-1e300i-1 POLAR', '-1e308i-1 POLAR',
             '5 INTERVAL', '5 INTERVAL FIRST',
             # Runs of FUNCTIONCODE integers: long, around values up to 2^63,
             # among other cells, in a matrix, nested, in a deeper value.
             '#SIN DEASCII 300 RESHAPE', '#TANH DEASCII 300 RESHAPE 300 INTERVAL 150 - 30000000000000 * + 0.5 ,',
             '#SIN DEASCII 4 RESHAPE ( 9007199254740992 9223372036854775807 -9223372036854775808 -5 ) +',
             '#SQRT1mX2 DEASCII 6 RESHAPE 6 INTERVAL + 2.5 , #COS DEASCII 5 RESHAPE , (2 3 2) RESHAPE',
             '(1 2) ENCLOSE #TAN DEASCII 4 RESHAPE , (3 4) ENCLOSE , #COS DEASCII 4 RESHAPE , 1i2 ,',
             'MARK #SIN DEASCII 5 RESHAPE 1 (2 3) COLLECT', '#SIN DEASCII 4 RESHAPE ENCLOSE ATOM (3) RESHAPE');
@values = (@good, @fixed);

# The first session keeps each value on the stack and in a variable of its
# own: SAVE writes both, the stack in full form and the variables as the
# listing of REMEMBER.
my $n = @values;
my $first = "CLEAR\n" . join('', map { "$values[$_] DUPLICATE \@x$_ SET .\n" } 0 .. $n - 1) . "'sv' SAVE .\n";
my ($o1, $e1) = run($first, 'first');
$e1 //= '';
die "the first session reported errors:\n$e1" if $e1 =~ /^\d+ - (?!Warning)|Sanitizer|SERIOUS/m;

# The second session loads the file, moves the stack into variables y0 ...,
# and compares each value with the sentence run again: 1 for EXACT MATCH of
# the variable, 2 for its DISASSEMBLE text, 4 and 8 the same for the stack
# entry, 16 for the text that DUMPSTACK writes of both, which carries the
# depths and representations too; the third session adds 32 for ISNUMBER.
my $loading = "'sv' LOAD COUNTSTACK 'count' PRINT PRINT .\n";
for (my $i = $n - 1; $i >= 0; $i -= 200) {
    my $low = $i - 199 < 0 ? 0 : $i - 199;
    $loading .= join('', map { " \@y$_ SET" } reverse($low .. $i)) . " .\n";
}
my $second = $loading;
for my $i (0 .. $n - 1) {
    my $v = $values[$i];
    $second .= "CLEAR x$i $v EXACT MATCH \@answer SET .\nx$i DISASSEMBLE $v DISASSEMBLE EXACT MATCH 2 * answer + \@answer SET .\n"
             . "y$i $v EXACT MATCH 4 * answer + \@answer SET .\n"
             . "y$i DISASSEMBLE $v DISASSEMBLE EXACT MATCH 8 * answer + \@answer SET .\n"
             . "CLEAR x$i y$i 'a' DUMPSTACK CLEAR $v DUPLICATE 'b' DUMPSTACK .\n"
             . "CLEAR 'a' TEXTREAD 'b' TEXTREAD EXACT MATCH 16 * answer + 'ANSWER' PRINT PRINT .\n";
}
my ($o2, $e2) = run($second, 'second');
# The third session loads the file in the same way and compares ISNUMBER of
# the variable and of the stack entry with ISNUMBER of the value made again;
# a value that ISNUMBER refuses (one holding characters, functions or files)
# reports an error and is left out.
my $third = $loading . join('', map {
    "CLEAR x$_ ISNUMBER $values[$_] ISNUMBER EXACT MATCH y$_ ISNUMBER $values[$_] ISNUMBER EXACT MATCH AND 'REPRESENTATION$_' PRINT PRINT .\n"
} 0 .. $n - 1);
my ($o3) = run($third, 'third', 1);
my %representation = $o3 =~ /REPRESENTATION(\d+)\n ([TF])\n/g;
my $failures = 0;
my ($loaded) = $o2 =~ /count\n (\d+)\n/;
if (!defined $loaded || $loaded != $n) {
    print "LOAD gave ", $loaded // 'no', " values of $n\n";
    $failures++;
}
# The values that no words can build again (README, "Saved values"): POLAR
# quaternion and octonion cells whose stored magnitude and angles no
# cartesian value converts to, and the form of a quaternion or octonion
# made CARTESIAN from NUMBER (its value comes back, its form may not). A
# value that may hold such a cell is told apart, not counted as differing.
sub knownclass {
    my ($v, $a) = @_;
    # TIME gives another value each time: no word gives a real its date
    # representation, so it comes back a NUMBER.
    return 'TIME' if $v =~ /\bTIME\b/;
    my $wide = $v =~ /[0-9fn]j|[0-9fn]p[^ ]*q/;
    return 'POLAR quaternion or octonion' if $wide && $v =~ /[0-9fn]p[^ ]*q|\bPOLAR\b/;
    return 'CARTESIAN quaternion or octonion' if $wide && $v =~ /\bCARTESIAN\b/ && $a >= 0 && ($a & 5) == 5;
    # INTERVAL's cells keep their value, not their representation.
    return 'INTERVAL range' if $v =~ /\bINTERVAL\b/ && $a >= 0 && ($a & 31) == 31;
    return undef;
}
my @answers = $o2 =~ /ANSWER\s*(\d+)/g;
my %known;
for my $i (0 .. $n - 1) {
    my $a = $answers[$i] // -1;
    $a += 32 if $a >= 0 && ($representation{$i} // 'T') eq 'T';
    # A function matches nothing, itself included: a value holding one is
    # compared by its texts alone.
    $a |= 5 if $a >= 0 && $values[$i] =~ /\b(MONADIC|DYADIC|NILADIC|TRIADIC)\b/;
    next if $a == 63;
    my $class = knownclass($values[$i], $a);
    $class ? $known{$class}++ : $failures++;
    next if ($class ? $known{$class} : $failures) > ($ENV{OMBREL_ROUNDTRIP_SHOW} // 40);
    my @what = $a < 0 ? ('no answer') : grep { defined } (
        ($a & 1) ? undef : 'EXACT MATCH (variable)', ($a & 2) ? undef : 'DISASSEMBLE (variable)',
        ($a & 4) ? undef : 'EXACT MATCH (stack)', ($a & 8) ? undef : 'DISASSEMBLE (stack)',
        ($a & 16) ? undef : 'DUMPSTACK text', ($a & 32) ? undef : 'ISNUMBER');
    print $class ? "known class ($class), " : '', "differs in ", join(', ', @what), ": $values[$i]\n";
}
$e2 //= '';
if ($e2 =~ /\S/) {
    print "the second session reported:\n", substr($e2, 0, 2000), "\n";
    $failures++;
}
my $enclosedcount = grep { /`\(|ATOM|ENCLOSE/ } @values;
print scalar(@values), " random values saved and loaded ($enclosedcount of them enclosed or holding enclosed values), $failures differ (seed $seed)",
      (map { ", $known{$_} of the known class $_" } sort keys %known), "\n";
exit($failures ? 1 : 0);
