// The printer of values and programme records: display form (what the user
// sees), full form (re-readable programme text, the format of SAVE and
// DUMPSTACK files) and the descriptive lines of records.
#include "printer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "exception.h"
#include "instructions.h"
#include "numbers.h"


namespace {

constexpr int MAXPRINTNESTING = 2000;  // deeper nesting is refused with 806
constexpr double TWO63 = 9223372036854775808.0;
constexpr double PI = 3.141592653589793;

const char* FULLFMT = "%.17lg";
const char* SHOWFMT = "%.10lg";

void indent(FILE* s, int depth) {
    for (int i = 0; i < depth; ++i) std::fputs("   ", s);
}

// Instruction name with a bound check.
const char* instrname(unsigned code) {
    return code < 270 ? Instructions[code] : "???";
}

// A record's token text: its name, or the instruction's name when it has none.
const char* tokentext(const DataElement* e) {
    return e->name ? e->name : instrname(e->opcode);
}

const char* nameof(const DataElement* e) { return e->name ? e->name : ""; }

void printbits(FILE* s, uint64_t v, int bits) {
    for (int b = bits - 1; b >= 0; --b) std::fputc((v >> b) & 1 ? '1' : '0', s);
}

// One real component. A NaN is written "nan" in full mode so that it reads back.
void printreal(FILE* s, double x, bool full) {
    if (full && std::isnan(x)) {
        std::fputs("nan", s);
        return;
    }
    std::fprintf(s, full ? FULLFMT : SHOWFMT, x);
}

// A real cell in full mode: the text reads back as the same real, never as an
// integer ("7.0", "-0.0", "1.0e+18"; "1e-05" is read as a real already).
void printfullreal(FILE* s, double x) {
    if (std::isnan(x)) {
        std::fputs("nan", s);
        return;
    }
    if (std::isinf(x)) {
        std::fputs(x < 0 ? "-inf" : "inf", s);
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, FULLFMT, x);
    if (!std::strchr(text, '.')) {
        char* e = std::strchr(text, 'e');
        if (!e) {
            std::strcat(text, ".0");
        } else if (e[1] != '-' && std::fabs(x) < TWO63) {
            char exponent[16];
            std::snprintf(exponent, sizeof exponent, "%s", e);
            std::snprintf(e, sizeof text - size_t(e - text), ".0%s", exponent);
        }
    }
    std::fputs(text, s);
}

// An integer element with its BOOLEAN and (full mode) BINARY forms.
void printinteger(FILE* s, int64_t v, uint16_t representation, bool full) {
    if (representation == BOOLEAN) {
        std::fputs(v ? " T" : " F", s);
    } else if (full && representation == BINARY) {
        std::fputs(" 0#", s);
        printbits(s, static_cast<uint64_t>(v), 64);
    } else {
        std::fprintf(s, " %" PRId64, v);
    }
}

// One character inside the quotes of a full-form string: a quote is doubled
// and a double quote (which the translator drops from strings) is written as
// a binary character, so that the text reads back as the same characters.
void printquotedchar(FILE* s, const Cell* c) {
    unsigned char ch = static_cast<unsigned char>(c->value.i[0] & 0xFF);
    if (c->representation == BINARY || ch == '"' || ch == 0) {
        std::fputs("`0#", s);
        printbits(s, ch, 8);
        std::fputc('`', s);
    } else if (ch == '\'') {
        std::fputs("''", s);
    } else {
        std::fputc(ch, s);
    }
}

// Complex, quaternion and octonion elements. A POLAR cell holds magnitude and
// angles, printed as stored.
void printhyper(FILE* s, const Cell* c, bool full) {
    static const char cartsep[] = "ijklmno";
    static const char polarsep[] = "pqrstuv";
    double comp[8];
    int n = hypercomponents(c, comp);
    if (n == 0) {
        std::fputs(" ???", s);
        return;
    }
    bool polar = (c->representation & POLAR) != 0;
    int high = 0;
    for (int j = 1; j < n; ++j)
        if (comp[j] != 0.0 || std::isnan(comp[j])) high = j;
    // In full mode the letters of the kind are always written (9i0, 1j0,
    // 1l0): without them the text reads back as a number of a smaller kind.
    if (full && high < n / 2) high = n / 2;
    bool radians = (c->marks & RADIANS) != 0;
    bool degrees = polar && (c->marks & DEGREES) && high > 0;
    std::fputc(' ', s);
    if (full && c->representation == NUMBER) std::fputc('#', s);
    if (full) {
        // The polar literal is written "d" before "r".
        if (degrees) std::fputc('d', s);
        if (radians) std::fputc('r', s);
    } else {
        if (radians) std::fputc('r', s);
        if (degrees) std::fputc('d', s);
    }
    printreal(s, comp[0], full);
    const char* sep = polar ? polarsep : cartsep;
    for (int j = 1; j <= high; ++j) {
        std::fputc(sep[j - 1], s);
        double v = comp[j];
        if (degrees) v = v / PI * 180;
        printreal(s, v, full);
    }
}

// Set while a nested string is shown quoted inside a value in display form.
thread_local bool quotedindisplay = false;

bool ischarstring(uint32_t flags) {
    return (flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED));
}

void printvalue(FILE* s, DataElement* e, int depth, bool full);
void printrecord(FILE* s, DataElement* e, int depth, bool full);

// An interrupt stops the printing of a value (on the main thread): it is
// reported on a new line and unwinds.
void pollprinting() {
    if (thisprocessor == 0 && interrupt_pending.load(std::memory_order_relaxed) != 0) pollinterrupt();
}

// Axis products P(k) for the display-mode line breaks; null for rank <= 1.
int64_t* axisproducts(const DataElement* e) {
    if (e->rank < 2 || !e->shape) return nullptr;
    int64_t* p = static_cast<int64_t*>(newblock(sizeof(int64_t) * static_cast<size_t>(e->rank)));
    int64_t acc = 1;
    for (int k = 0; k < e->rank; ++k) {
        int64_t len = e->shape[k].value.i[0];
        if (len <= 0 || acc > INT64_MAX / len) acc = 0;  // no breaks beyond an empty or huge axis
        else if (acc) acc *= len;
        p[k] = acc;
    }
    return p;
}

void linebreaks(FILE* s, const int64_t* products, int rank, uint64_t i) {
    if (!products || i == 0) return;
    for (int k = rank - 1; k >= 0; --k)
        if (products[k] > 0 && i % static_cast<uint64_t>(products[k]) == 0) std::fputc('\n', s);
}

// Holds the scratch block of axis products and frees it however the printing ends.
struct ProductsHolder {
    int64_t* p;
    ~ProductsHolder() { release(p); }
};

