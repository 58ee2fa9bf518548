// The printer: display, full and descriptive forms of values and records.
#include <gtest/gtest.h>
#include "capture.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/clock.h"
#include "runtime/exception.h"
#include "runtime/polarsearch.h"
#include "runtime/printer.h"
#include "runtime/printer_internal.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_printer {

namespace {

using namespace testvalues;
using testvalues::scalar;  // not the namespace of that name

// ---- capturing the printer's text ------------------------------------------

std::string capture(const std::function<void(FILE*)>& f) {
    char* buf = nullptr;
    size_t len = 0;
    // open_memstream sends the printer's FILE* output into a heap buffer that grows as it writes.
    // buf and len are final only once the stream is closed, which is why the string is built after
    // fclose.
    FILE* s = open_memstream(&buf, &len);
    // When f throws (the printer unwinds on nesting that is too deep), the stream is closed and
    // its buffer freed before the exception goes on, so a refused print leaks nothing.
    try {
        f(s);
    } catch (...) {
        std::fclose(s);
        std::free(buf);
        throw;
    }
    std::fclose(s);
    // The length is passed explicitly, so any NUL byte inside the printed text stays in the
    // string.
    std::string out(buf, len);
    std::free(buf);
    return out;
}

// show and full differ only in disass's last argument: 0 asks for the display form and 1 for the
// full form. depth is the nesting level; above 0 the printer adds suffixes such as parentheses and
// shape brackets, as the later tests show.
std::string show(DataElement* e, int depth = 0) {
    return capture([&](FILE* s) { disass(s, "", e, depth, 0); });
}
std::string full(DataElement* e, int depth = 0) {
    return capture([&](FILE* s) { disass(s, "", e, depth, 1); });
}

// ---- values ------------------------------------------------------------------

struct ValueCase {
    // what tags failures through SCOPED_TRACE. build is called once per case inside the loop, so
    // each value is made and dropped within its own iteration.
    const char* what;
    std::function<Val()> build;
    const char* display;  // level 0, display mode
    // A nullptr here skips the full-form check. The BINARY integer uses it because its full form,
    // 64 binary digits, is checked on its own after the loop.
    const char* fullform; // level 0, full mode
};

TEST(Printer, ValuesInBothForms) {
    // Sixty-one zeros followed by 101 make the 64 binary digits of 5, the full form expected for a
    // BINARY integer cell.
    const std::string zeros61(61, '0');
    // Numbers carry the leading blank the printer writes before each one. Character values in
    // display form have none, because their letters run together.
    const std::vector<ValueCase> cases = {
        {"integer vector", [] { return ints({1, 2, 3}); }, " 1 2 3", " ( 1 2 3 )"},
        {"2 by 3 array: rows run along axis 0", [] { return ints({1, 2, 3, 4, 5, 6}, {2, 3}); },
         " 1 2\n 3 4\n 5 6", " ( 1 2 3 4 5 6 ) [ 2 3 ]"},
        {"rank 3: a blank line between planes", [] { return ints({1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 2}); },
         " 1 2\n 3 4\n\n 5 6\n 7 8", " ( 1 2 3 4 5 6 7 8 ) [ 2 2 2 ]"},
        {"real 0.1", [] { return scalar(realcell(0.1)); }, " 0.1", " 0.10000000000000001"},
        {"integral real scalar prints as an integer", [] { return scalar(realcell(3)); }, " 3", " 3.0"},
        {"integral real in a mixed value prints as an integer",
         [] { return make({intcell(1), realcell(1e15)}); }, " 1 1000000000000000", " ( 1 1000000000000000.0 )"},
        {"integral real in a real vector uses the real format",
         [] { return make({realcell(0.5), realcell(1e15)}); }, " 0.5 1e+15", " ( 0.5 1000000000000000.0 )"},
        {"BOOLEAN real scalar", [] { return scalar(realcell(1, BOOLEAN)); }, " T", " 1.0"},
        {"character vector", [] { return chars("abc"); }, "abc", " 'abc'"},
        {"character scalar", [] { return scalar(charcell('a')); }, "a", " 'a'"},
        {"a quote and a double quote read back", [] { return chars("it's \"x\""); }, "it's \"x\"",
         " MARK 'i' 't' '''' 's' ' ' 0#00100010 NUMBER ENASCII 'x' 0#00100010 NUMBER ENASCII COLLECT ( 8 ) RESHAPE"},
        {"BINARY character in a string", [] { return make({charcell('a'), charcell(5, BINARY)}); },
         "a\x05", " 'a`0#00000101`'"},
        {"character matrix", [] { return make({charcell('a'), charcell('b'), charcell('c'), charcell('d')}, {2, 2}); },
         "ab\ncd", " 'abcd' [ 2 2 ]"},
        {"BOOLEAN integers", [] { return make({intcell(1, BOOLEAN), intcell(0, BOOLEAN)}); }, " T F",
         " ( T F )"},
        {"BINARY integer", [] { return scalar(intcell(5, BINARY)); }, " 5", nullptr},
        {"complex with parts 1 and 0", [] { return scalar(complexcell(1, 0)); }, " 1", " 1i0"},
        {"complex of representation NUMBER", [] { return scalar(complexcell(1, 0, NUMBER)); }, " 1", " #1i0"},
        {"complex with parts 1 and 2", [] { return scalar(complexcell(1, 2)); }, " 1i2", " 1i2"},
        {"complex marked RADIANS", [] { return scalar(complexcell(1, 2, CARTESIAN, RADIANS)); }, " r1i2",
         " r1i2"},
        {"quaternion: trailing zero components dropped", [] { return scalar(quatcell(1, 0, 3, 0)); },
         " 1i0j3", " 1i0j3"},
        {"quaternion with every component", [] { return scalar(quatcell(1, 2, 3, 4)); }, " 1i2j3k4",
         " 1i2j3k4"},
        {"octonion", [] { return scalar(octcell({1, 0, 0, 0, 0, 6, 0, 0})); }, " 1i0j0k0l0m6",
         " 1i0j0k0l0m6"},
        {"octonion with every component",
         [] { return scalar(octcell({1, 2, 3, 4, 5, 6, 7, 8})); }, " 1i2j3k4l5m6n7o8", " 1i2j3k4l5m6n7o8"},
        {"polar complex: stored magnitude and angle", [] { return scalar(complexcell(2, 0.5, POLAR)); },
         " 2p0.5", " 2p0.5"},
        {"polar complex of representation 72", [] { return scalar(complexcell(2, 0.5, POLAR | NUMBER)); },
         " 2p0.5", " #1.7551651237807455i0.95885107720840601 POLAR"},
        {"polar complex in degrees",
         [] { return scalar(complexcell(1, 3.141592653589793 / 2, POLAR, DEGREES)); }, " d1p90", " d1p90"},
        {"polar complex in degrees and RADIANS: the literal's letter order in full form",
         [] { return scalar(complexcell(1, 3.141592653589793 / 2, POLAR, DEGREES | RADIANS)); }, " rd1p90",
         " dr1p90"},
        {"polar value without angles shows no d", [] { return scalar(complexcell(3, 0, POLAR, DEGREES)); },
         " 3", " d3p0"},
        // Its own polar literal reads back as 1.9999999999999998p0.25q..., and
        // the search finds no text that reads back as it: a neighbour whose
        // own literal reads back as itself is written, so that the cell moves
        // once and no further.
        {"polar quaternion", [] { return scalar(quatcell(2, 0.25, 0.5, 0.75, POLAR)); }, " 2p0.25q0.5r0.75",
         " 1.9999999999999993p0.25q0.50000000000000022r0.75000000000000022"},
        // Its polar literal would lose the last angle: the cartesian value it
        // comes from (its last two parts negligible beside 1) is written.
        {"polar octonion", [] { return scalar(octcell({2, 0, 0, 0, 0, 0, 0, -1}, POLAR)); },
         " 2p0q0r0s0t0u0v-1", " 2i0j0k0l0m0n4.4989204517465438e-17o-7.0066534641579907e-17 POLAR"},
        {"NaN reads back in full form", [] { return scalar(realcell(-std::nan(""))); }, " -nan", " nan"},
        {"infinities", [] { return make({realcell(INFINITY), realcell(-INFINITY)}); }, " inf -inf",
         " ( inf -inf )"},
        {"empty vector", [] {
             // makeemptyvector fills the element in place. At the top level its display form is a
             // lone full stop and newline, while its full form is the literal ().
             Val v;
             makeemptyvector(&v.e);
             return v;
         },
         ".\n", " ()"},
        {"nested vector holding 1 and the string ab", [] { return make({intcell(1), sub(chars("ab"))}); },
         " 1 'ab'", " ( 1 'ab' )"},
        {"nested numeric vector", [] { return make({intcell(1), sub(ints({2, 3}))}); }, " 1  ( 2 3 ) ",
         " ( 1 ( 2 3 ) )"},
        {"twice nested", [] { return make({sub(make({intcell(1), sub(ints({2, 3}))}))}); },
         "  ( 1  ( 2 3 )  ) ", " ( ( 1 ( 2 3 ) ) )"},
        {"mixed characters run together", [] { return make({intcell(1), charcell('a'), charcell('b'), intcell(2)}); },
         " 1 ab 2", " MARK 1 'a' 'b' 2 COLLECT ( 4 ) RESHAPE"},
        {"quote as a mixed element", [] { return make({intcell(1), charcell('\'')}); }, " 1 '", " MARK 1 '''' COLLECT ( 2 ) RESHAPE"},
        {"nested value ending in characters closes with a blank",
         [] { return make({intcell(1), sub(make({intcell(2), charcell('x')}))}); }, " 1  ( 2 x  ", " MARK 1 MARK 2 'x' COLLECT ( 2 ) RESHAPE COLLECT ( 2 ) RESHAPE"},
        {"nested empty vector", [] {
             // Nested inside another value, the empty vector displays as #NIL rather than the full
             // stop it gets at the top level; its full form stays ().
             Val empty;
             makeemptyvector(&empty.e);
             return make({intcell(1), sub(std::move(empty))});
         },
         " 1    #NIL\n ", " ( 1 () )"},
    };
    // SCOPED_TRACE adds the case's what text to every failure inside this iteration, so a mismatch
    // names its case.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Val v = c.build();
        EXPECT_EQ(show(&v.e), c.display);
        if (c.fullform) {
            EXPECT_EQ(full(&v.e), c.fullform);
        }
    }
    // This is compared outside the table because its expected text is built at run time from
    // zeros61.
    Val b = scalar(intcell(5, BINARY));
    EXPECT_EQ(full(&b.e), " 0#" + zeros61 + "101");
}

