// Hand-made cells and values for the unit tests, and the records of small
// programmes for the printer and address-form tests.
// Each Val releases what it holds. Also the comparison of values for the
// unit tests, and readable names for parameterised cases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/refderef.h"
#include "runtime/opcodes.h"
#include "runtime/value.h"

namespace testvalues {

struct Val {
    DataElement e{};
    Val() = default;
    Val(const DataElement& x) : e(x) {}  // takes over x's hold
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    Val(Val&& o) noexcept : e(o.e) { o.e = DataElement{}; }
    Val& operator=(Val&& o) noexcept {
        if (this != &o) {
            dereferencepoint(&e);
            e = o.e;
            o.e = DataElement{};
        }
        return *this;
    }
    ~Val() { dereferencepoint(&e); }
};

// ---- cells ----
// The defaults are those of a literal; a test that wants other ones wraps these.

inline Cell intcell(int64_t v, uint16_t rep = NUMBER, uint16_t marks = 0) {
    Cell c{};
    setinteger(&c, v);
    c.representation = rep;
    c.marks = marks;
    return c;
}
inline Cell realcell(double v, uint16_t rep = NUMBER, uint16_t marks = 0) {
    Cell c{};
    setreal(&c, v);
    c.representation = rep;
    c.marks = marks;
    return c;
}
inline Cell charcell(unsigned char ch, uint16_t rep = 0) {
    Cell c{};
    c.kind = KASCII;
    c.representation = rep;
    c.value.i[0] = ch;
    return c;
}
inline Cell unicodecell(uint16_t ch) {
    Cell c{};
    c.kind = KUNICODE;
    c.value.i[0] = ch;
    return c;
}
inline Cell complexcell(double re, double im, uint16_t rep = CARTESIAN, uint16_t marks = 0) {
    Cell c{};
    c.kind = KCOMPLEX;
    c.representation = rep;
    c.marks = marks;
    c.value.d[0] = re;
    c.value.d[1] = im;
    return c;
}
inline Cell quatcell(double a, double b, double cc, double d, uint16_t rep = CARTESIAN, uint16_t marks = 0) {
    Cell c{};
    c.kind = KQUATERNION;
    c.representation = rep;
    c.marks = marks;
    c.re = a;
    c.value.d[0] = b;
    c.value.d[1] = cc;
    c.value.d[2] = d;
    return c;
}
// An octonion cell with a new component block (count 1), owned by whoever takes the cell.
inline Cell octcell(const double* comp, uint16_t rep = CARTESIAN) {
    Cell c{};
    c.kind = KOCTONION;
    c.representation = rep;
    double* o = newoctonion();
    std::memcpy(o, comp, 8 * sizeof(double));
    c.value.p[0] = o;
    return c;
}
inline Cell octcell(const std::array<double, 8>& comp, uint16_t rep = CARTESIAN) { return octcell(comp.data(), rep); }
inline Cell fillercell() {
    Cell c{};
    c.kind = KFILLER;
    return c;
}
// A subarray cell holding the value (the cell takes over the value's hold).
inline Cell subcell(const DataElement& v) {
    DataElement* s = newsubarray();
    *s = v;
    Cell c{};
    c.kind = KSUBARRAY;
    c.value.p[0] = s;
    return c;
}

// Short names for the cells of the tables, NUMBER as a computed cell has it
// unless a representation is given: I an integer, R a real, A a character,
// U a 16-bit character, C a complex number, P a polar one (magnitude, angle),
// Q a quaternion, O an octonion (a new component block), F a filler, N a
// nested cell (taking over the value's hold).
namespace shorthand {
inline Cell I(int64_t v, uint16_t rep = NUMBER, uint16_t marks = 0) { return intcell(v, rep, marks); }
inline Cell R(double v, uint16_t rep = NUMBER, uint16_t marks = 0) { return realcell(v, rep, marks); }
inline Cell A(unsigned char v, uint16_t rep = 0) { return charcell(v, rep); }
inline Cell U(uint16_t v) { return unicodecell(v); }
inline Cell C(double re, double im, uint16_t rep = NUMBER, uint16_t marks = 0) {
    return complexcell(re, im, rep, marks);
}
inline Cell P(double magnitude, double angle) { return complexcell(magnitude, angle, POLAR); }
inline Cell Q(double a, double b, double c, double d, uint16_t rep = NUMBER, uint16_t marks = 0) {
    return quatcell(a, b, c, d, rep, marks);
}
inline Cell O(const std::array<double, 8>& x, uint16_t rep = NUMBER) { return octcell(x, rep); }
inline Cell F() { return fillercell(); }
inline Cell N(const DataElement& v) { return subcell(v); }
}  // namespace shorthand

// The greatest depth of the values nested in the cells (0 when none is).
inline int nesteddepth(const Cell* cells, size_t n) {
    int d = 0;
    for (size_t i = 0; i < n; ++i)
        if (cells[i].kind == KSUBARRAY)
            d = std::max<int>(d, static_cast<const DataElement*>(cells[i].value.p[0])->depth);
    return d;
}

// ---- values ----

// A value of the given shape (empty: a scalar) holding the cells, which it
// takes over; flags and depth are left to the caller. An empty value gets a
// cell block of its own unless `emptyblock` is false.
inline DataElement shapedvalue(const std::vector<int64_t>& shape, const std::vector<Cell>& cells,
                               bool emptyblock = true) {
    DataElement e{};
    size_t n = cells.size();
    e.rank = static_cast<int32_t>(shape.size());
    e.count = static_cast<uint32_t>(n);
    e.first = 0;
    e.last = static_cast<int32_t>(n) - 1;
    e.shape = makeshape(e.rank, shape.data());
    if (n || emptyblock) {
        e.data = newcells(n);
        if (n) std::memcpy(static_cast<void*>(e.data), cells.data(), n * sizeof(Cell));
    }
    return e;
}

// A value of the given shape (empty shape: a scalar) holding the cells; the
// cells' blocks are taken over.
inline Val make(std::vector<Cell> cells, std::vector<int64_t> shape = {-1}) {
    Val v;
    if (shape.size() == 1 && shape[0] == -1) shape = {static_cast<int64_t>(cells.size())};
    DataElement& e = v.e;
    e = shapedvalue(shape, cells);
    e.flags = shapeflags(e.rank, e.count) | cellkindflags(e.data, cells.size());
    bool nested = e.flags & STRUCTURED;
    e.depth = e.rank == 0 ? 0 : static_cast<int16_t>(nested ? 1 + nesteddepth(cells.data(), cells.size()) : 1);
    if (nested) e.flags |= ISSTRUCTURE;
    return v;
}
inline Val scalar(Cell c) { return make({c}, {}); }
inline Val chars(const std::string& s) {
    std::vector<Cell> cells;
    for (unsigned char ch : s) cells.push_back(charcell(ch));
    return make(cells);
}
inline Val ints(std::vector<int64_t> xs, std::vector<int64_t> shape = {-1}) {
    std::vector<Cell> cells;
    for (int64_t x : xs) cells.push_back(intcell(x));
    return make(cells, shape);
}
// The integers base, base + 1, ... as a vector of n cells that the caller
// holds and releases (for the tests that count blocks by hand).
inline DataElement intvector(int n, int base = 0) {
    DataElement e{};
    int64_t len = n;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.data = newcells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) setinteger(&e.data[i], base + i);
    e.count = static_cast<uint32_t>(n);
    e.last = n - 1;
    e.depth = 1;
    e.flags = shapeflags(1, e.count) | HASINTEGER;
    return e;
}
// A subarray cell holding the value (taken over).
inline Cell sub(Val&& v) {
    Cell c = subcell(v.e);
    v.e = DataElement{};
    return c;
}