void printstring(FILE* s, DataElement* e, int depth, bool full) {
    ProductsHolder ph{full ? nullptr : axisproducts(e)};
    if (full) {
        std::fputs(" '", s);
    } else if (depth > 0) {
        std::fputc(' ', s);
    }
    for (uint32_t i = 0; i < e->count; ++i) {
        const Cell* c = &e->data[i];
        if (!full) linebreaks(s, ph.p, e->rank, i);
        if (c->kind == KASCII) {
            if (full) printquotedchar(s, c);
            else std::fputc(static_cast<unsigned char>(c->value.i[0] & 0xFF), s);
        } else if (c->kind == KUNICODE) {
            std::fprintf(s, "%X", static_cast<unsigned>(c->value.i[0] & 0xFFFF));
        } else {
            std::fputs("???", s);
        }
        if (i % 100 == 99) {
            std::fflush(s);
            pollprinting();
        }
    }
    if (full) std::fputc('\'', s);
}

void printsuffixes(FILE* s, const DataElement* e, int depth, bool full) {
    if (!full && depth == 0) return;
    // A string of one character reads back as a character scalar unless its
    // shape is written.
    bool onechar = full && !quotedindisplay && e->rank == 1 && e->count == 1 && ischarstring(e->flags) && !(e->flags & ISSCALAR);
    if ((e->rank >= 2 || onechar) && !(e->flags & ISSCALAR) && e->shape) {
        std::fputs(" [", s);
        for (int k = 0; k < e->rank; ++k) std::fprintf(s, " %" PRId64, e->shape[k].value.i[0]);
        std::fputs(" ]", s);
    }
    if (e->flags & CONDITIONAL) std::fputs(e->flags & YES ? " IF_YES" : " IF_NO", s);
}

void printvalue(FILE* s, DataElement* e, int depth, bool full) {
    if (e->flags & ISEMPTY) {
        if (full && ischarstring(e->flags) && e->rank == 1) {
            // An empty string reads back as one.
            std::fputs(" ''", s);
            printsuffixes(s, e, depth, full);
        } else if (depth > 0 && full) {
            // Inside a literal "#NIL" is not read; an empty pair of parentheses is.
            std::fputs(" ()", s);
            printsuffixes(s, e, depth, full);
        } else if (depth > 0) {
            indent(s, depth);
            std::fputs("#NIL\n", s);
        } else {
            std::fputs(full ? "#NIL\n" : ".\n", s);
        }
        PrintOut = 0;
        return;
    }
    if (!e->data) {
        std::fputs(!full && depth == 0 ? " ." : " #NIL", s);
        PrintOut = 0;
        return;
    }
    if (e->rank == 0) {
        const Cell* c = &e->data[0];
        if (c->marks & IMPLICIT) return;
        if ((c->marks & NAMED) && c->name) {
            std::fputc(' ', s);
            std::fputs(c->name, s);
            return;
        }
    }
    if (ischarstring(e->flags)) {
        printstring(s, e, depth, full);
        printsuffixes(s, e, depth, full);
        std::fflush(s);
        return;
    }

    bool enclosed = (e->flags & ISSCALAR) && (e->flags & STRUCTURED);
    if (enclosed && full && e->count == 1 && e->data[0].kind == KSUBARRAY && e->data[0].value.p[0]) {
        // The full form of an enclosed vector is the literal that reads back
        // as it: a backquote, then the vector's elements in parentheses.
        // (The rank-1 form that ENCLOSE makes is written by printouter.)
        DataElement inner = *static_cast<DataElement*>(e->data[0].value.p[0]);
        if (inner.rank == 1 && !(inner.flags & ISEMPTY) && inner.data) {
            std::fputs(" `(", s);
            inner.depth = 0;              // its elements without parentheses of their own
            inner.flags |= COMPLEXED;     // a string's characters one by one, each quoted
            disass(s, "", &inner, depth + 1, 1);
            std::fputs(" )", s);
            printsuffixes(s, e, depth, full);
            std::fflush(s);
            return;
        }
    }
    bool descriptive = !full && depth == 0;
    bool parens = !enclosed && e->depth != 0 && !descriptive;
    // The elements of an enclosed scalar are shown in display form whatever the mode.
    bool elfull = full && !enclosed;
    bool scalarlike = e->rank == 0 || (e->flags & ISSCALAR);
    bool integralreals = scalarlike || (e->flags & (COMPLEXED | STRUCTURED));
    if (enclosed) std::fputs(" `(", s);
    else if (parens) std::fputs(" (", s);

    ProductsHolder ph{elfull ? nullptr : axisproducts(e)};
    bool lastchar = false;  // the last element shown was a character or a nested string
    bool inrun = false;     // the last element shown was a character (a run goes on)
    for (uint32_t i = 0; i < e->count; ++i) {
        Cell* c = &e->data[i];
        if (!elfull) linebreaks(s, ph.p, e->rank, i);
        bool ischar = false, run = false;
        if ((c->marks & NAMED) && c->name &&
            (c->kind == KSUBARRAY || c->kind == KINTEGER || c->kind == KREAL || c->kind == KCOMPLEX)) {
            std::fputc(' ', s);
            std::fputs(c->name, s);
        } else {
            switch (c->kind) {
                case KSUBARRAY: {
                    DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
                    if (!sub) {
                        std::fputs(" ???", s);
                        break;
                    }
                    DataElement copy = *sub;
                    if (elfull || (copy.rank >= 0 && ischarstring(copy.flags) && !(copy.flags & ISEMPTY))) {
                        // A nested character string is always shown quoted.
                        bool shown = quotedindisplay;
                        if (!elfull) quotedindisplay = true;
                        try {
                            disass(s, "", &copy, depth + 1, 1);
                        } catch (...) {
                            quotedindisplay = shown;
                            throw;
                        }
                        quotedindisplay = shown;
                        ischar = !elfull;
                    } else {
                        disass(s, " ", &copy, depth + 1, 0);
                        std::fputc(' ', s);
                    }
                    break;
                }
                case KASCII: {
                    if (elfull) {
                        if (c->representation == BINARY) {
                            std::fputs(" 0#", s);
                            printbits(s, static_cast<uint64_t>(c->value.i[0] & 0xFF), 8);
                        } else {
                            std::fputs(" '", s);
                            printquotedchar(s, c);
                            std::fputc('\'', s);
                        }
                    } else {
                        if (!inrun) std::fputc(' ', s);
                        std::fputc(static_cast<unsigned char>(c->value.i[0] & 0xFF), s);
                        ischar = run = true;
                    }
                    break;
                }
                case KUNICODE: {
                    unsigned u = static_cast<unsigned>(c->value.i[0] & 0xFFFF);
                    if (elfull) {
                        std::fprintf(s, " '%X'", u);
                    } else {
                        if (!inrun) std::fputc(' ', s);
                        std::fprintf(s, "%X", u);
                        ischar = run = true;
                    }
                    break;
                }
                case KINTEGER:
                    printinteger(s, c->value.i[0], c->representation, elfull);
                    break;
                case KREAL: {
                    double x = c->value.d[0];
                    if (elfull) {
                        std::fputc(' ', s);
                        printfullreal(s, x);
                    } else if (integralreals && std::fabs(x) < TWO63 && std::floor(x) == x) {
                        printinteger(s, static_cast<int64_t>(x), c->representation, elfull);
                    } else {
                        std::fputc(' ', s);
                        printreal(s, x, elfull);
                    }
                    break;
                }
                case KCOMPLEX:
                case KQUATERNION:
                case KOCTONION:
                    printhyper(s, c, elfull);
                    break;
                default:
                    std::fputs(" ???", s);
                    break;
            }
        }
        lastchar = ischar;
        inrun = run;
        if (i % 100 == 99) {
            std::fflush(s);
            pollprinting();
        }
    }

    if (enclosed) std::fputs(" )`", s);
    else if (parens) std::fputs(!full && lastchar ? " " : " )", s);
    printsuffixes(s, e, depth, full);
    std::fflush(s);
}

