// The full form, the text of SAVE, DUMPSTACK and REMEMBER files.
//
// The full form of a value at the outer level: text that reads back as the
// same value. A value that an array or string literal gives back exactly is
// written as that literal; a scalar is written as its literal followed by the
// words that give its cell its representation and marks; any other value is
// a short sentence that builds it: MARK, each element, COLLECT, its shape and
// RESHAPE (a value deeper than COLLECT makes it joins one cell that gives
// the depth to the others by CATENATE, and a run of FUNCTIONCODE integers
// is joined as one sum). A sentence holds at most 1,023 records, so a full
// stop is written now and then between the elements of a long one (after
// SENTENCERECORDS records); the stack stays as it is across it. Each value
// or definition of a file ends its sentence (endsentence), so that a value
// the translator refuses when the file is read back loses only itself.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "exception.h"
#include "numbers.h"
#include "polarsearch.h"
#include "printer.h"
#include "printer_internal.h"

namespace printing {
namespace {

constexpr long SENTENCERECORDS = 300;  // records written before a full stop (a sentence holds 1,023)
constexpr uint32_t COLLECTED = 256;     // elements collected at a time
constexpr uint32_t CODERUN = 4;         // FUNCTIONCODE integers written as a run of their own, at least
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

// A FUNCTIONCODE integer that the sum of code 0 (#SQRT1mX2 without its
// name) and its decimal text gives back, the sum taking the code's
// representation. A named cell is written by its name.
bool codedinteger(const Cell* c) {
    return c->kind == KINTEGER && c->representation == FUNCTIONCODE && !((c->marks & NAMED) && c->name) &&
           decimalinteger(c->value.i[0]);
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
            return c->representation == BINARY || (c->representation != FUNCTIONCODE && decimalinteger(c->value.i[0]));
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
        pollprinting();  // the walk of a nested value with shared parts may be long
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

// Whether the literal of an enclosed scalar (a backquote, the elements of
// the value it holds in parentheses, that value's shape) reads back as it:
// the value held is an array, not a string, that a literal gives.
bool enclosedliteral(const DataElement* e) {
    const DataElement* held = static_cast<const DataElement*>(e->data[0].value.p[0]);
    if (held->rank < 1 || (held->flags & ISSCALAR)) return false;
    if ((held->flags & ISEMPTY) || !held->data || held->count == 0)
        return !(held->flags & HASASCII) && held->depth == 1;
    // Characters in parentheses are read as nested scalars, not as a string.
    return !ischarstring(held->flags) && literalvalue(held);
}

// The literal of a hypercomplex number from its components: "#" for NUMBER,
// "d" for a polar literal in degrees (its angles given in degrees), "r" for
// RADIANS, the letters of the kind (cartesian or polar).
void printcomponents(FILE* s, const double* comp, int n, bool number, bool radians, bool polar, bool degrees = false) {
    static const char cartsep[] = "ijklmno";
    static const char polarsep[] = "pqrstuv";
    int high = n / 2;
    for (int j = high + 1; j < n; ++j)
        if (comp[j] != 0.0 || std::signbit(comp[j]) || std::isnan(comp[j])) high = j;
    std::fputc(' ', s);
    if (number) std::fputc('#', s);
    if (degrees) std::fputc('d', s);
    if (radians) std::fputc('r', s);
    printreal(s, comp[0], true);
    for (int j = 1; j <= high; ++j) {
        std::fputc((polar ? polarsep : cartsep)[j - 1], s);
        printreal(s, comp[j], true);
    }
}

// How the translator stores a text of n components that a POLAR cell is
// written as: a polar literal (its angles in radians or in degrees) stores
// the polar form of its cartesian form, a cartesian literal made POLAR the
// polar form of itself.
enum class Reading { literal, literaldegrees, polar };

// Whether the text of the components text (as printcomponents writes them)
// reads back as exactly comp: each component as the translator reads its
// text, then stored as how says. A finite real is written with the digits
// that give it back, a NaN as "nan", which reads back as the NaN of that
// text.
bool readsas(const double* text, int n, Reading how, const double* comp) {
    static const double readnan = std::strtod("nan", nullptr);
    double read[8] = {}, back[8];
    for (int k = 0; k < n; ++k) read[k] = std::isnan(text[k]) ? readnan : text[k];
    if (how == Reading::polar) polarof(n, back, read);
    else polarliteral(n, back, read, how == Reading::literaldegrees);
    for (int k = 0; k < n; ++k)
        if (bitsof(back[k]) != bitsof(comp[k])) return false;
    return true;
}

// A POLAR complex cell that no cartesian value gives (an infinite or NaN
// magnitude, one whose square overflows): a real times a POLAR complex cell
// multiplies the magnitude and keeps the angle and the cell's form and marks,
// so the magnitude is written as a real times a POLAR cell of magnitude 1
// and the same angle. The records written, or 0 when no such cell is found.
long scaledpolar(FILE* s, const double* comp, uint16_t rep, bool radians) {
    const double unit[2] = {1.0, comp[1]};
    double cart[2], back[2];
    cartesianof(2, cart, unit);
    polarof(2, back, cart);
    const bool exact = rep == POLAR && bitsof(back[0]) == bitsof(unit[0]) && bitsof(back[1]) == bitsof(unit[1]);
    if (!exact && (searchesfailed >= SEARCHES || !cartesianfor(unit, 2, cart, pollprinting))) return 0;
    std::fputc(' ', s);
    printfullreal(s, comp[0]);
    if (exact) {
        printcomponents(s, unit, 2, false, radians, true);
        std::fputs(" *", s);
        return 3;
    }
    printcomponents(s, cart, 2, rep & NUMBER, radians, false);
    std::fputs(" POLAR *", s);
    return 4;
}

// A complex cell x + yi that CARTESIAN made of a NUMBER one, whose
// components no polar coordinates that the search finds give exactly. The
// cosine of a right angle counts 0, so CARTESIAN of the magnitude -y at the
// angle -pi/2 (or y at pi/2 for a negative y) makes the components -0.0 and
// y; a real added to a complex cell keeps its form and marks, and x plus
// -0.0 is x. An infinite or NaN y, which a zero times it makes NaN, may
// come from x at the angle 0 or from y at a right angle alone. The records
// written, or 0 when none of these gives the cell exactly.
long numbercartesian(FILE* s, const double* comp, bool radians) {
    constexpr double RIGHTANGLE = 1.5707963267948966;
    const double y = std::signbit(comp[1]) ? comp[1] : -comp[1];
    const double angle = std::signbit(comp[1]) ? RIGHTANGLE : -RIGHTANGLE;
    const struct {
        double polar[2];
        bool added;
    } tries[] = {{{y, angle}, true}, {{comp[0], 0.0}, false}, {{y, angle}, false}};
    for (const auto& t : tries) {
        if (t.added && !std::isfinite(comp[1])) continue;
        double cart[2];
        cartesianof(2, cart, t.polar);
        if (t.added) cart[0] = cart[0] + comp[0];
        if (bitsof(cart[0]) != bitsof(comp[0]) || bitsof(cart[1]) != bitsof(comp[1])) continue;
        printcomponents(s, t.polar, 2, true, radians, false);
        std::fputs(" CARTESIAN", s);
        if (!t.added) return 2;
        std::fputc(' ', s);
        printfullreal(s, comp[0]);
        std::fputs(" +", s);
        return 4;
    }
    return 0;
}

// A POLAR cell as the text that the search finds for it, verified by its
// reading: a cartesian literal made POLAR, or for the form POLAR alone a
// polar literal. The records written, or 0 when none is found.
long printfound(FILE* s, const double* comp, int n, uint16_t rep, bool radians) {
    double text[8];
    const PolarText form = polartextfor(comp, n, rep == POLAR, text, pollprinting);
    if (form == PolarText::cartesian && readsas(text, n, Reading::polar, comp)) {
        printcomponents(s, text, n, rep & NUMBER, radians, false);
        std::fputs(" POLAR", s);
        return 2;
    }
    if (form == PolarText::literal && readsas(text, n, Reading::literal, comp)) {
        printcomponents(s, text, n, false, radians, true);
        return 1;
    }
    return 0;
}

// A POLAR quaternion or octonion cell as the cartesian literal made POLAR
// that the moves from its cartesian form alone find (cartesianmoves), where
// the search of printfound found no text. The records written, or 0.
long printmoved(FILE* s, const double* comp, int n, uint16_t rep, bool radians) {
    double text[8];
    if (!cartesianmoves(comp, n, text, pollprinting) || !readsas(text, n, Reading::polar, comp)) return 0;
    printcomponents(s, text, n, rep & NUMBER, radians, false);
    std::fputs(" POLAR", s);
    return 2;
}

// A POLAR cell whose polar literal in radians reads back as it: that
// literal, in degrees where the cell's angles are shown in degrees and that
// literal reads back as it too (its "d" gives the cell its mark: the record
// is counted here and 0 returned, for no DEG follows). A cell of the form
// POLAR and NUMBER, which no polar literal gives, is written as the text
// that the search finds for it (unless searched, a search for it that found
// nothing), else as its cartesian form with "#" made POLAR, which reads back
// as it (POLAR converts it as the polar literal's reading does).
long printsettled(FILE* s, const double* comp, int n, uint16_t rep, bool radians, bool degrees, bool searched) {
    double text[8];
    if (rep != POLAR) {
        if (!searched && searchesfailed < SEARCHES) {
            const long records = printfound(s, comp, n, rep, radians);
            if (records > 0) return records;
            ++searchesfailed;
        }
        cartesianof(n, text, comp);
        printcomponents(s, text, n, rep & NUMBER, radians, false);
        std::fputs(" POLAR", s);
        return 2;
    }
    if (degrees) {
        text[0] = comp[0];
        for (int k = 1; k < n; ++k) text[k] = comp[k] / PI * 180;
        if (readsas(text, n, Reading::literaldegrees, comp)) {
            printcomponents(s, text, n, false, radians, true, true);
            countrecords(s, 1);
            return 0;
        }
    }
    printcomponents(s, comp, n, false, radians, true);
    return 1;
}

// A POLAR cell that no text found reads back as: the text of a neighbour
// that is written as that same text again, so that the cell moves once, over
// the first writing and reading, and never again. Its polar literal reads
// back as the polar form of its cartesian form; where that reads back as
// itself, or the reading of that reading does, and so on (most settle
// within a few readings), the one that settles is written as its own
// literal is (printsettled). Else the first reading, the polar form of a
// cartesian value, is written as the text the search finds for it; where
// none is found either, the cell's own polar literal, the nearest there is.
// The records written, as printsettled counts them.
constexpr int READINGS = 64;

long printneighbour(FILE* s, const double* comp, int n, uint16_t rep, bool radians, bool degrees) {
    bool finite = true;
    for (int k = 0; k < n; ++k) finite = finite && std::isfinite(comp[k]);
    double near[8], next[8];
    std::memcpy(near, comp, sizeof(double) * size_t(n));
    for (int i = 0; finite && i < READINGS; ++i) {
        polarliteral(n, next, near, false);
        bool settled = true;
        for (int k = 0; k < n; ++k) settled = settled && bitsof(next[k]) == bitsof(near[k]);
        if (settled && readsas(near, n, Reading::literal, near))
            return printsettled(s, near, n, rep, radians, degrees, i == 0);
        std::memcpy(near, next, sizeof(double) * size_t(n));
    }
    if (finite && searchesfailed < SEARCHES) {
        polarliteral(n, near, comp, false);
        const long records = printfound(s, near, n, rep, radians);
        if (records > 0) return records;
        ++searchesfailed;
    }
    printcomponents(s, comp, n, false, radians, true);
    return 1;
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
        const bool degrees = (c->marks & DEGREES) != 0;
        if (rep == POLAR && readsas(comp, n, Reading::literal, comp)) {
            // Its own polar literal reads back as it.
            records = printsettled(s, comp, n, rep, radians, degrees, false);
            if (records == 0) return;
        } else if (searchesfailed < SEARCHES && (records = printfound(s, comp, n, rep, radians)) > 0) {
            // a text that the search found
        } else if (n == 2 && (records = scaledpolar(s, comp, rep, radians)) > 0) {
            // written as its magnitude times a POLAR cell of magnitude 1
        } else if (searchesfailed < SEARCHES && (records = printmoved(s, comp, n, rep, radians)) > 0) {
            // the cartesian form the moves from its cartesian value find
        } else {
            ++searchesfailed;
            records = printneighbour(s, comp, n, rep, radians, degrees);
            if (records == 0) return;
        }
    } else if (rep == (CARTESIAN | NUMBER)) {
        // Only CARTESIAN of a NUMBER cell gives this form, reading the
        // cell's components as polar coordinates: those are written.
        double polar[8];
        if (searchesfailed < SEARCHES && cartesianfor(comp, n, polar, pollprinting, false)) {
            printcomponents(s, polar, n, true, radians, false);
            std::fputs(" CARTESIAN", s);
            ++records;
        } else if (n == 2 && (records = numbercartesian(s, comp, radians)) > 0) {
            ++searchesfailed;
        } else {
            records = 1;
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

// A FILE cell as its path, a string (of one character too) that OPEN takes
// again: no stream outlives the session, and the path is never read as words.
void printfilepath(FILE* s, const Cell* c) {
    const char* path = c->name ? c->name : "";
    Cell character{};
    character.kind = KASCII;
    std::fputs(" '", s);
    for (const char* p = path; *p; ++p) {
        character.value.i[0] = static_cast<unsigned char>(*p);
        printquotedchar(s, &character);
    }
    std::fputs(std::strlen(path) == 1 ? "' [ 1 ]" : "'", s);
    countrecords(s, 1);
}

// One cell as a scalar: the text pushes a scalar holding exactly that cell.
void printscalarcell(FILE* s, const Cell* c) {
    if (c->kind == KFILE) {
        printfilepath(s, c);
        return;
    }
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
            if (codedinteger(c)) {
                // DEASCII takes a named code's name, and an integer added to
                // the code keeps the code's representation.
                std::fprintf(s, " #SQRT1mX2 DEASCII %" PRId64 " +", v);
                records += 3;
            } else if (c->representation != BOOLEAN && c->representation != BINARY && !decimalinteger(v)) {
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
        if (sub->rank <= 0 || sub->depth + 1 > depth) {
            // Any other nested scalar, a record (a function, which COLLECT
            // does not take as an element), and a value deeper than COLLECT
            // would make the vector from it: COLLECT takes the cell of the
            // enclosed scalar that ATOM and FIRST make of it, without its depth.
            std::fputs(" ATOM FIRST", s);
            countrecords(s, 2);
        }
        return;
    }
    printscalarcell(s, c);
}

// The depth that COLLECT gives the entries that printentry writes for the
// cells of e: one more than the deepest value that stays an entry of its
// own (the others are scalars or enclosed scalars, whose depth COLLECT does
// not count), at least 1.
int collecteddepth(const DataElement* e) {
    int d = 0;
    for (uint32_t i = 0; i < e->count; ++i) {
        const Cell* c = &e->data[i];
        if (c->kind != KSUBARRAY || namedcell(c) || !c->value.p[0]) continue;
        const DataElement* sub = static_cast<const DataElement*>(c->value.p[0]);
        if (sub->rank >= 1 && sub->depth + 1 <= e->depth && sub->depth > d) d = sub->depth;
    }
    return d + 1;
}

// The depth that RESHAPE gives the cells it keeps when it drops some: one
// more than the deepest nested value, at least 1.
int keptdepth(const DataElement* e) {
    int d = 0;
    for (uint32_t i = 0; i < e->count; ++i) {
        const Cell* c = &e->data[i];
        if (c->kind != KSUBARRAY || !c->value.p[0]) continue;
        const DataElement* sub = static_cast<const DataElement*>(c->value.p[0]);
        const int sd = sub->rank >= 0 ? sub->depth : 0;
        if (sd > d) d = sd;
    }
    return d + 1;
}

// The depths one cell gives as a piece of its own that CATENATE joins to a
// vector: a plain cell as a scalar, 0; a nested value S as S ATOM, S's own
// depth, and as S ATOM FIRST, the scalar of that cell, one more. A record's
// depth field (its arguments) counts as its depth, its scalar's depth is 1,
// and S ENCLOSE gives one more than its field. A named nested cell is
// pushed by its name, whose cells CATENATE would take: it is no piece.
constexpr int NOPIECE = INT16_MAX + 2;

const DataElement* piecevalue(const Cell* c) {
    if (c->kind != KSUBARRAY || namedcell(c)) return nullptr;
    return static_cast<const DataElement*>(c->value.p[0]);
}

bool nopiece(const Cell* c) { return c->kind == KSUBARRAY && !piecevalue(c); }

bool givespiece(const Cell* c, int depth) {
    if (nopiece(c)) return false;
    const DataElement* sub = piecevalue(c);
    if (!sub) return depth == 0;
    if (sub->rank < 0) return depth == sub->depth || depth == sub->depth + 1 || depth == 1;
    return depth == sub->depth || depth == sub->depth + 1;
}

int lowestpiece(const Cell* c) {
    if (nopiece(c)) return NOPIECE;
    const DataElement* sub = piecevalue(c);
    if (!sub) return 0;
    return sub->rank < 0 ? std::min<int>(sub->depth, 1) : sub->depth;
}

// One cell as a piece of the given depth (one that it gives).
void printpiece(FILE* s, const Cell* c, int depth) {
    const DataElement* sub = piecevalue(c);
    if (!sub) {
        printscalarcell(s, c);
        return;
    }
    DataElement copy = *sub;
    printouter(s, &copy);
    if (depth == sub->depth) {
        std::fputs(" ATOM", s);
        countrecords(s, 1);
    } else if (sub->rank < 0 && depth == sub->depth + 1) {
        std::fputs(" ENCLOSE", s);
        countrecords(s, 1);
    } else {
        std::fputs(" ATOM FIRST", s);
        countrecords(s, 2);
    }
}

// Cells from .. to - 1 of e as the vectors that COLLECT makes of their
// entries (printentry), at most COLLECTED at a time, joined by CATENATE to
// one another and, when joined, to what stands before them. One cell alone
// is a piece of its own (collected, it would not make a vector). With
// dropped, an element more that RESHAPE drops ends the last run.
void printcollected(FILE* s, const DataElement* e, uint32_t from, uint32_t to, bool joined, bool dropped) {
    if (to - from == 1 && !dropped && e->count > 1) {
        printpiece(s, &e->data[from], lowestpiece(&e->data[from]));
        if (joined) {
            std::fputs(" ,", s);
            countrecords(s, 1);
        }
        return;
    }
    const uint32_t n = to - from;
    uint32_t i = from;
    while (i < to) {
        // A run of one element would not make a vector: the last run has two.
        const uint32_t left = to - i;
        uint32_t run = left <= COLLECTED ? left : left == COLLECTED + 1 ? COLLECTED - 1 : COLLECTED;
        std::fputs(" MARK", s);
        countrecords(s, 1);
        for (uint32_t j = 0; j < run; ++j) printentry(s, &e->data[i + j], e->depth);
        // One element alone: collected twice and cut to one by the shape.
        if (n == 1) printentry(s, &e->data[from], e->depth);
        if (dropped && i + run == to) {
            std::fputs(" 0", s);
            countrecords(s, 1);
        }
        std::fputs(joined ? " COLLECT ," : " COLLECT", s);
        countrecords(s, joined ? 2 : 1);
        joined = true;
        i += run;
        if ((i - from) % 100 == 0) pollprinting();
    }
}

// A run of FUNCTIONCODE integers (codedinteger), cells from .. to - 1 of e,
// as one piece: code 0 reshaped to their count plus the vector literal of
// their values (the per-cell form adds the code to each value alone, four
// words a cell). A sum takes the representation of the cells it is written
// over: of two values of one shape, the left one's when no one else holds
// it, as no one holds the reshaped codes (the sentence holds the literal's
// cells too, so they are never written over).
void printcoderun(FILE* s, const DataElement* e, uint32_t from, uint32_t to, bool joined) {
    std::fprintf(s, " #SQRT1mX2 DEASCII %" PRIu32 " RESHAPE (", to - from);
    for (uint32_t i = from; i < to; ++i) {
        std::fprintf(s, " %" PRId64, e->data[i].value.i[0]);
        if ((i - from) % 1024 == 1023) pollprinting();
    }
    std::fputs(joined ? " ) + ," : " ) +", s);
    countrecords(s, joined ? 7 : 6);
}

// Cells from .. to - 1 of e, a value of rank 1 or more without nested cells
// (nor FILE cells, which are written as strings): each run of CODERUN or
// more FUNCTIONCODE integers as one piece (printcoderun), the cells between
// runs as printcollected writes them, all joined by CATENATE. Cells between
// runs, or before the first or after the last, are never a single cell
// (which collected would not make a vector): a run gives one of its own to
// them. Without such a run, printcollected writes them all. (CATENATE counts
// nested cells as no kind of their own, where COLLECT makes a value of nested
// and simple cells COMPLEXED: the cells of a nested value are collected, as
// before, and its nested values written with their runs.)
void printcoderuns(FILE* s, const DataElement* e, uint32_t from, uint32_t to) {
    bool joined = false;
    uint32_t i = from;  // the first cell not written yet
    while (i < to) {
        // The next run of CODERUN or more from i, or none (start = to).
        uint32_t start = i, end = i;
        while (start < to) {
            if (!codedinteger(&e->data[start])) {
                ++start;
                continue;
            }
            for (end = start; end < to && codedinteger(&e->data[end]);) ++end;
            if (end - start >= CODERUN) break;
            start = end;
        }
        if (start >= to) {
            if (!joined) break;  // no run at all
            start = end = to;
        } else {
            if (start - i == 1) ++start;  // the run's first cell joins a single cell before it,
            if (to - end == 1) --end;     // its last one a single last cell after it
        }
        if (start > i) {
            printcollected(s, e, i, start, joined, false);
            joined = true;
        }
        if (end > start) {
            printcoderun(s, e, start, end, joined);
            joined = true;
        }
        i = end;
    }
    if (!joined) printcollected(s, e, from, to, false, false);
}

// The cell that gives e its depth as a piece of its own, when e is deeper
// than COLLECT makes it and a cell alone before or after it can be a piece
// no deeper than e; else e's count. One cell alone, which RESHAPE keeps at
// the depth of its nested value, may give a depth that differs from that.
uint32_t depthpiece(const DataElement* e) {
    const uint32_t n = e->count;
    if (n == 1) return keptdepth(e) != e->depth && givespiece(&e->data[0], e->depth) ? 0 : 1;
    for (uint32_t p = 0; p < n; ++p) {
        if (!givespiece(&e->data[p], e->depth)) continue;
        if (p == 1 && lowestpiece(&e->data[0]) > e->depth) continue;
        if (n - p == 2 && lowestpiece(&e->data[n - 1]) > e->depth) continue;
        return p;
    }
    return n;
}

// A value of rank 1 or more built by a sentence: MARK, its elements, COLLECT
// (in runs joined by CATENATE), its shape and RESHAPE.
void printbuilt(FILE* s, DataElement* e) {
    const uint32_t n = e->count;
    const bool deeper = e->depth > collecteddepth(e);
    // A value deeper than COLLECT makes it (one that RESHAPE or CATENATE made
    // of enclosed scalars) gets one element more, which RESHAPE drops: it
    // then takes the depth from the cells it keeps.
    const bool dropped = n > 1 && deeper && e->depth == keptdepth(e);
    // Else one of its cells may give the depth: written as a piece of that
    // depth, which CATENATE joins between the runs of the others.
    const uint32_t p = (deeper && !dropped) || n == 1 ? depthpiece(e) : n;
    if (p == n && !deeper && !(e->flags & (STRUCTURED | HASFILE))) {
        printcoderuns(s, e, 0, n);
    } else if (p == n) {
        printcollected(s, e, 0, n, false, dropped);
    } else {
        if (p > 0) printcollected(s, e, 0, p, false, false);
        printpiece(s, &e->data[p], e->depth);
        if (p > 0) {
            std::fputs(" ,", s);
            countrecords(s, 1);
        }
        if (p + 1 < n) printcollected(s, e, p + 1, n, true, false);
    }
    printreshape(s, e);
}

void printouter(FILE* s, DataElement* e) {
    pollprinting();  // at each nested value, however few cells each holds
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
        // The form that ENCLOSE or ATOM makes: its contents, then the word.
        // ENCLOSE nests what is not a scalar one level deeper; ATOM nests
        // any entry, a scalar or an enclosed value too, at its own depth.
        DataElement inner = *static_cast<DataElement*>(e->data[0].value.p[0]);
        const bool atom = (inner.flags & ISSCALAR) || e->depth == inner.depth;
        printouter(s, &inner);
        std::fputs(atom ? " ATOM" : " ENCLOSE", s);
        countrecords(s, 1);
        std::fflush(s);
        return;
    }
    if (enclosed && !enclosedliteral(e)) {
        // An enclosed scalar whose value no literal gives: that value, ATOM
        // (which nests whatever it is) and FIRST (the scalar of that one cell).
        DataElement inner = *static_cast<DataElement*>(e->data[0].value.p[0]);
        printouter(s, &inner);
        std::fputs(" ATOM FIRST", s);
        countrecords(s, 2);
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

}  // namespace

void printoutervalue(FILE* s, DataElement* e) {
    if (listings == 0) sentencerecords = 0;  // a value of its own
    searchesfailed = 0;
    printouter(s, e);
}

}  // namespace printing

using namespace printing;

FullFormListing::FullFormListing() {
    if (listings++ == 0) sentencerecords = 0;
}

FullFormListing::~FullFormListing() { --listings; }

void endsentence(FILE* stream) {
    std::fputs(".\n", stream);
    sentencerecords = 0;
}

void dumpstack(FILE* stream, DataElement* first, DataElement* last, bool eachsentence) {
    FullFormListing listing;
    bool open = true;  // no full stop since the last entry
    for (DataElement* e = first; e && e <= last; ++e) {
        PrintOut = 1;
        DataElement copy = *e;
        disass(stream, "", &copy, 0, 1);
        PrintOut = 0;
        std::fputc('\n', stream);
        if (eachsentence) endsentence(stream);
        open = !eachsentence;
    }
    if (open) endsentence(stream);
    std::fflush(stream);
}