// ---- texts ----

// How often `what` occurs in s (a report written once, not twice).
inline int countof(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

// ---- programme records ----

inline DataElement oprecord(uint16_t code, const char* name = nullptr, uint16_t operand = 0, uint32_t count = 0) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.name = name ? stringdup(name) : nullptr;
    r.opcode = code;
    r.operand = operand;
    r.count = count;
    return r;
}

inline DataElement namerecord(int32_t kind, uint32_t flags, uint16_t scope, const char* name) {
    DataElement r{};
    r.rank = kind;
    r.flags = flags;
    r.name = stringdup(name);
    r.scope = scope;
    r.count = static_cast<uint32_t>(std::strlen(name));
    return r;
}

inline DataElement localrecord(int32_t kind, int64_t number) {
    DataElement r{};
    r.rank = kind;
    r.flags = ISLOCAL | (kind == RK_LOCALVARIABLE ? ISVARIABLE : ISADDRESS);
    Cell* c = newcells(1);
    setinteger(c, number);
    r.datap = c;
    r.count = 1;
    return r;
}

// A FUNCTION record whose body holds the given code records, then FUNCTIONEND and END.
inline DataElement function(int16_t arguments, uint16_t locals, const char* header, std::vector<DataElement> code,
                     uint32_t extraflags = 0) {
    DataElement h{};
    h.rank = RK_FUNCTION;
    h.flags = ISFUNCTION | extraflags;
    h.name = stringdup(header);
    h.arguments = arguments;
    h.locals = locals;
    size_t n = code.size();
    h.count = static_cast<uint32_t>(n + 2);
    DataElement* body = static_cast<DataElement*>(newblockzero((n + 3) * sizeof(DataElement)));
    body[0] = h;
    body[0].count = static_cast<uint32_t>(n + 1);
    body[0].body = body;
    for (size_t i = 0; i < n; ++i) body[i + 1] = code[i];
    body[n + 1] = oprecord(op::FUNCTIONEND, ";");
    h.body = body;
    return h;
}