// ---------------------------------------------------------------------------
// The full form of a value at the outer level: text that reads back as the
// same value. A value that an array or string literal gives back exactly is
// written as that literal; a scalar is written as its literal followed by the
// words that give its cell its representation and marks; any other value is
// a short sentence that builds it: MARK, each element, COLLECT, its shape and
// RESHAPE. A sentence holds at most PROGRAMMERECORDS records, so a full stop
// is written now and then between the elements of a long one; the stack
// stays as it is across it.

constexpr long SENTENCERECORDS = 300;  // records written before a full stop (a sentence holds 1,023)
constexpr uint32_t COLLECTED = 256;     // elements collected at a time
thread_local long sentencerecords = 0;  // records written since the last full stop
thread_local int listings = 0;          // FullFormListing objects alive
// Searches for the cartesian value of a POLAR number that found nothing in
// the value being written; beyond a few the polar literal is written at once,
// so that a large value of such numbers is written in reasonable time.
thread_local int searchesfailed = 0;
constexpr int SEARCHES = 64;

void countrecords(FILE* s, long n) {
    if (sentencerecords > SENTENCERECORDS) {
        std::fputs(" .\n", s);
        sentencerecords = 0;
    }
    sentencerecords += n;
}

uint16_t keptmarks(const Cell* c) { return c->marks & uint16_t(~PROBABLE); }

// Named constants that an array literal does not read.
bool namedinliteral(const char* name) {
    static const char* const outside[] = {"#LOGE2", "#LOGe2", "#LOGE10", "#LOGe10", "#1_SQRT2", "#END", "#NIL"};
    if (name[0] == '-') ++name;
    for (const char* o : outside)
        if (std::strcmp(name, o) == 0) return false;
    return true;
}

bool namedcell(const Cell* c) {
    return (c->marks & NAMED) && c->name &&
           (c->kind == KSUBARRAY || c->kind == KINTEGER || c->kind == KREAL || c->kind == KCOMPLEX);
}

// An integer that the translator reads back from its decimal text (through a real).
bool decimalinteger(int64_t v) {
    double d = static_cast<double>(v);
    if (d >= TWO63) return v == INT64_MAX;
    return static_cast<int64_t>(d) == v;
}

// A character that a string literal gives back as itself.
bool literalcharacter(const Cell* c) {
    if (c->kind != KASCII || keptmarks(c) != 0) return false;
    if (c->representation == BINARY) return true;
    // A string drops a double quote, and a file is read up to its first NUL.
    const unsigned ch = static_cast<unsigned>(c->value.i[0] & 0xFF);
    return c->representation == 0 && ch != '"' && ch != 0;
}

// An element that an array literal writes as itself.
bool literalcell(const Cell* c) {
    if (namedcell(c)) return c->kind != KSUBARRAY && namedinliteral(c->name);
    // The marks of integers and reals are not written (a sentence cannot give
    // them either); hypercomplex numbers keep RADIANS in their literal.
    const bool hyper = c->kind == KCOMPLEX || c->kind == KQUATERNION || c->kind == KOCTONION;
    if (hyper && (keptmarks(c) & ~uint16_t(RADIANS))) return false;
    switch (c->kind) {
        case KINTEGER:
            if (c->representation == BOOLEAN) return c->value.i[0] == 0 || c->value.i[0] == 1;
            return c->representation == BINARY || decimalinteger(c->value.i[0]);
        case KREAL: return c->representation != BINARY && c->representation != LOGICAL;
        case KCOMPLEX:
        case KQUATERNION:
        case KOCTONION:
            return (c->representation == NUMBER || c->representation == CARTESIAN) &&
                   (c->kind != KOCTONION || c->value.p[0]);
        default: return false;
    }
}

// Whether the literal of a value of rank 1 or more reads back exactly as it
// (its depth included: a literal is one deeper than its deepest element).
bool literalvalue(const DataElement* e) {
    if (e->rank < 1 || (e->flags & ISSCALAR)) return false;
    if ((e->flags & ISEMPTY) || !e->data || e->count == 0) return e->depth == 1;
    if (ischarstring(e->flags)) {
        for (uint32_t i = 0; i < e->count; ++i)
            if (!literalcharacter(&e->data[i])) return false;
        return e->depth == 1;
    }
    int depth = 1;
    for (uint32_t i = 0; i < e->count; ++i) {
        const Cell* c = &e->data[i];
        if (c->kind != KSUBARRAY) {
            if (!literalcell(c)) return false;
            continue;
        }
        if (namedcell(c)) return false;
        const DataElement* sub = static_cast<const DataElement*>(c->value.p[0]);
        if (!sub || sub->rank < 0) return false;
        if (sub->rank == 0) {
            // A string of one character inside a literal is a character scalar.
            if (!ischarstring(sub->flags) || !sub->data || sub->count != 1 || sub->depth != 0 ||
                !literalcharacter(&sub->data[0]))
                return false;
        } else if (!literalvalue(sub)) {
            return false;
        }
        if (sub->depth + 1 > depth) depth = sub->depth + 1;
    }
    return e->depth == depth;
}

