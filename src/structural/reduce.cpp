// REDUCE and REDUCELASTAXIS: one reduction core. Runs lie along axis 0
// (consecutive cells) or along the last axis (cells m apart). ADD, SUBTRACT,
// MULTIPLY and DIVIDE over simple cells of one kind, and ADD over simple cells
// of several kinds, are computed by loops of their own, with formulas of
// their own; in every other case each pair is computed by the function's own
// rule, as its driver computes two scalar entries (the dyadic frame's pairs;
// MAXIMUM and MINIMUM over plain integers or reals by value, to the same
// results), or by the driver itself through the stack (nested cells,
// errors), so that its rules for kinds, forms, characters, nesting, errors
// and counts apply pair by pair.
//
// Nothing is changed before the result is complete: the result is built in
// a block of its own, and an error (the checks, or one the function raises)
// leaves the argument as it was, the scratch entries above it owning nothing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "../dyadic/dyadic.h"
#include "../dyadic/dyadic_frame.h"
#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "../parallel/stack.h"
#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "../scalar/hypercomplex.h"
#include "../scalar/numeric.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;
using scalar::putinteger;
using scalar::putnested;
using scalar::putreal;

bool reducethroughstack = false;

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

// One pair through the stack: the next cell pushed beside the partial result
// in the slot above the argument (e + 1), on its right (ltr) or its left, and
// f's driver called on the two entries; the partial result is then again in
// e + 1.
void stackpair(DataElement* e, Scratch& s, const Cell& cell, bool ltr, DyadicDriver driver, DataElement* record,
               DataElement* quads) {
    pollwork();  // each step is a whole operation
    if (ltr) {
        pushcell(e + 2, cell);
    } else {
        e[2] = e[1];
        std::memset(static_cast<void*>(e + 1), 0, sizeof(DataElement));
        s.base = e + 2;  // only the moved partial is live while the cell is boxed
        pushcell(e + 1, cell);
        s.base = e + 1;
    }
    s.live = 2;
    DataElement* sp = e + 2;
    driver(&sp, record, quads, 0);
    s.live = 1;
    if (processors >= 2) wait_for_coprocessors();
    myslot().flops = 0;
}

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
        for (uint64_t t = 1; t < R.n; t++)
            stackpair(e, s, cells[R.at(r, ltr ? t : R.n - 1 - t)], ltr, driver, record, quads);
        collected |= takecell(out.cells[r], e + 1);
        s.live = 0;
        if (ltr) out.hi = r + 1;
        else out.lo = r, out.hi = R.m;
    }
    return collected;
}

// The counters of pairs computed together, as the driver counts each of them
// (the thread's counter holds what the numeric routines added meanwhile).
// Pairs by value count as their rule does: no floating-point operations.
void countpairs(const dyadicframe::PairCount& c, CoprocessorSlot& slot) {
    if (!c.pairs) return;
    const double pairs = static_cast<double>(c.pairs);
    if (thisprocessor == 0) {
        operations += pairs;
        slot.totalflops += pairs + static_cast<double>(c.flops) + slot.flops;
        flopos = 1 + c.last;
    } else {
        slot.operations += c.pairs;
    }
    slot.flops = 0;
}

// ---------------------------------------------------------------------------
// MAXIMUM and MINIMUM over plain cells: integers, or reals, that share one
// header (kind, representation and marks; not NAMED). Between two such cells
// the pair's rule (dyadic/minmax.cpp) compares the values exactly, without
// #CT, and the cell met replaces the partial result only when it lies
// strictly beyond it: a tie (-0 against +0 too) keeps the partial result, a
// NaN cell never replaces it, and a NaN partial result is never replaced.
// Two cells of one header and one value (bit for bit) are the same cell, so
// these pairs are folded by their values alone, and the rule then writes the
// partial result from the value it chose, as the last of those pairs writes
// it.

// How cells of header h are folded by value: 0 integers, 1 reals; -1 not.
int plainkind(uint64_t h) {
    Cell c;
    setcellheader(c, h);
    if (c.marks & NAMED) return -1;
    return c.kind == KINTEGER ? 0 : c.kind == KREAL ? 1 : -1;
}

// A plain cell's value as the bits of a word: an integer, or a real.
template <class T>
inline T valueof(const Cell& c) {
    if constexpr (std::is_same_v<T, double>) return c.value.d[0];
    else return c.value.i[0];
}

