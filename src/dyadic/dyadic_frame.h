// The frame shared by every dyadic scalar function.
//
// A function supplies only its element rules, as a struct derived from
// scalar::DyadicRule (see rules.h and add.cpp), and makes its driver and
// worker with DYADIC_FUNCTION(name, Rules). `makeop` turns the rules into a
// `DyadicOp`: the homogeneous loops (one per kind pair and extension layout,
// no per-cell dispatch) and the per-cell rule table are instantiated from the
// same rule templates, so the two paths cannot drift apart. `run` is the
// driver frame (operands, conformability, extension, storage, split, nested
// cells, result flags, counters and the pop); `work` is the slice-worker frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "../runtime/exception.h"
#include "../runtime/value.h"
#include "../scalar/cells.h"
#include "../scalar/kinds.h"
#include "../scalar/rules.h"
#include "dyadic.h"

namespace dyadicframe {

// How the cells of the two operands meet.
enum Layout : uint8_t {
    SAME = 0,         // both arrays of one shape: cell i with cell i
    RIGHTSCALAR = 1,  // the right operand is scalar-like and extended over the left
    LEFTSCALAR = 2,   // the left operand is scalar-like and extended over the right
};

using scalar::RuleCtx;
using scalar::ruleerror;

// What one slice produced.
struct SliceOut {
    uint32_t produced = 0;  // kind bits of the result cells (and STRUCTURED)
    uint64_t flops = 0;     // counted as an integer: no floating-point chain in the loops
    int32_t maxdepth = 0;   // deepest nested value placed in a result cell
};

struct DyadicOp;

// What a run of reduction pairs (foldpairs) counted: also the pairs before
// one whose rule failed.
struct PairCount {
    uint64_t pairs = 0;  // pairs computed
    uint64_t flops = 0;  // the rules' own floating-point operations of those pairs
    double last = 0;     // the last pair's operations, the rule's and the numeric routines' (counter)
};

// A reduction's pairs over cells of one kind: see foldpairs.
using PairFold = uint64_t (*)(Cell& acc, const Cell* at, ptrdiff_t step, uint64_t count, const RuleCtx& c,
                              double& counter, PairCount& n);

// Everything a slice needs; fixed when the operation's storage is chosen and
// handed unchanged to the coprocessors.
struct SliceCtx {
    RuleCtx rule;
    const DyadicOp* op;
    const Cell* lcells;
    const Cell* rcells;
    Cell* res;
    uint8_t layout;
    uint8_t freshbyte;   // the mode byte after the storage choice (nested calls get it minus 2)
    uint32_t lflags, rflags, combined;
    DataElement* record;
    DataElement* quads;
    DataElement** psp;   // the driver's stack pointer (for reports)
    int32_t depth;       // nesting level of the call that owns the slice
    int64_t avail;       // stack entries free above that call's top
};

// One element rule: writes `out` from x (left) and y (right), returns the
// kind bit produced, adds its floating-point operations to `flops`. It reads
// everything it needs from x and y before it writes `out` (out may be either).
using CellRule = uint32_t (*)(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops);
// Result cells [lo, end) of an operation.
using SliceFn = void (*)(const SliceCtx& c, size_t lo, size_t end, SliceOut& o);

constexpr int NKINDS = 12;  // cell kinds 0..11 index the tables

struct DyadicOp {
    uint32_t refuse;     // error 17 when the combined flags meet it
    bool tolerant;       // reads #CT
    bool scalarfirst;    // a recursion pushes the extended scalar's part below the other
    DyadicDriver driver; // called again for nested cells
    SliceFn homo[3][NKINDS][NKINDS];  // by layout, left kind, right kind; null: no rule
    CellRule cell[NKINDS][NKINDS];    // null: no rule
    bool canfail[NKINDS][NKINDS];     // the rule can raise an error (or allocate)
    int16_t norule[NKINDS][NKINDS];   // the error of a pair without a rule (162 or 994)
    int16_t partner[NKINDS];          // 0: a simple cell of this kind can partner a nested
                                      // one; else the error of such a pair
    int16_t extendederror[NKINDS];    // 0, or the error of an extended scalar of this kind
                                      // against cells read one by one
    int16_t nestedrightofonekind;     // 0, or the error of nested right cells against a
                                      // left operand of one simple kind, same shape
    PairFold fold[2][NKINDS];         // by the partial result's side (1: left) and the cells'
                                      // kind; null: no rule takes cells of that kind
};

// The driver frame: (address of the stack pointer, record, quads, mode).
void run(const DyadicOp& op, DataElement** psp, DataElement* record, DataElement* quads, int mode);
// The slice-worker frame, run on coprocessor thread t.
void work(DataElement** element, DataElement* record, DataElement* quads, int t);

// ---------------------------------------------------------------------------
// The pairs of a reduction (REDUCE and REDUCELASTAXIS).
//
// A run's partial result is a simple cell held on its own (acc), and each
// further cell meets it as the driver meets two scalar entries, each holding
// its one cell in a block of its own, the partial result's entry on the left
// (`left`) or the right, the right one extended and the result written over
// it: the same rule with the same context, so the same cell, kind and count.

// The rule context of those pairs (#CT read here, once for the operation).
RuleCtx pairctx(const DyadicOp& op, DataElement* record, DataElement* quads);

// Folds the cells at[0], at[step], ... (count of them) into acc, one pair at
// a time, and returns the pairs computed (also added to n). It stops before a
// cell whose pair it leaves to the driver: a nested cell, a cell of a kind
// without a rule, a pair without a rule or that the function refuses, and a
// pair whose rule fails (the error not reported; acc and `counter`, the
// thread's count that the numeric routines add to, as they were before that
// pair). It does not poll: the caller folds at most POLLCELLS cells at a time.
//
// A result that holds no NaN is the one the driver gives: the same rule,
// each operation of the same operands (no contraction, no reassociation).
// Which NaN an operation with two NaN operands gives (its sign, its payload)
// depends on the order in which the compiler placed them, and that may
// differ between the rule compiled into the fold and into the driver's loop.
// No rule lets the sign or payload of a NaN decide a result that holds none
// (a NaN compares and rounds alike whatever they are), so a partial result
// without a NaN is the driver's whatever NaNs came before it. A fold whose
// partial result ends holding a NaN is computed again a pair at a time, and
// a pair whose result holds a NaN, and every pair that meets a partial
// result holding one, by the driver's own loop for two scalar entries.
uint64_t foldpairs(const DyadicOp& op, bool left, Cell& acc, const Cell* at, ptrdiff_t step, uint64_t count,
                   const RuleCtx& c, double& counter, PairCount& n);

// ---------------------------------------------------------------------------
// Instantiation of a function's loops and tables.

template <class Fn, int KL, int KR>
uint32_t cellrule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
    return Fn::template rule<KL, KR>(out, x, y, c, flops);
}

