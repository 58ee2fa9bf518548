// The printer of values and programme records: display form (what the user
// sees), full form (re-readable programme text, the format of SAVE and
// DUMPSTACK files, in printer_fullform.cpp) and the descriptive lines of
// records (printer_listing.cpp). This file holds the display form, the
// writers of numbers and characters that all forms share, and the entry points.
#include "printer.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "exception.h"
#include "instructions.h"
#include "numbers.h"
#include "polarsearch.h"
#include "printer_internal.h"

namespace printing {

const char* FULLFMT = "%.17lg";
const char* SHOWFMT = "%.10lg";

void indent(FILE* s, int depth) {
    for (int i = 0; i < depth; ++i) std::fputs("   ", s);
}

// Instruction name with a bound check.
const char* instrname(unsigned code) {
    return code < 270 ? Instructions[code] : "???";
}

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
// angles, printed as stored; in full mode a polar literal is written as the
// text that the translator stores as them (it makes the literal cartesian
// and converts it back, which may move the last bits): the stored ones when
// they read back as themselves, else neighbours that do.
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
    double text[8];
    if (full && polar && literalfor(comp, n, text, c->marks & DEGREES, pollprinting)) {
        std::memcpy(comp, text, sizeof(double) * size_t(n));  // its angles in the unit written
    } else if (polar && (c->marks & DEGREES)) {
        for (int j = 1; j < n; ++j) comp[j] = comp[j] / PI * 180;
    }
    int high = 0;
    // In full mode a zero of negative sign is written too (1i2j0k-0).
    for (int j = 1; j < n; ++j)
        if (comp[j] != 0.0 || std::isnan(comp[j]) || (full && std::signbit(comp[j]))) high = j;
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
        printreal(s, comp[j], full);
    }
}

// Set while a nested string is shown quoted inside a value in display form.
thread_local bool quotedindisplay = false;

bool ischarstring(uint32_t flags) {
    return (flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED));
}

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
        // The full form of an enclosed scalar is the literal that reads back
        // as it: a backquote, the elements of the value it holds in the
        // parentheses that the backquote opens, and that value's shape after
        // them. (The forms that ENCLOSE and ATOM make are written by printouter.)
        const DataElement* held = static_cast<const DataElement*>(e->data[0].value.p[0]);
        if (held->rank >= 1) {
            std::fputs(" `(", s);
            if (!(held->flags & ISEMPTY) && held->data && held->count) {
                DataElement inner = *held;
                inner.depth = 0;              // its elements without parentheses of their own
                inner.flags |= COMPLEXED;     // a string's characters one by one, each quoted
                inner.rank = 1;               // the shape follows the parentheses
                disass(s, "", &inner, depth + 1, 1);
            }
            std::fputs(" )", s);
            if (held->rank >= 2 && held->shape) {
                std::fputs(" [", s);
                for (int k = 0; k < held->rank; ++k) std::fprintf(s, " %" PRId64, held->shape[k].value.i[0]);
                std::fputs(" ]", s);
            }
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
                    // A nested value may share its parts: polled at each one,
                    // however few cells each holds.
                    pollprinting();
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

}  // namespace printing

using namespace printing;

void disass(FILE* stream, const char* title, DataElement* e, int depth, int full) {
    if (title) std::fputs(title, stream);
    if (!e) return;
    if (depth > MAXPRINTNESTING) {
        std::fflush(stream);
        exceptionjump(806);
    }
    if (e->rank >= 0 && full && depth == 0) {
        printoutervalue(stream, e);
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