TEST(Printer, NamedImplicitAndEnclosedScalars) {
    Cell pi = realcell(3.141592653589793);
    // With the NAMED mark, the cell is printed by its name in both forms instead of by the real
    // value it holds.
    pi.marks = NAMED;
    pi.name = stringdup("#PI");
    Val named = scalar(pi);
    EXPECT_EQ(show(&named.e), " #PI");
    EXPECT_EQ(full(&named.e), " #PI");

    // An IMPLICIT cell of representation FUNCTIONCODE leaves no text at all in display form.
    Cell code = intcell(1, FUNCTIONCODE);
    code.marks = IMPLICIT;
    Val implicit = scalar(code);
    EXPECT_EQ(show(&implicit.e), "");

    // An enclosed scalar: its element is shown in display form; the full
    // form of an enclosed vector is the backquoted literal that reads back.
    Val enclosed = make({sub(ints({1, 2, 3}))}, {});
    // make with an empty shape gives a rank 0 value carrying ISSCALAR, and its single cell holds
    // the vector 1 2 3.
    EXPECT_TRUE(enclosed.e.flags & ISSCALAR);
    EXPECT_EQ(show(&enclosed.e), " `(  ( 1 2 3 )  )`");
    EXPECT_EQ(full(&enclosed.e), " `( 1 2 3 )");
    // Whatever it holds: a shaped value has its shape after the parentheses,
    // an empty one nothing between them, the others are built (ATOM FIRST).
    Val shaped = make({sub(ints({1, 2, 3, 4}, {2, 2}))}, {});
    EXPECT_EQ(show(&shaped.e), " `(  ( 1 2\n 3 4 ) [ 2 2 ]  )`");
    EXPECT_EQ(full(&shaped.e), " `( 1 2 3 4 ) [ 2 2 ]");
    Val string = make({sub(chars("ab"))}, {});
    EXPECT_EQ(full(&string.e), " 'ab' ATOM FIRST");
    // The rank-1 enclosed value that ENCLOSE makes, written alone, reads back
    // through ENCLOSE; inside another value it keeps the literal form.
    Val enclosedvector = make({sub(ints({1, 2, 3}))}, {1});
    // The flag is set by hand on a rank-1 value of length one, the shape ENCLOSE gives. This makes
    // the printer choose its ENCLOSE form at level 0.
    enclosedvector.e.flags |= ISSCALAR;
    EXPECT_EQ(full(&enclosedvector.e), " ( 1 2 3 ) ENCLOSE");
    EXPECT_EQ(full(&enclosedvector.e, 1), " `( 1 2 3 )");
}