// The distance of two reals in units in the last place (capped).
double ulps(double a, double b) {
    auto ordered = [](double x) {
        int64_t w = bitsof(x);
        return w < 0 ? INT64_MIN - w - 1 : w;  // the order of the reals, -0.0 below 0.0
    };
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : 1e30;
    long double d = static_cast<long double>(ordered(a)) - static_cast<long double>(ordered(b));
    return static_cast<double>(d < 0 ? -d : d);
}

// The polar and the cartesian form of n components, as POLAR and CARTESIAN
// make them.
void polarof(int n, double* out, const double* in) {
    if (n == 2) polarcomplex(out, in);
    else if (n == 4) polarquat(out, in);
    else polarocto(out, in);
}

void cartesianof(int n, double* out, const double* in) {
    if (n == 2) cartesiancomplex(out, in);
    else if (n == 4) cartesianquat(out, in);
    else cartesianocto(out, in);
}

// The polar form is found one angle after another: the last angle depends
// only on the last two cartesian components, each angle before it on one
// more component (and on those after it), the magnitude on all. So the
// components are chosen a level at a time, each among its neighbours in
// units in the last place that give the angle of that level exactly, and
// the choices are tried depth first.
struct PolarLevel {
    int coords[2];  // the components chosen at this level
    int ncoords;
    int checks[2];  // the polar components that must then be exact
    int nchecks;
};

bool solvelevels(const double* comp, int n, const PolarLevel* levels, int nlevels, double* x, int level,
                 long& budget) {
    if (level == nlevels) return true;
    const PolarLevel& L = levels[level];
    // Octonions need fewer neighbours and many levels; quaternions near a
    // pole of their angles need more.
    const int reach = n == 8 ? 8 : L.ncoords == 2 ? 16 : 48;
    const int side = 2 * reach + 1;
    const int tries = L.ncoords == 2 ? side * side : side;
    double keep[2] = {x[L.coords[0]], L.ncoords == 2 ? x[L.coords[1]] : 0.0};
    for (int t = 0; t < tries && budget > 0; ++t) {
        int rest = t;
        for (int c = 0; c < L.ncoords; ++c) {
            uint64_t w = static_cast<uint64_t>(bitsof(keep[c])) + static_cast<uint64_t>(rest % side - reach);
            rest /= side;
            std::memcpy(&x[L.coords[c]], &w, sizeof w);
        }
        double back[8];
        --budget;
        polarof(n, back, x);
        bool exact = true;
        for (int c = 0; c < L.nchecks; ++c)
            if (bitsof(back[L.checks[c]]) != bitsof(comp[L.checks[c]])) exact = false;
        if (exact && solvelevels(comp, n, levels, nlevels, x, level + 1, budget)) return true;
    }
    x[L.coords[0]] = keep[0];
    if (L.ncoords == 2) x[L.coords[1]] = keep[1];
    return false;
}

// The same search from base (the cartesian form of comp), level by level.
bool solvepolar(const double* comp, int n, const double* base, double* cart) {
    PolarLevel levels[8];
    int nlevels = 0;
    long budget = 200000;
    auto tryfrom = [&](const double* start) {
        double x[8];
        std::memcpy(x, start, sizeof x);
        if (!solvelevels(comp, n, levels, nlevels, x, 0, budget)) return false;
        // The levels leave the angles after the last non-zero component
        // unchecked: the whole polar form must be comp.
        double back[8];
        polarof(n, back, x);
        for (int k = 0; k < n; ++k)
            if (bitsof(back[k]) != bitsof(comp[k])) return false;
        std::memcpy(cart, x, sizeof(double) * size_t(n));
        return true;
    };
    if (n == 2) {
        levels[nlevels++] = {{0, 1}, 2, {0, 1}, 2};
        return tryfrom(base);
    }
    if (n == 4) {
        levels[nlevels++] = {{0, 1}, 2, {1, 0}, 1};
        levels[nlevels++] = {{2, 0}, 1, {2, 0}, 1};
        levels[nlevels++] = {{3, 0}, 1, {3, 0}, 2};
        return tryfrom(base);
    }
    // Octonions: the polar form ends with the last non-zero component of
    // the eight (at least the sixth); those after it stay 0.
    for (int d = 8; d >= 5; --d) {
        double start[8];
        std::memcpy(start, base, sizeof start);
        for (int j = d; j < 8; ++j) start[j] = 0.0;
        nlevels = 0;
        levels[nlevels++] = {{d - 2, d - 1}, 2, {d - 1, 0}, 1};
        for (int k = d - 2; k >= 2; --k) levels[nlevels++] = {{k - 1, 0}, 1, {k, 0}, 1};
        levels[nlevels++] = {{0, 0}, 1, {1, 0}, 2};
        if (tryfrom(start)) return true;
    }
    return false;
}

// The search of cartesianfor from base, near the components sought.
bool searchfrom(const double* comp, int n, const double* base, double* cart, bool towards) {
    auto distance = [&](const double* x) {
        double back[8], d = 0;
        if (towards) polarof(n, back, x);
        else cartesianof(n, back, x);
        for (int k = 0; k < n; ++k) d += std::min(ulps(back[k], comp[k]), 1e15);
        return d;
    };
    double largest = 0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(base[k]));
    static const int64_t steps[] = {1, 2, 3, 4, 6, 8, 12, 16, 32, 64, 256, 1024, 4096, 65536};
    // Components at or near 0 are tried as 0.0 and as -0.0 (the sign of a
    // zero decides an angle).
    int zeros[8], z = 0;
    for (int k = 0; k < n; ++k)
        if (std::fabs(base[k]) < 1e-14 * largest && z < 4) zeros[z++] = k;
    for (int start = -1; start < (1 << z); ++start) {
        double x[8];
        std::memcpy(x, base, sizeof x);
        for (int j = 0; start >= 0 && j < z; ++j) x[zeros[j]] = (start >> j) & 1 ? -0.0 : 0.0;
        double best = distance(x);
        for (int round = 0; round < 40 && best > 0; ++round) {
            bool improved = false;
            for (int k = 0; k < n && best > 0; ++k) {
                for (int64_t step : steps) {
                    for (int sign = -1; sign <= 1; sign += 2) {
                        double keep = x[k];
                        uint64_t w = static_cast<uint64_t>(bitsof(keep)) + static_cast<uint64_t>(sign * step);
                        double moved;
                        std::memcpy(&moved, &w, sizeof moved);
                        if (std::isnan(moved) || std::signbit(moved) != std::signbit(keep)) continue;
                        x[k] = moved;
                        double d = distance(x);
                        if (d < best) {
                            best = d;
                            improved = true;
                        } else {
                            x[k] = keep;
                        }
                    }
                }
            }
            if (!improved) break;
        }
        if (best > 0) {
            // Every combination of small moves around the nearest found.
            const int reach = n == 2 ? 12 : n == 4 ? 3 : 1;
            const int side = 2 * reach + 1;
            long tries = 1;
            for (int k = 0; k < n; ++k) tries *= side;
            double centre[8], trial[8];
            std::memcpy(centre, x, sizeof centre);
            for (long t = 0; t < tries && best > 0; ++t) {
                long rest = t;
                for (int k = 0; k < n; ++k) {
                    uint64_t w = static_cast<uint64_t>(bitsof(centre[k])) + static_cast<uint64_t>(rest % side - reach);
                    rest /= side;
                    std::memcpy(&trial[k], &w, sizeof w);
                }
                if (distance(trial) == 0) {
                    std::memcpy(x, trial, sizeof x);
                    best = 0;
                }
            }
        }
        if (best == 0) {
            std::memcpy(cart, x, sizeof(double) * size_t(n));
            return true;
        }
    }
    return towards && solvepolar(comp, n, base, cart);
}