// A run of the cells [at, stop) of a homogeneous loop by the plain formula
// (see scalar::DyadicRule::plainfirst), up to the first cell the formula
// leaves: at becomes that cell, or stop. Compiled on its own, so that its
// values keep registers of their own. at, produced and flops are brought up
// to date also when a cell fails.
template <class Fn, int KL, int KR, int LAYOUT>
[[gnu::noinline]] void plainrun(const Cell* L, const Cell* R, Cell* res, const Cell& extended, size_t& at,
                                size_t stop, const RuleCtx rc, uint32_t& produced, uint64_t& flops) {
    Cell scalar;
    if constexpr (LAYOUT != SAME) scalar = extended;
    size_t i = at;
    uint32_t p = 0;
    uint64_t f = 0;
    try {
        for (; i < stop; ++i) {
            const Cell& x = (LAYOUT == LEFTSCALAR) ? scalar : L[i];
            const Cell& y = (LAYOUT == RIGHTSCALAR) ? scalar : R[i];
            const uint32_t r = Fn::template plain<KL, KR>(res[i], x, y, rc, f);
            if (r == 0) [[unlikely]] break;
            p |= r;
        }
    } catch (...) {
        at = i;
        produced |= p;
        flops += f;
        throw;
    }
    at = i;
    produced |= p;
    flops += f;
}

