// Literal values of the translator and the public record makers `constant`,
// `named_constant`, `named_vector_constant` and `fixsign`.
#include "literals.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "fill.h"

namespace lit {

namespace {

constexpr double TWO63 = 9223372036854775808.0;

const NamedConstant TABLE[] = {
    {"#PI", KREAL, 3.141592653589793, 0, NUMBER, true, true},
    {"#pi", KREAL, 3.141592653589793, 0, NUMBER, true, true},
    {"#2PI", KREAL, 6.283185307179586, 0, NUMBER, true, true},
    {"#2pi", KREAL, 6.283185307179586, 0, NUMBER, true, true},
    {"#PI_2", KREAL, 1.5707963267948966, 0, NUMBER, true, true},
    {"#pi_2", KREAL, 1.5707963267948966, 0, NUMBER, true, true},
    {"#PI_4", KREAL, 0.7853981633974483, 0, NUMBER, true, true},
    {"#pi_4", KREAL, 0.7853981633974483, 0, NUMBER, true, true},
    {"#1_PI", KREAL, 0.3183098861837907, 0, NUMBER, true, true},
    {"#1_pi", KREAL, 0.3183098861837907, 0, NUMBER, true, true},
    {"#2_PI", KREAL, 0.6366197723675814, 0, NUMBER, true, true},
    {"#2_pi", KREAL, 0.6366197723675814, 0, NUMBER, true, true},
    {"#2_SQRTPI", KREAL, 1.1283791670955126, 0, NUMBER, true, true},
    {"#2_SQRTpi", KREAL, 1.1283791670955126, 0, NUMBER, true, true},
    {"#SQRT2", KREAL, 1.4142135623730951, 0, NUMBER, true, true},
    {"#SQRT3", KREAL, 1.7320508075688772, 0, NUMBER, true, true},
    {"#1_SQRT2", KREAL, 0.7071067811865476, 0, NUMBER, true, false},
    {"#SQRT1_2", KREAL, 0.7071067811865476, 0, NUMBER, true, true},
    {"#E", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#e", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#EULER", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#NAPIER", KREAL, 2.718281828459045, 0, NUMBER, true, true},
    {"#LOG2E", KREAL, 1.4426950408889634, 0, NUMBER, false, true},
    {"#LOG2e", KREAL, 1.4426950408889634, 0, NUMBER, false, true},
    {"#LOG10E", KREAL, 0.4342944819032518, 0, NUMBER, false, true},
    {"#LOG10e", KREAL, 0.4342944819032518, 0, NUMBER, false, true},
    {"#LN2", KREAL, 0.6931471805599453, 0, NUMBER, false, true},
    {"#LOGE2", KREAL, 0.6931471805599453, 0, NUMBER, false, false},
    {"#LOGe2", KREAL, 0.6931471805599453, 0, NUMBER, false, false},
    {"#LN10", KREAL, 2.302585092994046, 0, NUMBER, false, true},
    {"#LOGE10", KREAL, 2.302585092994046, 0, NUMBER, false, false},
    {"#LOGe10", KREAL, 2.302585092994046, 0, NUMBER, false, false},
    {"#ATANH", KINTEGER, 0, -7, FUNCTIONCODE, false, true},
    {"#ACOSH", KINTEGER, 0, -6, FUNCTIONCODE, false, true},
    {"#ASINH", KINTEGER, 0, -5, FUNCTIONCODE, false, true},
    {"#SQRTX2m1", KINTEGER, 0, -4, FUNCTIONCODE, false, true},
    {"#ATAN", KINTEGER, 0, -3, FUNCTIONCODE, false, true},
    {"#ACOS", KINTEGER, 0, -2, FUNCTIONCODE, false, true},
    {"#ASIN", KINTEGER, 0, -1, FUNCTIONCODE, false, true},
    {"#END", KINTEGER, 0, 0, FUNCTIONCODE, false, false},
    {"#SQRT1mX2", KINTEGER, 0, 0, FUNCTIONCODE, false, true},
    {"#SIN", KINTEGER, 0, 1, FUNCTIONCODE, false, true},
    {"#COS", KINTEGER, 0, 2, FUNCTIONCODE, false, true},
    {"#TAN", KINTEGER, 0, 3, FUNCTIONCODE, false, true},
    {"#SQRTX2p1", KINTEGER, 0, 4, FUNCTIONCODE, false, true},
    {"#SINH", KINTEGER, 0, 5, FUNCTIONCODE, false, true},
    {"#COSH", KINTEGER, 0, 6, FUNCTIONCODE, false, true},
    {"#TANH", KINTEGER, 0, 7, FUNCTIONCODE, false, true},
    {"F", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"#F", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"#FALSE", KINTEGER, 0, 0, BOOLEAN, false, true},
    {"T", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#T", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#TRUE", KINTEGER, 0, 1, BOOLEAN, false, true},
    {"#NIL", 0, 0, 0, 0, false, false},
};

}  // namespace

double realvalue(const char* text, size_t len) {
    std::string s(text, len);
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) == 0xAF) ch = '-';
    return std::strtod(s.c_str(), nullptr);
}

bool integervalue(double v, int64_t* out) {
    if (std::isnan(v) || std::fabs(v) > TWO63) return false;
    if (v >= TWO63) *out = INT64_MAX;
    else *out = static_cast<int64_t>(v);
    return true;
}

void integercell(Cell* c, double v) {
    int64_t i;
    if (integervalue(v, &i)) setinteger(c, i);
    else setreal(c, v);
}

char* internname(const char* text) {
    static auto* names = new std::unordered_map<std::string, char*>();
    auto it = names->find(text);
    if (it != names->end()) return it->second;
    size_t n = std::strlen(text);
    char* s = static_cast<char*>(newpermanent(n + 1));
    std::memcpy(s, text, n + 1);
    names->emplace(text, s);
    return s;
}

const NamedConstant* constants(size_t* count) {
    *count = sizeof TABLE / sizeof TABLE[0];
    return TABLE;
}

const NamedConstant* findconstant(const unsigned char* text, size_t avail, bool inliteral, bool* neg,
                                  size_t* len) {
    const NamedConstant* best = nullptr;
    size_t bestlen = 0;
    bool minus = avail > 0 && text[0] == '-';
    for (const NamedConstant& k : TABLE) {
        if (inliteral && !k.inliteral) continue;
        size_t n = std::strlen(k.text);
        for (int signed_ = 0; signed_ < 2; ++signed_) {
            size_t off = signed_ ? 1 : 0;
            if (signed_ && (!minus || !k.negatable)) continue;
            if (off + n > avail) continue;
            if (std::memcmp(text + off, k.text, n) != 0) continue;
            if (off + n > bestlen) {
                bestlen = off + n;
                best = &k;
                *neg = signed_ != 0;
            }
        }
    }
    *len = bestlen;
    return best;
}

void namedcell(Cell* c, const NamedConstant* k, bool neg, const char* text) {
    if (k->kind == KREAL) {
        setreal(c, neg ? -k->real : k->real);
    } else {
        setinteger(c, neg ? -k->integer : k->integer);
    }
    c->representation = k->representation;
    c->marks = NAMED;
    c->name = internname(text);
}

uint64_t binaryvalue(const unsigned char* digits, size_t n, int limit, bool* toolong) {
    size_t i = 0;
    while (i < n && digits[i] != '1') ++i;  // "0" and "|" are zero bits
    size_t significant = n - i;
    *toolong = significant > static_cast<size_t>(limit);
    size_t end = *toolong ? i + limit : n;
    uint64_t v = 0;
    for (; i < end; ++i) v = (v << 1) | (digits[i] == '1' ? 1u : 0u);
    return v;
}

}  // namespace lit

