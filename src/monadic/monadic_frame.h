// The frame shared by every monadic scalar function: the driver (in place or
// into a new block, homogeneous or per-cell path, nested cells, result flags,
// counters, the split over the coprocessors) and the slice worker.
//
// A function supplies only its cell rules, as a struct derived from RuleBase:
//
//   static constexpr int opcode;                 instruction number
//   static int homogeneous(int kind);            RUN, or the error for a first cell of that kind
//   static bool scan(int kind);                  the homogeneous path tests every cell with percell()
//   static int percell(const Cell& c);           RUN, PASSOVER or the error for that cell
//                                                (percell(c, ct) when the verdict needs #CT)
//   static uint32_t ascii(const Cell& in, Cell& out, Context&, uint64_t& flops);
//   ... integer, real, complex, quaternion, octonion, unicode (those it takes)
//
// A cell rule reads its argument cell before it writes the result (in place the
// two are the same cell), writes every field of the result, and returns the
// HAS bit of the kind it wrote. Floating-point operations go into `flops`.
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
// Errors. Every error a function can raise is found by a check of the whole
// argument (nested values included) before any cell is written, so a failed
// operation leaves the stack as it was, split or not. Only running out of
// storage (27) can stop the computation itself; then every cell of the
// result block is still a valid cell.
#pragma once

#include <cstdint>
#include <cstring>

#include "../machine/coprocessor.h"
#include "../machine/machine.h"
#include "../machine/splitjob.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../runtime/value.h"
#include "monadic.h"