TEST(Printer, SuffixesAboveLevelZeroAndMissingData) {
    Val m = ints({1, 2, 3, 4}, {2, 2});
    // At level 1, display form wraps a matrix in parentheses and follows it with its shape; level
    // 0 leaves both off.
    EXPECT_EQ(show(&m.e, 1), " ( 1 2\n 3 4 ) [ 2 2 ]");
    // CONDITIONAL with YES adds IF_YES to the full form. Clearing YES alone, with CONDITIONAL
    // still set, turns it into IF_NO.
    m.e.flags |= CONDITIONAL | YES;
    EXPECT_EQ(full(&m.e), " ( 1 2 3 4 ) [ 2 2 ] IF_YES");
    m.e.flags &= ~YES;
    EXPECT_EQ(full(&m.e), " ( 1 2 3 4 ) [ 2 2 ] IF_NO");
    EXPECT_EQ(show(&m.e), " 1 2\n 3 4");  // no suffix in the descriptive display

    Val s = chars("ab");
    // A character vector at level 1 gains a leading blank but no quotes and no shape.
    EXPECT_EQ(show(&s.e, 1), " ab");

    // A value without a data block.
    DataElement bare{};
    bare.rank = 1;
    bare.flags = ISVECTOR | HASINTEGER;
    bare.count = 2;
    // PrintOut is set to 1 beforehand, so the next check shows that a display print leaves it at
    // 0.
    PrintOut = 1;
    EXPECT_EQ(show(&bare), " .");
    EXPECT_EQ(PrintOut, 0);
    EXPECT_EQ(full(&bare), " #NIL");
}