// The cartesian components whose polar form, as POLAR makes it, is exactly
// comp (n of them); false when none is found. The polar conversions lose
// bits, so the cartesian form of comp is only near the components sought:
// each component is moved by units in the last place while the polar form
// comes nearer to comp, starting also from components near 0 made 0.
// With towards false the search runs the other way: the polar components
// whose cartesian form, as CARTESIAN makes it of a NUMBER cell, is comp.
bool cartesianfor(const double* comp, int n, double* cart, bool towards = true) {
    double base[8];
    if (towards) cartesianof(n, base, comp);
    else polarof(n, base, comp);
    bool finite = true;
    for (int k = 0; k < n; ++k) finite = finite && std::isfinite(base[k]);
    if (!towards || finite) return searchfrom(comp, n, base, cart, towards);
    // An infinite or NaN magnitude: its cartesian form holds inf * 0 = NaN
    // wherever the angles give a component 0. The search starts instead from
    // the direction of the angles (an angle that the magnitude made NaN taken
    // as 0), scaled with its zeros kept:
    // - by the magnitude itself;
    // - for an infinite one, by a finite magnitude whose square overflows,
    //   near the components of a sum of squares that overflowed; and again
    //   with the angle itself for the sine of an angle too small to count;
    // - for a NaN one, the first component NaN and the NaN angles right
    //   angles, so that the other components keep the angles they give.
    const bool infinite = std::isinf(comp[0]);
    for (int t = 0; t < (infinite ? 3 : 2); ++t) {
        const bool nanfirst = !infinite && t == 1, smallangles = t == 2;
        double unit[8], direction[8];
        unit[0] = 1.0;
        for (int k = 1; k < n; ++k) unit[k] = std::isnan(comp[k]) ? (nanfirst ? PI / 2 : 0.0) : comp[k];
        cartesianof(n, direction, unit);
        const double scale = t == 0 ? comp[0] : nanfirst ? 1.0 : 1e300;
        for (int k = 0; k < n; ++k) {
            const double d = direction[k] == 0 && smallangles && k > 0 ? comp[k] : direction[k];
            base[k] = d == 0 ? d : d * scale;
        }
        if (nanfirst) base[0] = comp[0];
        if (searchfrom(comp, n, base, cart, true)) return true;
    }
    return false;
}

// The literal of a hypercomplex number from its components: "#" for NUMBER,
// "r" for RADIANS, the letters of the kind (cartesian or polar).
void printcomponents(FILE* s, const double* comp, int n, bool number, bool radians, bool polar) {
    static const char cartsep[] = "ijklmno";
    static const char polarsep[] = "pqrstuv";
    int high = n / 2;
    for (int j = high + 1; j < n; ++j)
        if (comp[j] != 0.0 || std::signbit(comp[j]) || std::isnan(comp[j])) high = j;
    std::fputc(' ', s);
    if (number) std::fputc('#', s);
    if (radians) std::fputc('r', s);
    printreal(s, comp[0], true);
    for (int j = 1; j <= high; ++j) {
        std::fputc((polar ? polarsep : cartsep)[j - 1], s);
        printreal(s, comp[j], true);
    }
}

// Whether the polar literal in degrees of a POLAR cell reads back as it: the
// angles written in degrees are made radians, cartesian and polar again.
bool readsback(const Cell* c, const double* comp, int n) {
    double read[8], cart[8], back[8];
    read[0] = comp[0];
    for (int k = 1; k < n; ++k) {
        char text[48];
        std::snprintf(text, sizeof text, FULLFMT, comp[k] / PI * 180);
        read[k] = std::strtod(text, nullptr) / 180 * PI;
    }
    cartesianof(n, cart, read);
    polarof(n, back, cart);
    for (int k = 0; k < n; ++k)
        if (bitsof(back[k]) != bitsof(comp[k])) return false;
    return c->representation == POLAR;
}

// A hypercomplex scalar: its literal, then the words for its form and marks.
void printhyperscalar(FILE* s, const Cell* c) {
    double comp[8];
    int n = hypercomponents(c, comp);
    if (n == 0) {
        std::fputs(" ???", s);
        countrecords(s, 1);
        return;
    }
    const uint16_t rep = c->representation;
    const bool radians = (c->marks & RADIANS) != 0;
    long records = 1;
    if (rep & POLAR) {
        // The polar literal stores the polar form of its cartesian value; a
        // cartesian literal made POLAR stores the polar form of itself.
        double cart[8], back[8];
        bool exact = false;
        if (rep == POLAR) {
            cartesianof(n, cart, comp);
            polarof(n, back, cart);
            exact = true;
            for (int k = 0; k < n; ++k)
                if (bitsof(back[k]) != bitsof(comp[k])) exact = false;
        }
        if (exact && (c->marks & DEGREES) && readsback(c, comp, n)) {
            printhyper(s, c, true);  // the polar literal in degrees
            countrecords(s, 1);
            return;
        }
        if (exact) {
            printcomponents(s, comp, n, false, radians, true);
        } else if (searchesfailed < SEARCHES && cartesianfor(comp, n, cart)) {
            printcomponents(s, cart, n, rep & NUMBER, radians, false);
            std::fputs(" POLAR", s);
            ++records;
        } else {
            ++searchesfailed;
            printcomponents(s, comp, n, false, radians, true);  // the nearest there is
        }
    } else if (rep == (CARTESIAN | NUMBER)) {
        // Only CARTESIAN of a NUMBER cell gives this form, reading the
        // cell's components as polar coordinates: those are written.
        double polar[8];
        if (searchesfailed < SEARCHES && cartesianfor(comp, n, polar, false)) {
            printcomponents(s, polar, n, true, radians, false);
            std::fputs(" CARTESIAN", s);
            ++records;
        } else {
            ++searchesfailed;
            printcomponents(s, comp, n, false, radians, false);  // the cartesian value
        }
    } else {
        printcomponents(s, comp, n, rep == NUMBER, radians, false);
        const char* word = rep == BOOLEAN           ? " BOOLEAN"
                           : rep == LOGICAL           ? " LOGICAL"
                                                      : nullptr;
        if (word) {
            std::fputs(word, s);
            ++records;
        }
    }
    if (c->marks & DEGREES) {
        std::fputs(" DEG", s);
        ++records;
    }
    countrecords(s, records);
}

