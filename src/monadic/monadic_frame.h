// The frame shared by every monadic scalar function: the driver (in place or
// into a new block, homogeneous or per-cell path, nested cells, result flags,
// counters, the split over the coprocessors) and the slice worker.
//
// A function supplies only its cell rules, as a struct derived from
// scalar::MonadicRule (see rules.h and negative.cpp), and makes its driver and
// worker with MONADIC_FUNCTION(name, Rules).
//
// Ownership. A call in place (copy flag 0, data block held only by the
// argument) consumes the argument's hold cell by cell. A call in copy mode
// writes a new block; with copy flag 0 the argument's old hold is given up
// once, after the last read of its cells (at the end, or at the join for a
// split job); with a non-zero copy flag the argument is borrowed and nothing
// of it is released: the caller still owns it, and a caller that keeps the
// result as a new holder takes its own count on the shape (and, for an empty
// value, on everything, since the entry comes back unchanged). Nested cells
// follow the same rule: in place the nested value's hold moves into the
// recursion and the old holder block is released; in copy mode the nested
// value is borrowed and given up with the rest of the old hold.
//
// Errors. Every error of a kind without a rule, of a cell that cellerror()
// refuses and of nesting is found by a check of the whole argument (nested
// values included) before any cell is written. A value that meets a kind
// whose rule can fail is computed into a new block, which is dropped again
// when a rule fails. So a failed operation leaves the stack as it was, split
// or not. Running out of storage (27) can stop the computation itself; then
// every cell of the result block is still a valid cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../parallel/splitjob.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../runtime/value.h"
#include "../scalar/cells.h"
#include "../scalar/kinds.h"
#include "../scalar/rules.h"
#include "monadic.h"