TEST(Printer, PrintingLeavesTheValueAlone) {
    // Each of these cells prints in a form other than its stored one: the integral real as 3, the
    // polar complex in degrees as d1p90, and the quote doubled in full form.
    Val v = make({realcell(3), complexcell(1, 3.141592653589793 / 2, POLAR, DEGREES), charcell('\'')});
    // The cells are copied before printing, so kind, representation and the raw bytes of each
    // value can be compared afterwards.
    std::vector<Cell> before(v.e.data, v.e.data + v.e.count);
    show(&v.e);
    full(&v.e);
    for (uint32_t i = 0; i < v.e.count; ++i) {
        EXPECT_EQ(v.e.data[i].kind, before[i].kind);
        EXPECT_EQ(v.e.data[i].representation, before[i].representation);
        EXPECT_EQ(0, std::memcmp(&v.e.data[i].value, &before[i].value, sizeof(before[i].value)));
    }
}

TEST(Printer, DumpAndDumpstack) {
    Val one = scalar(intcell(1));
    Val two = ints({2, 3});
    // The array holds copies of the two elements; dumpstack is given pointers to its first and
    // last entries.
    DataElement stack[2] = {one.e, two.e};
    // In a file each entry is a sentence of its own; on the screen one full
    // stop ends the list.
    EXPECT_EQ(capture([&](FILE* s) { dumpstack(s, &stack[0], &stack[1], true); }), " 1\n.\n ( 2 3 )\n.\n");
    // dumpstack walks from its first pointer to its last. With the flag true, every entry is
    // followed by its own full-stop line; with false, a single full stop closes the list.
    EXPECT_EQ(capture([&](FILE* s) { dumpstack(s, &stack[0], &stack[1], false); }), " 1\n ( 2 3 )\n.\n");
    // With the last pointer before the first, nothing is listed, and both modes write only the
    // closing full stop.
    for (bool each : {true, false})
        EXPECT_EQ(capture([&](FILE* s) { dumpstack(s, &stack[1], &stack[0], each); }), ".\n");
    // dump writes its prefix string and then the element, with no full stop after it.
    EXPECT_EQ(capture([&](FILE* s) { dump(s, "\n\n", &stack[0]); }), "\n\n 1");
    EXPECT_EQ(PrintOut, 0);
}