// The partial result a (an integer or a real) after the pair with the value x.
template <bool GREATER, class T>
inline T extremepair(T a, T x) {
    return (GREATER ? x > a : x < a) ? x : a;
}

// Folds the cells at[0], at[step], ... (count of them) into a while they have
// the header h; returns how many it folded.
template <bool GREATER, class T>
uint64_t extremerun(int64_t& a, uint64_t h, const Cell* at, ptrdiff_t step, uint64_t count) {
    T v = std::bit_cast<T>(a);
    uint64_t i = 0;
    for (const Cell* c = at; i < count && cellheader(*c) == h; ++i, c += step)
        v = extremepair<GREATER>(v, valueof<T>(*c));
    a = std::bit_cast<int64_t>(v);
    return i;
}

// The loops of MAXIMUM or MINIMUM over plain integers ([0]) and reals ([1]):
// one run, and the rows of runs whose cells lie m apart (extremerows).
struct ExtremeLoop {
    uint64_t (*run[2])(int64_t&, uint64_t, const Cell*, ptrdiff_t, uint64_t) = {nullptr, nullptr};
    uint64_t (*rows[2])(void*, const void**, uint64_t, const Cell*, const Runs&) = {nullptr, nullptr};
    explicit operator bool() const { return run[0] != nullptr; }
};

// Runs whose cells lie m apart (the last axis of a matrix), a row at a time
// as in ownrows, the values of all runs side by side, while the rows are
// plain cells of header h (that of the first cell read). Each row is folded
// from one of the two blocks of m values (values, values + m) into the
// other, which is kept only when the row was plain. Returns the rows folded
// (n, or fewer from a row with a cell of another header on); their values
// are in the block that *at points to. Reals are folded from the last row
// on, as the pairs meet them (ties and NaNs keep the partial result);
// integers from the first, in memory order, as + REDUCELASTAXIS reads them:
// two integer cells of one header and one value are the same cell, so the
// order of their pairs does not matter. Their rows are counted at the end,
// and a row that is not plain hands every run to the pairs from its first
// cell (0 rows folded).
template <bool GREATER, class T>
uint64_t extremerows(void* values, const void** at, uint64_t h, const Cell* cells, const Runs& R) {
    constexpr bool FORWARD = std::is_same_v<T, int64_t>;
    const uint64_t m = R.m;
    T* a = static_cast<T*>(values);
    T* b = a + m;
    CoprocessorSlot& slot = myslot();
    uint64_t t = 0;
    for (; t < R.n; t++) {
        pollwork();
        const Cell* c = cells + R.at(0, FORWARD ? t : R.n - 1 - t);
        uint64_t other = 0;
        if (t == 0) {
            for (uint64_t r = 0; r < m; r++) {
                other |= cellheader(c[r]) ^ h;
                b[r] = valueof<T>(c[r]);
            }
        } else {
            for (uint64_t r = 0; r < m; r++) {
                other |= cellheader(c[r]) ^ h;
                b[r] = extremepair<GREATER>(a[r], valueof<T>(c[r]));
            }
        }
        if (other) break;
        if (t && !FORWARD) countpairs({m, 0, 0}, slot);
        std::swap(a, b);
    }
    *at = a;
    if constexpr (FORWARD) {
        if (t < R.n) return 0;
        countpairs({m * (R.n - 1), 0, 0}, slot);
    }
    return t;
}

template <bool GREATER>
constexpr ExtremeLoop extremeloopof() {
    return {{&extremerun<GREATER, int64_t>, &extremerun<GREATER, double>},
            {&extremerows<GREATER, int64_t>, &extremerows<GREATER, double>}};
}

ExtremeLoop extremeloop(int f) {
    if (f == op::MAXIMUM) return extremeloopof<true>();
    if (f == op::MINIMUM) return extremeloopof<false>();
    return {};
}

// The partial result of a run whose pairs by value chose the value v among
// cells of header h, written by the function's rule (the pair of that cell
// with itself chooses it).
void extremecell(Cell& out, uint64_t h, int64_t v, const dyadicframe::DyadicOp& op, const scalar::RuleCtx& rc) {
    Cell c;
    putcell(c, 0, 0, 0, 0, v, 0, 0);
    setcellheader(c, h);
    uint64_t flops = 0;
    op.cell[c.kind][c.kind](out, c, c, rc, flops);
}

// Runs begun by extremerows: the first `rows` cells of every run folded, run
// r's value the word values[r], all of header h.
struct Begun {
    const void* values;
    uint64_t h, rows;
};

