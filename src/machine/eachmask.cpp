// EACH and MASK: a monadic user function run on every element of a value, or
// on the neighbourhood of every position of a data array (the data times a
// mask slid over it). Each element call is a call of the function one level
// deeper, on the data stack above the entries the word works on.
//
// Nothing is lost when a call fails: the operands are taken off the stack
// while the calls run and the results are built in a block of their own; an
// error that unwinds (the function's own, an interrupt, 806, 994, 27) gives
// back everything made so far and puts the operands back as they were.
#include "eachmask.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "../dyadic/dyadic.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "../scalar/hypercomplex.h"
#include "../scalar/kinds.h"
#include "../structural/cellcopy.h"
#include "../parallel/coprocessor.h"
#include "machine.h"

namespace {

using structural::celldepth;
using structural::pushcell;
using structural::takecell;

bool isfunction(const DataElement* e) { return e->rank == RK_FUNCTION && e->body; }

// Result cells under construction: the first `filled` hold what they reach,
// given back with the block when an error unwinds.
struct Cells {
    Cell* cells;
    size_t filled = 0;
    explicit Cells(size_t n) : cells(newcells(n)) {}
    ~Cells() {
        if (!cells) return;
        dereferencedataelems(cells, filled);
        release(cells);
    }
    Cell* take() {
        Cell* c = cells;
        cells = nullptr;
        return c;
    }
};

// The kind bits of n result cells, with ISSTRUCTURE beside STRUCTURED.
uint32_t kindsof(const Cell* cells, size_t n) {
    uint32_t f = cellkindflags(cells, n);
    if (f & STRUCTURED) f |= ISSTRUCTURE;
    return f;
}

// The depth of a value of the given rank made of these cells.
int16_t depthof(int32_t rank, const Cell* cells, size_t n) {
    if (rank == 0 && !(n == 1 && cells[0].kind == KSUBARRAY)) return 0;
    return celldepth(cells, n);
}

// The flags a value of computed cells keeps from the value it is built after.
constexpr uint32_t KEPT = ~(ELEMENTKINDS | COMPLEXED | STRUCTURED | ISSTRUCTURE);

// The operands taken off the stack at base while the calls run; put back
// (and everything the calls left above base given back) when an error
// unwinds through the word.
struct Operands {
    Level& L;
    DataElement* base;
    DataElement held[3];
    int n;
    bool done = false;
    Operands(Level& level, int count) : L(level), base(level.sp - count + 1), n(count) {
        std::memcpy(static_cast<void*>(held), base, size_t(n) * sizeof(DataElement));
        L.sp = base - 1;
    }
    ~Operands() {
        if (done) return;
        for (DataElement* p = L.sp; p >= base; --p) dereferencepoint(p);
        std::memcpy(static_cast<void*>(base), held, size_t(n) * sizeof(DataElement));
        L.sp = base + n - 1;
    }
    // The calls are over: the operands are given back.
    void release() {
        done = true;
        for (int i = 0; i < n; ++i) dereferencepoint(&held[i]);
    }
};

// The level the element calls start from: one deeper than the word's, its
// stack pointer handed back to the word's level however the calls end.
struct Calls {
    Level& L;
    Level E;
    explicit Calls(Level& level) : L(level), E(level) { E.level = level.level + 1; }
    ~Calls() { L.sp = E.sp; }
};

// The calls are over: the result, with the shape, count and other flags of
// the first operand and the n cells built, goes above what the calls left
// (the slot the last result left); the operands are given back.
void finish(Level& E, Operands& ops, Cells& result, size_t n) {
    const DataElement& like = ops.held[0];
    DataElement r = like;
    r.flags = (like.flags & KEPT) | kindsof(result.cells, n);
    r.depth = depthof(like.rank, result.cells, n);
    r.data = result.take();
    increment(like.shape);  // the operand's hold on its shape passes to the result
    ops.release();
    *++E.sp = r;
    operations += double(n);
}

// One element call: the value at L.sp + 1 (placed by put) is the argument of
// f, run one level below E's. Its result is moved into out; what the call
// leaves under its result stays on the stack. Errors unwind.
template <typename Put>
void elementcall(Level& E, DataElement* record, const DataElement& f, Cell& out, Put put) {
    DataElement* slot = E.sp + 1;
    if (slot > stacktop || slot + f.locals > stacktop) failwith(806, &E.sp, record);
    put(slot);
    E.sp = slot;
    if (callheld(E, record, f) != Outcome::next) throw Unwind{-1, 806};  // reported by the call
    // A job of the function may still be filling its result.
    wait_for_coprocessors();
    if (E.sp < slot) {
        makeemptyvector(slot);
        E.sp = slot;
    }
    if (E.sp->rank < 0) failwith(994, &E.sp, record);
    takecell(out, E.sp);
    --E.sp;
}

// ---------------------------------------------------------------------------
// EACH

Outcome each(Level& L, DataElement* record) {
    wait_for_coprocessors();
    DataElement* fn = L.sp;
    DataElement* arg = L.sp - 1;
    if ((fn->flags & ISEMPTY) || (arg->flags & ISEMPTY)) {
        popentry(L);
        return Outcome::next;
    }
    if (!isfunction(fn)) return refuse(L, 990, record);
    if (fn->arguments != 1 && fn->arguments != 2) return refuse(L, 989, record);
    if (fn->arguments == 2) {
        popentry(L);
        return Outcome::next;
    }
    if (arg->rank < 0) failwith(994, &L.sp, record);
    const size_t n = arg->count;
    if (n == 0) {
        popentry(L);
        return Outcome::next;
    }
    Cells result(n);
    Operands ops(L, 2);
    const DataElement& a = ops.held[0];
    const DataElement& f = ops.held[1];
    Calls calls(L);
    Level& E = calls.E;
    for (size_t i = 0; i < n; ++i) {
        pollwork();  // each call is a whole operation
        const Cell& c = a.data[i];
        if (c.kind < KSUBARRAY || c.kind > KOCTONION) failwith(994, &E.sp, record);
        elementcall(E, record, f, result.cells[i], [&c, &a](DataElement* slot) {
            pushcell(slot, c);
            // A simple element carries the argument's character and number kinds.
            if (c.kind != KSUBARRAY) slot->flags |= a.flags & (ELEMENTKINDS & ~HASFILE);
        });
        result.filled = i + 1;
    }
    finish(E, ops, result, n);
    return Outcome::next;
}

// ---------------------------------------------------------------------------
// MASK

// How a product was made: written, left to MULTIPLY, or refused (994).
enum class Product { done, multiply, refused };

double realof(const Cell& c) { return c.kind == KINTEGER ? double(c.value.i[0]) : c.value.d[0]; }

// The kinds a product takes: nested values, ASCII characters and numbers.
bool masked(int k) { return k == KSUBARRAY || k == KASCII || (k >= KINTEGER && k <= KOCTONION); }

bool isreal(const Cell& c) { return c.kind == KINTEGER || c.kind == KREAL; }

// Writes the n components p (2, 4 or 8) as a cell of their kind.
void puthypercell(Cell& out, const double* p, int n) {
    if (n == 2) scalar::putcomplex(out, p[0], p[1]);
    else if (n == 4) scalar::putquaternion(out, p);
    else scalar::putoctonion(out, p);
}

// The hypercomplex cell h scaled by the real s (refused for an octonion
// cell without its components).
Product scaled(Cell& out, const Cell& h, double s, double& flops) {
    double a[8];
    const int n = scalar::cartesian(h, a);
    if (n == 0) return Product::refused;
    for (int k = 0; k < n; ++k) a[k] = s == 0.0 ? 0.0 : a[k] * s;
    if (s != 0.0) flops += n;
    puthypercell(out, a, n);
    return Product::done;
}

// The character c, or a blank when keep is false.
void character(Cell& out, int64_t c, bool keep) {
    scalar::putcharacter(out, KASCII, keep ? (c & 0xFF) : ' ');
}

// The product of the data cell d and the mask cell m by the table of MASK,
// or where MULTIPLY makes it, or refused.
Product product(Cell& out, const Cell& d, const Cell& m, double& flops) {
    const int dk = d.kind, mk = m.kind;
    if (!masked(dk) || !masked(mk)) return Product::refused;
    if (dk == KSUBARRAY || mk == KSUBARRAY) return Product::multiply;
    if (mk == KASCII) {
        if (dk == KASCII) character(out, d.value.i[0], (m.value.i[0] & 0xFF) >= '!');
        else if (dk == KINTEGER) character(out, m.value.i[0], d.value.i[0] != 0);
        else if (dk == KREAL) character(out, m.value.i[0], d.value.d[0] > 0.5);
        else return Product::refused;
        return Product::done;
    }
    if (dk == KASCII) {
        if (mk == KINTEGER) character(out, d.value.i[0], m.value.i[0] != 0);
        else if (mk == KREAL) character(out, d.value.i[0], m.value.d[0] > 0.5);
        else return Product::refused;
        return Product::done;
    }
    if (isreal(m)) {
        const double v = realof(m);
        if (dk == KINTEGER && mk == KINTEGER) {
            // In double, as MULTIPLY: an integer while the magnitude is at most 2^63.
            const double p = double(d.value.i[0]) * v;
            if (std::fabs(p) <= 0x1p63) {
                scalar::putinteger(out, p >= 0x1p63 ? INT64_MAX : int64_t(p));
            } else {
                scalar::putreal(out, p);
                flops += 1;
            }
        } else if (isreal(d)) {
            const double x = realof(d);
            scalar::putreal(out, x == 0.0 || v == 0.0 ? 0.0 : x * v);
            flops += 1;
        } else {
            return scaled(out, d, v, flops);
        }
        return Product::done;
    }
    // The mask is complex, quaternion or octonion; the data a number.
    if (isreal(d)) return scaled(out, m, realof(d), flops);
    if (mk == KOCTONION) return Product::refused;
    if (dk == KOCTONION) return Product::multiply;
    double a[8], b[8], p[8];
    scalar::cartesian(d, a);
    scalar::cartesian(m, b);
    if (dk == KCOMPLEX && mk == KCOMPLEX) {
        if ((a[0] == 0.0 && a[1] == 0.0) || (b[0] == 0.0 && b[1] == 0.0)) {
            p[0] = p[1] = 0.0;
        } else {
            p[0] = std::fma(a[0], b[0], -(a[1] * b[1]));
            p[1] = std::fma(a[0], b[1], a[1] * b[0]);
            if (std::isnan(p[0])) p[0] = INFINITY;
            if (std::isnan(p[1])) p[1] = INFINITY;
            flops += 6;
        }
        scalar::putcomplex(out, p[0], p[1]);
    } else if (dk == KCOMPLEX) {
        flops += hypercomplex::product<2, 4>(a, b, p);
        scalar::putquaternion(out, p);
    } else if (mk == KCOMPLEX) {
        flops += hypercomplex::product<4, 2>(a, b, p);
        scalar::putquaternion(out, p);
    } else {
        flops += hypercomplex::product<4, 4>(a, b, p);
        scalar::putquaternion(out, p);
    }
    return Product::done;
}

// How a data index beyond an axis is brought back onto it.
enum class Edge { zero, wrap, reflect };

Outcome mask(Level& L, DataElement* record) {
    wait_for_coprocessors();
    DataElement* fn = L.sp;
    DataElement* mk = L.sp - 1;
    DataElement* dt = L.sp - 2;
    if (!isfunction(fn)) return refuse(L, 986, record);
    if (fn->arguments != 1) return refuse(L, 987, record);
    if (mk->rank != dt->rank) return refuse(L, 985, record);
    if (mk->rank < 0) return refuse(L, 994, record);
    const int rank = dt->rank;
    for (int k = rank - 1; k >= 0; --k)
        if (axislength(mk, k) % 2 == 0) return refuse(L, 984, record);
    const Edge edge = record->operand == 0 ? Edge::zero : record->operand == op::WRAP ? Edge::wrap : Edge::reflect;
    if (edge != Edge::zero)
        for (int k = 0; k < rank; ++k)
            if (axislength(mk, k) > axislength(dt, k) + 1) return refuse(L, 983, record);
    const size_t n = dt->count;
    if (n == 0) {
        // No position: the function is not called.
        popentry(L);
        popentry(L);
        L.sp->flags &= KEPT;
        return Outcome::next;
    }
    const size_t mcount = mk->count;
    // Per axis: the data's length and step, the mask's length and
    // half-width; the data position and the mask cell's index on the walk.
    struct Axis {
        int64_t length, step, mlength, half, pos, at;
    };
    std::vector<Axis> axes(static_cast<size_t>(rank));
    int64_t s = 1;
    for (int k = 0; k < rank; ++k) {
        Axis& a = axes[size_t(k)];
        a.length = axislength(dt, k);
        a.step = s;
        a.mlength = axislength(mk, k);
        a.half = (a.mlength - 1) / 2;
        a.pos = 0;
        s *= a.length;
    }
    Cells result(n);
    Operands ops(L, 3);
    const DataElement& data = ops.held[0];
    const DataElement& m = ops.held[1];
    const DataElement& f = ops.held[2];
    Calls calls(L);
    Level& E = calls.E;
    DyadicDriver multiply = dyadicdriver(op::MULTIPLY);
    double& flops = myslot().flops;
    for (size_t i = 0; i < n; ++i) {
        pollwork();  // each call is a whole operation
        Cells hood(mcount);
        for (Axis& a : axes) a.at = 0;
        for (size_t c = 0; c < mcount; ++c) {
            // The data cell that mask cell c meets, or -1 outside the data.
            int64_t index = 0;
            for (const Axis& a : axes) {
                int64_t j = a.pos + a.at - a.half;
                if (j < 0 || j >= a.length) {
                    if (edge == Edge::zero) {
                        index = -1;
                        break;
                    }
                    if (edge == Edge::wrap) j += j < 0 ? a.length : -a.length;
                    else j = j < 0 ? -j : 2 * a.length - 2 - j;
                }
                index += j * a.step;
            }
            Cell& out = hood.cells[c];
            const Product made = index < 0 ? Product::done : product(out, data.data[index], m.data[c], flops);
            if (index < 0) scalar::putinteger(out, 0);
            if (made == Product::refused) failwith(994, &E.sp, record);
            if (made == Product::multiply) {
                DataElement* top = E.sp;
                if (top + 2 > stacktop) failwith(806, &E.sp, record);
                pushcell(top + 1, data.data[index]);
                E.sp = top + 1;
                pushcell(top + 2, m.data[c]);
                E.sp = top + 2;
                multiply(&E.sp, record, L.quads, 1);
                wait_for_coprocessors();
                takecell(out, E.sp);
                --E.sp;
            }
            hood.filled = c + 1;
            for (Axis& a : axes) {
                if (++a.at < a.mlength) break;
                a.at = 0;
            }
        }
        elementcall(E, record, f, result.cells[i], [&](DataElement* slot) {
            DataElement v = m;
            v.shape = m.shape;
            increment(v.shape);
            v.flags = (m.flags & KEPT) | kindsof(hood.cells, mcount);
            if (mcount >= 2) v.flags &= ~(ISSCALAR | ISONEELEMENT);
            v.depth = depthof(m.rank, hood.cells, mcount);
            v.data = hood.take();
            *slot = v;
        });
        result.filled = i + 1;
        for (Axis& a : axes) {
            if (++a.pos < a.length) break;
            a.pos = 0;
        }
    }
    finish(E, ops, result, n);
    return Outcome::next;
}

}  // namespace

Outcome eachword(Level& L, DataElement* record) { return each(L, record); }
Outcome maskword(Level& L, DataElement* record) { return mask(L, record); }