TEST(Printer, DeepNestingIsRefused) {
    Val v = ints({7});
    // Each pass wraps the value in one more level, 2100 levels in all, and the printer refuses
    // that depth by throwing Unwind.
    for (int i = 0; i < 2100; ++i) v = make({sub(std::move(v))});
    EXPECT_THROW(show(&v.e), Unwind);
    // PrintOut is put back to 0, so later tests that expect 0 do not depend on where the unwind
    // left it.
    PrintOut = 0;
}

// ---- records -----------------------------------------------------------------

struct RecordCase {
    const char* what;
    DataElement record;
    // descriptive is the level 0 display form, which names the record's kind. source is the level
    // 1 full form, the text a listing writes for the record.
    const char* descriptive;  // display mode, level 0
    const char* source;       // full mode, level 1
};

TEST(Printer, RecordsDescriptiveAndSource) {
    std::vector<RecordCase> cases = {
        {"operator with token text", oprecord(op::ADD, "+"), " . OPERATOR:\t\t+", " +"},
        {"operator without token text", oprecord(op::ADD), " . OPERATOR:\t\tADD", " ADD"},
        {"PRINT", oprecord(op::PRINT, "PRINT", op::PRINT), " . OPERATOR:\t\tPRINT\n", " PRINT"},
        {"outer product", oprecord(op::OUTERPRODUCT, "+ OUTERPRODUCT", op::ADD),
         " . OPERATOR:\t\tADD . OPERATOR:\t\t+ OUTERPRODUCT", " + OUTERPRODUCT"},
        {"reduction", oprecord(op::REDUCE, "SUM", op::ADD), " . OPERATOR:\t\tADD . OPERATOR:\t\tSUM", " SUM"},
        {"JUMP", oprecord(op::JUMP, "JUMP"), " . OPERATOR:\t\tJUMP", " JUMP\n   "},
        {"CHECK", oprecord(op::CHECK, "CHECK"), " . OPERATOR:\t\tCHECK", " CHECK\n   "},
        {"local label", oprecord(op::NOOP, "%L", 0, 2), " . LOCAL LABEL:\t%L", "\n  %L"},
        {"comment", oprecord(op::NOOP, " a remark", op::CONTEXT), " . COMMENT:\t\t a remark",
         " \" a remark\"\n"},
        {"NOOP with a token text", oprecord(op::NOOP, "POSTFIX"), " . OPERATOR:\t\tPOSTFIX", " POSTFIX\n"},
        {"IF_YES on an instruction with a third code", oprecord(op::IF_YES, "+ ?Y", op::REDUCE, op::ADD),
         " . OPERATOR:\t\tADD REDUCE . OPERATOR:\t\t+ ?Y", " + ?Y"},
        {"IF_NO without token text", oprecord(op::IF_NO, nullptr, op::ADD),
         " . OPERATOR:\t\tADD . OPERATOR:\t\tIF_NO", " ADD"},
        {"IF_NO without token text, third code", oprecord(op::IF_NO, nullptr, op::REDUCE, op::ADD),
         " . OPERATOR:\t\tADD REDUCE . OPERATOR:\t\tIF_NO", " ADD REDUCE"},
        {"IF_YES on a function header", oprecord(op::IF_YES, "?Y", 65531), " . OPERATOR:\t\t?Y", " ?Y"},
        {"plain name", namerecord(RK_VARIABLE, ISVARIABLE | ISOPERATOR, op::SGIG, "x"),
         " . GLOBAL VARIABLE:\tx", "\n   x"},
        {"plain name, no ISOPERATOR", namerecord(RK_VARIABLE, ISVARIABLE, op::SGIG, "x"), " . VARIABLE:\tx",
         "\n   x"},
        {"_ name", namerecord(RK_VARIABLE, ISVARIABLE, op::SAIG, "x"), " . SAIG . VARIABLE:\t _x", "\n    _x"},
        {"$ name", namerecord(RK_VARIABLE, ISVARIABLE, op::SAIL, "x"), " . SAIL VARIABLE:\t $x", "\n    $x"},
        {". name", namerecord(RK_VARIABLE, ISVARIABLE, op::SLIL, "x"), " . LOCAL VARIABLE:\t .x", "\n    .x"},
        {"name of another scope code", namerecord(RK_VARIABLE, ISVARIABLE, 0, "x"), " VARIABLE:\tx", "\n   x"},
        {"@ name", namerecord(RK_ADDRESS, ISADDRESS | ISOPERATOR, op::SGIG, "x"), " . GLOBAL ADDRESS:\tx",
         " @x"},
        {"@_ name", namerecord(RK_ADDRESS, ISADDRESS, op::SAIG, "x"), " . SAIG . ADDRESS:\t_x", " @_x"},
        {"@$ name", namerecord(RK_ADDRESS, ISADDRESS, op::SAIL, "x"), " . SAIL ADDRESS:\t$x", " @$x"},
        {"@. name", namerecord(RK_ADDRESS, ISADDRESS, op::SLIL, "x"), " . LOCAL ADDRESS:\t.x", " @.x"},
        {"label reference", namerecord(RK_LABEL, ISADDRESS, 0, "%L"), " . LABEL:\t\t%L", "\n    @%L"},
        {"local variable", localrecord(RK_LOCALVARIABLE, 0), " . STACK VARIABLE:\t&1", " &1"},
        {"local address", localrecord(RK_LOCALADDRESS, 2), " . STACK ADDRESS:\t&3", " @&3"},
        {"unused", namerecord(RK_UNUSED, 0, 0, "u"), " . Unused name!\n", " . Unused name!\n"},
        {"invalid", namerecord(RK_INVALID, 0, 0, "u"), " . Unused symbol!\n", " . Unused symbol!\n"},
    };
    // The cases are taken by non-const reference because dereferencepoint, called once both forms
    // are checked, is given each record itself.
    for (RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(&c.record), c.descriptive);
        EXPECT_EQ(full(&c.record, 1), c.source);
        dereferencepoint(&c.record);
    }
}