namespace monadic {

using scalar::RuleCtx;

// What a cell gets from a function (error codes are positive).
constexpr int RUN = 0;
constexpr int PASSOVER = -1;
constexpr int NKINDS = 12;  // cell kinds 0..11

// How a call treats its argument's hold.
enum class Mode {
    Inplace,   // copy flag 0: in place when the data block is unshared, else Consume
    Consume,   // a new block; the argument's old hold is given up
    Borrowed,  // a new block; nothing of the argument is released
};

// True when a value with these flags takes the per-cell path.
inline bool percellpath(uint32_t flags) {
    return (flags & (COMPLEXED | STRUCTURED)) || __builtin_popcount(flags & ELEMENTKINDS) > 1;
}

// The flags of a result: the argument's kept bits, the kinds produced, and
// COMPLEXED when more than one element kind was written.
inline uint32_t resultflags(uint32_t old, uint32_t produced, uint32_t n) {
    uint32_t f = (old & RESULTKEPTFLAGS) | produced;
    if (n > 1 && kindcount(produced) > 1) f |= COMPLEXED;
    return f;
}

// ---------------------------------------------------------------------------
// What the frame reads of a function's declarations, as tables by cell kind.

template <class R, int K>
constexpr int homogeneousaction() {
    if constexpr (K == KSUBARRAY) return 991;  // a nested cell in a value not marked STRUCTURED
    else if constexpr (K < KASCII || K > KOCTONION) return 994;
    else if constexpr (R::template defined<K>()) return RUN;
    else return R::template norule<K>();
}
template <class R, int K>
constexpr int percellaction() {
    if constexpr (K == KSUBARRAY) return RUN;
    else if constexpr (K < KASCII || K > KOCTONION) return 994;
    else if constexpr (R::template passover<K>()) return PASSOVER;
    else if constexpr (R::template defined<K>()) return RUN;
    else if constexpr (R::template norulemixed<K>() != 0) return R::template norulemixed<K>();
    else return R::template norule<K>();
}
template <class R, int K>
constexpr uint32_t failbit() {
    if constexpr (K < KASCII || K > KOCTONION) return 0;
    else if constexpr (R::template defined<K>() && R::template canfail<K>()) return scalar::kindbit(K);
    else return 0;
}

struct KindTable {
    int16_t homo[NKINDS];  // by the kind of a homogeneous value's cells
    int16_t cell[NKINDS];  // by the kind of one cell on the per-cell path
    uint32_t failkinds;    // has-flags of the kinds whose rules can fail
};
template <class R, int... K>
constexpr KindTable maketable(std::integer_sequence<int, K...>) {
    KindTable t{};
    ((t.homo[K] = static_cast<int16_t>(homogeneousaction<R, K>())), ...);
    ((t.cell[K] = static_cast<int16_t>(percellaction<R, K>())), ...);
    t.failkinds = (failbit<R, K>() | ...);
    return t;
}
template <class R>
inline constexpr KindTable kindtable = maketable<R>(std::make_integer_sequence<int, NKINDS>{});

template <class R>
struct Traits {
    static constexpr uint32_t failkinds = kindtable<R>.failkinds;
    static int homogeneous(int kind) { return static_cast<unsigned>(kind) < NKINDS ? kindtable<R>.homo[kind] : 994; }
    static bool scan(int kind) { return (R::checked & kindflag(kind)) != 0; }
    static int percell(const Cell& c) {
        if (static_cast<unsigned>(c.kind) >= NKINDS) return 994;
        int a = kindtable<R>.cell[c.kind];
        if (a == RUN && (R::checked & kindflag(c.kind))) {
            if (int err = R::cellerror(c)) return err;
        }
        return a;
    }
};

// Always inlined: the call of a rule in the loop of its kind costs as much
// as a short rule itself, and a large function's loops would otherwise keep
// the call.
template <class R, int K>
[[gnu::always_inline]] inline uint32_t rule(const Cell& a, Cell& r, const RuleCtx& ctx, uint64_t& flops) {
    if constexpr (K >= KASCII && K <= KOCTONION && R::template defined<K>()) return R::template rule<K>(r, a, ctx, flops);
    else scalar::impossible();
}

// ---------------------------------------------------------------------------
// The check made before anything is written: the first error that the
// computation would meet, in cell order and depth first (0 when none).
// Each nesting level takes one stack entry above the argument: a value
// nested deeper than `room` levels is error 806.
template <class R>
int check(const DataElement* e, int depth, int64_t room) {
    using T = Traits<R>;
    if (e->rank < 0) return 994;  // a record is no value
    uint32_t n = e->count;
    if (n == 0) return 0;
    if (!e->data) return 991;
    if (depth > room) return 806;
    const Cell* c = e->data;
    if (!percellpath(e->flags)) {
        int k = c[0].kind;
        int err = T::homogeneous(k);
        if (err) return err;
        // Cells with pointers must all be of that kind; some kinds are tested cell by cell.
        if (k == KOCTONION || T::scan(k)) {
            for (uint32_t i = 0; i < n; ++i) {
                if (c[i].kind != k) return 991;
                int a = T::percell(c[i]);
                if (a > 0) return a;
            }
        }
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        int a = T::percell(c[i]);
        if (a > 0) return a;
        if (a == RUN && c[i].kind == KSUBARRAY) {
            const DataElement* x = static_cast<const DataElement*>(c[i].value.p[0]);
            if (!x) return 991;
            int err = check<R>(x, depth + 1, room);
            if (err) return err;
        }
    }
    return 0;
}

template <class R>
void drive(DataElement* e, Mode mode, const RuleCtx& outer);

// A nested cell: the nested value is computed by the driver and kept by a new holder block.
template <class R>
uint32_t nestedcell(const Cell& in, Cell& out, const RuleCtx& ctx) {
    pollwork();
    const Cell a = in;
    DataElement* x = static_cast<DataElement*>(a.value.p[0]);
    DataElement* holder = newsubarray();
    DataElement scratch = *x;
    Mode m = ctx.fresh ? Mode::Borrowed : (soleholder(x) ? Mode::Inplace : Mode::Consume);
    RuleCtx inner = ctx;
    inner.depth = ctx.depth + 1;
    try {
        drive<R>(&scratch, m, inner);
    } catch (...) {
        freeblock(holder);
        throw;
    }
    if (ctx.fresh) {
        // A new holder of a borrowed value: its own counts on what it shares.
        if (scratch.data == x->data) referencepoint(&scratch);
        else increment(scratch.shape);
    }
    *holder = scratch;
    scalar::putblockcell(out, KSUBARRAY, holder, a.representation, a.marks & scalar::MARKSNONAMED);
    if (!ctx.fresh) release(x);  // in place: the old holder gives up its count
    return STRUCTURED;
}

// True when the loop of kind K runs the rule's plain formula first (see
// scalar::MonadicRule::plainfirst).
template <class R, int K>
constexpr bool plainfirst() {
    if constexpr (K >= KASCII && K <= KOCTONION && R::template defined<K>()) return R::template plainfirst<K>();
    else return false;
}

// A run of the cells [at, stop] of a homogeneous loop by the plain formula
// (see scalar::MonadicRule::plainfirst), up to the first cell the formula
// leaves: at becomes that cell, or stop + 1. Compiled on its own, so that
// its values keep registers of their own. at, produced and flops are brought
// up to date also when a cell fails.
template <class R, int K>
[[gnu::noinline]] void plainrun(const Cell* src, Cell* dst, long& at, long stop, const RuleCtx ctx,
                                uint32_t& produced, uint64_t& flops) {
    // Walked by the addresses of the cells, as the loop of a rule without a
    // plain formula is: no count of the cells beside them.
    const Cell* a = src + at;
    Cell* r = dst + at;
    const Cell* const end = src + stop + 1;
    uint32_t p = 0;
    uint64_t f = 0;
    try {
        // The first cell on its own (the run has one at least): where the
        // formula gives one kind for every cell, the later ones then add
        // nothing to p, and the loop has no instruction that records it.
        p = R::template plain<K>(*r, *a, ctx, f);
        if (p != 0) [[likely]]
            for (++a, ++r; a != end; ++a, ++r) {
                const uint32_t kinds = R::template plain<K>(*r, *a, ctx, f);
                if (kinds == 0) [[unlikely]] break;
                p |= kinds;
            }
    } catch (...) {
        at = a - src;
        produced |= p;
        flops += f;
        throw;
    }
    at = a - src;
    produced |= p;
    flops += f;
}

// One homogeneous loop: every cell of [lo, hi] treated as kind K.
template <class R, int K>
uint32_t loop(const Cell* src, Cell* dst, long lo, long hi, const RuleCtx& ctx, uint64_t& flops) {
    uint32_t produced = 0;
    uint64_t fl = 0;
    long i = lo;
    try {
        // In runs of POLLCELLS cells, with an interrupt poll between them.
        for (;;) {
            const long stop = std::min(hi, i + static_cast<long>(POLLCELLS) - 1);
            if constexpr (plainfirst<R, K>()) {
                // A cell the plain formula leaves ends the run of plain cells.
                while (i <= stop) {
                    plainrun<R, K>(src, dst, i, stop, ctx, produced, fl);
                    if (i <= stop) {
                        produced |= R::template rule<K>(dst[i], src[i], ctx, fl);
                        ++i;
                    }
                }
            } else {
                for (; i <= stop; ++i) produced |= rule<R, K>(src[i], dst[i], ctx, fl);
            }
            if (i > hi) break;
            pollwork();
        }
    } catch (...) {
        // Only cells that own blocks are walked when the block is dropped.
        if (ctx.fresh && K == KOCTONION) scalar::fillinert(dst, i, hi + 1);
        flops += fl;
        throw;
    }
    flops += fl;
    return produced;
}

template <class R>
uint32_t percellcell(const Cell& a, Cell& r, const RuleCtx& ctx, uint64_t& fl) {
    switch (a.kind) {
        case KSUBARRAY: return nestedcell<R>(a, r, ctx);
        case KASCII: return rule<R, KASCII>(a, r, ctx, fl);
        case KUNICODE: return rule<R, KUNICODE>(a, r, ctx, fl);
        case KINTEGER: return rule<R, KINTEGER>(a, r, ctx, fl);
        case KREAL: return rule<R, KREAL>(a, r, ctx, fl);
        case KCOMPLEX: return rule<R, KCOMPLEX>(a, r, ctx, fl);
        case KQUATERNION: return rule<R, KQUATERNION>(a, r, ctx, fl);
        case KOCTONION: return rule<R, KOCTONION>(a, r, ctx, fl);
        default: scalar::impossible();
    }
}

// The per-cell path over [lo, hi].
template <class R>
uint32_t percellslice(const Cell* src, Cell* dst, long lo, long hi, const RuleCtx& ctx, uint64_t& flops,
                      uint32_t& produced) {
    long i = lo;
    try {
        for (; i <= hi; ++i) {
            pollstep(uint64_t(i - lo));
            const Cell& a = src[i];
            int act = Traits<R>::percell(a);
            if (act == PASSOVER) {
                if (ctx.fresh) dst[i] = a;
                produced |= kindflag(a.kind);
            } else if (act == RUN) {
                produced |= percellcell<R>(a, dst[i], ctx, flops);
            } else {
                scalar::impossible();
            }
        }
    } catch (...) {
        if (ctx.fresh) scalar::fillinert(dst, i, hi + 1);
        throw;
    }
    return produced;
}

// Compute cells [lo, hi] of src into dst. kind is the homogeneous kind, or 0 for
// the per-cell path. produced collects the kinds written, also when it throws.
template <class R>
void slice(const Cell* src, Cell* dst, long lo, long hi, int kind, const RuleCtx& ctx, uint64_t& flops,
           uint32_t& produced) {
    if (hi < lo) return;
    switch (kind) {
        case 0: percellslice<R>(src, dst, lo, hi, ctx, flops, produced); return;
        case KASCII: produced |= loop<R, KASCII>(src, dst, lo, hi, ctx, flops); return;
        case KUNICODE: produced |= loop<R, KUNICODE>(src, dst, lo, hi, ctx, flops); return;
        case KINTEGER: produced |= loop<R, KINTEGER>(src, dst, lo, hi, ctx, flops); return;
        case KREAL: produced |= loop<R, KREAL>(src, dst, lo, hi, ctx, flops); return;
        case KCOMPLEX: produced |= loop<R, KCOMPLEX>(src, dst, lo, hi, ctx, flops); return;
        case KQUATERNION: produced |= loop<R, KQUATERNION>(src, dst, lo, hi, ctx, flops); return;
        case KOCTONION: produced |= loop<R, KOCTONION>(src, dst, lo, hi, ctx, flops); return;
        default: scalar::impossible();
    }
}

// Names of a scalar's cell are counted by each holder: keep that count right
// when the cell's NAMED name is dropped in place or carried into a new block.
inline bool namedslot(const Cell& c) {
    return (c.marks & NAMED) && c.name && c.kind != KQUATERNION && c.kind != KOCTONION;
}
inline void scalarname(const Cell& old, const Cell& now, bool fresh) {
    bool had = namedslot(old), has = namedslot(now) && now.name == old.name;
    if (fresh) {
        if (has) increment(now.name);
    } else if (had && !has) {
        char* name = old.name;
        release(name);
    }
}

// True when computing e may meet a rule that fails: e is then never written in place.
template <class R>
bool mayfail(const DataElement& e, int kind) {
    constexpr uint32_t f = Traits<R>::failkinds;
    if constexpr (f == 0) {
        return false;
    } else {
        if (kind) return (f & kindflag(kind)) != 0;
        return (e.flags & (f | STRUCTURED)) != 0;
    }
}

// Slice t ([lo, hi]) of a split call, on any thread. A function whose cells
// depend on the cells before them (BOOLEAN's indicator) adds steps of its own
// before and after the slice; the step after runs also when the slice fails
// (completed false).
template <class R>
void splitslice(const Cell* src, Cell* dst, long lo, long hi, int t, int kind, const RuleCtx& ctx,
                uint64_t& flops, uint32_t& produced) {
    constexpr bool hooked = requires { R::startslice(src, lo, hi, t); };
    if constexpr (hooked) R::startslice(src, lo, hi, t);
    try {
        slice<R>(src, dst, lo, hi, kind, ctx, flops, produced);
    } catch (...) {
        if constexpr (hooked) R::endslice(dst, lo, hi, t, false);
        throw;
    }
    if constexpr (hooked) R::endslice(dst, lo, hi, t, true);
}

// Post the split of a top-level call (element: where the join merges the kinds produced).
void postslices(const DataElement* e, DataElement* element, DataElement* record, DataElement* quads, bool fresh,
                int kind, Cell* src, Cell* dst, double ct);
// The end of a split call that failed: the argument left as it was, the
// error reported once (after every slice has been collected).
[[noreturn]] void abandonsplit(int err, DataElement* e, uint32_t argflags, bool fresh, Cell* dst,
                               DataElement* record);

// ---------------------------------------------------------------------------
// The driver. ctx.depth 0: the call of the machine (it checks, may split, and
// counts the operation); depth > 0: a nested value (never splits).
template <class R>
void drive(DataElement* e, Mode mode, const RuleCtx& outer) {
    const int depth = outer.depth;
    DataElement* top = e;
    DataElement** psp = depth == 0 ? &top : outer.psp;
    if (e->rank < 0) scalar::fail(994, psp, outer.record);
    uint32_t n = e->count;
    if (n == 0) return;
    RuleCtx ctx = outer;
    ctx.psp = psp;
    const DataElement old = *e;
    Cell* src = old.data;
    int kind = percellpath(old.flags) ? 0 : src[0].kind;
    bool failing = mayfail<R>(old, kind);
    bool split = depth == 0 && splitting(n);
    // The previous job may still write these cells: collect it before reading them.
    if (split) wait_for_coprocessors();
    if (split && (old.flags & STRUCTURED)) {
        // Split by the work: nested cells must carry enough simple cells per
        // value for the threads to gain.
        scalar::SplitSample sample;
        sample.add(src, n);
        split = sample.pays();
    }
    if (depth == 0) {
        int err = check<R>(e, 0, scalar::stackroom(e));
        if (err) scalar::fail(err, psp, outer.record);
        if constexpr (R::tolerant) ctx.ct = scalar::operationct(outer.quads);
    } else if (depth > scalar::MAXNESTING) {
        exceptionjump(806);
    }

    bool inplace = mode == Mode::Inplace && !failing && soleholder(src);
    bool giveup = !inplace && mode != Mode::Borrowed;  // the old hold is given up at the end
    Cell* dst = inplace ? src : newcells(n);
    ctx.fresh = !inplace;
    bool isscalar = old.rank == 0;
    Cell first = src[0];
    uint64_t flops = 0;
    uint32_t produced = 0;

    if (split) {
        // A job whose rules can fail is collected before the stack is written.
        DataElement merged{};
        postslices(e, failing ? &merged : e, outer.record, outer.quads, !inplace, kind, src, dst, ctx.ct);
        long hi = slicebounds(n, 0).hi;
        auto own = [&] { splitslice<R>(src, dst, 0, hi, 0, kind, ctx, flops, produced); };
        if (failing) {
            if (int err = runandcollect(own)) abandonsplit(err, e, old.flags, !inplace, dst, outer.record);
            produced |= merged.flags;
        } else if (int err = ownslice(own)) {
            collect_coprocessors();
            abandonsplit(err, e, old.flags, !inplace, dst, outer.record);
        }
        e->flags = resultflags(old.flags, produced, n);
        e->data = dst;
        if (giveup) {
            if (failing) scalar::releasedata(old);
            else releaseatjoin(old);
        }
        scalar::countoperation(n, flops, true);
        endofsplit();
        return;
    }

    try {
        slice<R>(src, dst, 0, static_cast<long>(n) - 1, kind, ctx, flops, produced);
    } catch (...) {
        if (!inplace) scalar::discardcells(dst, n, old.flags);
        throw;
    }
    if (isscalar) scalarname(first, dst[0], !inplace);
    e->flags = resultflags(old.flags, produced, n);
    e->data = dst;
    if (giveup) scalar::releasedata(old);
    scalar::countoperation(n, flops, depth == 0);
}

// The slice worker of coprocessor t.
template <class R>
void work(int t, int64_t* prng) {
    const CoprocessorJob& job = postedjob();
    const SliceBounds b = slicebounds(job.total, t);
    uint64_t flops = 0;
    uint32_t produced = 0;
    RuleCtx ctx = scalar::operationcontext(job.instruction, job.quads, job.ct);
    ctx.prng = prng;
    ctx.fresh = job.fresh != 0;
    try {
        splitslice<R>(job.operand2, job.result, b.lo, b.hi, t, static_cast<int>(job.kind), ctx, flops, produced);
    } catch (...) {
        finishslice(t, produced | HASINTEGER, flops);  // cells left plain are integers
        throw;
    }
    finishslice(t, produced, flops);
}

// The call of the machine: copy (low byte) 0 works in place where it can.
template <class R>
void run(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    RuleCtx ctx = scalar::operationcontext(record, quads, 0.0);
    drive<R>(top, (copy & 0xFF) ? Mode::Borrowed : Mode::Inplace, ctx);
}

}  // namespace monadic

// Defines the driver `name` and the slice worker `vec_name` of a monadic
// function from its rule struct (register them with one line in table.cpp).
#define MONADIC_FUNCTION(name, Rules)                                                              \
    void name(DataElement* top, DataElement* record, DataElement* quads, int copy) {               \
        monadic::run<Rules>(top, record, quads, copy);                                             \
    }                                                                                              \
    void vec_##name(DataElement*, DataElement*, DataElement*, int t) { monadic::work<Rules>(t, prngstate()); }