// One cell as a scalar: the text pushes a scalar holding exactly that cell.
void printscalarcell(FILE* s, const Cell* c) {
    if ((c->marks & NAMED) && c->name) {
        std::fputc(' ', s);
        std::fputs(c->name, s);
        countrecords(s, 1);
        return;
    }
    long records = 1;
    switch (c->kind) {
        case KINTEGER: {
            int64_t v = c->value.i[0];
            if (c->representation != BOOLEAN && c->representation != BINARY && !decimalinteger(v)) {
                // Beyond 2^53 the decimal text would be rounded through a real.
                std::fputs(" 0#", s);
                printbits(s, static_cast<uint64_t>(v), 64);
                std::fputs(" NUMBER", s);
                ++records;
            } else {
                printinteger(s, v, c->representation, true);
            }
            break;
        }
        case KREAL:
            std::fputc(' ', s);
            printfullreal(s, c->value.d[0]);
            if (c->representation == BINARY || c->representation == LOGICAL) {
                std::fputs(c->representation == BINARY ? " BINARY" : " LOGICAL", s);
                ++records;
            }
            break;
        case KASCII: {
            unsigned ch = static_cast<unsigned>(c->value.i[0] & 0xFF);
            if (c->representation == BINARY) {
                std::fputs(" 0#", s);
                printbits(s, ch, 8);
            } else if (ch == '"' || ch == 0) {
                // A string drops a double quote and a file ends at NUL: their
                // codes give them back.
                std::fputs(ch ? " 0#00100010 NUMBER ENASCII" : " 0 ENASCII", s);
                records += ch ? 2 : 1;
            } else {
                std::fputs(" '", s);
                printquotedchar(s, c);
                std::fputc('\'', s);
            }
            break;
        }
        case KUNICODE:
            std::fprintf(s, " '%X'", static_cast<unsigned>(c->value.i[0] & 0xFFFF));
            break;
        case KCOMPLEX:
        case KQUATERNION:
        case KOCTONION:
            printhyperscalar(s, c);
            return;
        default:
            std::fputs(" ???", s);
            break;
    }
    countrecords(s, records);
}

void printouter(FILE* s, DataElement* e);

// The shape as an integer vector literal, then RESHAPE.
void printreshape(FILE* s, const DataElement* e) {
    std::fputs(" (", s);
    for (int k = 0; k < e->rank; ++k) std::fprintf(s, " %" PRId64, e->shape[k].value.i[0]);
    std::fputs(" ) RESHAPE", s);
    countrecords(s, 2);
}

// One element of a value built by a sentence: the entry that COLLECT makes
// that element of.
void printentry(FILE* s, const Cell* c, int depth) {
    if (c->kind == KSUBARRAY && !namedcell(c)) {
        DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
        if (!sub) {
            std::fputs(" ???", s);
            countrecords(s, 1);
            return;
        }
        if (sub->rank == 1 && sub->depth + 1 > depth && !(sub->flags & ISEMPTY) && !ischarstring(sub->flags) &&
            literalvalue(sub)) {
            // COLLECT makes a vector one deeper than the values it nests, but
            // takes the element of an enclosed scalar without its depth: a
            // value shallower than its elements is built from enclosed ones.
            DataElement inner = *sub;
            inner.depth = 0;  // its elements without parentheses of their own
            std::fputs(" `(", s);
            printvalue(s, &inner, 1, true);
            std::fputs(" )", s);
            countrecords(s, 1);
            return;
        }
        if (sub->rank == 0 && ischarstring(sub->flags) && sub->data && sub->count == 1 &&
            literalcharacter(&sub->data[0])) {
            // A nested character scalar: the first element of a literal holding it.
            DataElement copy = *sub;
            std::fputs(" (", s);
            printvalue(s, &copy, 1, true);
            std::fputs(" 0 ) FIRST", s);
            countrecords(s, 2);
            return;
        }
        const Cell* code = sub->rank == 0 && sub->data && sub->count == 1 ? &sub->data[0] : nullptr;
        if (code && code->kind == KINTEGER && code->representation == NUMBER && !(code->marks & NAMED) &&
            code->value.i[0] >= 0 && code->value.i[0] <= 255 && sub->depth == 0) {
            // A nested integer scalar as DEASCII makes it of a nested character.
            Cell character = *code;
            character.kind = KASCII;
            character.representation = 0;
            std::fputs(" ( '", s);
            printquotedchar(s, &character);
            std::fputs("' 0 ) FIRST DEASCII", s);
            countrecords(s, 3);
            return;
        }
        DataElement copy = *sub;
        printouter(s, &copy);
        return;
    }
    printscalarcell(s, c);
}

// A value of rank 1 or more built by a sentence: MARK, its elements, COLLECT
// (in runs joined by CATENATE), its shape and RESHAPE.
void printbuilt(FILE* s, DataElement* e) {
    const uint32_t n = e->count;
    uint32_t i = 0;
    bool first = true;
    while (i < n) {
        // A run of one element would not make a vector: the last run has two.
        uint32_t run = n - i <= COLLECTED ? n - i : n - i == COLLECTED + 1 ? COLLECTED - 1 : COLLECTED;
        std::fputs(" MARK", s);
        countrecords(s, 1);
        for (uint32_t j = 0; j < run; ++j) printentry(s, &e->data[i + j], e->depth);
        // One element alone: collected twice and cut to one by the shape.
        if (n == 1) printentry(s, &e->data[0], e->depth);
        std::fputs(first ? " COLLECT" : " COLLECT ,", s);
        countrecords(s, first ? 1 : 2);
        first = false;
        i += run;
        if (i % 100 == 0) pollprinting();
    }
    printreshape(s, e);
}