namespace monadic {

// What a cell gets from a function (error codes are positive).
constexpr int RUN = 0;
constexpr int PASSOVER = -1;

// Deepest nesting the recursion follows; a deeper value is error 806.
constexpr int MAXNEST = 1000;

// The bits that say which element kinds were written.
constexpr uint32_t ELEMENTKINDS = HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX |
                                  HASQUATERNION | HASOCTONION;
// The argument bits that a result keeps (all but COMPLEXED, the kind bits and HASFILE).
constexpr uint32_t KEPTFLAGS = 0xFFBF80BFu;

// How a call treats its argument's hold.
enum class Mode {
    Inplace,   // copy flag 0: in place when the data block is unshared, else Consume
    Consume,   // a new block; the argument's old hold is given up
    Borrowed,  // a new block; nothing of the argument is released
};

struct Context {
    DataElement* record;
    DataElement* quads;
    int64_t* prng;    // generator state of the thread (functions that draw)
    double ct;        // #CT as read once for the operation
    int depth;        // nesting level of the call (0: called by the machine)
    bool fresh;       // the result cells are a new block
};

// True when a value with these flags takes the per-cell path.
inline bool percellpath(uint32_t flags) {
    return (flags & (COMPLEXED | STRUCTURED)) ||
           __builtin_popcount(flags & (ELEMENTKINDS | HASFILE)) > 1;
}

// The flags of a result: the argument's kept bits, the kinds produced, and
// COMPLEXED when more than one element kind was written.
inline uint32_t resultflags(uint32_t old, uint32_t produced, uint32_t n) {
    uint32_t f = (old & KEPTFLAGS) | produced;
    if (n > 1 && __builtin_popcount(produced & ELEMENTKINDS) > 1) f |= COMPLEXED;
    return f;
}

// Report an error found on the main thread and unwind.
[[noreturn]] void fail(int code, DataElement* entry, DataElement* record);
// Give up what a holder owns through its data (not its shape).
void releasehold(const DataElement& old);
// Make n cells plain (integer 0): the cells of a new block that were not computed.
void fillplain(Cell* c, long n);
// Release a new result block whose every cell is valid.
void releasecells(Cell* cells, uint32_t n);
// Count the element operations and floating-point operations of a call.
void count(uint32_t n, uint64_t flops, int depth);
// A cell kind that no rule takes was met where the checks let it through.
[[noreturn]] void impossible();

// Write a whole result cell as five words (no partial stores into a cell image,
// which would stall the homogeneous loops).
inline int64_t bitsof(double d) {
    int64_t w;
    std::memcpy(&w, &d, sizeof w);
    return w;
}
inline void put(Cell& out, int32_t kind, uint16_t rep, uint16_t marks, int64_t word0, int64_t v0, int64_t v1,
                int64_t v2) {
    uint64_t head = static_cast<uint32_t>(kind) | static_cast<uint64_t>(rep) << 32 | static_cast<uint64_t>(marks) << 48;
    std::memcpy(&out, &head, sizeof head);
    out.word0 = word0;
    out.value.i[0] = v0;
    out.value.i[1] = v1;
    out.value.i[2] = v2;
}

// Octonion component block of a cell.
inline const double* octo(const Cell& c) { return static_cast<const double*>(c.value.p[0]); }

// Store the eight components y of an octonion result whose argument cell was a:
// in the argument's own block when working in place and it is unshared,
// otherwise in a new block (in place the old block's count is then given up,
// in copy mode the name gets a count of its own). Sets r's block and name.
inline void putocto(const Cell& a, Cell& r, const double* y, const Context& ctx) {
    double* old = static_cast<double*>(a.value.p[0]);
    if (!ctx.fresh && soleholder(old)) {
        std::memcpy(old, y, 8 * sizeof(double));
        r.value.p[0] = old;
    } else {
        double* b = newoctonion();
        std::memcpy(b, y, 8 * sizeof(double));
        r.value.p[0] = b;
        if (ctx.fresh) increment(a.name);
        else release(old);
    }
    r.name = a.name;
}

// Defaults for the kinds a function does not take; never called when the
// function's classification is right.
struct RuleBase {
    static constexpr bool usesct = false;
    static bool scan(int) { return false; }
    static uint32_t ascii(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t unicode(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t integer(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t real(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t complex(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t quaternion(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
    static uint32_t octonion(const Cell&, Cell&, const Context&, uint64_t&) { impossible(); }
};

template <class R, int K>
inline uint32_t rule(const Cell& a, Cell& r, const Context& ctx, uint64_t& flops) {
    if constexpr (K == KASCII) return R::ascii(a, r, ctx, flops);
    else if constexpr (K == KUNICODE) return R::unicode(a, r, ctx, flops);
    else if constexpr (K == KINTEGER) return R::integer(a, r, ctx, flops);
    else if constexpr (K == KREAL) return R::real(a, r, ctx, flops);
    else if constexpr (K == KCOMPLEX) return R::complex(a, r, ctx, flops);
    else if constexpr (K == KQUATERNION) return R::quaternion(a, r, ctx, flops);
    else return R::octonion(a, r, ctx, flops);
}

// What a cell gets from a function; ct is #CT as read for the operation.
template <class R>
inline int verdict(const Cell& c, double ct) {
    if constexpr (requires { R::percell(c, ct); }) return R::percell(c, ct);
    else return R::percell(c);
}

// ---------------------------------------------------------------------------
// The check made before anything is written: the first error that the
// computation would meet, in cell order and depth first (0 when none).
template <class R>
int check(const DataElement* e, int depth, double ct) {
    if (e->rank < 0) return 994;  // a record is no value
    uint32_t n = e->count;
    if (n == 0) return 0;
    if (!e->data) return 991;
    if (depth > MAXNEST) return 806;
    const Cell* c = e->data;
    if (!percellpath(e->flags)) {
        int k = c[0].kind;
        int err = R::homogeneous(k);
        if (err) return err;
        // Cells with pointers must all be of that kind; some kinds are tested cell by cell.
        if (k == KOCTONION || R::scan(k)) {
            for (uint32_t i = 0; i < n; ++i) {
                if (c[i].kind != k) return 991;
                int a = verdict<R>(c[i], ct);
                if (a > 0) return a;
            }
        }
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        int a = verdict<R>(c[i], ct);
        if (a > 0) return a;
        if (a == RUN && c[i].kind == KSUBARRAY) {
            const DataElement* x = static_cast<const DataElement*>(c[i].value.p[0]);
            if (!x) return 991;
            int err = check<R>(x, depth + 1, ct);
            if (err) return err;
        }
    }
    return 0;
}

template <class R>
void drive(DataElement* e, Mode mode, DataElement* record, DataElement* quads, int depth, int64_t* prng,
           double ct);

// A nested cell: the nested value is computed by the driver and kept by a new holder block.
template <class R>
uint32_t nestedcell(const Cell& in, Cell& out, const Context& ctx) {
    const Cell a = in;
    DataElement* x = static_cast<DataElement*>(a.value.p[0]);
    DataElement* holder = newsubarray();
    DataElement scratch = *x;
    Mode m = ctx.fresh ? Mode::Borrowed : (soleholder(x) ? Mode::Inplace : Mode::Consume);
    try {
        drive<R>(&scratch, m, ctx.record, ctx.quads, ctx.depth + 1, ctx.prng, ctx.ct);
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
    Cell r = a;
    r.kind = KSUBARRAY;
    r.marks = a.marks & ~NAMED;
    r.name = nullptr;
    r.value.p[0] = holder;
    out = r;
    if (!ctx.fresh) release(x);  // in place: the old holder gives up its count
    return STRUCTURED;
}

// One homogeneous loop: every cell of [lo, hi] treated as kind K.
template <class R, int K>
uint32_t loop(const Cell* src, Cell* dst, long lo, long hi, const Context& ctx, uint64_t& flops) {
    uint32_t produced = 0;
    uint64_t fl = 0;
    long i = lo;
    try {
        for (; i <= hi; ++i) produced |= rule<R, K>(src[i], dst[i], ctx, fl);
    } catch (...) {
        if (ctx.fresh) fillplain(dst + i, hi - i + 1);
        flops += fl;
        throw;
    }
    flops += fl;
    return produced;
}

template <class R>
uint32_t percellcell(const Cell& a, Cell& r, const Context& ctx, uint64_t& fl) {
    switch (a.kind) {
        case KSUBARRAY: return nestedcell<R>(a, r, ctx);
        case KASCII: return rule<R, KASCII>(a, r, ctx, fl);
        case KUNICODE: return rule<R, KUNICODE>(a, r, ctx, fl);
        case KINTEGER: return rule<R, KINTEGER>(a, r, ctx, fl);
        case KREAL: return rule<R, KREAL>(a, r, ctx, fl);
        case KCOMPLEX: return rule<R, KCOMPLEX>(a, r, ctx, fl);
        case KQUATERNION: return rule<R, KQUATERNION>(a, r, ctx, fl);
        case KOCTONION: return rule<R, KOCTONION>(a, r, ctx, fl);
        default: impossible();
    }
}

// The per-cell path over [lo, hi].
template <class R>
uint32_t percellslice(const Cell* src, Cell* dst, long lo, long hi, const Context& ctx, uint64_t& flops,
                      uint32_t& produced) {
    long i = lo;
    try {
        for (; i <= hi; ++i) {
            const Cell& a = src[i];
            int act = verdict<R>(a, ctx.ct);
            if (act == PASSOVER) {
                if (ctx.fresh) dst[i] = a;
                produced |= kindflag(a.kind);
            } else if (act == RUN) {
                produced |= percellcell<R>(a, dst[i], ctx, flops);
            } else {
                impossible();
            }
        }
    } catch (...) {
        if (ctx.fresh) fillplain(dst + i, hi - i + 1);
        throw;
    }
    return produced;
}

// Compute cells [lo, hi] of src into dst. kind is the homogeneous kind, or 0 for
// the per-cell path. produced collects the kinds written, also when it throws.
template <class R>
void slice(const Cell* src, Cell* dst, long lo, long hi, int kind, const Context& ctx, uint64_t& flops,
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
        default: impossible();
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

// ---------------------------------------------------------------------------
// The driver. depth 0: the call of the machine (it checks, may split, and
// counts the operation); depth > 0: a nested value (never splits).
template <class R>
void drive(DataElement* e, Mode mode, DataElement* record, DataElement* quads, int depth, int64_t* prng,
           double ct) {
    if (e->rank < 0) fail(994, e, record);
    uint32_t n = e->count;
    if (n == 0) return;
    bool split = depth == 0 && thisprocessor == 0 && shouldsplit(n);
    // The previous job may still write these cells: collect it before reading them.
    if (split) wait_for_coprocessors();
    if (depth == 0) {
        if constexpr (R::usesct) ct = comparisontolerance(quads);
        int err = check<R>(e, 0, ct);
        if (err) fail(err, e, record);
    } else if (depth > MAXNEST) {
        exceptionjump(806);
    }

    const DataElement old = *e;
    Cell* src = old.data;
    bool inplace = mode == Mode::Inplace && soleholder(src);
    bool giveup = !inplace && mode != Mode::Borrowed;  // the old hold is given up at the end
    Cell* dst = inplace ? src : newcells(n);
    Context ctx{record, quads, prng, ct, depth, !inplace};
    int kind = percellpath(old.flags) ? 0 : src[0].kind;
    bool scalar = old.rank == 0;
    Cell first = src[0];
    uint64_t flops = 0;
    uint32_t produced = 0;

    if (split) {
        uint32_t P = static_cast<uint32_t>(processors);
        CoprocessorJob& job = to_coprocessors;
        job.instruction = record;
        job.element = e;
        job.fresh = inplace ? 0 : 1;
        job.combined = old.flags;
        job.kind = kind;
        job.total = n;
        job.operand2 = src;
        job.result = dst;
        job.quads = quads;
        job.ct = ct;
        postjob();
        long hi = UPPER(n, P, 0);
        if (int err = ownslice([&] { slice<R>(src, dst, 0, hi, kind, ctx, flops, produced); })) {
            // Collect every slice without a report: this slice's error comes first.
            uint32_t argflags = e->flags;
            collect_coprocessors();
            if (!inplace) {
                e->flags = argflags;  // the argument stays as it was
                releasecells(dst, n);
            }
            if (err == 27) exceptionjump(27);
            fail(err, e, record);
        }
        if (giveup) from_coprocessor[0].deferred = old;
        e->flags = resultflags(old.flags, produced, n);
        e->data = dst;
        count(n, flops, depth);
        return;
    }

    try {
        slice<R>(src, dst, 0, static_cast<long>(n) - 1, kind, ctx, flops, produced);
    } catch (...) {
        if (!inplace) releasecells(dst, n);
        throw;
    }
    if (scalar) scalarname(first, dst[0], !inplace);
    e->flags = resultflags(old.flags, produced, n);
    e->data = dst;
    if (giveup) releasehold(old);
    count(n, flops, depth);
}

// The slice worker of coprocessor t.
template <class R>
void work(int t, int64_t* prng) {
    const CoprocessorJob& job = to_coprocessors;
    CoprocessorSlot& slot = from_coprocessor[t];
    uint32_t n = static_cast<uint32_t>(job.total);
    uint32_t P = static_cast<uint32_t>(processors);
    long lo = LOWER(n, P, static_cast<uint32_t>(t)), hi = UPPER(n, P, static_cast<uint32_t>(t));
    uint64_t flops = 0;
    uint32_t produced = 0;
    slot.producedflags = 0;
    Context ctx{job.instruction, job.quads, prng, job.ct, 0, job.fresh != 0};
    try {
        slice<R>(job.operand2, job.result, lo, hi, static_cast<int>(job.kind), ctx, flops, produced);
    } catch (...) {
        slot.producedflags = produced | HASINTEGER;  // cells left plain are integers
        slot.flops += static_cast<double>(flops);
        slot.totalflops += slot.flops;
        throw;
    }
    slot.producedflags = produced;
    slot.flops += static_cast<double>(flops);
    slot.totalflops += slot.flops;
}

}  // namespace monadic