// One homogeneous loop: every left cell has kind KL and every right cell KR.
template <class Fn, int KL, int KR, int LAYOUT>
void homoloop(const SliceCtx& c, size_t lo, size_t end, SliceOut& o) {
    const Cell* L = c.lcells;
    const Cell* R = c.rcells;
    Cell* res = c.res;
    const RuleCtx rc = c.rule;
    uint32_t produced = 0;
    uint64_t flops = 0;
    // The extended cell is read once (the result may overwrite it when the
    // operation has a single cell).
    Cell scalar;
    if constexpr (LAYOUT == LEFTSCALAR) scalar = L[0];
    if constexpr (LAYOUT == RIGHTSCALAR) scalar = R[0];
    size_t i = lo;
    // In runs of POLLCELLS cells, with an interrupt poll between them.
    auto body = [&]() {
        for (;;) {
            const size_t stop = end - i > POLLCELLS ? i + POLLCELLS : end;
            if constexpr (Fn::template plainfirst<KL, KR>()) {
                // A cell the plain formula leaves (see scalar::DyadicRule::
                // plainfirst) ends the run of plain cells.
                while (i < stop) {
                    plainrun<Fn, KL, KR, LAYOUT>(L, R, res, scalar, i, stop, rc, produced, flops);
                    if (i < stop) {
                        const Cell& x = (LAYOUT == LEFTSCALAR) ? scalar : L[i];
                        const Cell& y = (LAYOUT == RIGHTSCALAR) ? scalar : R[i];
                        produced |= Fn::template rule<KL, KR>(res[i], x, y, rc, flops);
                        ++i;
                    }
                }
            } else {
                for (; i < stop; ++i) {
                    const Cell& x = (LAYOUT == LEFTSCALAR) ? scalar : L[i];
                    const Cell& y = (LAYOUT == RIGHTSCALAR) ? scalar : R[i];
                    produced |= Fn::template rule<KL, KR>(res[i], x, y, rc, flops);
                }
            }
            if (i >= end) break;
            pollwork();
        }
    };
    try {
        body();
    } catch (...) {
        // A failed rule or an interrupt: the cells not computed are made
        // valid when the block will be walked (see scalar::discardcells).
        if (c.combined & scalar::OWNINGKINDS) scalar::fillinert(res, i, end);
        o.produced |= produced;
        o.flops += flops;
        throw;
    }
    o.produced |= produced;
    o.flops += flops;
}

template <class Fn, int LAYOUT, int KL, int KR>
constexpr SliceFn homopick() {
    if constexpr (Fn::template defined<KL, KR>()) return &homoloop<Fn, KL, KR, LAYOUT>;
    else return nullptr;
}

template <class Fn, int KL, int KR>
constexpr CellRule cellpick() {
    if constexpr (Fn::template defined<KL, KR>()) return &cellrule<Fn, KL, KR>;
    else return nullptr;
}

template <class Fn, int KL, int KR>
constexpr bool failpick() {
    if constexpr (Fn::template defined<KL, KR>()) return Fn::template canfail<KL, KR>();
    else return false;
}

// The error of a pair without a rule: the function's norule<KL, KR>() when it
// gives one, else 162.
template <class Fn, int KL, int KR>
constexpr int16_t norulepick() {
    if constexpr (requires { Fn::template norule<KL, KR>(); }) return Fn::template norule<KL, KR>();
    else return 162;
}

template <class Fn, int KL, int... KR>
constexpr void fillrow(DyadicOp& o, std::integer_sequence<int, KR...>) {
    ((o.homo[SAME][KL][KR] = homopick<Fn, SAME, KL, KR>(),
      o.homo[RIGHTSCALAR][KL][KR] = homopick<Fn, RIGHTSCALAR, KL, KR>(),
      o.homo[LEFTSCALAR][KL][KR] = homopick<Fn, LEFTSCALAR, KL, KR>()),
     ...);
    ((o.cell[KL][KR] = cellpick<Fn, KL, KR>()), ...);
    ((o.canfail[KL][KR] = failpick<Fn, KL, KR>()), ...);
    ((o.norule[KL][KR] = norulepick<Fn, KL, KR>()), ...);
}

template <class Fn, int... KL>
constexpr void filltables(DyadicOp& o, std::integer_sequence<int, KL...> kinds) {
    (fillrow<Fn, KL>(o, kinds), ...);
}