// ---------------------------------------------------------------------------
// Pair by pair without the stack: a run's partial result is a cell held here,
// and the frame computes each pair with the function's rule exactly as the
// driver computes the two scalar entries the stack would hold (see
// dyadicframe::foldpairs). A pair the frame leaves to the driver (a nested
// cell, a pair without a rule, an error) goes through the stack as above;
// once its result is again a plain scalar the run goes on here.

// A run's partial result held as its entry's block would hold it, given back
// when an error unwinds.
struct Partial {
    Cell cell;
    bool held = false;
    Partial() { std::memset(static_cast<void*>(&cell), 0, sizeof cell); }
    ~Partial() {
        if (held) dereferencedataelems(&cell, 1);
    }
};

// True when the entry at p is a scalar that the pairs without the stack can
// hold as their partial result: one simple cell, not NAMED, in a block that
// nothing else holds, and no flags but its shape's and its kind's.
bool plainscalar(const DataElement* p) {
    if (p->rank != 0 || p->count != 1 || !p->data || !soleholder(p->data)) return false;
    const Cell& c = p->data[0];
    return c.kind >= KASCII && c.kind <= KOCTONION && !(c.marks & NAMED) && p->flags == (ISSCALAR | kindflag(c.kind));
}

// The partial result back into an entry of its own at p, for a pair through
// the stack (27 unwinds with acc still held).
void boxpartial(DataElement* p, Partial& acc) {
    Cell* box = newcells(1);
    *box = acc.cell;
    acc.held = false;
    scalararound(p, box);
}

// f between the cells of every run, each pair without the stack where the
// frame computes it, else through the stack; MAXIMUM and MINIMUM (ex) by
// value while a run's cells are plain and of the header of its first one,
// and the runs begun by the rows loop (begun) go on from there. Returns the
// flags of the partial results the stack held last (a partial result held
// here has none to add).
uint32_t pairwise(DataElement* e, const Runs& R, Built& out, int f, const dyadicframe::DyadicOp& op,
                  DataElement* record, DataElement* quads, const ExtremeLoop& ex, const Begun* begun) {
    DyadicDriver driver = dyadicdriver(f);
    const Cell* cells = e->data;
    const bool ltr = lefttoright(f);
    const scalar::RuleCtx rc = dyadicframe::pairctx(op, record, quads);
    CoprocessorSlot& slot = myslot();
    uint32_t collected = 0;
    Scratch s(e + 1);
    Partial acc;
    // Cell t of run r in the order the pairs meet them, and the step to the next.
    auto cellof = [&](uint64_t r, uint64_t t) -> const Cell& { return cells[R.at(r, ltr ? t : R.n - 1 - t)]; };
    const ptrdiff_t step = ltr ? static_cast<ptrdiff_t>(R.step) : -static_cast<ptrdiff_t>(R.step);
    for (uint64_t k = 0; k < R.m; k++) {
        const uint64_t r = ltr ? k : R.m - 1 - k;
        const Cell& first = cellof(r, 0);
        uint64_t t = 1;
        if (first.kind >= KASCII && first.kind <= KOCTONION) {
            // As its entry would hold it.
            acc.cell = first;
            vectorcell(&acc.cell);
            owncell(&acc.cell);
            acc.held = true;
        } else {
            pushcell(e + 1, first);
            s.live = 1;
        }
        const uint64_t h = begun ? begun->h : cellheader(first);
        if (const int kind = ex ? plainkind(h) : -1; kind >= 0) {
            // Pairs by value, a chunk at a time, while the cells have the first one's header.
            int64_t v = first.value.i[0];
            if (begun) std::memcpy(&v, static_cast<const char*>(begun->values) + r * sizeof v, sizeof v);
            for (t = begun ? begun->rows : 1; t < R.n;) {
                const uint64_t chunk = std::min<uint64_t>(R.n - t, POLLCELLS);
                const uint64_t d = ex.run[kind](v, h, &cellof(r, t), step, chunk);
                countpairs({d, 0, 0}, slot);
                t += d;
                if (d < chunk || t == R.n) break;
                pollwork();
            }
            if (t > 1) extremecell(acc.cell, h, v, op, rc);
        }
        while (t < R.n) {
            if (acc.held) {
                const uint64_t chunk = std::min<uint64_t>(R.n - t, POLLCELLS);
                dyadicframe::PairCount c;
                const uint64_t d =
                    dyadicframe::foldpairs(op, ltr, acc.cell, &cellof(r, t), step, chunk, rc, slot.flops, c);
                countpairs(c, slot);
                t += d;
                if (t == R.n) break;
                if (d == chunk) {
                    pollwork();
                    continue;
                }
                boxpartial(e + 1, acc);
                s.live = 1;
            }
            stackpair(e, s, cellof(r, t), ltr, driver, record, quads);
            t++;
            if (plainscalar(e + 1)) {
                takecell(acc.cell, e + 1);
                acc.held = true;
                s.live = 0;
            }
        }
        if (acc.held) {
            out.cells[r] = acc.cell;
            vectorcell(&out.cells[r]);
            acc.held = false;
        } else {
            collected |= takecell(out.cells[r], e + 1);
            s.live = 0;
        }
        if (ltr) out.hi = r + 1;
        else out.lo = r, out.hi = R.m;
    }
    return collected;
}