// ---- comparison ----

// The same double, bit for bit (every NaN is the same NaN).
inline bool samedouble(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

inline ::testing::AssertionResult samevalue(const DataElement& a, const DataElement& b, const std::string& where = "");

// Deep equality of two cells: kind, representation, marks and value (nested values compared deeply).
inline ::testing::AssertionResult samecell(const Cell& a, const Cell& b, const std::string& where = "") {
    if (a.kind != b.kind || a.representation != b.representation || a.marks != b.marks)
        return ::testing::AssertionFailure() << where << ": kind/representation/marks " << a.kind << "/"
                                             << a.representation << "/" << a.marks << " vs " << b.kind << "/"
                                             << b.representation << "/" << b.marks;
    bool same = true;
    switch (a.kind) {
        case KASCII: case KUNICODE: case KINTEGER: same = a.value.i[0] == b.value.i[0]; break;
        case KREAL: same = samedouble(a.value.d[0], b.value.d[0]); break;
        case KCOMPLEX: same = samedouble(a.value.d[0], b.value.d[0]) && samedouble(a.value.d[1], b.value.d[1]); break;
        case KQUATERNION:
            same = samedouble(a.re, b.re);
            for (int k = 0; k < 3; ++k) same = same && samedouble(a.value.d[k], b.value.d[k]);
            break;
        case KOCTONION: {
            const double* x = static_cast<const double*>(a.value.p[0]);
            const double* y = static_cast<const double*>(b.value.p[0]);
            for (int k = 0; k < 8; ++k) same = same && samedouble(x[k], y[k]);
            break;
        }
        case KSUBARRAY:
            return samevalue(*static_cast<const DataElement*>(a.value.p[0]),
                             *static_cast<const DataElement*>(b.value.p[0]), where + ">");
        default: break;
    }
    if (!same) return ::testing::AssertionFailure() << where << ": values differ";
    return ::testing::AssertionSuccess();
}

// Deep equality of two values: rank, count, flags, depth, shape and every cell.
inline ::testing::AssertionResult samevalue(const DataElement& a, const DataElement& b, const std::string& where) {
    if (a.rank != b.rank || a.count != b.count || a.flags != b.flags || a.depth != b.depth)
        return ::testing::AssertionFailure() << where << ": rank/count/flags/depth " << a.rank << "/" << a.count
                                             << "/0x" << std::hex << a.flags << "/" << std::dec << a.depth << " vs "
                                             << b.rank << "/" << b.count << "/0x" << std::hex << b.flags << "/"
                                             << std::dec << b.depth;
    for (int32_t k = 0; k < a.rank; ++k)
        if (axislength(&a, k) != axislength(&b, k)) return ::testing::AssertionFailure() << where << ": shape differs";
    for (uint32_t i = 0; i < a.count; ++i) {
        auto r = samecell(a.data[i], b.data[i], where + "[" + std::to_string(i) + "]");
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

// A readable case name as a test name: every run of other characters becomes one '_'.
inline std::string testname(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch)) out += static_cast<char>(ch);
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "case" : out;
}
// Name generator for INSTANTIATE_TEST_SUITE_P over cases with a `name` field.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return testname(info.param.name) + "_" + std::to_string(info.index);
    }
};
// The same, but every character other than a letter or digit becomes its own
// '_' (nothing folded or trimmed): the names some tables' cases run under.
struct CaseNameByCharacter {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        std::string n;
        for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n + "_" + std::to_string(info.index);
    }
};

}  // namespace testvalues