// ---------------------------------------------------------------------------
// Public record makers.

void constant(DataElement* slot, int32_t kind) {
    Cell* d = newcells(1);
    putcell(*d, kind, NUMBER, 0, 0, 0, 0, 0);
    scalararound(slot, d);
    slot->flags = 0;
}

void named_constant(DataElement* record, int32_t kind, uint16_t representation, uint16_t marks,
                    const char* name) {
    Cell c;
    putcell(c, kind, representation, static_cast<uint16_t>(marks | NAMED), 0, 0, 0, 0);
    c.name = lit::internname(name ? name : "");
    scalarrecord(record, c);
}

void named_vector_constant(DataElement* literal, uint32_t hasflag, int32_t kind, uint16_t representation,
                           uint16_t marks, const char* name) {
    char* s = lit::internname(name ? name : "");
    uint32_t n = literal->count;
    if (n == UINT32_MAX) exceptionjump(994);
    Cell* shape = literal->shape;
    if (!shape || !soleholder(shape)) {
        int64_t len = n;
        Cell* fresh = makeshape(1, &len);
        release(literal->shape);
        literal->shape = shape = fresh;
    }
    Cell* cells = literal->data ? static_cast<Cell*>(Reallocate(literal->data, sizeof(Cell) * (n + 1)))
                                : newcells(n + 1);
    if (literal->data && cells != literal->data) {
        // A shared block was copied: the copy's cells take their own references.
        if (literal->flags & (STRUCTURED | HASOCTONION)) referencedataelems(cells, n);
        release(literal->data);
    }
    literal->data = cells;
    Cell* c = &cells[n];
    c->kind = kind;
    c->representation = representation;
    c->marks = static_cast<uint16_t>(marks | NAMED);
    c->name = s;
    c->value.i[0] = c->value.i[1] = c->value.i[2] = 0;
    literal->rank = 1;
    literal->count = n + 1;
    literal->first = 0;
    literal->last = static_cast<int32_t>(n);
    setinteger(&shape[0], n + 1);
    uint32_t flags = literal->flags & ~(ISEMPTY | ISONEELEMENT | ISSCALAR | ISARRAY | COMPLEXED);
    if (n == 0) flags &= ~KINDFLAGS;  // the empty literal's HASINTEGER stood for no cells
    flags |= ISVECTOR | hasflag;
    if (n + 1 == 1) flags |= ISONEELEMENT;
    if (kindcount(flags) > 1) flags |= COMPLEXED;
    literal->flags = flags;
    if (literal->depth < 1) literal->depth = 1;
}

void fixsign(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) == 0xAF) *p = '-';
}