TEST(Printer, FunctionListings) {
    // The first two numbers match the header: DYADIC has 2 arguments and no variables, while VARS
    // 2 MONADIC below has 1 argument and 2 variables.
    DataElement dyadic = function(2, 0, "DYADIC", {oprecord(op::ADD, "+")});
    EXPECT_EQ(show(&dyadic), "\n DYADIC\n    + ;\n");
    // At depth 1, every line of the listing is indented three places further, and the text ends
    // with an indent for the line that follows.
    EXPECT_EQ(full(&dyadic, 1), "\n    DYADIC\n       + ;\n   ");

    DataElement vars = function(1, 2, "VARS 2 MONADIC", {localrecord(RK_LOCALVARIABLE, 1)}, ISOPERATOR);
    // The ISOPERATOR flag shows as OPERATOR after the closing semicolon. The stack variable of
    // index 1 prints as &2, because stack variables are numbered from 1, as &1 for index 0 shows.
    EXPECT_EQ(show(&vars), "\n VARS 2 MONADIC\n    &2 ; OPERATOR\n");

    DataElement neadic = function(-1, 0, ":", {oprecord(op::DUPLICATE, "DUP")});
    // With -1 arguments, the header : and its body are written on a single line.
    EXPECT_EQ(show(&neadic), "\n : DUP ;\n");

    // More than three arguments: the header keyword FUNCTION makes it read back.
    DataElement args = function(4, 1, "VARS 1 ARGS 4 FUNCTION", {});
    EXPECT_EQ(show(&args), "\n VARS 1 ARGS 4 FUNCTION\n    ;\n");

    // A nested definition is listed one level deeper.
    DataElement outer = function(0, 0, "NILADIC", {function(1, 0, "MONADIC", {oprecord(op::NEGATIVE, "NEGATIVE")})});
    // The inner definition is set four places deeper than the outer one, and a blank indented line
    // comes before it.
    EXPECT_EQ(show(&outer), "\n NILADIC\n   \n    MONADIC\n       NEGATIVE ;\n    ;\n");

    // Each function element goes to dereferencepoint once, after every listing has been checked.
    for (DataElement* f : {&dyadic, &vars, &neadic, &args, &outer}) dereferencepoint(f);
}

