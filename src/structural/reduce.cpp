// REDUCE and REDUCELASTAXIS: one reduction core. Runs lie along axis 0
// (consecutive cells) or along the last axis (cells m apart). Sums of plain
// integers and of reals are computed in place; every other case calls the
// function's own driver through the stack, one pair at a time, so that its
// rules for kinds, forms, characters, nesting and errors apply unchanged.
//
// Nothing is changed before the result is complete: the result is built in
// a block of its own, and an error (the checks, or one the function raises)
// leaves the argument as it was, the scratch entries above it owning nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "../dyadic/dyadic.h"
#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "../parallel/stack.h"
#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;
using scalar::putinteger;
using scalar::putnested;
using scalar::putreal;

void structural::pushcell(DataElement* dst, const Cell& c) {
    if (c.kind == KSUBARRAY) {
        *dst = *static_cast<const DataElement*>(c.value.p[0]);
        referencepoint(dst);
        return;
    }
    Pending held(newcells(1));
    Cell* box = static_cast<Cell*>(held.p);
    *box = c;
    vectorcell(box);
    owncell(box);
    scalararound(dst, held.take<Cell>());
}

uint32_t structural::takecell(Cell& out, DataElement* p) {
    uint32_t f = p->flags;
    if (p->rank == 0 && p->data && p->count == 1) {
        Cell* c = p->data;
        if (soleholder(c)) {
            // The block's counts on the cell's blocks pass to the result.
            if (namedcell(c)) release(c->name);
            out = *c;
            vectorcell(&out);
            release(p->data);
        } else {
            out = *c;
            vectorcell(&out);
            owncell(&out);
            dereferencepoint(p);
        }
    } else {
        putnested(out, *p);
    }
    std::memset(static_cast<void*>(p), 0, sizeof(DataElement));
    return f;
}