// ---------------------------------------------------------------------------
// REDUCE's own loops: ADD, SUBTRACT, MULTIPLY and DIVIDE over simple cells,
// computed here with their own formulas. The partial result a stays in
// locals; ADD goes left to right (a + c), the others right to left (c - a,
// c x a, c / a). A run of integers is computed in double and stored by the
// integer rule (an integer when its magnitude is at most 2^63, else a real);
// an integer quotient is always real. Hypercomplex cells enter by their
// cartesian components. Every result cell is a plain NUMBER without marks.

// The complex product c x a, c = (p, q), a = (x, y); where both factors have
// an imaginary part, a NaN part of the product is infinite.
inline void complexproduct(const double* c, double* a, uint64_t& flops) {
    const double p = c[0], q = c[1], x = a[0], y = a[1];
    if (q == 0.0 && y == 0.0) {
        a[0] = p * x, a[1] = 0.0;
        flops += 1;
    } else if (q == 0.0) {
        a[0] = p * x, a[1] = p * y;
        flops += 2;
    } else if (y == 0.0) {
        a[0] = p * x, a[1] = q * x;
        flops += 2;
    } else {
        const double re = p * x - q * y, im = q * x + p * y;
        a[0] = std::isnan(re) ? HUGE_VAL : re;
        a[1] = std::isnan(im) ? HUGE_VAL : im;
        flops += 6;
    }
}

// True when none of the N components x is infinite or NaN.
template <int N>
inline bool finiteparts(const double* x) {
    bool finite = true;
    for (int k = 0; k < N; ++k) finite &= std::fabs(x[k]) <= std::numeric_limits<double>::max();
    return finite;
}

// The hypercomplex quotient c x conj(a) / |a|^2 of N (4 or 8) components,
// formed again from scaled operands where it left the range (SCALED: that
// second run). Operands that cannot be scaled (an infinite or NaN component,
// as in every step once the partial result holds a NaN; a divisor of zeros)
// keep the first run's quotient.
template <int N, bool SCALED = false>
inline void hyperquotient(const double* c, double* a) {
    double conj[N], num[N];
    conj[0] = a[0];
    for (int k = 1; k < N; ++k) conj[k] = -a[k];
    const double norm = scalar::sumofsquares(a, N);
    hypercomplex::plainproduct<N>(c, conj, num);
    if constexpr (!SCALED) {
        if (quotientoutofrange(norm, num, N) && finiteparts<N>(c) && finiteparts<N>(a)) {
            const auto again = [](const double* l, const double* r, double* q) {
                for (int k = 0; k < N; ++k) q[k] = r[k];
                hyperquotient<N, true>(l, q);
            };
            double divisor[N];
            for (int k = 0; k < N; ++k) divisor[k] = a[k];
            if (rescaledquotient(c, N, divisor, N, a, N, again)) return;
        }
    }
    for (int k = 0; k < N; ++k) a[k] = num[k] / norm;
}

// One step of DIVIDE: a = c / a, both of N components. Compiled once, out of
// line: ownrun and ownrows then run the same instructions, so that even the
// sign of a NaN, which the order of a product's operands decides, is the same
// in both walks.
template <int N>
[[gnu::noinline]] void quotientstep(const double* c, double* a, uint64_t& flops) {
    if constexpr (N == 2) {
        // Operands with an infinite or NaN part cannot be scaled: their
        // quotient is the plain formulas', without the test of its range.
        double q[2];
        if (finiteparts<2>(c) && finiteparts<2>(a)) scalar::cartesianquotient(c[0], c[1], a[0], a[1], q, flops);
        else scalar::cartesianquotient<true>(c[0], c[1], a[0], a[1], q, flops);
        a[0] = q[0], a[1] = q[1];
    } else {
        hyperquotient<N>(c, a);
        flops += N == 4 ? 42 : 150;
    }
}