TEST(Printer, TimingLine) {
    // performance is global, so it is saved here and restored at the end, leaving later tests with
    // the value they started with.
    uint8_t savedperf = performance;
    performance = 1;  // the line then uses tval as it stands
    prevtime = 1000.0;
    // The interval is 61.002003 seconds, that is 1 minute, 1 second, 2 milliseconds and 3
    // microseconds, written as 01.01 002mS 003uS.
    tval = 1000.0 + 61.002003;
    capturestdout();
    writetime(RK_OPERATOR, op::ADD);
    writetime(RK_OPERATOR, -1);
    std::string out = capturedstdout();
    EXPECT_TRUE(out.starts_with("\n--> \t\xE4t = 01.01 002mS 003uS\n\nOPERATOR:  ADD\n--> \t\xE4t = ")) << out;
    // A line showing 00.00 is also expected, since tval is not moved between the two calls.
    EXPECT_NE(out.find("\n--> \t\xE4t = 00.00 "), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
    performance = savedperf;
}

// The search for the text of a POLAR cell is bounded and polls for an
// interrupt through the poll it is given (the printer's, which unwinds): a
// cell that no text gives, of a NaN magnitude (which no cartesian value
// gives here) or of a finite one (an arcsine beyond a right angle), runs
// every route to its bound, polling as it goes, and gives up; one that is
// waiting stops the search with the report.
int searchpolls = 0;
// Counts every poll, so the test can see that each search polled before giving up.
void countpoll() { ++searchpolls; }

TEST(PolarSearch, AnInterruptStopsTheSearch) {
    const double comp[4] = {std::nan(""), 1.0, 0.5, 0.25};
    const double beyond[4] = {1.0, 1.0, 2.0, 0.25};
    double cart[4];
    // cartesianfor returns false when no cartesian value gives the cell, and a positive
    // searchpolls shows it polled on the way.
    EXPECT_FALSE(cartesianfor(comp, 4, cart, countpoll));
    EXPECT_GT(searchpolls, 0);
    // Reset so that the next count is polartextfor's alone.
    searchpolls = 0;
    EXPECT_EQ(polartextfor(beyond, 4, true, cart, countpoll), PolarText::none);
    EXPECT_GT(searchpolls, 0);
    // Both flags are set, so the search's first poll through pollprinting reports the interrupt
    // and unwinds.
    interrupt_pending = SIGINT;
    interrupt_stop = SIGINT;
    int code = 0;
    // Standard output is captured before the search so that the report printed before unwinding is
    // kept. It is collected after the catch, whether or not the search threw.
    capturestdout();
    try {
        cartesianfor(comp, 4, cart, printing::pollprinting);
    } catch (const Unwind& u) {
        code = u.code;
    }
    const std::string out = capturedstdout();
    // The interrupt flags and A_Problem are cleared, so later tests do not start with an interrupt
    // pending.
    interrupt_pending = 0;
    interrupt_stop = 0;
    A_Problem = 0;
    // The unwind code carries the signal: where SIGINT is 2, as on POSIX systems, the code is
    // -1002.
    EXPECT_EQ(code, -1000 - SIGINT);
    EXPECT_NE(out.find("** User interrupt. **"), std::string::npos);
}

}  // namespace

}  // namespace test_printer
}  // namespace