void printouter(FILE* s, DataElement* e) {
    if (e->rank < 0) {
        printrecord(s, e, 0, true);
        countrecords(s, 1);
        return;
    }
    if ((e->flags & ISEMPTY) || !e->data || e->count == 0) {
        if (e->depth == 0 && e->rank == 1) {
            printvalue(s, e, 0, true);  // #NIL
            countrecords(s, 1);
        } else if (e->depth == 0) {
            std::fputs(" MARK COLLECT", s);
            countrecords(s, 2);
            printreshape(s, e);
        } else {
            std::fputs(ischarstring(e->flags) ? " ''" : " ()", s);
            printsuffixes(s, e, 1, true);
            countrecords(s, 1);
        }
        PrintOut = 0;
        return;
    }
    const bool enclosed = (e->flags & ISSCALAR) && (e->flags & STRUCTURED) && e->count == 1 &&
                          e->data[0].kind == KSUBARRAY && e->data[0].value.p[0];
    if (e->rank == 0 && !enclosed) {
        const Cell* c = &e->data[0];
        if (c->marks & IMPLICIT) return;
        printscalarcell(s, c);
        std::fflush(s);
        return;
    }
    if (enclosed && e->rank >= 1) {
        // The form that ENCLOSE makes: its contents, then ENCLOSE.
        DataElement inner = *static_cast<DataElement*>(e->data[0].value.p[0]);
        printouter(s, &inner);
        std::fputs(" ENCLOSE", s);
        countrecords(s, 1);
        std::fflush(s);
        return;
    }
    if (enclosed || literalvalue(e)) {
        printvalue(s, e, 0, true);
        countrecords(s, 1);
        return;
    }
    printbuilt(s, e);
    std::fflush(s);
}

// The function listing of a FUNCTION record, in either mode.
void printfunction(FILE* s, DataElement* e, int depth) {
    std::fputc('\n', s);
    indent(s, depth);
    if (e->arguments < 0) {
        if (e->name) std::fprintf(s, " %s", e->name);
        else std::fputs(" :", s);
    } else {
        if (e->locals) std::fprintf(s, " VARS %d", static_cast<int>(e->locals));
        switch (e->arguments) {
            case 0: std::fputs(" NILADIC", s); break;
            case 1: std::fputs(" MONADIC", s); break;
            case 2: std::fputs(" DYADIC", s); break;
            case 3: std::fputs(" TRIADIC", s); break;
            // The header keyword FUNCTION is needed for the text to read back.
            default: std::fprintf(s, " ARGS %d FUNCTION", static_cast<int>(e->arguments)); break;
        }
        std::fputc('\n', s);
        indent(s, depth + 1);
    }
    DataElement* body = static_cast<DataElement*>(e->body);
    if (body) {
        for (DataElement* r = body + 1; r->flags != 0; ++r) {
            DataElement copy = *r;
            disass(s, "", &copy, depth + 1, 1);
        }
    }
    if (e->flags & ISOPERATOR) std::fputs(" OPERATOR", s);
    std::fputc('\n', s);
    indent(s, depth);
}

// The local's number held by a LOCAL VARIABLE or LOCAL ADDRESS record.
long localnumber(const DataElement* e) {
    const Cell* c = static_cast<const Cell*>(e->datap);
    return c ? static_cast<long>(c->value.i[0]) : -1;
}

void printvariable(FILE* s, DataElement* e, int depth, bool descriptive) {
    const char* what = e->rank == RK_ADDRESS ? " ADDRESS:\t" : " VARIABLE:\t";
    bool address = e->rank == RK_ADDRESS;
    const char* global = (e->flags & ISOPERATOR) ? " . GLOBAL" : " .";
    const char* name = nameof(e);
    const char* prefix = "";  // the name's scope sign
    switch (e->scope) {
        case op::SAIG: prefix = "_"; break;
        case op::SAIL: prefix = "$"; break;
        case op::SLIL: prefix = "."; break;
        default: break;
    }
    if (descriptive) {
        switch (e->scope) {
            case op::SGIG: std::fprintf(s, "%s%s%s", global, what, name); break;
            case op::SAIG: std::fprintf(s, " . SAIG%s%s%s_%s", global, what, address ? "" : " ", name); break;
            case op::SAIL: std::fprintf(s, " . SAIL%s%s$%s", what, address ? "" : " ", name); break;
            case op::SLIL: std::fprintf(s, " . LOCAL%s%s.%s", what, address ? "" : " ", name); break;
            default: std::fprintf(s, "%s%s", what, name); break;
        }
        return;
    }
    if (address) {
        std::fprintf(s, " @%s%s", prefix, name);
        return;
    }
    std::fputc('\n', s);
    indent(s, depth);
    if (*prefix) std::fprintf(s, " %s%s", prefix, name);
    else std::fputs(name, s);
}

void printoperator(FILE* s, DataElement* e, int depth, bool descriptive) {
    const char* text = tokentext(e);
    unsigned code = e->opcode;
    if (code == op::PRINT) {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s\n", text);
        else std::fprintf(s, " %s", text);
    } else if (code == op::OUTERPRODUCT || (code >= op::SCAN && code <= op::REDUCENWISELASTAXIS)) {
        if (descriptive)
            std::fprintf(s, " . OPERATOR:\t\t%s . OPERATOR:\t\t%s", instrname(e->operand), text);
        else std::fprintf(s, " %s", text);
    } else if (code == op::JUMP || code == op::CHECK) {
        if (descriptive) {
            std::fprintf(s, " . OPERATOR:\t\t%s", text);
        } else {
            std::fprintf(s, " %s\n", text);
            indent(s, depth);
        }
    } else if (code == op::NOOP && e->name && e->count > 0) {
        // A local label.
        if (descriptive) {
            std::fprintf(s, " . LOCAL LABEL:\t%s", e->name);
        } else {
            std::fputs("\n ", s);
            indent(s, depth - 1);
            std::fprintf(s, " %s", e->name);
        }
    } else if (code == op::NOOP && e->name && e->operand == op::CONTEXT) {
        if (descriptive) std::fprintf(s, " . COMMENT:\t\t%s", e->name);
        else std::fprintf(s, " \"%s\"\n", e->name);
    } else if (code == op::NOOP && e->name) {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s", e->name);
        else std::fprintf(s, " %s\n", e->name);
    } else if ((code == op::IF_YES || code == op::IF_NO) && e->operand != 65531) {
        if (descriptive) {
            if (e->count) std::fprintf(s, " . OPERATOR:\t\t%s %s", instrname(e->count), instrname(e->operand));
            else std::fprintf(s, " . OPERATOR:\t\t%s", instrname(e->operand));
            std::fprintf(s, " . OPERATOR:\t\t%s", text);
        } else if (e->name) {
            std::fprintf(s, " %s", e->name);
        } else {
            if (e->count) std::fprintf(s, " %s", instrname(e->count));
            std::fprintf(s, " %s", instrname(e->operand));
        }
    } else {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s", text);
        else std::fprintf(s, " %s", text);
    }
}