// The element kinds that rules exist for: characters to octonions.
using RuleKinds = std::integer_sequence<int, KASCII, KUNICODE, KINTEGER, KREAL, KCOMPLEX, KQUATERNION, KOCTONION>;

// True when the driver computes the scalar pair (partial result of kind KP,
// cell of kind KC) by its rule: the rule exists and the function takes both.
template <class Fn, int KP, int KC, bool LEFT>
constexpr bool pairtaken() {
    constexpr int KL = LEFT ? KP : KC, KR = LEFT ? KC : KP;
    if constexpr (!Fn::template defined<KL, KR>()) return false;
    else return ((ISSCALAR | SAMERANK | kindflag(KL) | kindflag(KR)) & Fn::refuse) == 0;
}

// The state of a fold, handed from the loop of one partial result kind to
// the next: the partial result, the pairs done, and the counts that give
// the last pair's operations and undo a failed one's.
struct FoldState {
    Cell a;
    uint64_t i = 0, flops = 0;
    uint64_t flops0 = 0, lastflops0 = 0;  // the rules' count before the pair tried, and the last one done
    double counter0 = 0, lastcounter0 = 0;  // the thread's counter at the same points
};

// The pairs of cells of kind KC with a partial result of kind KP, while it
// keeps that kind: the rule compiled in place, the partial result in locals.
// Returns true when its kind changed (the fold goes on in that kind's loop).
template <class Fn, int KP, int KC, bool LEFT>
bool foldrun(FoldState& s, const Cell* at, ptrdiff_t step, uint64_t count, const RuleCtx& c, double& counter);

// The same for integers and reals, with every call of the rule's compiled in
// place: their rules are short, and a call would cost as much as the rule.
template <class Fn, int KP, int KC, bool LEFT>
[[gnu::flatten]] bool foldrunflat(FoldState& s, const Cell* at, ptrdiff_t step, uint64_t count, const RuleCtx& c,
                                  double& counter) {
    return foldrun<Fn, KP, KC, LEFT>(s, at, step, count, c, counter);
}

template <class Fn, int KP, int KC, bool LEFT>
bool foldrun(FoldState& s, const Cell* at, ptrdiff_t step, uint64_t count, const RuleCtx& c, double& counter) {
    if constexpr (!pairtaken<Fn, KP, KC, LEFT>()) {
        return false;
    } else {
        constexpr int KL = LEFT ? KP : KC, KR = LEFT ? KC : KP;
        // The context's fixed fields as constants the rule can be compiled with.
        RuleCtx rc = c;
        rc.fresh = true;
        rc.carrierright = true;
        rc.sourceright = false;
        rc.rightextended = true;
        Cell a = s.a;
        uint64_t i = s.i, flops = s.flops, flops0 = s.flops0, lastflops0 = s.lastflops0;
        double counter0 = s.counter0, lastcounter0 = s.lastcounter0;
        auto keep = [&] {
            s.a = a;
            s.i = i;
            s.flops = flops;
            s.flops0 = flops0;
            s.lastflops0 = lastflops0;
            s.counter0 = counter0;
            s.lastcounter0 = lastcounter0;
        };
        try {
            for (const Cell* p = at + static_cast<ptrdiff_t>(i) * step; i < count; ++i, p += step) {
                const Cell& cell = *p;
                if (cell.kind != KC) break;
                flops0 = flops;
                counter0 = counter;
                // An octonion partial result's block and name are given up
                // once the rule has read them (a fresh block holds the result).
                double* block = KP == KOCTONION ? static_cast<double*>(a.value.p[0]) : nullptr;
                char* name = KP == KOCTONION ? a.name : nullptr;
                if constexpr (LEFT) Fn::template rule<KL, KR>(a, a, cell, rc, flops);
                else Fn::template rule<KL, KR>(a, cell, a, rc, flops);
                if constexpr (KP == KOCTONION) {
                    release(block);
                    release(name);
                }
                lastflops0 = flops0;
                lastcounter0 = counter0;
                if (a.kind != KP) {
                    ++i;
                    keep();
                    return true;
                }
            }
        } catch (...) {
            // (A rule that fails has not written the partial result.)
            keep();
            throw;
        }
        keep();
        return false;
    }
}

