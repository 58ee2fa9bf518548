// The translator: sentences in, records out. Each table row is one sentence
// and the records it must give (see test_translator_util.h for their text).
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_translator_util.h"
#include "runtime/opcodes.h"

namespace {
namespace test_translator {

using namespace trtest;

namespace {

struct Case {
    const char* text;
    const char* records;
};

class Translator : public TranslatorTest {
protected:
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            translate(c.text);
            EXPECT_EQ(joined(), c.records) << "sentence: " << c.text;
        }
    }
};

// ---------------------------------------------------------------------------
// Literals.

TEST_F(Translator, NumbersOfEveryForm) {
    check({
        {"12 .", "i12"},
        {"1e5 1E+5 1e-5 1.0 .5 2.5e3 .", "i100000 | i100000 | r1.0000000000000001e-05 | r1 | r0.5 | r2500"},
        {"5.", "i5"},
        {"\xAF" "3 -3 \xAF" "2.5 1e\xAF" "2 .", "i-3 | i-3 | r-2.5 | r0.01"},
        {"-Inf Infinity inf NaN nan .", "r-inf | rinf | rinf | rnan | rnan"},
        {"-NaN .", "SUBTRACT '-' | rnan"},
        // Integers go through a real: 2^63 saturates, 2^53 + 1 loses its low bit, larger stay real.
        {"9223372036854775807 9223372036854775808 -9223372036854775808 9007199254740993 1e19 .",
         "i9223372036854775807 | i9223372036854775807 | i-9223372036854775808 | i9007199254740992 | r1e+19"},
        // A number wins over the sign; "12abc" is a number and a name.
        {"1-2 12abc .", "i1 | i-2 | i12 | var SGIG 'abc' bound"},
    });
}

TEST_F(Translator, HypercomplexAndPolarForms) {
    check({
        {"1i2 #1i2 r1i2 #r1i2 .", "x(1,2)/CARTESIAN | x(1,2) | x(1,2)/CARTESIAN!RAD | x(1,2)!RAD"},
        {"1j2 1i2k4 1i2j3k4 .", "q(1,0,2,0)/CARTESIAN | q(1,2,0,4)/CARTESIAN | q(1,2,3,4)/CARTESIAN"},
        {"1i2j3k4l5 1o8 .", "o(1,2,3,4,5,0,0,0)/CARTESIAN | o(1,0,0,0,0,0,0,8)/CARTESIAN"},
        {"1i-2 1e2i1e-1 Infi1 1iinf .", "x(1,-2)/CARTESIAN | x(100,0.10000000000000001)/CARTESIAN | x(inf,1)/CARTESIAN | "
                                      "x(1,inf)/CARTESIAN"},
        // Polar literals hold magnitude and angles, normalised through the cartesian form.
        {"d1p90 1p2 r1p2 dr1p90 .", "x(1,1.5707963267948966)/POLAR!DEG | x(1,2)/POLAR | x(1,2)/POLAR!RAD | "
                                    "x(1,1.5707963267948966)/POLAR!RAD!DEG"},
        {"-2p0 2p-1 .", "x(2,3.1415926535897931)/POLAR | x(2,-1)/POLAR"},
        {"d2q90 1r1 .", "q(2,0,1.5707963267948966,0)/POLAR!DEG | q(1,0,0,1)/POLAR"},
        // An angle that the cartesian form cannot show is lost in the normalisation.
        {"d1p90s90 .", "o(1,1.5707963267948966,0,0,0,0,0,0)/POLAR!DEG"},
        // A component letter must come in order and be followed by a number.
        {"1i2i3 1j .", "x(1,2)/CARTESIAN | var SGIG 'i3' bound | i1 | var SGIG 'j' bound"},
    });
}

TEST_F(Translator, BinaryForms) {
    check({
        {"0#101 0#000000101 0#1|0 0#11111111 .", "c#5/BINARY | i5/BINARY | c#4/BINARY | c#255/BINARY"},
        {"`0#1000001` `0#000001000001` .", "c'A'/BINARY | c'A'/BINARY"},
    });
    EXPECT_EQ(err, "");
    // Too long: the leftmost digits are kept after the leading zeros.
    translate("0#0011111111111111111111111111111111111111111111111111111111111111110 .");
    EXPECT_EQ(joined(), "i-1/BINARY");
    EXPECT_EQ(occurrences(err, "\n809 - the binary number is too long"), 1);
    translate("`0#1111111110` .");
    EXPECT_EQ(joined(), "c#255/BINARY");
    EXPECT_EQ(occurrences(err, "\n810 - the binary number representing a character"), 1);
}

TEST_F(Translator, Strings) {
    check({
        {"'a' '' 'it''s' .", "c'a' | [0]{HASASCII ISVECTOR ISEMPTY} d1 () | "
                             "[4]{HASASCII ISVECTOR} d1 (c'i' c't' c''' c's')"},
        {"'a`0#1000010`c' 'x.y;\"z' .", "[3]{HASASCII ISVECTOR} d1 (c'a' c'B'/BINARY c'c') | "
                                        "[5]{HASASCII ISVECTOR} d1 (c'x' c'.' c'y' c';' c'z')"},
        {"'abc'[2 2] 'ab' [3] .", "[2 2]{HASASCII ISARRAY} d1 (c'a' c'b' c'c' c'a') | "
                                  "[3]{HASASCII ISVECTOR} d1 (c'a' c'b' c'a')"},
    });
    translate("'a\"b' .");
    EXPECT_EQ(out, "\"") << "a double quote in a string is printed and dropped";
    // A newline inside a string is a character, also in mode 1.
    translate("'a\nb' .", 1);
    EXPECT_EQ(joined(), "[3]{HASASCII ISVECTOR} d1 (c'a' c#10 c'b')");
}

TEST_F(Translator, NamedConstants) {
    check({
        {"#PI -#PI #2pi #PI_2 #pi_4 #1_PI #2_SQRTPI #SQRT1_2 .",
         "r3.1415926535897931\"#PI\" | r-3.1415926535897931\"-#PI\" | r6.2831853071795862\"#2pi\" | "
         "r1.5707963267948966\"#PI_2\" | r0.78539816339744828\"#pi_4\" | r0.31830988618379069\"#1_PI\" | "
         "r1.1283791670955126\"#2_SQRTPI\" | r0.70710678118654757\"#SQRT1_2\""},
        {"#E #NAPIER -#EULER #LN2 #LOGe10 .",
         "r2.7182818284590451\"#E\" | r2.7182818284590451\"#NAPIER\" | r-2.7182818284590451\"-#EULER\" | "
         "r0.69314718055994529\"#LN2\" | r2.3025850929940459\"#LOGe10\""},
        // Constants that cannot be negated: the minus is SUBTRACT.
        {"-#LOG2E .", "SUBTRACT '-' | r1.4426950408889634\"#LOG2E\""},
        {"#SIN #ATANH #END #SQRTX2p1 .", "i1/FUNCTIONCODE\"#SIN\" | i-7/FUNCTIONCODE\"#ATANH\" | "
                                         "i0/FUNCTIONCODE\"#END\" | i4/FUNCTIONCODE\"#SQRTX2p1\""},
        {"T F #TRUE #F .", "i1/BOOLEAN\"T\" | i0/BOOLEAN\"F\" | i1/BOOLEAN\"#TRUE\" | i0/BOOLEAN\"#F\""},
        {"#NIL .", "[0]{ISVECTOR ISEMPTY} d1 ()"},
        // A named constant needs a following byte that is not a letter, digit or "_".
        {"#PIX TRUE T+ .", "var SGIG '#PIX' bound | var SGIG 'TRUE' bound | i1/BOOLEAN\"T\" | ADD '+'"},
    });
}

TEST_F(Translator, ArrayLiterals) {
    check({
        {"(1 2.5) .", "[2]{COMPLEXED HASINTEGER HASREAL ISVECTOR} d1 (i1 r2.5)"},
        {"() (7) .", "[0]{HASINTEGER ISVECTOR ISEMPTY} d1 () | [1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i7)"},
        {"((1 2) 3) .", "[2]{STRUCTURED HASINTEGER ISVECTOR ISSTRUCTURE} d2 "
                        "(<[2]{HASINTEGER ISVECTOR} d1 (i1 i2)> i3)"},
        {"(1 (2 3) 'ab') .", "[3]{STRUCTURED HASINTEGER ISVECTOR ISSTRUCTURE} d2 (i1 "
                             "<[2]{HASINTEGER ISVECTOR} d1 (i2 i3)> <[2]{HASASCII ISVECTOR} d1 (c'a' c'b')>)"},
        // Strings inside: one character is a scalar, none an empty vector; a string alone is no ISSTRUCTURE.
        {"('a' '' 'bc') .", "[3]{STRUCTURED ISVECTOR} d2 (<c'a'> "
                            "<[0]{HASASCII ISVECTOR ISEMPTY} d1 ()> <[2]{HASASCII ISVECTOR} d1 (c'b' c'c')>)"},
        // Each element's depth is its own; the outer one is 1 + the deepest.
        {"(((1)) (2)) .", "[2]{STRUCTURED ISVECTOR ISSTRUCTURE} d3 (<[1]{STRUCTURED ISONEELEMENT ISVECTOR ISSTRUCTURE} "
                          "d2 (<[1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i1)>)> <[1]{HASINTEGER ISONEELEMENT ISVECTOR} "
                          "d1 (i2)>)"},
        {"`(1 2 3) .", "<[3]{HASINTEGER ISVECTOR} d1 (i1 i2 i3)> {STRUCTURED ISSCALAR ISSTRUCTURE} d2"},
        // ")" then a backquote: after an outer literal the backquote starts the next token.
        {"(1)`(2) .", "[1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i1) | "
                      "<[1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i2)> {STRUCTURED ISSCALAR ISSTRUCTURE} d2"},
        {"((1)`) .", "[1]{STRUCTURED ISONEELEMENT ISVECTOR ISSTRUCTURE} d2 (<[1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i1)>)"},
        // Elements: binaries are integers, polar forms are no numbers here, constants of the second table.
        {"(0#101 1i2 #PI -#E T) .", "[5]{COMPLEXED HASINTEGER HASREAL HASCOMPLEX ISVECTOR} d1 (i5/BINARY "
                                   "x(1,2)/CARTESIAN r3.1415926535897931\"#PI\" r-2.7182818284590451\"-#E\" i1/BOOLEAN\"T\")"},
        {"(r1j3) .", "[1]{HASQUATERNION ISONEELEMENT ISVECTOR} d1 (q(1,0,3,0)/CARTESIAN!RAD)"},
        {"(1\n2\t3) .", "[3]{HASINTEGER ISVECTOR} d1 (i1 i2 i3)"},
    });
    translate("(1p2 #LOGE2 #NIL 1,2) .");
    EXPECT_EQ(joined(), "[5]{HASINTEGER ISVECTOR} d1 (i1 i2 i2 i1 i2)");
    EXPECT_EQ(out, "p#LOGE#NIL,") << "bytes that no rule of a literal takes are printed and dropped";
}

TEST_F(Translator, ShapedLiterals) {
    check({
        {"(1 2 3 4 5 6)[2 3] .", "[2 3]{HASINTEGER ISARRAY} d1 (i1 i2 i3 i4 i5 i6)"},
        {"(1 2) [3] .", "[3]{HASINTEGER ISVECTOR} d1 (i1 i2 i1)"},
        // ")[]" closes the literal as ")" does, the record marked with bit 5.
        {"(1 2)[] (3 4) [] ((5)`[]) .", "[2]{INOUT HASINTEGER ISVECTOR} d1 (i1 i2) | [2]{INOUT HASINTEGER ISVECTOR} d1 "
                                       "(i3 i4) | [1]{STRUCTURED ISONEELEMENT ISVECTOR ISSTRUCTURE} d2 "
                                       "(<[1]{INOUT HASINTEGER ISONEELEMENT ISVECTOR} d1 (i5)>)"},
        // With no lengths between the brackets RESHAPE gets an empty shape.
        {"(3 4)[ ] .", "[2]{HASINTEGER ISVECTOR} d1 (i3 i4)"},
        {"((1 2 3 4)[2 2] 5) .", "[2]{STRUCTURED HASINTEGER ISVECTOR ISSTRUCTURE} d2 "
                                 "(<[2 2]{HASINTEGER ISARRAY} d1 (i1 i2 i3 i4)> i5)"},
        {"`(1 2 3 4)[4 1] .", "<[4 1]{HASINTEGER ISARRAY} d1 (i1 i2 i3 i4)> {STRUCTURED ISSCALAR ISSTRUCTURE} d2"},
    });
    // Inside a literal every byte of a shape but its lengths, the blanks between them too, is printed.
    translate("((1 2 3 4)[2 2] 5) .");
    EXPECT_EQ(out, " ");
    translate("((1 2 3 4)[2,2]) (1 2 3 4)[2  2] (1 2 3 4)[2,2] .");
    EXPECT_EQ(out, ",,");
    // A length beyond 2^63 is reported and left out.
    translate("(1 2)[1e20 2] .");
    EXPECT_EQ(joined(), "[2]{HASINTEGER ISVECTOR} d1 (i1 i2)");
    EXPECT_EQ(occurrences(err, "\n1100 - A shape of an object can not be so big."), 1);
    // RESHAPE's own error leaves the literal as written.
    translate("(1 2)[-1] .");
    EXPECT_EQ(joined(), "[2]{HASINTEGER ISVECTOR} d1 (i1 i2)");
    EXPECT_NE(err.find("113 - "), std::string::npos);
}

// An interrupt noted where interrupts are not held (INPUT, the Inspect
// prompt) stops the fill of a sentence's shaped literals: the sentence is
// read to its end and dropped, nothing reported, and the interrupt stays
// pending for whoever translates it. A sentence without a shaped literal is
// translated as before; the handlers and the reporting are as they were
// after the fill.
TEST_F(Translator, InterruptNotHeldDropsSentencesWithShapedLiterals) {
    struct Case {
        const char* text;
        bool dropped;
    };
    const Case cases[] = {
        {"(1 2 3)[2 2] SHAPE .", true},
        {"1 2 + (1 2)[3] , .", true},
        {"((1 2 3 4)[2 2] 5) .", true},
        {"`(1 2 3 4)[4 1] .", true},
        {"MONADIC (1 2)[4] + ; @f SET .", true},
        {"(1 2 3) 'a' \"comment\" 4 + .", false},
    };
    struct sigaction before;
    sigaction(SIGINT, nullptr, &before);
    for (const Case& c : cases) {
        interrupt_pending = SIGINT;
        interrupt_stop = 0;
        const int n = translate(c.text);
        EXPECT_EQ(n == 0, c.dropped) << c.text;
        EXPECT_EQ(interrupt_pending, SIGINT) << c.text;
        EXPECT_EQ(out.find("interrupt"), std::string::npos) << c.text;
        EXPECT_EQ(err, "") << c.text;
        EXPECT_EQ(deferreport, 0) << c.text;
        struct sigaction after;
        sigaction(SIGINT, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << c.text;
        // Without the interrupt the same sentence is translated whole.
        interrupt_pending = 0;
        interrupt_stop = 0;
        EXPECT_GT(translate(c.text), 0) << c.text;
    }
}

// A stream that gives one chunk per read, as a terminal gives its lines. A
// chunk that begins with '!' comes with an interrupt, noted while the reader
// waited for it.
struct Chunks {
    std::vector<std::string> parts;
    size_t next = 0;
};

ssize_t readchunk(void* cookie, char* buffer, size_t size) {
    Chunks* c = static_cast<Chunks*>(cookie);
    if (c->next == c->parts.size()) return 0;
    std::string part = c->parts[c->next++];
    if (!part.empty() && part[0] == '!') {
        interrupt_pending = SIGINT;
        part.erase(0, 1);
    }
    const size_t n = part.size() < size ? part.size() : size;
    std::memcpy(buffer, part.data(), n);
    return ssize_t(n);
}

// While interrupts are held, one noted while a sentence is translated
// abandons it at the next token: nothing of it is written, what it had built
// is released, nothing is reported and the interrupt stays pending. At the
// prompt the rest of the line goes with it, and one noted while the input
// waited for a new line is dropped. Where interrupts are not held the
// translator does not look. Each row: the hold, the chunks, then what each
// translation gives in turn (null: abandoned), and whether the interrupt is
// pending after the first.
TEST_F(Translator, HeldInterruptAbandonsTheTranslation) {
    struct HeldCase {
        int hold;
        std::vector<std::string> chunks;
        std::vector<const char*> results;
        bool pending;
    };
    const HeldCase cases[] = {
        {HOLDPROMPT, {"!1 2\n", "!3 .\n", "4 .\n"}, {"i1 | i2 | i3", "i4"}, false},
        {HOLDPROMPT, {"1 2 ", "!3 4 .\n", "5 .\n"}, {nullptr, "i5"}, true},
        {HOLDPROMPT, {"1 2\n", "!3 4\n", "5 .\n", "6 .\n"}, {"i1 | i2 | i3 | i4 | i5", "i6"}, false},
        {HOLDTEXT, {"!1 2 .\n"}, {nullptr}, true},
        {HOLDTEXT, {"MONADIC (1 2 ", "!3)[2 2] \"a comment\" + ; @f SET .\n"}, {nullptr}, true},
        {0, {"!1 2 .\n", "3 .\n"}, {"i1 | i2", "i3"}, true},
    };
    for (const HeldCase& c : cases) {
        std::string name;
        for (const std::string& part : c.chunks) name += part;
        Chunks chunks{c.chunks};
        cookie_io_functions_t io{};
        io.read = readchunk;
        FILE* f = fopencookie(&chunks, "r", io);
        ASSERT_NE(f, nullptr);
        interrupt_pending = 0;
        {
            HeldInterrupts held(c.hold);
            for (size_t i = 0; i < c.results.size(); ++i) {
                cleanup(programme);
                std::memset(static_cast<void*>(programme), 0, sizeof programme);
                capturestderr();
                const int n = fill(programme, scope, quads[0], f, nullptr, 0);
                err = capturedstderr();
                EXPECT_EQ(err, "") << name;
                if (c.results[i]) {
                    EXPECT_GT(n, 0) << name;
                    EXPECT_EQ(joined(), c.results[i]) << name;
                } else {
                    EXPECT_EQ(n, 0) << name;
                    EXPECT_EQ(programme[0].flags, 0u) << name;
                }
                if (i == 0) {
                    EXPECT_EQ(interrupt_pending != 0, c.pending) << name;
                }
                interrupt_pending = 0;
            }
        }
        EXPECT_EQ(holdinginterrupts, 0) << name;
        std::fclose(f);
    }
}

// ---------------------------------------------------------------------------
// Keywords, symbols and forms.

TEST_F(Translator, KeywordsAndSymbols) {
    check({
        {"ADD + - * / | ** ^ v .", "ADD 'ADD' | ADD '+' | SUBTRACT '-' | MULTIPLY '*' | DIVIDE '/' | RESIDUE '|' | "
                                   "POWER '**' | AND '^' | OR 'v'"},
        {"< <= =< ~> > >= => = == ## ~== <> # ~= .",
         "LESS '<' | NOTGREATER '<=' | NOTGREATER '=<' | NOTGREATER '~>' | GREATER '>' | NOTLESS '>=' | "
         "NOTLESS '=>' | EQUIVALENT '=' | IDENTICAL '==' | NOTIDENTICAL '##' | NOTIDENTICAL '~==' | "
         "NOTEQUIVALENT '<>' | NOTEQUIVALENT '#' | NOTEQUIVALENT '~='"},
        {"~^ ~v !^ !v !~^ !~v ~ ? ?? !?? .", "NAND '~^' | NOR '~v' | STRONGAND '!^' | STRONGOR '!v' | "
                                             "STRONGNAND '!~^' | STRONGNOR '!~v' | NOT '~' | ROLL '?' | RANDOM '?" "?' | "
                                             "DEAL '!?" "?'"},
        {"\xB0+ \xB0- \xB0\xB9 \xB0| \xB9 \xBA \xDB \xDA \xA9 \xB1 \xEF \xDE \xDF \xC8 \xC9 \xBD .",
         "CONJUGATE '\xB0+' | NEGATIVE '\xB0-' | DIRECTION '\xB0\xB9' | MAGNITUDE '\xB0|' | MULTIPLY '\xB9' | "
         "DIVIDE '\xBA' | MINIMUM '\xDB' | MAXIMUM '\xDA' | LOGARITHM '\xA9' | CIRCULAR '\xB1' | OR '\xEF' | "
         "NAND '\xDE' | NOR '\xDF' | NOTGREATER '\xC8' | NOTLESS '\xC9' | NOTEQUIVALENT '\xBD'"},
        {"\xF2 , ,[] \xB8 ,[.] \xEA \xEA[] \xEB \xC7 \xC6[] ~~ \xE9 \xE5 \xCE \xAD \xCF [] [][] \\ \\[] \xB2 \xAB.\xAB .",
         "RESHAPE '\xF2' | CATENATE ',' | CATENATEAXIS ',[]' | CATENATELASTAXIS '\xB8' | LAMINATE ',[.]' | "
         "PARTITION '\xEA' | PARTITIONAXIS '\xEA[]' | PICK '\xEB' | DROP '\xC7' | TAKEAXIS '\xC6[]' | WITHOUT '~~' | "
         "INDEXOF '\xE9' | MEMBER '\xE5' | MATRIXDIVIDE '\xCE' | MATCH '\xAD' | INDEXED '\xCF' | INDEX '[]' | "
         "INDEXAXIS '[][]' | EXPAND '\\' | EXPANDAXIS '\\[]' | EXPANDLASTAXIS '\xB2' | INNERPRODUCT '\xAB.\xAB'"},
        {"\xC4 \xC1 \xC0 \xC1\xC0 \xC0\xC0 \xC5 \xC5% ?\xC5 [. ..] :] .] .][. \xCC \xCD \xCC\xCC \xCCo .",
         "ASSIGN '\xC4' | DISCARD '\xC1' | RIGHT '\xC0' | SWAP '\xC1\xC0' | DUPLICATE '\xC0\xC0' | GOTO '\xC5' | "
         "JUMP '\xC5%' | IF '?\xC5' | MARK '[.' | COLLECT '..]' | COLLECT(DISCARD) ':]' | COLLECT(MARK) '.]' | "
         "DISPERSE(MARK) '.][.' | INPUT '\xCC' | QUOTEDIN '\xCD' | OUTPUT(PRINT) '\xCC\xCC' | PRINT(PRINT) '\xCCo'"},
        {"QUADIN TIME VARS FNS SIGN ABS DEGREES CEIL TRUNC INTEGER eX LOGe PI* RANDOMIZE CTG ARCCOSEC .",
         "INPUT 'QUADIN' | TIME 'TIME' | VARIABLES 'VARS' | FUNCTIONS 'FNS' | SIGNUM 'SIGN' | MAGNITUDE 'ABS' | "
         "DEG 'DEGREES' | CEILING 'CEIL' | TRUNCATE 'TRUNC' | TRUNCATE 'INTEGER' | EXPONENTIAL 'eX' | "
         "NATURALLOG 'LOGe' | PITIMES 'PI*' | RANDOMISE 'RANDOMIZE' | COTAN 'CTG' | ACOSEC 'ARCCOSEC'"},
        {"PD BePOW LOG2 REVEAL TOS TELL PRINT READTEXT DUMP CAR CDR SPACE TEXT LENGTH EXEC VERB .",
         "POW2 'PD' | POWE 'BePOW' | LD 'LOG2' | OUTPUT(NOOP) 'REVEAL' | OUTPUT(PRINT) 'TOS' | PRINT(NOOP) 'TELL' | "
         "PRINT(PRINT) 'PRINT' | TEXTREAD 'READTEXT' | DUMPSTACK 'DUMP' | FIRST 'CAR' | REST 'CDR' | "
         "INTERVAL 'SPACE' | FORMAT 'TEXT' | SHAPE 'LENGTH' | EXECUTE 'EXEC' | OPERATOR 'VERB'"},
        {"ATOM FIRSTONE RREST REPEAT FORMTEXT MOD SMALLER POW TRIG CONJUNCTION NOTEQUAL WRITETEXT SED CONS .",
         "ENCLOSE(NUMBER) 'ATOM' | FIRST(FIRST) 'FIRSTONE' | REST(REDUCE) 'RREST' | LOOP(DISCARD) 'REPEAT' | "
         "DISASSEMBLE(TEXTWRITE) 'FORMTEXT' | RESIDUE 'MOD' | MINIMUM 'SMALLER' | POWER 'POW' | CIRCULAR 'TRIG' | "
         "AND 'CONJUNCTION' | NOTEQUIVALENT 'NOTEQUAL' | TEXTWRITE 'WRITETEXT' | STREAMEDIT 'SED' | CATENATE 'CONS'"},
        {"SUM PRODUCT SMALLEST LARGEST ALL ANY SUMROWS ANYLASTAXIS COMPRESSROWS /../ \xB3 \xDC[] \xEC STENCIL .",
         "REDUCE(ADD) 'SUM' | REDUCE(MULTIPLY) 'PRODUCT' | REDUCE(MINIMUM) 'SMALLEST' | REDUCE(MAXIMUM) 'LARGEST' | "
         "REDUCE(AND) 'ALL' | REDUCE(OR) 'ANY' | REDUCELASTAXIS(ADD) 'SUMROWS' | REDUCELASTAXIS(OR) 'ANYLASTAXIS' | "
         "COMPRESSLASTAXIS 'COMPRESSROWS' | REPLICATE '/../' | REPLICATELASTAXIS '\xB3' | ROTATEAXIS '\xDC[]' | "
         "ROTATELASTAXIS '\xEC' | MASK 'STENCIL'"},
        {"DICTIONARY GLOBAL CONTEXT PREVIOUS  CONTEXT NEWCONTEXT NEW\nLARGE\tCONTEXT POP EXCH DUP OPTIMIZED .",
         "CONTEXT 'DICTIONARY' | CONTEXT(BASIC) 'GLOBAL CONTEXT' | CONTEXT(PREVIOUS) 'PREVIOUS  CONTEXT' | "
         "CONTEXT(SMALL) 'NEWCONTEXT' | CONTEXT(LARGE) 'NEW\nLARGE\tCONTEXT' | DISCARD 'POP' | SWAP 'EXCH' | "
         "DUPLICATE 'DUP' | OPTIMISED 'OPTIMIZED'"},
        {"POSTFIX TRACEALL STEPALL RUNALL TEXTEDIT TEXTCALL OFF QUIT .",
         "NOOP 'POSTFIX' | TRACE(REST) 'TRACEALL' | STEP(REST) 'STEPALL' | RUN(REST) 'RUNALL' | EDIT(TEXTREAD) "
         "'TEXTEDIT' | CALL(TEXTREAD) 'TEXTCALL' | ENDPROCESS 'OFF' | ENDPROCESS 'QUIT'"},
        {"LSB OPEN MSB OPEN EXACT MATCH FIRST \"|ELEMENT REDUCING\nREST .",
         "OPEN(SMALL) 'LSB OPEN' | OPEN 'MSB OPEN' | MATCH(EXACT) 'EXACT MATCH' | FIRST(FIRST) 'FIRST \"|ELEMENT' | "
         "REST(REDUCE) 'REDUCING\nREST'"},
        // Operand-only words and WAIT are no keywords.
        {"WAIT SMALL EXACT SGIG .", "var SGIG 'WAIT' bound | var SGIG 'SMALL' bound | var SGIG 'EXACT' bound | "
                                   "var SGIG 'SGIG' bound"},
    });
}

TEST_F(Translator, KeywordBoundaries) {
    check({
        // A keyword needs a following byte that is not a letter, digit or "_"; "+" and its kin need none.
        {"ADD( 1) .", "ADD 'ADD' | [1]{HASINTEGER ISONEELEMENT ISVECTOR} d1 (i1)"},
        {"ADD+ ADD_ ADD1 .", "ADD 'ADD' | ADD '+' | var SGIG 'ADD_' bound | var SGIG 'ADD1' bound"},
        {"vx +x RANDOMISEx .", "OR 'v' | var SGIG 'x' bound | ADD '+' | var SGIG 'x' bound | RANDOMISE 'RANDOMISE' | "
                               "var SGIG 'x' bound"},
        {"READX READ.", "var SGIG 'READX' bound | READ 'READ'"},
        {"x+y a.b .", "var SGIG 'x+y' bound | var SGIG 'a' bound | var SLIL 'b' bound"},
        {"\xB9x \xB9+ .", "var SGIG '\xB9x' bound | MULTIPLY '\xB9' | ADD '+'"},
        // The end of the input also ends a keyword.
        {"1 ADD", "i1 | ADD 'ADD' | ENDPROCESS ''"},
    });
}

TEST_F(Translator, ImplicitOperandsAndDoubleWords) {
    check({
        {"SIN COSINUS ARCTAN ACOSINH .",
         "i1/FUNCTIONCODE!IMPLICIT | CIRCULAR 'SIN' | i2/FUNCTIONCODE!IMPLICIT | CIRCULAR 'COSINUS' | "
         "i-3/FUNCTIONCODE!IMPLICIT | CIRCULAR 'ARCTAN' | i-6/FUNCTIONCODE!IMPLICIT | CIRCULAR 'ACOSINH'"},
        {"SQR CUBE SQRT CBRT .", "r2/FUNCTIONCODE!IMPLICIT | POWER 'SQR' | r3/FUNCTIONCODE!IMPLICIT | POWER 'CUBE' | "
                                 "r0.5/FUNCTIONCODE!IMPLICIT | POWER 'SQRT' | r0.33333333333333331/FUNCTIONCODE!IMPLICIT | "
                                 "POWER 'CBRT'"},
        {"ROOT YIELDTO .", "RECIPROCAL 'ROOT' | POWER 'ROOT' | YIELDTO 'YIELDTO' | RETURN ''"},
    });
}

TEST_F(Translator, OperatorForms) {
    check({
        {"1 2 + OUTERPRODUCT .", "i1 | i2 | OUTERPRODUCT(ADD) '+ OUTERPRODUCT'"},
        {"+ \xB0.\xAB * SCAN - \\\\ MIN \\\\[] + \xB0\xAB\xB2 .",
         "OUTERPRODUCT(ADD) '+ \xB0.\xAB' | SCAN(MULTIPLY) '* SCAN' | SCAN(SUBTRACT) '- \\\\' | "
         "SCANAXIS(MINIMUM) 'MIN \\\\[]' | SCANLASTAXIS(ADD) '+ \xB0\xAB\xB2'"},
        {"+ // + //[] + /-/ * REDUCEROWS + \xB0\xAB/ .",
         "REDUCE(ADD) '+ //' | REDUCEAXIS(ADD) '+ //[]' | REDUCELASTAXIS(ADD) '+ /-/' | "
         "REDUCELASTAXIS(MULTIPLY) '* REDUCEROWS' | REDUCE(ADD) '+ \xB0\xAB/'"},
        {"+ \xAB/ + \xAB/[] + \xAB\xB3 MAX REDUCENWISE .",
         "REDUCENWISE(ADD) '+ \xAB/' | REDUCENWISEAXIS(ADD) '+ \xAB/[]' | REDUCENWISELASTAXIS(ADD) '+ \xAB\xB3' | "
         "REDUCENWISE(MAXIMUM) 'MAX REDUCENWISE'"},
    });
    // Nothing, or no OPERATOR record, before the form: reported, nothing changed.
    translate("1 2 OUTERPRODUCT .");
    EXPECT_EQ(joined(), "i1 | i2");
    EXPECT_EQ(occurrences(err, "\n74 - missing scalar function/operator to the left of OUTERPRODUCT operator.\n"), 1);
    translate("// x REDUCE .");
    EXPECT_EQ(joined(), "var SGIG 'x' bound");
    EXPECT_EQ(occurrences(err, "\n79 - missing scalar function/operator to the left of REDUCE/SCAN operator.\n"), 2);
    translate("MONADIC REDUCE ; .");
    EXPECT_EQ(joined(), "fn 'MONADIC' 1/0 [FUNCTIONEND ';']");
    EXPECT_EQ(occurrences(err, "\n79 - "), 1);
}

TEST_F(Translator, Modifiers) {
    check({
        {"+ ?Y 7 ?N .", "IF_YES(ADD) '+ ?Y' {ISOPERATOR CONDITIONAL YES} | i7 {HASINTEGER ISSCALAR CONDITIONAL}"},
        {"ATOM IF_NO x ?Y .", "IF_NO(ENCLOSE,NUMBER) 'ATOM IF_NO' {ISOPERATOR CONDITIONAL} | "
                              "var SGIG 'x' bound {ISVARIABLE ISOPERATOR CONDITIONAL YES}"},
        {"MONADIC ?Y 1 ; ?N .", "fn 'MONADIC' 1/0 [IF_YES(-5) '?Y' {ISFUNCTION}; i1; FUNCTIONEND ';'] | "
                                "IF_NO(-5) '?N' {ISFUNCTION}"},
        // First in a programme: nothing to act on.
        {"?Y 1 .", "i1"},
        {"WRAP MASK REFLECT\t MASK .", "MASK(WRAP) 'WRAP MASK' | MASK(REFLECT) 'REFLECT MASK'"},
        {"STENCIL .", "MASK 'STENCIL'"},
    });
    translate("1 WRAP 5 MASK .");
    EXPECT_EQ(joined(), "i1 | MASK 'MASK'") << "the byte after WRAP is lost";
    EXPECT_EQ(occurrences(err, "\n982 - WRAP/REFLECT modifier available only for MASK.\n"), 1);
    translate("WRAP\nMASK .");
    EXPECT_EQ(joined(), "MASK(WRAP) 'WRAP MASK'");
    EXPECT_EQ(out, "\n");
}

TEST_F(Translator, CommentsAndQuotedNames) {
    check({
        {"\"a comment\" 1 .", "NOOP(CONTEXT) 'a comment' | i1"},
        {"\xBC" "another\" 2 .", "NOOP(CONTEXT) 'another' | i2"},
        {"\"it spans\nlines. END\" .", "NOOP(CONTEXT) 'it spans\nlines. END'"},
        {"\x02hello world\x03 \x02_q r\x03 \x02$s\x03 @\x02.z\x03 \x02+\x03 .",
         "var SGIG 'hello world' bound | var SAIG 'q r' | var SAIL 's' | addr SLIL 'z' bound | var SGIG '+' bound"},
    });
}

// A user symbol named like a keyword takes its place; "::" gives the built-in back.
TEST_F(Translator, UserSymbolsShadowKeywords) {
    newsymbol("+");
    newsymbol("SIN");
    newsymbol("MASK");
    newsymbol("\"");
    newsymbol("RUN");
    newsymbol("BREAK");
    check({
        {"1 2 + :: + .", "i1 | i2 | var SGIG '+' bound | ADD '+'"},
        {"SIN .", "i1/FUNCTIONCODE!IMPLICIT | var SGIG 'SIN' bound"},
        {"WRAP MASK .", "var SGIG 'MASK' bound"},
        {"\" x .", "var SGIG '\"' bound | var SGIG 'x' bound"},
        {":: \"note\" .", "NOOP(CONTEXT) 'note'"},
        {"RUN BREAK 1 .", "i1"},
        // "::" holds until a built-in record is written.
        {":: x + + .", "var SGIG 'x' bound | ADD '+' | var SGIG '+' bound"},
    });
}

TEST_F(Translator, RunAndBreak) {
    stepping = 1;
    EXPECT_EQ(translate("RUN 1 .", 2), 2);
    EXPECT_EQ(joined(), "i1");
    EXPECT_EQ(stepping, 0) << "at the Inspect prompt RUN clears stepping and writes nothing";
    EXPECT_EQ(translate("RUN ."), 2);
    EXPECT_EQ(joined(), "RUN 'RUN'");
    stepping = 1;
    EXPECT_EQ(translate("RUN ."), 2);
    EXPECT_EQ(joined(), "RUN 'RUN'") << "elsewhere RUN is written, also after an error set stepping";
    EXPECT_EQ(stepping, 1);
    // The Inspect line ends at its newline after RUN: the next line stays unread.
    EXPECT_EQ(translate("1 RUN 2\n3 .", 2), 3);
    EXPECT_EQ(joined(), "i1 | i2");
    EXPECT_STREQ(cursor, "3 .");

    stepping = 1;
    const char* text = "1 'ab' MONADIC 4 .x BREAK 5 .";
    cleanup(programme);
    cursor = text;
    capturestderr();
    int n = fill(programme, scope, quads[0], nullptr, &cursor, 0);
    capturedstderr();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(programme[0].flags, 0u) << "nothing of the sentence is left to run";
    EXPECT_EQ(stepping, 0);
    EXPECT_EQ(cursor, text);
}

// ---------------------------------------------------------------------------
// Names, labels and local variables.

TEST_F(Translator, NamesAtTheOuterLevel) {
    check({
        {"x _y $z .w .", "var SGIG 'x' bound | var SAIG 'y' | var SAIL 'z' | var SLIL 'w' bound"},
        {"@a @_b @$c @.d .", "addr SGIG 'a' bound | addr SAIG 'b' | addr SAIL 'c' | addr SLIL 'd' bound"},
        // After "@" any byte but a newline starts the name, a blank too.
        {"@ x @\nx @\x02q\x03 @_1 @g!h .", "addr SGIG ' x' bound | addr SGIG 'x' bound | addr SGIG 'q' bound | "
                                          "addr SGIG '_1' bound | addr SGIG 'g!h' bound"},
    });
    // Plain names enter the context's base table and are bound there; "." names are not.
    ASSERT_NE(symbol("x"), nullptr);
    EXPECT_EQ(symbol("w"), nullptr);
    translate("x .");
    EXPECT_EQ(programme[0].data, reinterpret_cast<Cell*>(symbol("x")->value));
    EXPECT_EQ(programme[0].link, scope);
    EXPECT_EQ(programme[0].count, 1u);
    EXPECT_EQ(programme[0].arguments, 1);
    // A name left unbound is resolved when it runs: it carries no scope link.
    translate("_y $z .");
    EXPECT_EQ(programme[0].link, nullptr);
    EXPECT_EQ(programme[1].link, nullptr);
    EXPECT_EQ(programme[0].count, 1u);
    // The name bytes that a name drops are printed.
    translate("a\"b(c)d|e .");
    EXPECT_EQ(joined(), "var SGIG 'abcde' bound");
    EXPECT_EQ(out, "\"()|");
}

TEST_F(Translator, OwnTableOfASentence) {
    translate(".a .b @.a x .");
    ASSERT_EQ(records().size(), 4u);
    Scope* own = static_cast<Scope*>(programme[0].link);
    EXPECT_NE(own, scope) << "the first own name pushes a table of the sentence";
    EXPECT_EQ(own->outer, scope);
    EXPECT_EQ(programme[1].link, own);
    EXPECT_EQ(programme[2].link, own);
    EXPECT_EQ(programme[0].data, programme[2].data) << ".a and @.a bind the same entry";
    EXPECT_EQ(programme[3].link, own) << "later names carry the current scope";
    EXPECT_EQ(symbol("a"), nullptr);
    // The next sentence starts again from the caller's scope, with a new table.
    translate(".a .");
    own = static_cast<Scope*>(programme[0].link);
    EXPECT_NE(own, scope);
    EXPECT_EQ(own->outer, scope);
}

TEST_F(Translator, NamesInsideDefinitions) {
    newsymbol("known");
    check({
        {"MONADIC x ; .", "fn 'MONADIC' 1/0 [var SGIG 'x' bound; FUNCTIONEND ';'] {GLOBAL}"},
        {"MONADIC _known $known @_known @$known ; .",
         "fn 'MONADIC' 1/0 [var SAIG 'known'; var SAIL 'known' bound; addr SAIG 'known' bound; addr SAIL 'known' bound; "
         "FUNCTIONEND ';']"},
        {"MONADIC _new ; MONADIC $new ; MONADIC @_new ; .",
         "fn 'MONADIC' 1/0 [var SAIG 'new'; FUNCTIONEND ';'] {GLOBAL} | fn 'MONADIC' 1/0 [var SAIL 'new'; "
         "FUNCTIONEND ';'] {GLOBAL} | fn 'MONADIC' 1/0 [addr SAIG 'new'; FUNCTIONEND ';'] {GLOBAL}"},
        {"MONADIC @$new .w ; .", "fn 'MONADIC' 1/0 [addr SAIL 'new'; var SLIL 'w' bound; FUNCTIONEND ';']"},
        // Marks of the vocabulary.
        {"MONADIC READ ; MONADIC ?? ; MONADIC ASSEMBLE ; MONADIC WIPE ; .",
         "fn 'MONADIC' 1/0 [READ 'READ'; FUNCTIONEND ';'] {INOUT} | fn 'MONADIC' 1/0 [RANDOM '?" "?'; FUNCTIONEND ';'] "
         "{ISPROBABLE} | fn 'MONADIC' 1/0 [ASSEMBLE 'ASSEMBLE'; FUNCTIONEND ';'] {GLOBAL} | fn 'MONADIC' 1/0 "
         "[WIPE 'WIPE'; FUNCTIONEND ';'] {GLOBALCHANGE}"},
        {"MONADIC DISASSEMBLE FORGET ; MONADIC TEXTFORM ; .",
         "fn 'MONADIC' 1/0 [DISASSEMBLE 'DISASSEMBLE'; FORGET 'FORGET'; FUNCTIONEND ';'] {GLOBALCHANGE} | "
         "fn 'MONADIC' 1/0 [DISASSEMBLE(TEXTWRITE) 'TEXTFORM'; FUNCTIONEND ';'] {INOUT}"},
        // ASSIGN and SET mark GLOBALCHANGE when the last name reference was global.
        {"MONADIC @x ASSIGN ; MONADIC @.x ASSIGN ; MONADIC _new SET ; MONADIC @_new SET ; .",
         "fn 'MONADIC' 1/0 [addr SGIG 'x' bound; ASSIGN 'ASSIGN'; FUNCTIONEND ';'] {GLOBAL GLOBALCHANGE} | "
         "fn 'MONADIC' 1/0 [addr SLIL 'x' bound; ASSIGN 'ASSIGN'; FUNCTIONEND ';'] | "
         "fn 'MONADIC' 1/0 [var SAIG 'new'; SET 'SET'; FUNCTIONEND ';'] {GLOBAL GLOBALCHANGE} | "
         "fn 'MONADIC' 1/0 [addr SAIG 'new'; SET 'SET'; FUNCTIONEND ';'] {GLOBAL}"},
        // The mark goes to the innermost open definition only.
        {"MONADIC MONADIC READ ; ; .",
         "fn 'MONADIC' 1/0 [fn 'MONADIC' 1/0 [READ 'READ'; FUNCTIONEND ';'] {INOUT}; FUNCTIONEND ';']"},
    });
}

TEST_F(Translator, OwnTableOfADefinition) {
    translate("MONADIC .a @%L %L ; .b .");
    ASSERT_EQ(records().size(), 2u);
    const DataElement* body = reinterpret_cast<const DataElement*>(programme[0].body);
    Scope* own = static_cast<Scope*>(body[1].link);
    EXPECT_NE(own, scope);
    EXPECT_EQ(own->outer, scope);
    EXPECT_EQ(body[4].opcode, op::FUNCTIONEND);
    EXPECT_EQ(body[4].link, own) << "FUNCTIONEND carries the function's own scope";
    Scope* sentence = static_cast<Scope*>(programme[1].link);
    EXPECT_NE(sentence, own) << "after the definition a . name goes to the sentence's own table";
    EXPECT_NE(sentence, scope);
    EXPECT_EQ(checksmallhash(sentence->table, "a"), nullptr);
    EXPECT_NE(checksmallhash(own->table, "a"), nullptr);
    EXPECT_NE(checksmallhash(own->table, "%L"), nullptr);
    // Without own names the definition keeps the scope it began in.
    translate("MONADIC x ; .");
    body = reinterpret_cast<const DataElement*>(programme[0].body);
    EXPECT_EQ(body[2].link, scope);
}

TEST_F(Translator, Labels) {
    translate("1 2 %L 3 @%L .");
    EXPECT_EQ(joined(), "i1 | i2 | NOOP '%L' | i3 | label '%L'");
    // The label's value is its slot + 2; it lives in the sentence's own table.
    const DataElement* value = reinterpret_cast<const DataElement*>(programme[4].data);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(describe(value), "i4");
    EXPECT_EQ(programme[2].count, 2u);
    EXPECT_EQ(programme[2].name, programme[4].name);
    EXPECT_EQ(symbol("%L"), nullptr);
    // Inside a body positions count from the first code record; after it from the programme again.
    translate("MONADIC 1 %M ; %N @%N .");
    const DataElement* body = reinterpret_cast<const DataElement*>(programme[0].body);
    EXPECT_EQ(describe(body + 2), "NOOP '%M'");
    Scope* own = static_cast<Scope*>(body[3].link);
    HashEntry* m = checksmallhash(own->table, "%M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(describe(m->value), "i3");
    EXPECT_EQ(describe(programme + 1), "NOOP '%N'");
    EXPECT_EQ(describe(reinterpret_cast<const DataElement*>(programme[2].data)), "i3");
}

TEST_F(Translator, LocalVariables) {
    check({
        {"VARS 2 MONADIC &1 &2 @&1 ; .",
         "fn 'VARS 2 MONADIC' 1/2 [local 0; local 1; localaddr 0; FUNCTIONEND ';']"},
    });
    EXPECT_EQ(err, "");
    struct {
        const char* text;
        const char* report;
    } errors[] = {
        {"&1 .", "\n151 - local variables can only be used in functions declaring them.\n"},
        {"MONADIC &1 ; .", "\n151 - "},
        {"VARS 2 MONADIC &3 ; .", "\n152 - local variable number greater then the number of local variables"},
        {"VARS 2 MONADIC &0 ; .", "\n150 - local variable names must be integers > 0.\n"},
        {"VARS 2 MONADIC &-1 ; .", "\n150 - "},
        {"VARS 2 MONADIC &\xAF" "1 ; .", "\n150 - "},
        {"VARS 2 MONADIC MONADIC &1 ; ; .", "\n151 - "},
    };
    for (const auto& e : errors) {
        translate(e.text);
        EXPECT_EQ(occurrences(err, e.report), 1) << e.text << "\n" << err;
    }
    // The record is written in every case.
    translate("VARS 2 MONADIC &0 &99 ; .");
    EXPECT_EQ(joined(), "fn 'VARS 2 MONADIC' 1/2 [local -1; local 98; FUNCTIONEND ';']");
    // After the inner definition the outer one's locals count again.
    translate("VARS 1 MONADIC MONADIC ; &1 ; .");
    EXPECT_EQ(err, "");
}

TEST_F(Translator, VariableReferencesBeyondTheirStack) {
    std::string text = "MONADIC";
    for (int i = 0; i < 513; ++i) text += " @x";
    text += " ;";
    translate((text + " .").c_str());
    EXPECT_EQ(occurrences(err, "\n808 - too many variables in a programme.\n"), 1);
    // Not reset by FUNCTIONEND: the next definition of the same sentence reports again.
    translate((text + " MONADIC @x ; .").c_str());
    EXPECT_EQ(occurrences(err, "\n808 - "), 2);
}

// ---------------------------------------------------------------------------
// Function definitions.

TEST_F(Translator, DefinitionHeaders) {
    check({
        {": + ; NEADIC ; FUNCTION ; NILADIC ; MONADIC ; DYADIC ; TRIADIC ; .",
         "fn ':' -1/0 [ADD '+'; FUNCTIONEND ';'] | fn 'NEADIC' -1/0 [FUNCTIONEND ';'] | "
         "fn 'FUNCTION' -1/0 [FUNCTIONEND ';'] | fn 'NILADIC' 0/0 [FUNCTIONEND ';'] | "
         "fn 'MONADIC' 1/0 [FUNCTIONEND ';'] | fn 'DYADIC' 2/0 [FUNCTIONEND ';'] | fn 'TRIADIC' 3/0 [FUNCTIONEND ';']"},
        {"ARGS 4 FUNCTION ; ARGS4FUNCTION ; ARGS -2 FUNCTION ; .",
         "fn 'ARGS 4 FUNCTION' 4/0 [FUNCTIONEND ';'] | fn 'ARGS4FUNCTION' 4/0 [FUNCTIONEND ';'] | "
         "fn 'ARGS -2 FUNCTION' -2/0 [FUNCTIONEND ';']"},
        {"VARS 3 NILADIC ; VARS 3 DYADIC ; VARS\n1\nTRIADIC ; .",
         "fn 'VARS 3 NILADIC' 0/3 [FUNCTIONEND ';'] | fn 'VARS 3 DYADIC' 2/3 [FUNCTIONEND ';'] | "
         "fn 'VARS\n1\nTRIADIC' 3/1 [FUNCTIONEND ';']"},
        {"ARGS 4 VARS 2 FUNCTION ; VARS 2 ARGS 4 FUNCTION ; VARS \xAF" "1 MONADIC ; .",
         "fn 'ARGS 4 VARS 2 FUNCTION' 4/2 [FUNCTIONEND ';'] | fn 'VARS 2 ARGS 4 FUNCTION' 4/2 [FUNCTIONEND ';'] | "
         "fn 'VARS -1 MONADIC' 1/65535 [FUNCTIONEND ';']"},
        // Counts are kept in 16 bits.
        {"ARGS 65537 FUNCTION ; VARS 65538 MONADIC ; .",
         "fn 'ARGS 65537 FUNCTION' 1/0 [FUNCTIONEND ';'] | fn 'VARS 65538 MONADIC' 1/2 [FUNCTIONEND ';']"},
        // VARS with anything else is the instruction.
        {"VARS 2 .", "VARIABLES 'VARS' | i2"},
        {"MONADIC 1 FUNCTIONEND .", "fn 'MONADIC' 1/0 [i1; FUNCTIONEND 'FUNCTIONEND']"},
    });
    translate("VARS 2 NEADIC ; .");
    EXPECT_EQ(joined(), "fn 'VARS 2 NEADIC' -1/0 [FUNCTIONEND ';']");
    EXPECT_EQ(err, "Warning, a NEADIC can not have local VARS!");
}

TEST_F(Translator, DefinitionBodies) {
    translate("DYADIC + ; .");
    ASSERT_EQ(records().size(), 1u);
    const DataElement& f = programme[0];
    const DataElement* body = reinterpret_cast<const DataElement*>(f.body);
    EXPECT_EQ(f.rank, RK_FUNCTION);
    EXPECT_EQ(f.flags, uint32_t(ISFUNCTION));
    EXPECT_EQ(f.arguments, 2);
    EXPECT_EQ(f.count, 3u);
    EXPECT_EQ(f.link, nullptr);
    EXPECT_EQ(body[0].rank, RK_FUNCTION);
    EXPECT_EQ(body[0].count, 2u);
    EXPECT_EQ(body[0].name, f.name) << "cell 0 shares the header's name";
    EXPECT_EQ(body[0].body, f.body);
    EXPECT_EQ(describe(body + 1), "ADD '+'");
    EXPECT_EQ(describe(body + 2), "FUNCTIONEND ';'");
    EXPECT_EQ(body[2].link, scope);
    EXPECT_EQ(body[3].flags, 0u);
    EXPECT_EQ(body[3].rank, 0);
    // The header and cell 0 share the marks.
    translate("MONADIC READ ; .");
    body = reinterpret_cast<const DataElement*>(programme[0].body);
    EXPECT_EQ(programme[0].flags, uint32_t(ISFUNCTION | INOUT));
    EXPECT_EQ(body[0].flags, uint32_t(ISFUNCTION | INOUT));
}

TEST_F(Translator, ForcedFinishAndStrayClose) {
    translate("MONADIC 1 + .");
    EXPECT_EQ(joined(), "fn 'MONADIC' 1/0 [i1; ADD '+'; FUNCTIONEND '.']");
    EXPECT_EQ(err, "\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n");
    translate("MONADIC MONADIC 1 ; END");
    EXPECT_EQ(joined(), "fn 'MONADIC' 1/0 [fn 'MONADIC' 1/0 [i1; FUNCTIONEND ';']; FUNCTIONEND 'END']");
    EXPECT_EQ(occurrences(err, "forcibly finished"), 1);
    translate("MONADIC MONADIC 2 .");
    EXPECT_EQ(occurrences(err, "forcibly finished"), 2);
    translate("; 1 .");
    EXPECT_EQ(joined(), "i1");
    EXPECT_EQ(err, "[Quelt] error: No FUNCTION pending!\n");
}

TEST_F(Translator, PrivateBodyCopyHoldsWhatABodyOwns) {
    // A function with its own table and a nested definition: the copy must own
    // the FUNCTIONEND link and the nested record's name, link and body, as the
    // translated body does, so that a dying copy leaves every count as it was.
    translate("MONADIC .x MONADIC 1 ; ; .");
    ASSERT_EQ(programme[0].rank, RK_FUNCTION);
    DataElement* body = reinterpret_cast<DataElement*>(programme[0].body);
    ASSERT_EQ(body[2].rank, RK_FUNCTION);
    ASSERT_EQ(body[3].opcode, op::FUNCTIONEND);
    ASSERT_NE(body[3].link, scope) << "the definition has its own table";
    DataElement* inner = reinterpret_cast<DataElement*>(body[2].body);
    std::vector<const void*> blocks = {body[3].link, body[2].name, body[2].body, inner[2].link, body[1].data};
    auto counts = [&] {
        std::vector<int64_t> v;
        for (const void* b : blocks) v.push_back(blockcount(b));
        return v;
    };
    std::vector<int64_t> start = counts();
    for (int round = 0; round < 3; ++round) {
        DataElement* priv = copyfun(&programme[0]);
        DataElement mine = programme[0];
        increment(mine.name);
        mine.body = priv;
        dereferencepoint(&mine);
        EXPECT_EQ(counts(), start) << "round " << round;
    }
    // The function's own link still lives with the function.
    collectscopes(scope);
    EXPECT_EQ(blockcount(body[3].link), start[0]);
}

// ---------------------------------------------------------------------------
// The frame: modes, ends of sentences and of the input, read-ahead.

TEST_F(Translator, SentenceEnds) {
    struct {
        const char* text;
        int mode;
        int stepping;
        int n;
        const char* records;
        const char* rest;
    } cases[] = {
        {"1 2 + .", 0, 0, 4, "i1 | i2 | ADD '+'", ""},
        {"1 2 +\n.\nx", 0, 0, 4, "i1 | i2 | ADD '+'", "x"},
        {"1 2 +\n.\nx", 1, 0, 4, "i1 | i2 | ADD '+'", ".\nx"},
        // The byte read to look for a newline or a longer token is gone; the rest is left.
        {"1 . 2 .", 0, 0, 2, "i1", "2 ."},
        {"ENDX 5", 0, 0, 1, "", " 5"},
        {"END\nX", 0, 0, 1, "", "X"},
        {"1 ENDPROCESS .", 0, 0, 3, "i1 | ENDPROCESS 'ENDPROCESS'", ""},
        {"\n1\n.", 2, 0, 2, "i1", ""},
        {"\n1\n.", 2, 1, 2, "ENDPROCESS ''", "1\n."},
        {"1 2\n", 2, 1, 4, "i1 | i2 | ENDPROCESS ''", ""},
        {"MONADIC 2\n", 2, 1, 3, "fn 'MONADIC' 1/0 [i2; FUNCTIONEND ''] | ENDPROCESS ''", ""},
        {"", 0, 0, 2, "ENDPROCESS ''", ""},
        {"1 2", 1, 0, 4, "i1 | i2 | ENDPROCESS ''", ""},
    };
    for (const auto& c : cases) {
        stepping = c.stepping;
        EXPECT_EQ(translate(c.text, c.mode), c.n) << c.text << " mode " << c.mode;
        EXPECT_EQ(joined(), c.records) << c.text << " mode " << c.mode;
        EXPECT_STREQ(cursor, c.rest) << c.text << " mode " << c.mode;
    }
}

TEST_F(Translator, EndOfInputFinishesDefinitionsAndDropsLiterals) {
    EXPECT_EQ(translate("1 MONADIC 2 MONADIC 3"), 4);
    EXPECT_EQ(joined(), "i1 | fn 'MONADIC' 1/0 [i2; fn 'MONADIC' 1/0 [i3; FUNCTIONEND '']; FUNCTIONEND ''] | ENDPROCESS ''");
    EXPECT_EQ(occurrences(err, "forcibly finished"), 2);
    struct {
        const char* text;
        const char* records;
    } cases[] = {
        {"1 (2 (3", "i1 | ENDPROCESS ''"},
        {"1 'abc", "i1 | ENDPROCESS ''"},
        {"1 (2)[3", "i1 | ENDPROCESS ''"},
        {"1 \"comment", "i1 | ENDPROCESS ''"},
        {"1 WRAP", "i1 | ENDPROCESS ''"},
        {"1 @", "i1 | ENDPROCESS ''"},
        {"1 xyz", "i1 | var SGIG 'xyz' bound | ENDPROCESS ''"},
        {"1 \x02q", "i1 | var SGIG 'q' bound | ENDPROCESS ''"},
    };
    for (const auto& c : cases) {
        int n = translate(c.text);
        EXPECT_EQ(n, static_cast<int>(records().size()) + 1) << c.text;
        EXPECT_EQ(joined(), c.records) << c.text;
    }
}

TEST_F(Translator, StreamInput) {
    // A stream is read a byte at a time: what follows a sentence stays in it. The
    // byte read while the full stop looked for a longer token is gone, and a NUL
    // ends the input of that translation.
    static const char text[] = "1 2 + .\n3 .;4 \0 5 .";
    FILE* f = fmemopen(const_cast<char*>(text), sizeof text - 1, "r");
    ASSERT_NE(f, nullptr);
    const char* expected[] = {"i1 | i2 | ADD '+'", "i3", "i4 | ENDPROCESS ''", "i5"};
    capturestderr();
    for (const char* e : expected) {
        cleanup(programme);
        fill(programme, scope, quads[0], f, nullptr, 0);
        EXPECT_EQ(joined(), e);
    }
    cleanup(programme);
    EXPECT_EQ(fill(programme, scope, quads[0], f, nullptr, 0), 2);
    EXPECT_EQ(joined(), "ENDPROCESS ''");
    capturedstderr();
    std::fclose(f);
}

TEST_F(Translator, BytesNoRuleTakesArePrinted) {
    translate(") !x 1 .");
    EXPECT_EQ(joined(), "var SGIG 'x' bound | i1");
    EXPECT_EQ(out, ")!");
}

// ---------------------------------------------------------------------------
// Capacity.

TEST_F(Translator, ProgrammeStorageLimit) {
    std::string text;
    for (int i = 0; i < 1030; ++i) text += "1 ";
    text += ".";
    EXPECT_EQ(translate(text.c_str()), 1024);
    EXPECT_EQ(occurrences(err, "\n807 - programme storage full.\n"), 7);
    EXPECT_EQ(programme[1022].rank, 0);
    EXPECT_NE(programme[1022].flags, 0u);
    EXPECT_EQ(programme[1023].flags, 0u) << "the END record takes the last slot";
    // A label that does not fit is reported like any record.
    text = "";
    for (int i = 0; i < 1023; ++i) text += "1 ";
    EXPECT_EQ(translate((text + "%L .").c_str()), 1024);
    EXPECT_EQ(occurrences(err, "\n807 - "), 1);
}

TEST_F(Translator, BodyLimit) {
    std::string codes;
    for (int i = 0; i < 1022; ++i) codes += "1 ";
    translate(("MONADIC " + codes + "; .").c_str());
    EXPECT_EQ(err, "");
    EXPECT_EQ(programme[0].count, 1024u);
    const DataElement* body = reinterpret_cast<const DataElement*>(programme[0].body);
    EXPECT_EQ(body[1023].opcode, op::FUNCTIONEND);
    EXPECT_EQ(body[1024].flags, 0u);
    translate(("MONADIC " + codes + "2 3 ; 4 .").c_str());
    EXPECT_EQ(occurrences(err, "\n807 - "), 2);
    EXPECT_EQ(programme[0].count, 1024u);
    EXPECT_EQ(describe(programme + 1), "i4") << "the enclosing programme goes on after the body";
}

TEST_F(Translator, OpenConstructLimit) {
    // 16,583 constructs may be open at once; the next one is refused.
    std::string text;
    for (int i = 0; i < 16584; ++i) text += ": ";
    translate((text + ".").c_str());
    EXPECT_EQ(occurrences(err, "\n807 - "), 1);
    EXPECT_EQ(occurrences(err, "forcibly finished"), 16583);
    EXPECT_EQ(programme[0].rank, RK_FUNCTION);
    EXPECT_EQ(programme[1].flags, 0u);
    // The outer literal takes no entry; 16,583 nested ones fit, the next "(" is dropped.
    std::string nested = "(" + std::string(16584, '(') + std::string(16585, ')') + " .";
    translate(nested.c_str());
    EXPECT_EQ(occurrences(err, "\n807 - "), 1);
    EXPECT_EQ(programme[0].rank, 1);
    EXPECT_EQ(programme[0].depth, 16584);
    EXPECT_EQ(programme[1].flags, 0u);
    EXPECT_EQ(out, ")");
}

}  // namespace

}  // namespace test_translator
}  // namespace
