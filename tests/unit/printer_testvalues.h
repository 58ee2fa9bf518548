// Small builders of values for the printer, address-form and number tests.
// Each Val releases what it holds.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/refderef.h"
#include "runtime/opcodes.h"
#include "runtime/value.h"

namespace printertest {

// Owns one DataElement and gives it back with dereferencepoint when destroyed; it can be moved but
// not copied, so each element has exactly one releasing owner.
struct Val {
    DataElement e{};
    Val() = default;
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    Val(Val&& o) noexcept : e(o.e) { o.e = DataElement{}; }
    // Releases what this Val held before taking over the other's element; the self-check keeps a
    // self-move from releasing the element it is about to keep.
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

// setinteger fills kind and value first, and the representation given then replaces whatever it
// left.
inline Cell intcell(int64_t v, uint16_t rep = NUMBER) {
    Cell c{};
    setinteger(&c, v);
    c.representation = rep;
    return c;
}
inline Cell realcell(double v, uint16_t rep = NUMBER) {
    Cell c{};
    setreal(&c, v);
    c.representation = rep;
    return c;
}
inline Cell charcell(unsigned char ch, uint16_t rep = 0) {
    Cell c{};
    c.kind = KASCII;
    c.representation = rep;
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
// The first component goes in c.re and the other three in value.d[0..2].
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
// comp must hold at least eight components; they are copied into a fresh octonion block whose
// pointer the cell carries.
inline Cell octcell(std::vector<double> comp, uint16_t rep = CARTESIAN) {
    Cell c{};
    c.kind = KOCTONION;
    c.representation = rep;
    double* o = newoctonion();
    for (int j = 0; j < 8; ++j) o[j] = comp[j];
    c.value.p[0] = o;
    return c;
}

// The greatest depth among the subarray cells, or 0 when there are none; make adds one to it for a
// nested value.
inline int maxdepth(const std::vector<Cell>& cells) {
    int d = 0;
    for (const Cell& c : cells)
        if (c.kind == KSUBARRAY) {
            const DataElement* s = static_cast<const DataElement*>(c.value.p[0]);
            d = std::max(d, static_cast<int>(s->depth));
        }
    return d;
}

// A value of the given shape (empty shape: a scalar) holding the cells; the
// cells' blocks are taken over.
inline Val make(std::vector<Cell> cells, std::vector<int64_t> shape = {-1}) {
    Val v;
    // The default shape {-1} means a vector of all the cells, so 3 cells give shape {3} and rank
    // 1, while the empty shape {} gives a scalar with no shape block.
    if (shape.size() == 1 && shape[0] == -1) shape = {static_cast<int64_t>(cells.size())};
    DataElement& e = v.e;
    e.rank = static_cast<int32_t>(shape.size());
    e.count = static_cast<uint32_t>(cells.size());
    e.first = 0;
    // For no cells, last comes out as -1.
    e.last = static_cast<int32_t>(cells.size()) - 1;
    e.shape = e.rank ? makeshape(e.rank, shape.data()) : nullptr;
    e.data = newcells(cells.size());
    // The cells are copied as they are, so any blocks they point at now belong to e and are
    // released with it.
    for (size_t i = 0; i < cells.size(); ++i) e.data[i] = cells[i];
    e.flags = shapeflags(e.rank, e.count) | cellkindflags(e.data, cells.size());
    bool nested = e.flags & STRUCTURED;
    // A vector of plain cells gets depth 1; a vector holding a subarray of depth 1 gets 1 + 1 = 2;
    // a scalar always gets 0.
    e.depth = e.rank == 0 ? 0 : static_cast<int16_t>(nested ? 1 + maxdepth(cells) : 1);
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
// A subarray cell holding the value (taken over).
inline Cell sub(Val&& v) {
    // The element is copied into a new subarray block and then cleared in v, so v's destructor
    // does not release what the cell now holds.
    DataElement* s = newsubarray();
    *s = v.e;
    v.e = DataElement{};
    Cell c{};
    c.kind = KSUBARRAY;
    c.value.p[0] = s;
    return c;
}

// ---- programme records ----

inline DataElement oprecord(uint16_t code, const char* name = nullptr, uint16_t operand = 0, uint32_t count = 0) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    // The name is duplicated when one is given; otherwise the record has none.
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
    // count holds the name's length, so "abc" gives 3.
    r.count = static_cast<uint32_t>(std::strlen(name));
    return r;
}

inline DataElement localrecord(int32_t kind, int64_t number) {
    DataElement r{};
    r.rank = kind;
    // A local variable is flagged ISVARIABLE; any other kind is flagged ISADDRESS.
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
    // Two code records give a block of five: the header, the code, FUNCTIONEND, and a last slot
    // that newblockzero leaves zero-filled.
    DataElement* body = static_cast<DataElement*>(newblockzero((n + 3) * sizeof(DataElement)));
    body[0] = h;
    // The copy inside the block counts n + 1 records while the returned header counts n + 2; both
    // point at the same body block.
    body[0].count = static_cast<uint32_t>(n + 1);
    body[0].body = body;
    for (size_t i = 0; i < n; ++i) body[i + 1] = code[i];
    body[n + 1] = oprecord(op::FUNCTIONEND, ";");
    h.body = body;
    return h;
}

}  // namespace printertest