// The fold of cells of kind KC (PairFold): the loop of the partial result's
// kind, again whenever a pair changes it.
template <class Fn, int KC, bool LEFT>
uint64_t foldkind(Cell& acc, const Cell* at, ptrdiff_t step, uint64_t count, const RuleCtx& c, double& counter,
                  PairCount& n) {
    FoldState s;
    s.a = acc;
    s.counter0 = s.lastcounter0 = counter;
    // Closes the count of the pairs computed.
    auto close = [&] {
        acc = s.a;
        if (s.i) n.last = static_cast<double>(s.flops - s.lastflops0) + (counter - s.lastcounter0);
        n.pairs += s.i;
        n.flops += s.flops;
    };
    try {
        bool again = true;
        while (again) {
            const int k = s.a.kind;
            again = [&]<int... KP>(std::integer_sequence<int, KP...>) {
                bool changed = false;
                auto run = [&]<int P>() {
                    if constexpr (scalar::isrealkind(P) && scalar::isrealkind(KC))
                        return foldrunflat<Fn, P, KC, LEFT>(s, at, step, count, c, counter);
                    else return foldrun<Fn, P, KC, LEFT>(s, at, step, count, c, counter);
                };
                (void)((k == KP && (changed = run.template operator()<KP>(), true)) || ...);
                return changed;
            }(RuleKinds{});
        }
    } catch (...) {
        counter = s.counter0;
        s.flops = s.flops0;
        close();
        throw;
    }
    close();
    return s.i;
}

template <class Fn, int KC>
constexpr void fillfold(DyadicOp& o) {
    constexpr auto takes = []<int... KP>(std::integer_sequence<int, KP...>, bool left) {
        return ((left ? pairtaken<Fn, KP, KC, true>() : pairtaken<Fn, KP, KC, false>()) || ...);
    };
    o.fold[1][KC] = takes(RuleKinds{}, true) ? &foldkind<Fn, KC, true> : nullptr;
    o.fold[0][KC] = takes(RuleKinds{}, false) ? &foldkind<Fn, KC, false> : nullptr;
}

template <class Fn, int... KC>
constexpr void fillfolds(DyadicOp& o, std::integer_sequence<int, KC...>) {
    (fillfold<Fn, KC>(o), ...);
}

template <class Fn>
constexpr DyadicOp makeop(DyadicDriver driver) {
    DyadicOp o{};
    for (int l = 0; l < NKINDS; ++l)
        for (int r = 0; r < NKINDS; ++r) o.norule[l][r] = 162;
    o.refuse = Fn::refuse;
    o.tolerant = Fn::tolerant;
    o.scalarfirst = Fn::scalarfirst;
    o.driver = driver;
    filltables<Fn>(o, RuleKinds{});
    fillfolds<Fn>(o, RuleKinds{});
    for (int k = 0; k < NKINDS; ++k) o.partner[k] = Fn::partner(k);
    if constexpr (requires { Fn::extendederror(0); })
        for (int k = 0; k < NKINDS; ++k) o.extendederror[k] = Fn::extendederror(k);
    if constexpr (requires { Fn::nestedrightofonekind; }) o.nestedrightofonekind = Fn::nestedrightofonekind;
    return o;
}

}  // namespace dyadicframe

// Defines the driver `name`, the slice worker `vec_name` and the rules
// `namerules` (the tables REDUCE computes its pairs with) of a dyadic
// function from its rule struct (register them with one line in table.cpp).
#define DYADIC_FUNCTION(name, Rules)                                                               \
    void name(DataElement** psp, DataElement* record, DataElement* quads, int nested);             \
    namespace {                                                                                    \
    constexpr dyadicframe::DyadicOp name##_op = dyadicframe::makeop<Rules>(&name);                 \
    }                                                                                              \
    const dyadicframe::DyadicOp& name##rules() { return name##_op; }                               \
    void name(DataElement** psp, DataElement* record, DataElement* quads, int nested) {            \
        dyadicframe::run(name##_op, psp, record, quads, nested);                                   \
    }                                                                                              \
    void vec_##name(DataElement** element, DataElement* record, DataElement* quads, int t) {       \
        dyadicframe::work(element, record, quads, t);                                              \
    }