// One step of function F on the partial result a with the next cell's
// components c, both of N components.
template <int F, int N>
inline void hyperstep(const double* c, double* a, uint64_t& flops) {
    if constexpr (F == op::ADD) {
        for (int k = 0; k < N; ++k) a[k] = a[k] + c[k];
        flops += N;
    } else if constexpr (F == op::SUBTRACT) {
        for (int k = 0; k < N; ++k) a[k] = c[k] - a[k];
        flops += N;
    } else if constexpr (F == op::MULTIPLY) {
        if constexpr (N == 2) {
            complexproduct(c, a, flops);
        } else {
            hypercomplex::plainproduct<N>(c, a, a);
            flops += N == 4 ? 28 : 120;
        }
    } else {
        quotientstep<N>(c, a, flops);
    }
}

// F over cells of kind K, the partial result a of W components: the first
// cell read, one step with the next cell, the result stored.
template <int F, int K>
struct Fold {
    static constexpr int W = scalar::isrealkind(K) ? 1 : scalar::components(K);
    static void start(const Cell& c, double* a) {
        if constexpr (W == 1) a[0] = scalar::realvalue<K>(c);
        else scalar::cartesian<K>(c, a);
    }
    static void step(const Cell& c, double* a, uint64_t& flops) {
        if constexpr (W == 1) {
            const double x = scalar::realvalue<K>(c);
            if constexpr (F == op::ADD) a[0] = a[0] + x;
            else if constexpr (F == op::SUBTRACT) a[0] = x - a[0];
            else if constexpr (F == op::MULTIPLY) a[0] = x * a[0];
            else a[0] = x / a[0];
        } else {
            double x[8];
            scalar::cartesian<K>(c, x);
            hyperstep<F, W>(x, a, flops);
        }
    }
    static void put(Cell& out, const double* a) {
        if constexpr (K == KINTEGER && F != op::DIVIDE) scalar::putwhole(out, a[0], NUMBER, 0);
        else if constexpr (W == 1) putreal(out, a[0]);
        else if constexpr (K == KCOMPLEX) scalar::putcomplex(out, a[0], a[1]);
        else if constexpr (K == KQUATERNION) scalar::putquaternion(out, a);
        else scalar::putoctonion(out, a);
    }
};

// A partial result of F over cells of kind K and the operations it took.
template <int F, int K>
struct Folded {
    double a[Fold<F, K>::W];
    uint64_t flops;
};

// The steps with the cells x[0], x[step], ... (count of them), compiled on
// their own so that the partial result keeps its registers between polls.
template <int F, int K>
[[gnu::noinline]] Folded<F, K> formulas(const Cell* x, ptrdiff_t step, uint64_t count, Folded<F, K> p) {
    for (uint64_t j = 0; j < count; j++) Fold<F, K>::step(x[static_cast<ptrdiff_t>(j) * step], p.a, p.flops);
    return p;
}

// Run r of cells of kind K (one kind throughout) reduced with F, a chunk of
// POLLCELLS steps between polls.
template <int F, int K>
void ownrun(Cell& out, const Cell* cells, const Runs& R, uint64_t r, uint64_t& flops) {
    using Fo = Fold<F, K>;
    const Cell* c = cells + R.at(r, 0);
    const uint64_t n = R.n, step = R.step;
    const ptrdiff_t s = static_cast<ptrdiff_t>(step);
    Folded<F, K> p{};
    if constexpr (F == op::ADD) {
        Fo::start(c[0], p.a);
        for (uint64_t j = 1; j < n;) {
            const uint64_t count = std::min<uint64_t>(n - j, POLLCELLS);
            p = formulas<F, K>(c + j * step, s, count, p);
            if ((j += count) < n) pollwork();
        }
    } else {
        Fo::start(c[(n - 1) * step], p.a);
        for (uint64_t j = n - 1; j > 0;) {
            const uint64_t count = std::min<uint64_t>(j, POLLCELLS);
            p = formulas<F, K>(c + (j - 1) * step, -s, count, p);
            if ((j -= count) > 0) pollwork();
        }
    }
    flops += p.flops;
    Fo::put(out, p.a);
}