void printrecord(FILE* s, DataElement* e, int depth, bool full) {
    bool descriptive = !full && depth == 0;
    switch (e->rank) {
        case RK_VARIABLE:
        case RK_ADDRESS:
            printvariable(s, e, depth, descriptive);
            break;
        case RK_LOCALVARIABLE:
            std::fprintf(s, descriptive ? " . STACK VARIABLE:\t&%ld" : " &%ld", localnumber(e) + 1);
            break;
        case RK_LOCALADDRESS:
            std::fprintf(s, descriptive ? " . STACK ADDRESS:\t&%ld" : " @&%ld", localnumber(e) + 1);
            break;
        case RK_LABEL:
            if (descriptive) {
                std::fprintf(s, " . LABEL:\t\t%s", nameof(e));
            } else {
                std::fputc('\n', s);
                indent(s, depth);
                std::fprintf(s, " @%s", nameof(e));
            }
            break;
        case RK_UNUSED:
            std::fputs(" . Unused name!\n", s);
            break;
        case RK_INVALID:
            std::fputs(" . Unused symbol!\n", s);
            break;
        case RK_FUNCTION:
            printfunction(s, e, depth);
            break;
        case RK_OPERATOR:
            printoperator(s, e, depth, descriptive);
            break;
        default:
            break;
    }
    // A name, address or label that runs under a condition reads back with its modifier.
    if (!descriptive && (e->flags & CONDITIONAL) && e->rank != RK_OPERATOR && e->rank != RK_FUNCTION)
        std::fputs(e->flags & YES ? " IF_YES" : " IF_NO", s);
    std::fflush(s);
}

const char* flagnames[32] = {
    "ISVARIABLE", "ISLOCAL",  "ISADDRESS",    "ISFUNCTION", "ISOPERATOR",    "INOUT",
    "COMPLEXED",  "STRUCTURED", "HASASCII",   "HASUNICODE", "HASINTEGER",    "HASREAL",
    "HASCOMPLEX", "HASQUATERNION", "HASOCTONION", "HASFUNCTION", "ISSCALAR", "ISONEELEMENT",
    "ISVECTOR",   "ISARRAY",  "ISSTRUCTURE",  "ISEMPTY",    "HASFILE",       "ISPROBABLE",
    "SAMERANK",   "LEFTSCALAR", nullptr,      nullptr,      "CONDITIONAL",   "YES",
    "GLOBAL",     "GLOBALCHANGE",
};

}  // namespace

void disass(FILE* stream, const char* title, DataElement* e, int depth, int full) {
    if (title) std::fputs(title, stream);
    if (!e) return;
    if (depth > MAXPRINTNESTING) {
        std::fflush(stream);
        exceptionjump(806);
    }
    if (e->rank >= 0 && full && depth == 0) {
        if (listings == 0) sentencerecords = 0;  // a value of its own
        searchesfailed = 0;
        printouter(stream, e);
    } else if (e->rank >= 0) printvalue(stream, e, depth, full != 0);
    else printrecord(stream, e, depth, full != 0);
}

void dump(FILE* stream, const char* title, DataElement* e) {
    PrintOut = 1;
    if (e) {
        DataElement copy = *e;
        disass(stream, title, &copy, 0, 0);
    } else {
        disass(stream, title, nullptr, 0, 0);
    }
    PrintOut = 0;
}

FullFormListing::FullFormListing() {
    if (listings++ == 0) sentencerecords = 0;
}

FullFormListing::~FullFormListing() { --listings; }

void dumpstack(FILE* stream, DataElement* first, DataElement* last) {
    FullFormListing listing;
    for (DataElement* e = first; e && e <= last; ++e) {
        PrintOut = 1;
        DataElement copy = *e;
        disass(stream, "", &copy, 0, 1);
        PrintOut = 0;
        std::fputc('\n', stream);
    }
    std::fputs(".\n", stream);
    std::fflush(stream);
}

void writetime(int recordkind, int instruction) {
    if (!performance) tval = wallclock();
    double elapsed = (tval - prevtime) * 1e6;
    int64_t a = elapsed >= 0 && elapsed < 9e18 ? static_cast<int64_t>(elapsed) : 0;
    std::fprintf(stdout, "\n--> \t\xE4t = %.2ld.%.2ld %.3ldmS %.3lduS", static_cast<long>(a / 60000000),
                 static_cast<long>((a % 60000000) / 1000000), static_cast<long>((a % 1000000) / 1000),
                 static_cast<long>(a % 1000));
    if (instruction == -1) {
        std::fputc('\n', stdout);
    } else {
        const char* kind = recordkind >= 1 ? Ranks[11] : recordkind >= -10 ? Ranks[recordkind + 10] : "";
        std::fprintf(stdout, "\n\n%s:  ", kind);
        if (recordkind == RK_OPERATOR) std::fputs(instrname(static_cast<unsigned>(instruction)), stdout);
    }
    tval = wallclock();
    prevtime = tval;
}

void detail_type(const char* prefix, uint32_t flags) {
    std::fputs(prefix ? prefix : "", stdout);
    for (int b = 0; b < 32; ++b)
        if ((flags >> b) & 1 && flagnames[b]) std::fprintf(stdout, " %s", flagnames[b]);
}

void type(uint32_t flags) { detail_type("", flags); }

void at(DataElement* e) {
    if (!e) return;
    type(e->flags);
    if (e->rank >= 2) std::fprintf(stdout, " rank %d", e->rank);
    else if (e->rank >= -10) std::fprintf(stdout, " %s", Ranks[e->rank + 10]);
    if (e->rank == RK_FUNCTION)
        std::fprintf(stdout, " arguments %d, locals %d,", static_cast<int>(e->arguments), static_cast<int>(e->locals));
    else std::fprintf(stdout, " depth %d,", static_cast<int>(e->depth));
    std::fprintf(stdout, " elements %d ", static_cast<int>(e->count));
    if (e->rank >= 0) {
        std::fputs(" shape: [ ", stdout);
        if (e->shape)
            for (int k = 0; k < e->rank; ++k) std::fprintf(stdout, "%ld ", static_cast<long>(e->shape[k].value.i[0]));
        std::fputs("]", stdout);
        std::fprintf(stdout, "refr(data_pointer) %ld, refr(shape_pointer) %ld", refr(e->data), refr(e->shape));
    } else {
        std::fprintf(stdout, "refr(data_pointer) %ld, refr(shape_pointer) %ld", refr(e->datap), -777L);
    }
    dump(stdout, "", e);
}

long refr(const void* payload) { return payload ? static_cast<long>(blockcount(payload)) : -777; }

void* refer(const void* payload) { return payload ? static_cast<void*>(blockheader(payload)) : nullptr; }

void DumpAll() {}