namespace {

// Functions whose partial result grows from the first cell of a run.
bool lefttoright(int f) {
    switch (f) {
        case op::ADD: case op::AND: case op::OR: case op::STRONGAND: case op::STRONGOR:
        case op::STRONGNAND: case op::STRONGNOR: case op::GREATER:
            return true;
        default: return false;
    }
}

// Functions that receive character cells (the others refuse them with 75).
bool takescharacters(int f) {
    return f == op::MINIMUM || f == op::MAXIMUM || (f >= op::IDENTICAL && f <= op::NOTEQUIVALENT);
}

// Where the cells of the runs lie: run r, cell j is at r * runstride + j * step.
struct Runs {
    uint64_t n, m, runstride, step;
    uint64_t at(uint64_t r, uint64_t j) const { return r * runstride + j * step; }
};

// The partial results in the two slots above the argument, given back when an
// error unwinds through the reduction.
struct Scratch {
    DataElement* base;
    int live = 0;
    explicit Scratch(DataElement* b) : base(b) {}
    ~Scratch() {
        for (int i = 0; i < live; i++) {
            dereferencepoint(base + i);
            std::memset(static_cast<void*>(base + i), 0, sizeof(DataElement));
        }
    }
};

// The result cells made so far (lo .. hi-1), given back when an error unwinds.
struct Built {
    Cell* cells;
    uint64_t lo = 0, hi = 0;
    explicit Built(Cell* c) : cells(c) {}
    ~Built() {
        if (!cells) return;
        if (hi > lo) dereferencedataelems(cells + lo, hi - lo);
        release(cells);
    }
};

// Through the stack: f between the cells of every run, the partial result in
// the slot above the argument. Returns the flags of the partial results.
uint32_t throughstack(DataElement* e, const Runs& R, Built& out, int f, DataElement* record, DataElement* quads) {
    DyadicDriver driver = dyadicdriver(f);
    const Cell* cells = e->data;
    bool ltr = lefttoright(f);
    uint32_t collected = 0;
    Scratch s(e + 1);
    for (uint64_t k = 0; k < R.m; k++) {
        uint64_t r = ltr ? k : R.m - 1 - k;
        pushcell(e + 1, cells[R.at(r, ltr ? 0 : R.n - 1)]);
        s.live = 1;
        for (uint64_t t = 1; t < R.n; t++) {
            pollwork();  // each step is a whole operation
            if (ltr) {
                pushcell(e + 2, cells[R.at(r, t)]);
            } else {
                e[2] = e[1];
                std::memset(static_cast<void*>(e + 1), 0, sizeof(DataElement));
                s.base = e + 2;  // only the moved partial is live while the cell is boxed
                pushcell(e + 1, cells[R.at(r, R.n - 1 - t)]);
                s.base = e + 1;
            }
            s.live = 2;
            DataElement* sp = e + 2;
            driver(&sp, record, quads, 0);
            s.live = 1;
            if (processors >= 2) wait_for_coprocessors();
            myslot().flops = 0;
        }
        collected |= takecell(out.cells[r], e + 1);
        s.live = 0;
        if (ltr) out.hi = r + 1;
        else out.lo = r, out.hi = R.m;
    }
    return collected;
}

// The sum of a run of integers, as ADD gives it pair by pair: in double, an
// integer while the magnitude stays within 2^63, a real from the first step
// that leaves it.
void integersum(Cell& out, const Cell* cells, const Runs& R, uint64_t r, uint64_t& flops) {
    double s = static_cast<double>(cells[R.at(r, 0)].value.i[0]);
    bool real = false;
    for (uint64_t j = 1; j < R.n; j++) {
        pollstep(j);
        s = s + static_cast<double>(cells[R.at(r, j)].value.i[0]);
        if (real) {
            flops += 1;
        } else if (std::fabs(s) <= 0x1p63) {
            if (s >= 0x1p63) s = static_cast<double>(INT64_MAX);
        } else {
            real = true;
            flops += 1;
        }
    }
    if (real) putreal(out, s);
    else putinteger(out, s >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(s));
}

// A run of reals with one of the four arithmetic steps, in the function's
// order: ADD left to right (a + c), the others right to left (c f a).
template <int F>
void realrun(Cell& out, const Cell* cells, const Runs& R, uint64_t r, uint64_t& flops) {
    const Cell* c = cells + R.at(r, 0);
    const uint64_t step = R.step;
    double a;
    if constexpr (F == op::ADD) {
        a = c->value.d[0];
        for (uint64_t j = 1; j < R.n; j++) {
            pollstep(j);
            a = a + c[j * step].value.d[0];
        }
    } else {
        a = c[(R.n - 1) * step].value.d[0];
        for (uint64_t j = R.n - 1; j-- > 0;) {
            pollstep(j);
            const double x = c[j * step].value.d[0];
            if constexpr (F == op::SUBTRACT) a = x - a;
            else if constexpr (F == op::MULTIPLY) a = x == 0.0 || a == 0.0 ? 0.0 : x * a;
            else a = x / a;
        }
    }
    if constexpr (F != op::SUBTRACT) flops += R.n - 1;
    putreal(out, a);
}

// SUBTRACT over integers: the difference wraps and stays an integer.
void integerdifference(Cell& out, const Cell* cells, const Runs& R, uint64_t r) {
    const Cell* c = cells + R.at(r, 0);
    uint64_t a = static_cast<uint64_t>(c[(R.n - 1) * R.step].value.i[0]);
    for (uint64_t j = R.n - 1; j-- > 0;) {
        pollstep(j);
        a = static_cast<uint64_t>(c[j * R.step].value.i[0]) - a;
    }
    putinteger(out, static_cast<int64_t>(a));
}

// How a run is computed in place, or NONE for the function's driver. The
// in-place loops cover exactly the cases where the function's rule gives a
// plain cell (NUMBER, no marks) whatever its operands' forms.
enum Own { NONE, INTSUM, INTDIFFERENCE, REALS };

Own ownloop(const DataElement* e, int f) {
    if (f < op::ADD || f > op::DIVIDE || !e->data) return NONE;
    uint32_t kinds = e->flags & (ELEMENTKINDS | STRUCTURED | COMPLEXED);
    const Cell* c = e->data;
    const uint32_t n = e->count;
    if (kinds == HASINTEGER) {
        if (f == op::SUBTRACT) return INTDIFFERENCE;
        if (f != op::ADD) return NONE;
        for (uint32_t i = 0; i < n; i++)
            if (c[i].kind != KINTEGER || c[i].representation != NUMBER || c[i].marks) return NONE;
        return INTSUM;
    }
    if (kinds != HASREAL) return NONE;
    if (f == op::ADD || f == op::SUBTRACT) return REALS;
    // The products and quotients keep an operand's form and marks; a quotient
    // of two NaNs has a rule of its own.
    for (uint32_t i = 0; i < n; i++)
        if (c[i].kind != KREAL || c[i].representation != NUMBER || c[i].marks ||
            (f == op::DIVIDE && std::isnan(c[i].value.d[0])))
            return NONE;
    return REALS;
}

void ownrun(Own how, int f, Cell& out, const Cell* cells, const Runs& R, uint64_t r, uint64_t& flops) {
    if (R.n == 1) {
        out = cells[R.at(r, 0)];
        vectorcell(&out);
        return;
    }
    switch (how) {
        case INTSUM: integersum(out, cells, R, r, flops); return;
        case INTDIFFERENCE: integerdifference(out, cells, R, r); return;
        default: break;
    }
    switch (f) {
        case op::ADD: realrun<op::ADD>(out, cells, R, r, flops); return;
        case op::SUBTRACT: realrun<op::SUBTRACT>(out, cells, R, r, flops); return;
        case op::MULTIPLY: realrun<op::MULTIPLY>(out, cells, R, r, flops); return;
        default: realrun<op::DIVIDE>(out, cells, R, r, flops); return;
    }
}

void reduceon(DataElement** psp, DataElement* record, DataElement* quads, bool last) {
    DataElement* e = *psp;
    if (e->rank < 0 && !e->data) return;
    if (e->flags & ISADDRESS) failwith(145, psp, record);
    if (e->rank <= 0) return;
    int f = record ? record->operand : 0;
    if (f < op::ADD || f > op::NOTEQUIVALENT || f == op::NAND || f == op::NOR || !dyadicdriver(f))
        failwith(79, psp, record);
    if ((e->flags & (HASASCII | HASUNICODE)) && !takescharacters(f)) failwith(75, psp, record);
    int32_t rank = e->rank;
    int axis = last ? rank - 1 : 0;
    uint64_t N = e->data ? e->count : 0;
    uint64_t n = static_cast<uint64_t>(axislength(e, axis));
    // No identity elements: an empty run reduces to nothing, and the value stays.
    if (n == 0) return;
    uint64_t m = n ? N / n : 0;
    Runs R{n, m, last ? 1 : n, last ? m : 1};
    Own own = ownloop(e, f);
    if (!own && m && n > 1) {
        // Room for the partial result and the cell it meets.
        checkpush(e);
        checkpush(e + 1);
    }
    // The result's shape and cells, made before anything changes.
    std::vector<int64_t> lengths;
    for (int k = 0; k < rank; k++)
        if (k != axis) lengths.push_back(axislength(e, k));
    Pending shapehold(rank > 1 ? makeshape(rank - 1, lengths.data()) : nullptr);
    Built out(m ? newcells(m) : nullptr);
    operations += static_cast<double>(n * m);
    myslot().flops = 0;
    uint32_t collected = 0;
    if (m) {
        if (own) {
            uint64_t flops = 0;
            for (uint64_t r = 0; r < m; r++) {
                pollstep(r);
                ownrun(own, f, out.cells[r], e->data, R, r, flops);
            }
            out.hi = m;
            myslot().flops += static_cast<double>(flops);
        } else {
            collected = throughstack(e, R, out, f, record, quads);
        }
    }
    // Hand-over: nothing fails from here on.
    Cell* cells = out.cells;
    out.cells = nullptr;
    Cell* shape = shapehold.take<Cell>();
    uint32_t flags = e->flags;
    dereferencedata(e);
    release(e->shape);
    int32_t newrank = rank - 1;
    uint32_t g = (flags & ~(CELLKINDBITS | SHAPEBITS)) | (collected & ~(CELLKINDBITS | SHAPEBITS | ISSTRUCTURE));
    if (m) g |= kindbits(cells, m);
    else g |= flags & HASASCII;
    g |= shapeflags(newrank, static_cast<uint32_t>(m));
    if (g & STRUCTURED) g |= ISSTRUCTURE;
    e->rank = newrank;
    e->shape = shape;
    e->flags = g;
    e->count = static_cast<uint32_t>(m);
    e->first = 0;
    e->last = static_cast<int32_t>(m) - 1;
    e->data = cells;
    if (newrank == 0) {
        const Cell* c = cells;
        int d = 0;
        if (c && c->kind == KSUBARRAY) {
            const DataElement* s = static_cast<const DataElement*>(c->value.p[0]);
            d = (s->rank >= 0 ? s->depth : 0) + 1;
        }
        e->depth = static_cast<int16_t>(d > INT16_MAX ? INT16_MAX : d);
    } else {
        e->depth = (g & STRUCTURED) && m ? celldepth(cells, m) : 1;
    }
}

}  // namespace

void reduce(DataElement** psp, DataElement* record, DataElement* quads) { reduceon(psp, record, quads, false); }
void reducelastaxis(DataElement** psp, DataElement* record, DataElement* quads) {
    reduceon(psp, record, quads, true);
}