// Runs whose cells lie m apart (the last axis of a matrix): the partial
// results of all runs side by side, the cells read a row at a time in memory
// order. Every run still meets its cells in its own order (ADD from the
// first, the others from the last), so each result is the one its own walk
// gives, bit for bit.
template <int F, int K>
void ownrows(Built& out, const Cell* cells, const Runs& R, uint64_t& flops) {
    using Fo = Fold<F, K>;
    constexpr int W = Fo::W;
    const uint64_t n = R.n, m = R.m;
    Pending held(newblock(m * W * sizeof(double)));
    double* a = static_cast<double*>(held.p);
    // Run r's cell j is row j's cell r.
    auto row = [&](uint64_t t) { return cells + R.at(0, F == op::ADD ? t : n - 1 - t); };
    const Cell* c = row(0);
    for (uint64_t r = 0; r < m; r++) Fo::start(c[r], a + r * W);
    for (uint64_t t = 1; t < n; t++) {
        pollwork();
        c = row(t);
        for (uint64_t r = 0; r < m; r++) Fo::step(c[r], a + r * W, flops);
    }
    for (uint64_t r = 0; r < m; r++) {
        Fo::put(out.cells[r], a + r * W);
        out.hi = r + 1;
    }
}

// ADD over cells of several kinds: the components summed into eight
// accumulators, the sum stored in the narrowest kind that holds it.

// One cell's components added into e; false for a cell that is not a number.
inline bool addcomponents(const Cell& x, double* e) {
    double v[8];
    int k = x.kind == KSUBARRAY ? 0 : scalar::cartesian(x, v);
    for (int i = 0; i < k; i++) e[i] = e[i] + v[i];
    return k != 0;
}

[[noreturn]] void refusedcell(const Cell& x, DataElement** psp, DataElement* record) {
    failwith(x.kind == KSUBARRAY ? 991 : 994, psp, record);
}

void putsum(Cell& out, const double* e) {
    auto set = [](double v) { return v != 0.0 || std::isnan(v); };
    if (set(e[4]) || set(e[5]) || set(e[6]) || set(e[7])) scalar::putoctonion(out, e);
    else if (set(e[2]) || set(e[3])) scalar::putquaternion(out, e);
    else if (set(e[1])) scalar::putcomplex(out, e[0], e[1]);
    else if (std::fabs(e[0]) <= scalar::TWO63 && e[0] == std::trunc(e[0])) scalar::putwhole(out, e[0], NUMBER, 0);
    else putreal(out, e[0]);
}

