// REDUCE and REDUCELASTAXIS: one reduction core. Runs lie along axis 0
// (consecutive cells) or along the last axis (cells m apart). ADD, SUBTRACT,
// MULTIPLY and DIVIDE over simple cells of one kind, and ADD over simple cells
// of several kinds, are computed by loops of their own, with formulas of
// their own (a NaN a pair gives is the driver's, see NaNPairs); in every
// other case each pair is computed by the function's own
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
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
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

// A cell as its entry would hold it.
void entrycell(Partial& p, const Cell& c) {
    p.cell = c;
    vectorcell(&p.cell);
    owncell(&p.cell);
    p.held = true;
}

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
            entrycell(acc, first);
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

// The hypercomplex quotient c x conj(a) / |a|^2 of N (4 or 8) components,
// formed again from scaled operands where it left the range (SCALED: that
// second run, or the first one again for operands that cannot be scaled).
template <int N, bool SCALED = false>
inline void hyperquotient(const double* c, double* a) {
    double conj[N], num[N];
    conj[0] = a[0];
    for (int k = 1; k < N; ++k) conj[k] = -a[k];
    const double norm = scalar::sumofsquares(a, N);
    hypercomplex::plainproduct<N>(c, conj, num);
    if constexpr (!SCALED) {
        if (quotientoutofrange(norm, num, N)) {
            const auto again = [](const double* l, const double* r, double* q) {
                for (int k = 0; k < N; ++k) q[k] = r[k];
                hyperquotient<N, true>(l, q);
            };
            double divisor[N];
            for (int k = 0; k < N; ++k) divisor[k] = a[k];
            if (!rescaledquotient(c, N, divisor, N, a, N, again)) hyperquotient<N, true>(c, a);
            return;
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
        double q[2];
        scalar::cartesianquotient(c[0], c[1], a[0], a[1], q, flops);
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

// The own loops' formulas decide every result, and whether it holds a NaN;
// which NaN an operation with two NaN operands gives depends on the order in
// which the compiler placed them. A pair whose result holds a NaN is
// therefore computed again by the loop the driver runs for two scalar
// entries (dyadicframe::driverpair), from the partial result as its entry
// would hold it: the driver's result, when it holds a NaN too, stands for
// the pair's, and is the partial result of the next pair while the
// formulas' results hold one, so that the sign and payload of a NaN are the
// pairs' own. The formulas' partial result goes on beside it, and the
// counts are theirs. Most of those pairs are foreseen from the driver's
// partial result without a call of the driver (see "Pairs foreseen").
struct NaNPairs {
    const dyadicframe::DyadicOp* op = nullptr;
    scalar::RuleCtx rc{};
    bool left = false;  // the partial result on the left (ADD)

    // The pair of the partial result p (held) with the cell x by the driver:
    // p its result, or given up when that holds no NaN.
    void pair(Partial& p, const Cell& x) const {
        CoprocessorSlot& slot = myslot();
        const double counter = slot.flops;
        const bool done = dyadicframe::driverpair(*op, left, p.cell, x, rc, slot.flops);
        slot.flops = counter;
        if (!done || !dyadicframe::holdsnan(p.cell)) {
            dereferencedataelems(&p.cell, 1);
            p.held = false;
        }
    }
};

// True when one of the N components a holds a NaN.
template <int N>
inline bool anynan(const double* a) {
    bool nan = false;
    for (int k = 0; k < N; ++k) nan |= a[k] != a[k];
    return nan;
}

// True when one of the n values a holds a NaN (two looked at by one
// comparison).
inline bool anynan(const double* a, uint64_t n) {
    bool nan = n % 2 && a[n - 1] != a[n - 1];
    for (uint64_t i = 0; i + 1 < n; i += 2) nan |= std::isunordered(a[i], a[i + 1]);
    return nan;
}

// F over cells of kind K, the partial result a of W components: the first
// cell read, one step with the next cell, the result stored.
template <int F, int K>
struct Fold {
    static constexpr int W = scalar::isrealkind(K) ? 1 : scalar::components(K);
    // Sums and differences of integers stay finite: no NaN.
    static constexpr bool NANS = !(K == KINTEGER && (F == op::ADD || F == op::SUBTRACT));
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

// The components of a partial result, handed by value (the loops' own
// arrays then stay in registers).
template <int W>
struct Parts {
    double v[W];
};

// The pair of the partial result with cell j of a run (c[0], c[step], ...)
// whose formula's result holds a NaN, by the driver: from p when it holds
// the driver's partial result, else from the cell c[0] (j = 1) or b (put).
template <int W, class Put>
[[gnu::noinline, gnu::cold]] void nanpair(Partial& p, const Cell* c, ptrdiff_t step, uint64_t j, Parts<W> b,
                                          Put put, const NaNPairs& np) {
    if (!p.held) {
        if (j == 1) {
            entrycell(p, c[0]);
        } else {
            put(p.cell, b.v);
            p.held = true;
        }
    }
    np.pair(p, c[static_cast<ptrdiff_t>(j) * step]);
}

// The result of a run: the driver's partial result while it holds one, else
// the formulas', a (put).
template <int W, class Put>
void runresult(Cell& out, Partial& p, Parts<W> a, Put put) {
    if (p.held) {
        out = p.cell;
        vectorcell(&out);
        p.held = false;
    } else {
        put(out, a.v);
    }
}

// What a chunk of pairs left: the formulas' partial result, their operations.
template <int W>
struct Chunk {
    Parts<W> a;
    uint64_t flops;
};

// The pairs of a run (c[0], c[step], ...) from t to end - 1 one at a time,
// from the formulas' partial result a: each by its formula (stepper: true
// when its result holds a NaN), and by the driver where that holds one (see
// NaNPairs; put writes a partial result). Out of the loops, whose partial
// results then keep their registers.
template <int W, class Step, class Put>
[[gnu::noinline]] Chunk<W> nanchunk(Partial& p, const Cell* c, ptrdiff_t step, uint64_t t, uint64_t end, Parts<W> a,
                                    Step stepper, Put put, const NaNPairs& np) {
    uint64_t flops = 0;
    for (; t < end; t++) {
        Parts<W> b = a;
        if (stepper(c[static_cast<ptrdiff_t>(t) * step], a, b, flops, t)) {
            nanpair<W>(p, c, step, t, b, put, np);
        } else if (p.held) {
            dereferencedataelems(&p.cell, 1);
            p.held = false;
        }
    }
    return {a, flops};
}

// The formulas' steps with the cells x[0], x[step], ... (count of them) from
// the partial result a, compiled on their own (their partial result keeps a
// register).
template <int F, int K>
[[gnu::noinline]] Chunk<Fold<F, K>::W> formulas(const Cell* x, ptrdiff_t step, uint64_t count,
                                                 Parts<Fold<F, K>::W> a) {
    uint64_t flops = 0;
    for (uint64_t j = 0; j < count; j++, x += step) Fold<F, K>::step(*x, a.v, flops);
    return {a, flops};
}

// ---------------------------------------------------------------------------
// Pairs foreseen. While a run's partial result holds a NaN, every pair goes
// by the driver (NaNPairs), and one call of the driver's loop costs many
// times the formula. Most of those pairs are foreseen instead, from the
// driver's partial result alone: an operation with a NaN operand gives that
// NaN, quieted, and one with two NaN operands the NaN of the operand its
// instruction takes first, whatever the NaNs are. So a pair of reals whose
// partial result holds a NaN gives that NaN, or the cell's where the cell
// holds one and the driver takes the cell first; ADD and SUBTRACT of complex
// numbers, quaternions and octonions do the same component by component
// (the IEEE sum or difference where neither holds one). Which operand the
// driver's instructions take first the compiler decided, so it is asked of
// the driver itself, once, with pairs of NaNs that tell the operands apart
// (askdriver); a driver whose pairs do not give what is foreseen computes
// every pair as before. The kind, form and marks of the result are the ones
// the function's rule writes. A pair that is not foreseen (a zero factor, a
// cell in polar form, a partial result of another kind) goes by the driver.

constexpr uint64_t QUIETBIT = uint64_t(1) << 51;

// A NaN as an operation gives it back: quieted.
inline double quietnan(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) | QUIETBIT); }

inline bool samebits(double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); }

// What the driver's pairs of a partial result holding NaNs give.
struct NaNChoice {
    bool foreseen = false;  // what is foreseen, for this function and kinds
    uint8_t cellwins = 0;   // bit k: of two NaNs in component k, the cell's
};

// A cell of the given kind holding the components v (an integer: v[0]).
void probecell(Partial& c, int kind, const double* v) {
    switch (kind) {
        case KINTEGER: scalar::putinteger(c.cell, static_cast<int64_t>(v[0])); break;
        case KREAL: putreal(c.cell, v[0]); break;
        case KCOMPLEX: scalar::putcomplex(c.cell, v[0], v[1]); break;
        case KQUATERNION: scalar::putquaternion(c.cell, v); break;
        default: scalar::putoctonion(c.cell, v); break;
    }
    c.held = true;
}

// The driver of np asked how its pairs of a partial result of kind kp
// holding NaNs meet cells of kind kx: NaNs of different signs and payloads
// in each component against the cell's NaNs, quiet and signaling, and
// against numbers.
[[gnu::noinline, gnu::cold]] NaNChoice askdriver(const NaNPairs& np, int kp, int kx) {
    const int w = scalar::components(kp);
    double nan[8], other[8], signaling[8], number[8];
    for (int k = 0; k < 8; ++k) {
        nan[k] = std::bit_cast<double>(0x7ff8000000000100 + static_cast<uint64_t>(k));
        other[k] = std::bit_cast<double>(0xfff8000000000200 + static_cast<uint64_t>(k));
        signaling[k] = std::bit_cast<double>(0xfff0000000000300 + static_cast<uint64_t>(k));
        number[k] = 3.0 + k;
    }
    CoprocessorSlot& slot = myslot();
    const double counter = slot.flops;
    // The partial result `nan` met by the cell x: r, its components, and
    // whether each is the partial result's NaN or x's (quieted).
    auto gives = [&](const double* x, uint8_t fromcell) {
        Partial p, cell;
        probecell(p, kp, nan);
        probecell(cell, kx, x);
        const bool done = dyadicframe::driverpair(*np.op, np.left, p.cell, cell.cell, np.rc, slot.flops);
        slot.flops = counter;
        if (!done || p.cell.kind != kp || scalar::storedpolar(p.cell)) return false;
        double r[8];
        scalar::cartesian(p.cell, r);
        for (int k = 0; k < w; ++k)
            if (!samebits(r[k], fromcell >> k & 1 ? quietnan(x[k]) : nan[k])) return false;
        return true;
    };
    NaNChoice c;
    if (kx == KINTEGER) {
        c.foreseen = gives(number, 0);
        return c;
    }
    // Two quiet NaNs tell which operand the driver takes first.
    {
        Partial p, cell;
        probecell(p, kp, nan);
        probecell(cell, kx, other);
        const bool done = dyadicframe::driverpair(*np.op, np.left, p.cell, cell.cell, np.rc, slot.flops);
        slot.flops = counter;
        if (!done || p.cell.kind != kp || scalar::storedpolar(p.cell)) return c;
        double r[8];
        scalar::cartesian(p.cell, r);
        for (int k = 0; k < w; ++k)
            if (samebits(r[k], other[k])) c.cellwins |= static_cast<uint8_t>(1u << k);
    }
    c.foreseen = gives(other, c.cellwins) && gives(signaling, c.cellwins) && gives(number, 0);
    return c;
}

// The driver's choice for function F, a partial result of kind KP and cells
// of kind KX, asked once.
template <int F, int KP, int KX>
const NaNChoice& choiceof(const NaNPairs& np) {
    static const NaNChoice c = askdriver(np, KP, KX);
    return c;
}

// Products and quotients of complex numbers, quaternions and octonions
// whose partial results hold NaNs in every component. Each component of such
// a pair's result is then the NaN of one operand's component, quieted, its
// sign turned or not: which one, the order of the driver's instructions
// decides, and the branches it takes, which the kinds of the cell's
// components decide (a number, a zero, an infinity, a NaN). The driver is
// asked, once for each class of cells, with two pairs of NaNs that tell the
// components apart and different numbers beside them (askroute); a class
// whose two pairs do not route alike, or whose result is not all NaNs (a
// complex product that gives infinities), goes by the driver.

// The class of a cell's components: two bits for each, 0 a number, 1 a zero,
// 2 an infinity, 3 a NaN.
template <int W>
inline unsigned componentclass(const double* x) {
    unsigned key = 0;
    for (int k = 0; k < W; ++k) {
        const unsigned c = x[k] != x[k] ? 3u : std::isinf(x[k]) ? 2u : x[k] == 0.0 ? 1u : 0u;
        key |= c << (2 * k);
    }
    return key;
}

// A route: bit 63 asked, bit 62 routed, and five bits for each component k
// of the result at 5 k: the source (0 to 7: the partial result's component,
// 8 to 15: the cell's) and above it whether its sign is turned. Bit 61: the
// formulas' partial result keeps NaNs in every component too, with the count
// at bit 40.
constexpr uint64_t ASKED = uint64_t(1) << 63, ROUTED = uint64_t(1) << 62, ABSORBED = uint64_t(1) << 61;
constexpr int ROUTEFLOPS = 40;

// The two pairs that ask the driver about a class of cells (variant 0 and
// 1): the partial result p, its NaNs told apart, and the cell x of the class
// `key`, its NaNs told apart from them and its numbers different in each
// variant; sources: the bits of each NaN (0 to 7 p's, 8 to 15 x's).
void classpair(unsigned key, int variant, uint64_t* sources, double* p, double* x) {
    constexpr uint64_t SIGN = uint64_t(1) << 63;
    for (int k = 0; k < 8; ++k) {
        sources[k] = (variant ? SIGN : 0) | 0x7ff8000000000100 | static_cast<uint64_t>(k + 0x40 * variant);
        sources[8 + k] = (variant ? 0 : SIGN) | 0x7ff8000000000200 | static_cast<uint64_t>(k + 0x40 * variant);
        p[k] = std::bit_cast<double>(sources[k]);
        switch (key >> (2 * k) & 3) {
            case 0: x[k] = variant ? (k % 2 ? -3e-300 : 7e299) : 1.5 + k; break;
            case 1: x[k] = variant ? -0.0 : 0.0; break;
            case 2: x[k] = variant ? -HUGE_VAL : HUGE_VAL; break;
            default: x[k] = std::bit_cast<double>(sources[8 + k]); break;
        }
    }
}

// The route of the driver's pairs of a partial result of kind `kind` that
// holds NaNs in every component with cells of the class `key`: ASKED alone
// where they are not routed.
[[gnu::noinline, gnu::cold]] uint64_t askroute(const NaNPairs& np, int kind, unsigned key) {
    const int w = scalar::components(kind);
    constexpr uint64_t SIGN = uint64_t(1) << 63;
    uint64_t route = 0;
    CoprocessorSlot& slot = myslot();
    const double counter = slot.flops;
    for (int variant = 0; variant < 2; ++variant) {
        double p[8], x[8];
        uint64_t sources[16];
        classpair(key, variant, sources, p, x);
        Partial pc, cell;
        probecell(pc, kind, p);
        probecell(cell, kind, x);
        const bool done = dyadicframe::driverpair(*np.op, np.left, pc.cell, cell.cell, np.rc, slot.flops);
        slot.flops = counter;
        if (!done || pc.cell.kind != kind || scalar::storedpolar(pc.cell)) return ASKED;
        double r[8];
        scalar::cartesian(pc.cell, r);
        uint64_t found = 0;
        for (int k = 0; k < w; ++k) {
            const uint64_t bits = std::bit_cast<uint64_t>(r[k]);
            int code = -1;
            for (int src = 0; src < 16 && code < 0; ++src) {
                if ((src & 7) >= w || (src >= 8 && (key >> (2 * (src - 8)) & 3) != 3)) continue;
                const uint64_t q = sources[src] | QUIETBIT;
                if (bits == q) code = src;
                else if (bits == (q ^ SIGN)) code = src | 16;
            }
            if (code < 0) return ASKED;
            found |= static_cast<uint64_t>(code) << (5 * k);
        }
        if (variant && found != route) return ASKED;
        route = found;
    }
    return ASKED | ROUTED | route;
}

// Whether the formula of F over cells of kind K keeps a partial result that
// holds NaNs in every component so, meeting a cell of the class `key`, with
// the same count in both variants and no other: ABSORBED and the count, else
// 0.
template <int F, int K>
[[gnu::noinline, gnu::cold]] uint64_t askformula(unsigned key) {
    constexpr int W = Fold<F, K>::W;
    CoprocessorSlot& slot = myslot();
    const double counter = slot.flops;
    uint64_t count = 0;
    for (int variant = 0; variant < 2; ++variant) {
        double p[8], x[8];
        uint64_t sources[16];
        classpair(key, variant, sources, p, x);
        Partial cell;
        probecell(cell, K, x);
        uint64_t flops = 0;
        Fold<F, K>::step(cell.cell, p, flops);
        const bool other = slot.flops != counter;
        slot.flops = counter;
        if (other || (variant && flops != count) || flops >= 0x10000) return 0;
        for (int k = 0; k < W; ++k)
            if (p[k] == p[k]) return 0;
        count = flops;
    }
    return ABSORBED | count << ROUTEFLOPS;
}

// The routes of function F over cells of kind K, asked as the classes come.
template <int F, int K>
std::atomic<uint64_t>* routesof() {
    static std::atomic<uint64_t> table[1u << (2 * scalar::components(K))];
    return table;
}

// Component k of the driver's pair of ADD (v + x) or SUBTRACT (x - v), v the
// partial result's (a quiet NaN, or a number), x the cell's (cellwins: see
// NaNChoice).
template <int F>
inline double foreseenpart(double v, double x, bool cellwins) {
    const double qx = quietnan(x);
    if (v != v) return x != x && cellwins ? qx : v;
    return x != x ? qx : F == op::ADD ? v + x : x - v;
}

// A run of cells of kind K reduced with F: its cells c[0], c[step], ... in
// the order it meets them, the formulas' partial result a and their count,
// and the driver's partial result while the formulas' holds a NaN.
template <int F, int K>
struct Walk {
    using Fo = Fold<F, K>;
    static constexpr int W = Fo::W;
    // The driver's partial result where the pairs are foreseen: a real for
    // cells of one component.
    static constexpr int KP = W == 1 ? KREAL : K;
    static constexpr bool FORESEEN = W == 1 || F == op::ADD || F == op::SUBTRACT;

    const Cell* c;
    ptrdiff_t step;
    const NaNPairs& np;
    double a[W];
    uint64_t flops = 0;
    Partial p;  // the driver's partial result, while the formulas' holds a NaN

    // The run from its first cell (from null), or with the partial result `from`.
    Walk(const Cell* first, ptrdiff_t s, const double* from, const NaNPairs& n) : c(first), step(s), np(n) {
        if (from) {
            for (int k = 0; k < W; ++k) a[k] = from[k];
        } else {
            Fo::start(*first, a);
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // One pair by its formula: true when the partial result then holds a
    // NaN. A partial result of one component that holds a NaN keeps it: the
    // formulas' NaN stands for the run's only where a pair of the driver
    // gives none (a zero factor), and then it is the partial result's own.
    static constexpr auto stepper = [](const Cell& x, Parts<W>& r, Parts<W>&, uint64_t& f, uint64_t) {
        if constexpr (W == 1) {
            if (r.v[0] != r.v[0]) {
                r.v[0] = quietnan(r.v[0]);
                return true;
            }
        }
        Fo::step(x, r.v, f);
        return anynan<W>(r.v);
    };

    // The pairs with the cells c[t], ..., c[n - 1]: a chunk of POLLCELLS
    // pairs by the formulas alone; one whose partial result ends holding a
    // NaN, or begins with the driver's, again one pair at a time (the
    // formulas' partial result and counts are the same either way; a result
    // without a NaN is the formulas' whatever NaNs came before it). So the
    // pairs may be walked in pieces.
    void go(uint64_t t, uint64_t n) {
        CoprocessorSlot& slot = myslot();
        while (t < n) {
            const uint64_t end = std::min<uint64_t>(n, t + POLLCELLS);
            if (!p.held) {
                double a0[W];
                for (int k = 0; k < W; ++k) a0[k] = a[k];
                const uint64_t f0 = flops;
                const double counter = slot.flops;
                Parts<W> v;
                for (int k = 0; k < W; ++k) v.v[k] = a[k];
                const Chunk<W> done = formulas<F, K>(c + static_cast<ptrdiff_t>(t) * step, step, end - t, v);
                for (int k = 0; k < W; ++k) a[k] = done.a.v[k];
                flops += done.flops;
                if (!Fo::NANS || !anynan<W>(a)) {
                    t = end;
                    if (t < n) pollwork();
                    continue;
                }
                for (int k = 0; k < W; ++k) a[k] = a0[k];
                flops = f0;
                slot.flops = counter;
            }
            // The pairs foreseen where they are, the others by pairs(): one,
            // then twice as many each time none is foreseen.
            const NaNChoice* choice = nullptr;
            if constexpr (FORESEEN) choice = &choiceof<F, KP, K>(np);
            uint64_t batch = 1;
            for (uint64_t u = t; u < end;) {
                uint64_t v = u;
                if (p.held) {
                    if constexpr (FORESEEN) v = choice->foreseen ? foresee(u, end, choice->cellwins) : u;
                    else v = route(u, end);
                }
                if (v > u) {
                    u = v;
                    batch = 1;
                } else {
                    v = std::min(end, u + batch);
                    pairs(u, v);
                    u = v;
                    batch = std::min<uint64_t>(2 * batch, POLLCELLS);
                }
            }
            t = end;
            if (t < n) pollwork();
        }
    }

    // The pairs t .. end - 1 one at a time, each by its formula and, where
    // that holds a NaN, by the driver.
    void pairs(uint64_t t, uint64_t end) {
        Parts<W> r;
        for (int k = 0; k < W; ++k) r.v[k] = a[k];
        const Chunk<W> done = nanchunk<W>(p, c, step, t, end, r, stepper, &Fo::put, np);
        for (int k = 0; k < W; ++k) a[k] = done.a.v[k];
        flops += done.flops;
    }

    // The pairs from t on (up to end) that the driver's partial result
    // foresees, with their formulas' counts; returns where they stop (t: not
    // even the first).
    uint64_t foresee(uint64_t t, uint64_t end, uint8_t cellwins) {
        Cell& pc = p.cell;
        if (pc.kind != KP) return t;
        const Cell* x = c + static_cast<ptrdiff_t>(t) * step;
        uint64_t u = t;
        if constexpr (W == 1) {
            // The formulas' partial result keeps its NaN (stepper); the
            // driver's keeps its own, or takes the cell's.
            constexpr bool PRODUCT = F == op::MULTIPLY;
            if (!PRODUCT && (K == KINTEGER || !(cellwins & 1))) return end;
            double v = quietnan(pc.value.d[0]);
            for (; u < end; ++u, x += step) {
                const double xv = scalar::realvalue<K>(*x);
                if (PRODUCT && xv == 0.0) break;  // +0, by the driver
                if (K == KREAL && (cellwins & 1) && xv != xv) v = quietnan(xv);
            }
            pc.value.d[0] = v;
        } else {
            // The formulas' partial result goes as the driver's does, but for
            // the signs and payloads of its NaNs (which decide nothing here).
            if (scalar::storedpolar(pc)) return t;
            double v[W];
            scalar::stored<K>(pc, v);
            for (int k = 0; k < W; ++k) {
                if (!samebits(v[k], a[k]) && !(v[k] != v[k] && a[k] != a[k])) return t;
                if (v[k] != v[k]) v[k] = quietnan(v[k]);
            }
            bool wins[W];
            for (int k = 0; k < W; ++k) wins[k] = cellwins >> k & 1;
            const Cell* last = x;
            for (; u < end && !scalar::storedpolar(*x); ++u, x += step) {
                double xv[W];
                scalar::stored<K>(*x, xv);
#pragma GCC unroll 8
                for (int k = 0; k < W; ++k) v[k] = foreseenpart<F>(v[k], xv[k], wins[k]);
                last = x;
            }
            if (u == t) return t;
            flops += static_cast<uint64_t>(W) * (u - t);
            for (int k = 0; k < W; ++k) a[k] = v[k];
            if constexpr (K == KCOMPLEX) {
                // The form and marks of the partial result (ADD) or of the cell.
                const Cell& source = F == op::ADD ? pc : *last;
                scalar::putcomplex(pc, v[0], v[1], source.representation, source.marks & scalar::MARKSKEPT);
            } else if constexpr (K == KQUATERNION) {
                scalar::putquaternion(pc, v);
            } else {
                // The driver's octonion block is the partial result's alone.
                std::memcpy(const_cast<double*>(scalar::octonionof(pc)), v, sizeof v);
            }
        }
        return u;
    }

    // Products and quotients (see askroute): the pairs from t on (up to end)
    // while the partial results, the formulas' and the driver's, hold NaNs
    // in every component and the cells are routed; returns where they stop
    // (t: not even the first). Where the formula keeps NaNs in every
    // component too (askformula), it is not computed again but counted;
    // elsewhere a pair whose formula gives other than all NaNs goes by
    // pairs(). While both hold only NaNs, the formulas' partial result holds
    // a NaN exactly where the driver's does, so the signs and payloads of the
    // formulas' NaNs decide nothing.
    uint64_t route(uint64_t t, uint64_t end) {
        Cell& pc = p.cell;
        if (pc.kind != K || scalar::storedpolar(pc)) return t;
        double v[W];
        scalar::stored<K>(pc, v);
        for (int k = 0; k < W; ++k)
            if (v[k] == v[k] || a[k] == a[k]) return t;
        std::atomic<uint64_t>* routes = routesof<F, K>();
        constexpr uint64_t SIGN = uint64_t(1) << 63;
        CoprocessorSlot& slot = myslot();
        const Cell* x = c + static_cast<ptrdiff_t>(t) * step;
        const Cell* last = x;
        uint64_t u = t;
        for (; u < end && !scalar::storedpolar(*x); ++u, x += step) {
            double xv[W];
            scalar::stored<K>(*x, xv);
            const unsigned key = componentclass<W>(xv);
            uint64_t r = routes[key].load(std::memory_order_relaxed);
            if (!r) {
                r = askroute(np, K, key);
                if (r & ROUTED) r |= askformula<F, K>(key);
                routes[key].store(r, std::memory_order_relaxed);
            }
            if (!(r & ROUTED)) break;
            if (r & ABSORBED) {
                flops += r >> ROUTEFLOPS & 0xffff;
            } else {
                double a0[W];
                for (int k = 0; k < W; ++k) a0[k] = a[k];
                const uint64_t f0 = flops;
                const double counter = slot.flops;
                Fo::step(*x, a, flops);
                bool all = true;
                for (int k = 0; k < W; ++k) all &= a[k] != a[k];
                if (!all) {
                    for (int k = 0; k < W; ++k) a[k] = a0[k];
                    flops = f0;
                    slot.flops = counter;
                    break;
                }
            }
            double next[W];
            for (int k = 0; k < W; ++k) {
                const unsigned code = static_cast<unsigned>(r >> (5 * k)) & 31;
                const double from = (code & 8) ? xv[code & 7] : v[code & 7];
                next[k] = std::bit_cast<double>((std::bit_cast<uint64_t>(from) | QUIETBIT) ^ (code & 16 ? SIGN : 0));
            }
            for (int k = 0; k < W; ++k) v[k] = next[k];
            last = x;
        }
        if (u == t) return t;
        if constexpr (K == KCOMPLEX) {
            // The cell's form and marks (it is the left operand).
            scalar::putcomplex(pc, v[0], v[1], last->representation, last->marks & scalar::MARKSKEPT);
        } else if constexpr (K == KQUATERNION) {
            scalar::putquaternion(pc, v);
        } else {
            // The partial result's form and marks; its block its own.
            std::memcpy(const_cast<double*>(scalar::octonionof(pc)), v, sizeof v);
        }
        return u;
    }

    // True when the driver's real partial result foresees the next pairs
    // (the rows of runs side by side go on from there together).
    bool steady(const NaNChoice& choice) const {
        return W == 1 && FORESEEN && choice.foreseen && p.held && p.cell.kind == KREAL;
    }

    // The pairs from t on, one at a time, up to end or until the walk is
    // steady: the formulas up to the first pair whose result holds a NaN,
    // that pair and the next ones as pairs() computes them. Returns where it
    // stopped.
    uint64_t begin(uint64_t t, uint64_t end, const NaNChoice& choice) {
        CoprocessorSlot& slot = myslot();
        while (t < end && !steady(choice)) {
            if (!p.held) {
                const Cell* x = c + static_cast<ptrdiff_t>(t) * step;
                for (; t < end; ++t, x += step) {
                    double a0[W];
                    for (int k = 0; k < W; ++k) a0[k] = a[k];
                    const uint64_t f0 = flops;
                    const double counter = slot.flops;
                    Fo::step(*x, a, flops);
                    if (anynan<W>(a)) {
                        for (int k = 0; k < W; ++k) a[k] = a0[k];
                        flops = f0;
                        slot.flops = counter;
                        break;
                    }
                }
                if (t == end) break;
            }
            pairs(t, t + 1);
            ++t;
        }
        return t;
    }

    void result(Cell& out) {
        Parts<W> last;
        for (int k = 0; k < W; ++k) last.v[k] = a[k];
        runresult(out, p, last, &Fo::put);
    }
};

// Run r of cells of kind K (one kind throughout) reduced with F.
template <int F, int K>
void ownrun(Cell& out, const Cell* cells, const Runs& R, uint64_t r, uint64_t& flops, const NaNPairs& np) {
    const ptrdiff_t step = F == op::ADD ? static_cast<ptrdiff_t>(R.step) : -static_cast<ptrdiff_t>(R.step);
    Walk<F, K> w(cells + R.at(r, F == op::ADD ? 0 : R.n - 1), step, nullptr, np);
    w.go(1, R.n);
    flops += w.flops;
    w.result(out);
}

// The runs of a rows loop whose partial result came to hold a NaN. The rows
// loop looks at the partial results every so many rows: a run that holds a
// NaN is then marked, and walked for its result from the row of the last
// look at which it held none, with the partial result it had there (a walk
// keeps the formulas' result wherever that holds no NaN, whatever NaNs came
// before it, and the driver's partial result begins with a NaN). Once every
// run is marked, the rows loop stops.
struct Marked {
    const uint64_t m;
    const int w;
    uint64_t count = 0;
    uint64_t last;               // the row of the last look (the rows before it folded)
    std::vector<uint64_t> from;  // run r: 1 + the row its walk begins at; 0: not marked
    std::vector<double> kept;    // each run's partial result at the last look at which it held no NaN
    std::vector<uint64_t> fresh; // the runs the last look marked
    Marked(uint64_t runs, int width, uint64_t first) : m(runs), w(width), last(first) {}
    bool operator[](uint64_t r) const { return !from.empty() && from[r]; }
    // The row run r's walk begins at, and the partial result there (null:
    // the one the rows loop began with).
    uint64_t row(uint64_t r) const { return from[r] - 1; }
    const double* partial(uint64_t r, uint64_t first) const {
        return row(r) == first ? nullptr : kept.data() + r * static_cast<uint64_t>(w);
    }
    // The partial results a after the rows before row t: the runs it marks
    // (fresh), how many.
    [[gnu::noinline]] uint64_t look(const double* a, uint64_t t) {
        if (from.empty()) from.assign(m, 0);
        if (kept.empty()) kept.resize(m * static_cast<uint64_t>(w));
        fresh.clear();
        for (uint64_t r = 0; r < m; r++) {
            if (from[r]) continue;
            const double* x = a + r * static_cast<uint64_t>(w);
            bool nan = false;
            for (int k = 0; k < w; ++k) nan |= x[k] != x[k];
            if (nan) {
                from[r] = last + 1;  // (its partial result kept at the last look)
                fresh.push_back(r);
            } else {
                for (int k = 0; k < w; ++k) kept[r * static_cast<uint64_t>(w) + k] = x[k];
            }
        }
        last = t;
        count += fresh.size();
        return fresh.size();
    }
};

// Rows between the looks at the partial results of m runs, once the first
// looks (after 8 rows, then after twice as many each time) have come this
// far apart: at least 64, so that a look costs next to nothing beside them.
inline uint64_t lookrows(uint64_t m) { return std::max<uint64_t>(64, POLLCELLS / std::max<uint64_t>(m, 1)); }

// The counts a run walked again leaves as they were.
struct Uncounted {
    CoprocessorSlot& slot = myslot();
    const double counter = slot.flops;
    ~Uncounted() { slot.flops = counter; }
};

// The walks of the marked runs (walks[i] of run runs[i], from its row)
// together, a block of rows at a time, so that runs beside each other read
// the rows' cells while they are at hand; their pairs before row `counted`
// left uncounted (the rows loop counted them). Out of the rows loop, which
// then compiles as before.
template <class Walker>
[[gnu::noinline, gnu::cold]] void walktogether(std::deque<Walker>& walks, const std::vector<uint64_t>& runs,
                                               const Marked& marked, uint64_t n, uint64_t counted) {
    const uint64_t rows = std::max<uint64_t>(64, 4 * POLLCELLS / std::max<uint64_t>(runs.size(), 1));
    uint64_t lo = n;
    for (uint64_t r : runs) lo = std::min(lo, marked.row(r));
    for (uint64_t t = lo; t < n; t += rows) {
        const uint64_t hi = std::min(n, t + rows);
        for (size_t i = 0; i < runs.size(); ++i) {
            uint64_t u = std::max(marked.row(runs[i]), t);
            if (u >= hi) continue;
            Walker& w = walks[i];
            if (u < counted) {
                Uncounted again;
                const uint64_t flops = w.flops, v = std::min(hi, counted);
                w.go(u, v);
                w.flops = flops;
                u = v;
            }
            w.go(u, hi);
        }
        if (hi < n) pollwork();
    }
}

// The walks of the marked runs of a rows loop of cells of kind K reduced
// with F, each from the row its mark gives it (see Marked), going on with
// the rows loop: after each block of rows, every walk goes on to the row the
// rows loop reached, while the block's cells are at hand. A walk of reals
// once steady (Walk::steady) goes on side by side with the other steady
// ones, a row at a time, as long as the pairs are foreseen.
template <int F, int K>
struct MarkedWalks {
    using Wk = Walk<F, K>;
    static constexpr bool REALS = Wk::W == 1 && Wk::FORESEEN;
    const Cell* cells;
    const Runs& R;
    const NaNPairs& np;
    std::deque<Wk> walks;
    std::vector<uint64_t> runs, at;  // walk i: its run, and the row it has reached
    // The steady walks of reals that go on side by side: the values of their
    // driver's partial results are held here meanwhile, all at row sideat.
    std::vector<size_t> side;
    std::vector<double> sidev;
    std::vector<uint8_t> inside;  // walk i goes on side by side
    uint64_t sideat = 0;

    MarkedWalks(const Cell* c, const Runs& runs_, const NaNPairs& n) : cells(c), R(runs_), np(n) {}

    // Run r's cell j is row j's cell r.
    const Cell* row(uint64_t t) const { return cells + R.at(0, F == op::ADD ? t : R.n - 1 - t); }

    // The walks of the runs the last look marked.
    void add(const Marked& marked) {
        Uncounted again;  // (a first cell read again)
        const ptrdiff_t step = F == op::ADD ? static_cast<ptrdiff_t>(R.step) : -static_cast<ptrdiff_t>(R.step);
        for (uint64_t r : marked.fresh) {
            walks.emplace_back(row(0) + r, step, marked.partial(r, 1), np);
            runs.push_back(r);
            at.push_back(marked.row(r));
        }
    }

    // Walk w on from row t, alone, up to end (steady: or until it is steady
    // and may go on side by side): the row reached.
    static uint64_t alone(Wk& w, uint64_t t, uint64_t end, const NaNChoice* steady, bool counted) {
        std::optional<Uncounted> again;
        const uint64_t flops = w.flops;
        if (!counted) again.emplace();
        if (steady) {
            t = w.begin(t, end, *steady);
        } else {
            w.go(t, end);
            t = end;
        }
        if (!counted) w.flops = flops;
        return t;
    }

    // Every walk on to row end; counted: the rows loop did not fold these
    // rows (else it counted their pairs).
    [[gnu::noinline]] void advance(uint64_t end, bool counted) {
        if (walks.empty()) return;
        if constexpr (REALS) {
            const NaNChoice& choice = choiceof<F, KREAL, K>(np);
            inside.resize(walks.size());
            // The walks side by side first: a walk that leaves them goes on
            // alone below.
            together(end, choice);
            for (size_t i = 0; i < walks.size(); ++i) {
                if (inside[i] || at[i] >= end) continue;
                pollwork();
                at[i] = alone(walks[i], at[i], end, &choice, counted);
                if (at[i] == end) continue;
                // Steady: alone to the end of these rows, then side by side.
                at[i] = alone(walks[i], at[i], end, nullptr, counted);
                if (walks[i].steady(choice)) {
                    inside[i] = 1;
                    side.push_back(i);
                    sidev.push_back(quietnan(walks[i].p.cell.value.d[0]));
                }
            }
            sideat = end;
        } else {
            for (size_t i = 0; i < walks.size(); ++i) {
                if (at[i] >= end) continue;
                pollwork();
                at[i] = alone(walks[i], at[i], end, nullptr, counted);
            }
        }
    }

    // The walks side by side from row sideat on to row end, a row at a time:
    // the driver's partial results keep their NaN, or take the cell's (see
    // Walk::foresee); a walk that meets a zero factor leaves them there.
    void together(uint64_t end, const NaNChoice& choice) {
        if (side.empty() || sideat >= end) return;
        constexpr bool PRODUCT = F == op::MULTIPLY;
        const bool takes = K == KREAL && (choice.cellwins & 1);
        if (PRODUCT || takes) {
            size_t live = side.size();
            std::vector<uint64_t> runsof(live);
            for (size_t j = 0; j < live; ++j) runsof[j] = runs[side[j]];
            const uint64_t poll = std::max<uint64_t>(1, POLLCELLS / live);
            for (uint64_t t = sideat; t < end; ++t) {
                if ((t - sideat) % poll == 0) pollwork();
                const Cell* c = row(t);
                for (size_t j = 0; j < live; ++j) {
                    const double x = scalar::realvalue<K>(c[runsof[j]]);
                    if (PRODUCT && x == 0.0) {
                        // (Moved past the live ones, where it leaves.)
                        --live;
                        std::swap(side[j], side[live]), std::swap(sidev[j], sidev[live]);
                        std::swap(runsof[j], runsof[live]);
                        at[side[live]] = t;
                        --j;
                    } else if (takes && x != x) {
                        sidev[j] = quietnan(x);
                    }
                }
                if (!live) break;
            }
            for (size_t j = live; j < side.size(); ++j) {
                walks[side[j]].p.cell.value.d[0] = sidev[j];
                inside[side[j]] = 0;
            }
            side.resize(live), sidev.resize(live);
        }
        for (size_t i : side) at[i] = end;
    }

    // The values held side by side back into their walks.
    void settle() {
        for (size_t j = 0; j < side.size(); ++j) walks[side[j]].p.cell.value.d[0] = sidev[j];
        side.clear(), sidev.clear();
    }
};

// Runs whose cells lie m apart (the last axis of a matrix): the partial
// results of all runs side by side, the cells read a row at a time in memory
// order. Every run still meets its cells in its own order (ADD from the
// first, the others from the last), so each result is the one its own walk
// gives, bit for bit; a run whose partial result comes to hold a NaN is
// walked for its result (see Marked, MarkedWalks).
template <int F, int K>
void ownrows(Built& out, const Cell* cells, const Runs& R, uint64_t& flops, const NaNPairs& np) {
    using Fo = Fold<F, K>;
    constexpr int W = Fo::W;
    const uint64_t n = R.n, m = R.m;
    Pending held(newblock(m * W * sizeof(double)));
    double* a = static_cast<double*>(held.p);
    Marked marked(m, W, 1);
    MarkedWalks<F, K> nans(cells, R, np);
    // Run r's cell j is row j's cell r.
    auto row = [&](uint64_t t) { return cells + R.at(0, F == op::ADD ? t : n - 1 - t); };
    const Cell* c = row(0);
    for (uint64_t r = 0; r < m; r++) Fo::start(c[r], a + r * W);
    const uint64_t every = Fo::NANS ? lookrows(m) : n;
    uint64_t f = 0, t = 1, gap = Fo::NANS ? 8 : n;
    bool folding = true;  // the rows loop folds every run
    while (t < n) {
        const uint64_t stop = std::min(n, t + gap);
        gap = std::min(2 * gap, every);
        if (folding) {
            for (; t < stop; t++) {
                pollwork();
                c = row(t);
                for (uint64_t r = 0; r < m; r++) Fo::step(c[r], a + r * W, f);
            }
            if (Fo::NANS && (stop < n || anynan(a, m * W)) && marked.look(a, stop)) nans.add(marked);
        }
        nans.advance(stop, !folding);
        folding = marked.count < m;
        t = stop;
    }
    flops += f;
    nans.settle();
    // The walks in the order of their runs (they were marked in turn).
    std::vector<uint64_t> walkof(marked.count ? m : 0);
    for (size_t i = 0; i < nans.runs.size(); ++i) walkof[nans.runs[i]] = i;
    for (uint64_t r = 0; r < m; r++) {
        if (marked[r]) {
            Walk<F, K>& w = nans.walks[walkof[r]];
            flops += w.flops;
            w.result(out.cells[r]);
        } else {
            Fo::put(out.cells[r], a + r * W);
        }
        out.hi = r + 1;
    }
}

// ADD over cells of several kinds: the components summed into eight
// accumulators, the sum stored in the narrowest kind that holds it.

// One cell's components added into e: how many (0 for a cell that is not a
// number).
inline int addcomponents(const Cell& x, double* e) {
    double v[8];
    int k = x.kind == KSUBARRAY ? 0 : scalar::cartesian(x, v);
    for (int i = 0; i < k; i++) e[i] = e[i] + v[i];
    return k;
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

// A run summed over cells of several kinds, as Walk does: its cells c[0],
// c[step], ..., the sum e, the driver's partial result while the sum holds
// a NaN, and the first cell met that is not a number (bad).
struct MixedWalk {
    const Cell* c;
    ptrdiff_t step;
    const NaNPairs& np;
    double e[8];
    uint64_t flops = 0;  // (none are counted)
    Partial p;
    const Cell* bad = nullptr;
    // Every cell is looked at (the rows loop's walks): also those that meet
    // the driver's partial result, which a run alone sums as they come.
    bool strict = false;

    // The run from its first cell on (from null), or with the sum `from`.
    MixedWalk(const Cell* first, ptrdiff_t s, const double* from, const NaNPairs& n) : c(first), step(s), np(n) {
        for (int k = 0; k < 8; ++k) e[k] = from ? from[k] : 0.0;
    }
    MixedWalk(const MixedWalk&) = delete;
    MixedWalk& operator=(const MixedWalk&) = delete;

    // (The first cell is the partial result, no pair's.)
    static constexpr auto stepper = [](const Cell& x, Parts<8>& r, Parts<8>&, uint64_t&, uint64_t j) {
        const int k = addcomponents(x, r.v);
        return j && anynan(r.v, static_cast<uint64_t>(k));
    };

    // The cells c[t], ..., c[n - 1] (see Walk::go), up to one that is not a
    // number.
    void go(uint64_t t, uint64_t n) {
        CoprocessorSlot& slot = myslot();
        while (t < n && !bad) {
            const uint64_t end = std::min<uint64_t>(n, t + POLLCELLS);
            if (!p.held) {
                double e0[8];
                for (int k = 0; k < 8; ++k) e0[k] = e[k];
                const double counter = slot.flops;
                const Cell* x = c + static_cast<ptrdiff_t>(t) * step;
                for (uint64_t j = t; j < end; j++, x += step)
                    if (!addcomponents(*x, e)) {
                        bad = x;
                        return;
                    }
                if (!anynan<8>(e)) {
                    t = end;
                    if (t < n) pollwork();
                    continue;
                }
                for (int k = 0; k < 8; ++k) e[k] = e0[k];
                slot.flops = counter;
            }
            // (As Walk::go: those not foreseen one, then twice as many.)
            uint64_t batch = 1;
            while (t < end) {
                uint64_t u = p.held ? foresee(t, end) : t;
                if (u > t) {
                    t = u;
                    batch = 1;
                    continue;
                }
                u = std::min(end, t + batch);
                const Cell* stop = nullptr;
                if (strict) {
                    double v[8];
                    for (uint64_t j = t; j < u && !stop; j++) {
                        const Cell* x = c + static_cast<ptrdiff_t>(j) * step;
                        if (x->kind == KSUBARRAY || !scalar::cartesian(*x, v)) stop = x, u = j;
                    }
                }
                Parts<8> r;
                for (int k = 0; k < 8; ++k) r.v[k] = e[k];
                const Chunk<8> done = nanchunk<8>(p, c, step, t, u, r, stepper, &putsum, np);
                for (int k = 0; k < 8; ++k) e[k] = done.a.v[k];
                t = u;
                batch = std::min<uint64_t>(2 * batch, POLLCELLS);
                if (stop) {
                    bad = stop;
                    return;
                }
            }
            if (t < n) pollwork();
        }
    }

    // The pairs from t on (up to end) that the driver's real partial result
    // foresees (see NaNChoice): integer and real cells; returns where they
    // stop. The sum's real part holds a NaN, and keeps it.
    uint64_t foresee(uint64_t t, uint64_t end) {
        const NaNChoice& reals = choiceof<op::ADD, KREAL, KREAL>(np);
        const NaNChoice& integers = choiceof<op::ADD, KREAL, KINTEGER>(np);
        if (!reals.foreseen || !integers.foreseen || p.cell.kind != KREAL) return t;
        const bool cellwins = reals.cellwins & 1;
        double v = quietnan(p.cell.value.d[0]);
        const Cell* x = c + static_cast<ptrdiff_t>(t) * step;
        uint64_t u = t;
        for (; u < end; ++u, x += step) {
            if (x->kind == KREAL) {
                if (cellwins && x->value.d[0] != x->value.d[0]) v = quietnan(x->value.d[0]);
            } else if (x->kind != KINTEGER) {
                break;
            }
        }
        p.cell.value.d[0] = v;
        return u;
    }

    void result(Cell& out) {
        Parts<8> last;
        for (int k = 0; k < 8; ++k) last.v[k] = e[k];
        runresult(out, p, last, &putsum);
    }
};

// The mixed sums of runs whose cells lie m apart, a row at a time as in
// ownrows, a run that comes to hold a NaN walked for its result (see
// Marked). A cell that is not a number fails with the error of the first
// such cell in the runs' own order.
void mixedrows(Built& out, const Cell* cells, const Runs& R, DataElement** psp, DataElement* record,
               const NaNPairs& np) {
    const uint64_t n = R.n, m = R.m;
    Pending held(newblockzero(m * 8 * sizeof(double)));
    double* e = static_cast<double*>(held.p);
    Marked marked(m, 8, 0);
    const uint64_t every = lookrows(m);
    uint64_t j = 0;
    while (j < n) {
        const uint64_t stop = std::min(n, j + every);
        for (; j < stop; j++) {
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
        if (j < n && (marked.look(e, j), marked.count == m)) break;
    }
    if (j == n && anynan(e, m * 8)) marked.look(e, n);
    std::deque<MixedWalk> walks;
    std::vector<uint64_t> runs;
    if (marked.count) {
        for (uint64_t r = 0; r < m; r++) {
            if (!marked[r]) continue;
            walks.emplace_back(cells + R.at(r, 0), static_cast<ptrdiff_t>(R.step), marked.partial(r, 0), np);
            walks.back().strict = true;
            runs.push_back(r);
        }
        walktogether(walks, runs, marked, n, n);
        // The rows loop read the cells before its last row, those of every
        // run: the first cell that is not a number, in the runs' order, is
        // the first one a walk met.
        for (const MixedWalk& w : walks)
            if (w.bad) refusedcell(*w.bad, psp, record);
    }
    for (uint64_t r = 0, i = 0; r < m; r++) {
        if (marked[r]) walks[i++].result(out.cells[r]);
        else putsum(out.cells[r], e + r * 8);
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
    void (*run)(Cell&, const Cell*, const Runs&, uint64_t, uint64_t&, const NaNPairs&) = nullptr;
    void (*rows)(Built&, const Cell*, const Runs&, uint64_t&, const NaNPairs&) = nullptr;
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
    NaNPairs np;
    if (own) {
        np.op = dyadicrules(f);
        np.rc = dyadicframe::pairctx(*np.op, record, quads);
        np.left = lefttoright(f);
    }
    if (m) {
        if (own == MIXED && rows) {
            mixedrows(out, e->data, R, psp, record, np);
        } else if (own == MIXED) {
            for (uint64_t r = 0; r < m; r++) {
                MixedWalk w(e->data + R.at(r, 0), static_cast<ptrdiff_t>(R.step), nullptr, np);
                w.go(0, n);
                if (w.bad) refusedcell(*w.bad, psp, record);
                w.result(out.cells[r]);
                out.hi = r + 1;
            }
        } else if (own == ONEKIND) {
            uint64_t flops = 0;
            if (rows) {
                loop.rows(out, e->data, R, flops, np);
            } else {
                // ADD fills the result upwards, the others from the last run down.
                const bool up = f == op::ADD;
                for (uint64_t k = 0; k < m; k++) {
                    pollstep(k);
                    const uint64_t r = up ? k : m - 1 - k;
                    loop.run(out.cells[r], e->data, R, r, flops, np);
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