void mixedsum(Cell& out, const Cell* cells, const Runs& R, uint64_t r, DataElement** psp, DataElement* record) {
    double e[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const Cell* c = cells + R.at(r, 0);
    for (uint64_t j = 0; j < R.n; j++) {
        pollstep(j);
        if (!addcomponents(c[j * R.step], e)) refusedcell(c[j * R.step], psp, record);
    }
    putsum(out, e);
}

// The mixed sums of runs whose cells lie m apart, a row at a time as in
// ownrows. A cell that is not a number fails with the error of the first
// such cell in the runs' own order.
void mixedrows(Built& out, const Cell* cells, const Runs& R, DataElement** psp, DataElement* record) {
    const uint64_t n = R.n, m = R.m;
    Pending held(newblockzero(m * 8 * sizeof(double)));
    double* e = static_cast<double*>(held.p);
    for (uint64_t j = 0; j < n; j++) {
        pollwork();
        const Cell* c = cells + R.at(0, j);
        for (uint64_t r = 0; r < m; r++) {
            if (addcomponents(c[r], e + r * 8)) continue;
            double scratch[8];
            for (uint64_t q = 0; q < m; q++)
                for (uint64_t i = 0; i < n; i++)
                    if (!addcomponents(cells[R.at(q, i)], scratch)) refusedcell(cells[R.at(q, i)], psp, record);
            refusedcell(c[r], psp, record);
        }
    }
    for (uint64_t r = 0; r < m; r++) {
        putsum(out.cells[r], e + r * 8);
        out.hi = r + 1;
    }
}

// How the runs are computed: pair by pair with the function's rules (NONE:
// pairwise, or throughstack), by ADD's mixed-kind sum, or by the own loop of
// one kind.
enum Own { NONE, MIXED, ONEKIND };

Own ownloop(const DataElement* e, int f) {
    if (f < op::ADD || f > op::DIVIDE || !e->data) return NONE;
    if (e->flags & STRUCTURED) return NONE;
    if (e->flags & COMPLEXED) return f == op::ADD ? MIXED : NONE;
    return ONEKIND;
}

// The own loop of one kind: one run at a time, or all runs a row at a time.
struct OwnLoop {
    void (*run)(Cell&, const Cell*, const Runs&, uint64_t, uint64_t&) = nullptr;
    void (*rows)(Built&, const Cell*, const Runs&, uint64_t&) = nullptr;
};

template <int F, int K>
constexpr OwnLoop loopof() {
    return {&ownrun<F, K>, &ownrows<F, K>};
}

template <int F>
OwnLoop runof(int kind) {
    switch (kind) {
        case KINTEGER: return loopof<F, KINTEGER>();
        case KREAL: return loopof<F, KREAL>();
        case KCOMPLEX: return loopof<F, KCOMPLEX>();
        case KQUATERNION: return loopof<F, KQUATERNION>();
        case KOCTONION: return loopof<F, KOCTONION>();
        default: return {};
    }
}

// The own loop of function f over cells of the given kind (null: none).
OwnLoop ownfunction(int f, int kind) {
    switch (f) {
        case op::ADD: return runof<op::ADD>(kind);
        case op::SUBTRACT: return runof<op::SUBTRACT>(kind);
        case op::MULTIPLY: return runof<op::MULTIPLY>(kind);
        default: return runof<op::DIVIDE>(kind);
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
    // Runs along the last axis of a matrix: their cells lie m apart, and the
    // own loops (and MAXIMUM and MINIMUM's by value) read them a row at a time.
    const bool rows = last && m > 1 && n > 1;
    Own own = ownloop(e, f);
    OwnLoop loop;
    if (own == ONEKIND && m) {
        // The kind of the first cell read: cell 0 for ADD, the last cell for the others.
        loop = ownfunction(f, e->data[f == op::ADD ? 0 : N - 1].kind);
        if (!loop.run) failwith(994, psp, record);
    }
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
        if (own == MIXED && rows) {
            mixedrows(out, e->data, R, psp, record);
        } else if (own == MIXED) {
            for (uint64_t r = 0; r < m; r++) {
                mixedsum(out.cells[r], e->data, R, r, psp, record);
                out.hi = r + 1;
            }
        } else if (own == ONEKIND) {
            uint64_t flops = 0;
            if (rows) {
                loop.rows(out, e->data, R, flops);
            } else {
                // ADD fills the result upwards, the others from the last run down.
                const bool up = f == op::ADD;
                for (uint64_t k = 0; k < m; k++) {
                    pollstep(k);
                    const uint64_t r = up ? k : m - 1 - k;
                    loop.run(out.cells[r], e->data, R, r, flops);
                    if (up) out.hi = r + 1;
                    else out.lo = r, out.hi = m;
                }
            }
            myslot().flops += static_cast<double>(flops);
        } else if (const dyadicframe::DyadicOp* rules = dyadicrules(f); rules && !reducethroughstack) {
            const ExtremeLoop ex = extremeloop(f);
            // MAXIMUM and MINIMUM along the last axis of a matrix of plain
            // cells: the rows loop, and the pairs from the first row that is
            // not plain on.
            const uint64_t h = cellheader(e->data[R.at(0, n - 1)]);
            if (const int kind = ex && rows ? plainkind(h) : -1; kind >= 0) {
                Pending values(newblock(2 * m * sizeof(int64_t)));
                const void* folded = nullptr;
                const uint64_t done = ex.rows[kind](values.p, &folded, h, e->data, R);
                if (done == n) {
                    const scalar::RuleCtx rc = dyadicframe::pairctx(*rules, record, quads);
                    for (uint64_t r = 0; r < m; r++) {
                        int64_t v;
                        std::memcpy(&v, static_cast<const char*>(folded) + r * sizeof v, sizeof v);
                        extremecell(out.cells[r], h, v, *rules, rc);
                        out.hi = r + 1;
                    }
                } else {
                    const Begun begun{folded, h, done};
                    collected = pairwise(e, R, out, f, *rules, record, quads, ex, done ? &begun : nullptr);
                }
            } else {
                collected = pairwise(e, R, out, f, *rules, record, quads, ex, nullptr);
            }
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
