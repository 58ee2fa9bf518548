// The driver and slice-worker frames of the dyadic scalar functions.
//
// Ownership discipline: until the result is complete nothing on the stack is
// touched. The result's descriptor and storage are decided in locals; cells
// are written into an operand's block only when no error can arise any more
// (the homogeneous or pre-scanned loops whose rules neither fail nor
// allocate, on operands without nested, octonion or file cells); every other
// operation computes into a new block, which is released again when a cell
// fails. The stack is written once, at the end, and then every reference the
// two operands held and the result does not take over is released once.
#include "dyadic_frame.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "../parallel/splitjob.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"

namespace dyadicframe {

namespace {

using scalar::fail;
using scalar::MAXNESTING;
using scalar::stackroom;

constexpr uint32_t SCALARLIKE = ISSCALAR | ISONEELEMENT;
// Cells of these kinds own blocks: such operands are never written in place.
constexpr uint32_t OWNINGCELLS = STRUCTURED | HASOCTONION | HASFILE;

// The recursion into nested cells runs on a private stack of its own thread
// (as large as the data stack, allocated by the first recursion): the two
// entries of a pair and, above them, those of deeper levels.
constexpr int PSTACK = 2 * MAXNESTING + 4;
thread_local std::vector<DataElement> pstackstore;
thread_local DataElement* pstack = nullptr;
thread_local int ptop = 0;
// Nesting level and free stack room handed to the driver call being entered.
thread_local int32_t nextdepth = 0;
thread_local int64_t nextavail = 0;

// The job as the coprocessors read it (written before the job is posted).
struct JobInfo {
    SliceCtx ctx{};
    SliceFn fn = nullptr;
    uint64_t total = 0;
    uint32_t P = 1;
    bool sync = false;             // the driver joins before it writes the stack
    std::vector<SliceOut> outs;    // per slice
    std::vector<int> errs;         // per slice: the first error code, or 0
    DataElement scratch{};         // the join's element while a synchronous job runs
};
JobInfo job;

bool within(const DataElement* p, const DataElement* first, const DataElement* last) {
    std::less_equal<const DataElement*> le;
    return le(first, p) && le(p, last);
}

// Report an error collected at a join, once, on the main thread, and unwind.
[[noreturn]] void reportjoined(int code, DataElement** psp, DataElement* record) {
    if (code == 27) exceptionjump(27);
    exception(code, psp, record);  // a signal's report unwinds by itself
    throw Unwind{-1, code};
}

bool isempty(const DataElement& e) {
    return e.rank >= 0 && ((e.flags & ISEMPTY) || (e.rank > 0 && e.count == 0));
}

void releaseshape(const DataElement& e) {
    Cell* s = e.rank > 0 ? e.shape : nullptr;
    release(s);
}

bool sameshape(const DataElement& l, const DataElement& r) {
    if (l.count != r.count) return false;
    if (!l.shape || !r.shape) return true;
    for (int32_t k = l.rank - 1; k >= 0; --k)
        if (l.shape[k].value.i[0] != r.shape[k].value.i[0]) return false;
    return true;
}

// True when every cell pair has a rule that neither fails nor allocates.
bool prescan(const DyadicOp& op, int layout, const Cell* L, const Cell* R, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Cell& x = layout == LEFTSCALAR ? L[0] : L[i];
        const Cell& y = layout == RIGHTSCALAR ? R[0] : R[i];
        unsigned kx = static_cast<unsigned>(x.kind), ky = static_cast<unsigned>(y.kind);
        if (kx >= NKINDS || ky >= NKINDS || !op.cell[kx][ky] || op.canfail[kx][ky]) return false;
    }
    return true;
}

// A simple cell boxed as a scalar entry for a recursion (a block of its own).
Cell* boxcell(const Cell& z) {
    Cell* b = newcells(1);
    *b = z;
    if (z.kind != KQUATERNION) b->name = nullptr;
    b->marks &= scalar::MARKSNONAMED;
    if (z.kind == KOCTONION) increment(b->value.p[0]);
    return b;
}

DataElement boxentry(Cell* b) {
    DataElement e{};
    e.rank = 0;
    e.flags = ISSCALAR | kindflag(b->kind);
    e.shape = nullptr;
    e.depth = 0;
    e.count = 1;
    e.first = 0;
    e.last = 0;
    e.data = b;
    return e;
}

// Gives up a boxed scalar as its holder (the result may still share it).
void dropbox(Cell* box) {
    if (!box) return;
    DataElement e = boxentry(box);
    dereferencepoint(&e);
}

// One cell pair of which at least one is nested: the two parts go onto the
// private stack, the driver computes them, and its result becomes a new
// nested cell.
void recurse(const SliceCtx& c, const Cell& x, const Cell& y, Cell& out, SliceOut& o) {
    const DyadicOp& op = *c.op;
    auto partnercode = [&](const Cell& z) -> int {
        if (z.kind == KSUBARRAY) return 0;
        return static_cast<unsigned>(z.kind) < NKINDS ? op.partner[z.kind] : 162;
    };
    if (int code = partnercode(x) ? partnercode(x) : partnercode(y)) fail(code, c.psp, c.record);
    const int64_t need = c.layout == SAME ? 2 : 1;
    if (c.avail < need || ptop + 2 > PSTACK) fail(806, c.psp, c.record);

    const Cell& carrier = c.rule.carrierright ? y : x;
    const uint16_t rep = carrier.representation;
    const uint16_t marks = carrier.marks & scalar::MARKSNONAMED;
    const bool swap = op.scalarfirst && c.layout == RIGHTSCALAR;
    const Cell* part[2] = {swap ? &y : &x, swap ? &x : &y};

    // The two parts are lent to the inner call, which neither takes nor gives
    // up counts on them (a deep reference per level would make the recursion
    // cost the square of the depth); only a boxed simple partner is ours.
    DataElement entry[2];
    Cell* box = nullptr;
    for (const Cell* z : part)
        if (z->kind != KSUBARRAY) box = boxcell(*z);  // at most one of the two is simple
    for (int k = 0; k < 2; ++k)
        entry[k] = part[k]->kind == KSUBARRAY ? *static_cast<const DataElement*>(part[k]->value.p[0]) : boxentry(box);

    if (!pstack) {
        try {
            pstackstore.resize(PSTACK);
        } catch (const std::bad_alloc&) {
            dropbox(box);
            exceptionjump(27);
        }
        pstack = pstackstore.data();
    }
    DataElement* e = &pstack[ptop];
    e[0] = entry[0];
    e[1] = entry[1];
    ptop += 2;
    nextdepth = c.depth + 1;
    nextavail = c.avail - need;
    DataElement* isp = &e[1];
    uint8_t mode = static_cast<uint8_t>(c.freshbyte - 2);
    if (mode == 0) mode = 255;
    try {
        op.driver(&isp, c.record, c.quads, mode);
    } catch (...) {
        // The inner call left both entries as they were.
        ptop -= 2;
        dropbox(box);
        throw;
    }
    ptop -= 2;
    dropbox(box);
    DataElement inner = e[0];
    try {
        scalar::putnested(out, inner, rep, marks);
    } catch (...) {
        dereferencepoint(&inner);
        throw;
    }
    o.produced |= STRUCTURED;
    o.maxdepth = std::max<int32_t>(o.maxdepth, inner.depth);
}

// The per-cell path: every pair dispatched on its own kinds.
template <int LAYOUT>
void perelement(const SliceCtx& c, size_t lo, size_t end, SliceOut& o) {
    const DyadicOp& op = *c.op;
    const Cell* L = c.lcells;
    const Cell* R = c.rcells;
    Cell* res = c.res;
    Cell scalar;
    if constexpr (LAYOUT == LEFTSCALAR) scalar = L[0];
    if constexpr (LAYOUT == RIGHTSCALAR) scalar = R[0];
    size_t i = lo;
    try {
        for (; i < end; ++i) {
            pollstep(i - lo);
            const Cell& x = (LAYOUT == LEFTSCALAR) ? scalar : L[i];
            const Cell& y = (LAYOUT == RIGHTSCALAR) ? scalar : R[i];
            if (x.kind == KSUBARRAY || y.kind == KSUBARRAY) {
                pollwork();  // every nested pair is a whole operation of its own
                recurse(c, x, y, res[i], o);
                continue;
            }
            unsigned kx = static_cast<unsigned>(x.kind), ky = static_cast<unsigned>(y.kind);
            if (kx >= NKINDS || ky >= NKINDS) fail(162, c.psp, c.record);
            CellRule rule = op.cell[kx][ky];
            if (!rule) fail(op.norule[kx][ky], c.psp, c.record);
            o.produced |= rule(res[i], x, y, c.rule, o.flops);
        }
    } catch (...) {
        if (c.combined & scalar::OWNINGKINDS) scalar::fillinert(res, i, end);
        throw;
    }
}

SliceFn perelementfn(int layout) {
    switch (layout) {
        case RIGHTSCALAR: return &perelement<RIGHTSCALAR>;
        case LEFTSCALAR: return &perelement<LEFTSCALAR>;
        default: return &perelement<SAME>;
    }
}

}  // namespace

void run(const DyadicOp& op, DataElement** psp, DataElement* record, DataElement* quads, int mode) {
    DataElement* const sp = *psp;
    DataElement* const L = sp - 1;
    DataElement* const R = sp;
    const uint8_t modebyte = static_cast<uint8_t>(mode & 0xff);
    const bool nested = modebyte != 0;
    const bool toplevel = !nested && thisprocessor == 0;

    if (toplevel) {
        // No recursion of this frame is in progress on the main thread.
        ptop = 0;
        if (jobholds(L, R)) wait_for_coprocessors();
    }
    // A call of the recursion into nested cells: its operands are lent, the
    // result takes its own counts on what it shares with them.
    const bool borrowed = nested && pstack && within(sp, pstack, pstack + PSTACK - 1);

    // An empty operand: the other one is the result (both empty: the left).
    if (isempty(*R) || isempty(*L)) {
        const bool rightempty = isempty(*R);
        DataElement gone = rightempty ? *R : *L;
        if (!rightempty) *L = *R;
        *psp = L;
        if (borrowed) referencepoint(L);
        else dereferencepoint(&gone);
        return;
    }

    if (toplevel) myslot().flops = 1;
    const double ct = op.tolerant ? scalar::operationct(quads) : 0.0;

    // Conformability and the extension case.
    const uint32_t lf = L->flags, rf = R->flags;
    const uint32_t F = lf | rf | (L->rank == R->rank ? static_cast<uint32_t>(SAMERANK) : 0u);
    if (!(F & (SCALARLIKE | SAMERANK)) || (F & op.refuse)) fail(17, psp, record);
    if (L->rank < 0 || R->rank < 0) fail(162, psp, record);
    if (!L->data || !R->data) fail(991, psp, record);
    uint8_t layout;
    uint32_t nres;
    if (rf & SCALARLIKE) {
        layout = RIGHTSCALAR;
        nres = L->count;
    } else if (lf & SCALARLIKE) {
        layout = LEFTSCALAR;
        nres = R->count;
    } else {
        layout = SAME;
        nres = R->count;
        if (!sameshape(*L, *R)) fail(17, psp, record);
        if (op.nestedrightofonekind && (rf & STRUCTURED) && !(lf & (COMPLEXED | STRUCTURED)))
            fail(op.nestedrightofonekind, psp, record);
    }
    const Cell* const lc = L->data;
    const Cell* const rc = R->data;

    // Kind dispatch: one loop for the whole operation, or the per-cell path.
    const bool percell = (F & (COMPLEXED | STRUCTURED)) != 0;
    SliceFn fn;
    bool safe = false;
    if (!percell) {
        unsigned kl = static_cast<unsigned>(lc[0].kind), kr = static_cast<unsigned>(rc[0].kind);
        if (kl == KSUBARRAY || kr == KSUBARRAY) fail(991, psp, record);
        if (kl >= NKINDS || kr >= NKINDS) fail(162, psp, record);
        fn = op.homo[layout][kl][kr];
        if (!fn) fail(op.norule[kl][kr], psp, record);
        safe = !op.canfail[kl][kr] && !(F & OWNINGCELLS);
    } else {
        if (layout != SAME) {
            const unsigned ks = static_cast<unsigned>((layout == RIGHTSCALAR ? rc : lc)[0].kind);
            if (ks < NKINDS && op.extendederror[ks]) fail(op.extendederror[ks], psp, record);
        }
        fn = perelementfn(layout);
    }

    // Split by the work: nested cells must carry enough simple cells per
    // value for the threads to gain.
    bool split = toplevel && nres <= static_cast<uint32_t>(INT32_MAX) && shouldsplit(nres);
    if (split && (F & STRUCTURED)) {
        scalar::SplitSample sample;
        sample.add(lc, L->count);
        sample.add(rc, R->count);
        split = sample.pays();
    }
    if (split) wait_for_coprocessors();

    // Storage: which block the result is written into, as decided on the
    // operands' reference counts and the mode.
    enum { TL, TR, TSAME, TNEW } target = TNEW;
    const int64_t lcount = blockcount(lc), rcount = blockcount(rc);
    switch (layout) {
        case RIGHTSCALAR:
            if (!nested && (lf & SCALARLIKE) && rcount == 1) target = TR;
            else if (!nested && lcount == 1) target = TL;
            break;
        case LEFTSCALAR:
            if (!nested && rcount == 1) target = TR;
            break;
        default:
            if (!nested) {
                if (lcount == 1 && rcount == 1) target = (rf & (STRUCTURED | HASOCTONION)) ? TR : TL;
                else if (lcount == 1) target = TL;
                else if (rcount == 1) target = TR;
            }
            // (A lent operand's counts are not ours: never written.)
            if (!borrowed && target == TNEW && lc == rc && lcount == 2) target = TSAME;
            break;
    }
    if (percell && !(F & OWNINGCELLS) && (target != TNEW || split)) safe = prescan(op, layout, lc, rc, nres);
    const bool inplace = safe && target != TNEW;
    const uint8_t freshbyte = target == TNEW ? 1 : modebyte;
    const uint8_t rightscalar = layout == RIGHTSCALAR ? 1 : layout == LEFTSCALAR ? 0 : (target == TR);

    Cell* res;
    char* oldname = nullptr;  // the name a NAMED scalar target held
    if (inplace) {
        const DataElement* t = (target == TR) ? R : L;
        res = t->data;
        if (t->rank == 0 && (res[0].marks & NAMED) && res[0].kind != KQUATERNION) oldname = res[0].name;
    } else {
        res = newcells(nres);
    }

    SliceCtx c{};
    c.rule = scalar::operationcontext(record, quads, ct);
    c.rule.carrierright = target == TR;
    c.rule.sourceright = layout == SAME && target == TR;
    c.rule.rightextended = layout == RIGHTSCALAR;
    c.rule.psp = psp;
    c.op = &op;
    c.lcells = lc;
    c.rcells = rc;
    c.res = res;
    c.layout = layout;
    c.freshbyte = freshbyte;
    c.lflags = lf;
    c.rflags = rf;
    c.combined = F;
    c.record = record;
    c.quads = quads;
    c.psp = psp;
    if (borrowed) {
        c.depth = nextdepth;
        c.avail = nextavail;
    } else {
        c.depth = 0;
        c.avail = stackroom(sp);
    }

    SliceOut o;
    bool async = false;
    // An interrupt that stopped a computation in place: the half-made result
    // still replaces the operands (the recovery then discards it), and the
    // interrupt unwinds once the stack is written.
    int cut = 0;
    if (!split) {
        try {
            fn(c, 0, nres, o);
        } catch (const Unwind& u) {
            if (!inplace) scalar::discardcells(res, nres, F);
            if (!inplace || !interruptcode(u.code)) throw;
            cut = u.code;
        } catch (...) {
            if (!inplace) scalar::discardcells(res, nres, F);
            throw;
        }
    } else {
        const uint32_t P = static_cast<uint32_t>(processors);
        job.ctx = c;
        job.fn = fn;
        job.total = nres;
        job.P = P;
        job.sync = !safe;
        try {
            job.outs.assign(P, SliceOut{});
            job.errs.assign(P, 0);
        } catch (const std::bad_alloc&) {
            if (!inplace) scalar::discardcells(res, nres, 0);  // nothing computed yet
            exceptionjump(27);
        }
        job.scratch = DataElement{};
        job.scratch.count = nres;
        ScalarJob j;
        j.record = record;
        j.element = job.sync ? &job.scratch : L;
        j.fresh = freshbyte;
        j.rightscalar = rightscalar;
        j.combined = F;
        j.total = nres;
        j.operand1 = layout == RIGHTSCALAR ? rc : lc;
        j.operand2 = layout == RIGHTSCALAR ? lc : rc;
        j.result = res;
        j.quads = quads;
        j.ct = ct;
        postscalarjob(j);
        const size_t end0 = static_cast<size_t>(std::max<int32_t>(UPPER(nres, P, 0), 0)) + 1;
        if (!job.sync) {
            // Only an interrupt can stop it: the half-made result is written
            // as usual and the interrupt reported after that.
            cut = ownslice([&] { fn(c, 0, end0, o); });
            async = true;
        } else {
            int err = ownslice([&] { fn(c, 0, end0, o); });
            try {
                wait_for_coprocessors();
            } catch (...) {
                scalar::discardcells(res, nres, F);
                throw;
            }
            for (uint32_t t = 1; t < P; ++t) {
                if (!err && job.errs[t]) err = job.errs[t];
                o.produced |= job.outs[t].produced;
                o.maxdepth = std::max(o.maxdepth, job.outs[t].maxdepth);
            }
            if (err) {
                scalar::discardcells(res, nres, F);
                reportjoined(err, psp, record);
            }
        }
    }

    // The result's descriptor.
    DataElement out;
    const DataElement* unshaped;  // the operand whose shape the result does not take
    if (layout == RIGHTSCALAR) {
        out = *L;
        unshaped = R;
        if ((lf & ISSCALAR) && (rf & ISONEELEMENT)) {
            // A scalar with a one-element array takes the array's rank and shape.
            unshaped = L;
            out.rank = R->rank;
            out.shape = R->shape;
            out.flags = (lf & ~SHAPEFLAGS) | (rf & (ISONEELEMENT | ISVECTOR | ISARRAY));
        }
    } else {
        out = *R;
        unshaped = L;
    }
    if (borrowed) increment(out.shape);
    else releaseshape(*unshaped);
    uint32_t complexed = (nres > 1 && kindcount(o.produced) > 1) ? static_cast<uint32_t>(COMPLEXED) : 0u;
    out.flags = (out.flags & RESULTKEPTFLAGS) | (F & ISPROBABLE) | o.produced | complexed;
    if (o.produced & STRUCTURED) {
        out.flags |= ISSTRUCTURE;
        out.depth = static_cast<int16_t>(std::min<int32_t>(o.maxdepth + 1, INT16_MAX));
    } else {
        out.depth = out.rank == 0 ? 0 : 1;
    }
    out.data = res;

    // The operands' data references that the result does not take over.
    const DataElement* drop[2] = {nullptr, nullptr};
    if (borrowed) {
        // nothing of the lent operands is ours
    } else if (!inplace) {
        drop[0] = (layout == LEFTSCALAR) ? L : R;  // the scalar-like one first
        drop[1] = (layout == LEFTSCALAR) ? R : L;
    } else {
        drop[0] = (target == TR) ? L : R;
    }
    DataElement dropped[2];
    for (int k = 0; k < 2; ++k)
        if (drop[k]) dropped[k] = *drop[k];

    *L = out;
    *psp = L;

    if (oldname) release(oldname);
    if (async) {
        // The coprocessors still read these cells: the join releases them.
        releaseatjoin(dropped[0], drop[1] ? dropped[1].data : nullptr);
    } else {
        for (int k = 0; k < 2; ++k)
            if (drop[k]) scalar::releasedata(dropped[k]);
    }

    scalar::countoperation(nres, o.flops, toplevel);
    if (cut) reportjoined(cut, psp, record);
    if (async) endofsplit();
}

RuleCtx pairctx(const DyadicOp& op, DataElement* record, DataElement* quads) {
    // As `run` makes it for two scalar entries each holding its cell alone:
    // the right one extended, the result written over it.
    RuleCtx c = scalar::operationcontext(record, quads, op.tolerant ? scalar::operationct(quads) : 0.0);
    c.carrierright = true;
    c.sourceright = false;
    c.rightextended = true;
    return c;
}

namespace {

// True when a simple cell holds a NaN.
bool holdsnan(const Cell& x) {
    const double* d = nullptr;
    int n = 0;
    switch (x.kind) {
        case KREAL: d = x.value.d, n = 1; break;
        case KCOMPLEX: d = x.value.d, n = 2; break;
        case KQUATERNION:
            if (x.re != x.re) return true;
            d = x.value.d, n = 3;
            break;
        case KOCTONION: d = static_cast<const double*>(x.value.p[0]), n = 8; break;
        default: break;
    }
    for (int k = 0; k < n; ++k)
        if (d[k] != d[k]) return true;
    return false;
}

// An octonion partial result's block and name, given up.
void releaseoctonion(Cell& a) {
    if (a.kind != KOCTONION) return;
    release(a.value.p[0]);
    release(a.name);
}

// The pairs of acc with the cells at[0], at[step], ... (at most count) by
// the loop the driver runs for two scalar entries, the right one extended
// (the very instructions of the pair called through the stack): the first
// one, and the next ones while acc holds a NaN. Returns how many (none when
// the function does not take the first pair). Counted as the fold counts its
// pairs; a failure leaves acc and `counter` as before that pair.
uint64_t nanpairs(const DyadicOp& op, bool left, Cell& acc, const Cell* at, ptrdiff_t step, uint64_t count,
                  const RuleCtx& c, double& counter, PairCount& n) {
    SliceCtx pair{};
    pair.rule = c;
    pair.op = &op;
    pair.layout = RIGHTSCALAR;
    pair.freshbyte = 1;
    pair.record = c.record;
    pair.quads = c.quads;
    pair.psp = c.psp;
    Cell out;
    pair.res = &out;
    uint64_t j = 0;
    do {
        const Cell& cell = at[static_cast<ptrdiff_t>(j) * step];
        const Cell& x = left ? acc : cell;
        const Cell& y = left ? cell : acc;
        const unsigned kl = static_cast<unsigned>(x.kind), kr = static_cast<unsigned>(y.kind);
        const uint32_t flags = ISSCALAR | SAMERANK | kindflag(x.kind) | kindflag(y.kind);
        SliceFn fn = kl < NKINDS && kr < NKINDS ? op.homo[RIGHTSCALAR][kl][kr] : nullptr;
        if (!fn || (flags & op.refuse)) break;
        pair.lcells = &x;
        pair.rcells = &y;
        pair.combined = flags;
        const double counter0 = counter;
        SliceOut o;
        try {
            fn(pair, 0, 1, o);
        } catch (...) {
            counter = counter0;
            throw;
        }
        // An octonion partial result's block and name, read, are given up.
        releaseoctonion(acc);
        acc = out;
        n.pairs += 1;
        n.flops += o.flops;
        n.last = static_cast<double>(o.flops) + (counter - counter0);
        ++j;
    } while (j < count && holdsnan(acc));
    return j;
}

// A partial result and the counts before a fold, to compute its pairs again:
// an octonion partial result's block and name held meanwhile (one hold, so
// not copied).
struct Checkpoint {
    Cell acc;
    PairCount n;
    double counter;
    bool held;
    Checkpoint(const Cell& a, const PairCount& c, double k) : acc(a), n(c), counter(k), held(a.kind == KOCTONION) {
        if (held) {
            increment(acc.value.p[0]);
            increment(acc.name);
        }
    }
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;
    ~Checkpoint() {
        if (held) releaseoctonion(acc);
    }
    // The fold undone: acc, n and counter as they were (acc takes the hold).
    void restore(Cell& a, PairCount& c, double& k) {
        releaseoctonion(a);
        a = acc;
        c = n;
        k = counter;
        held = false;
    }
};

// The d pairs a fold computed from the partial result acc, computed again one
// at a time (the same results but for their NaNs): a pair whose result holds
// a NaN, and the pairs that meet one, by the driver's loop (nanpairs).
// Returns how many it computed (d).
uint64_t again(const DyadicOp& op, bool left, PairFold fold, Cell& acc, const Cell* at, ptrdiff_t step, uint64_t d,
               const RuleCtx& c, double& counter, PairCount& n) {
    uint64_t t = 0;
    while (t < d) {
        const Cell* cell = at + static_cast<ptrdiff_t>(t) * step;
        uint64_t j;
        if (holdsnan(acc)) {
            j = nanpairs(op, left, acc, cell, step, d - t, c, counter, n);
        } else {
            Checkpoint one(acc, n, counter);
            j = fold(acc, cell, step, 1, c, counter, n);
            if (j && holdsnan(acc)) {
                one.restore(acc, n, counter);
                j = nanpairs(op, left, acc, cell, step, 1, c, counter, n);
            }
        }
        if (!j) break;
        t += j;
    }
    return t;
}

}  // namespace

uint64_t foldpairs(const DyadicOp& op, bool left, Cell& acc, const Cell* at, ptrdiff_t step, uint64_t count,
                   const RuleCtx& c, double& counter, PairCount& n) {
    // A rule's error is left to the driver, which computes the pair again
    // and reports it as it always does.
    struct Quiet {
        int saved = deferreport;
        Quiet() { deferreport = 1; }
        ~Quiet() { deferreport = saved; }
    } quiet;
    const uint64_t before = n.pairs;
    uint64_t done = 0;
    try {
        while (done < count) {
            const Cell* from = at + static_cast<ptrdiff_t>(done) * step;
            if (holdsnan(acc)) {
                const uint64_t d = nanpairs(op, left, acc, from, step, count - done, c, counter, n);
                if (d == 0) break;
                done += d;
                continue;
            }
            const unsigned k = static_cast<unsigned>(from->kind);
            PairFold fold = k < NKINDS ? op.fold[left][k] : nullptr;
            if (!fold) break;
            Checkpoint start(acc, n, counter);
            uint64_t d = fold(acc, from, step, count - done, c, counter, n);
            if (d && holdsnan(acc)) {
                start.restore(acc, n, counter);
                const uint64_t redone = again(op, left, fold, acc, from, step, d, c, counter, n);
                done += redone;
                if (redone < d) break;
                continue;
            }
            if (d == 0) break;
            done += d;
        }
    } catch (const Unwind&) {
        // (n counts the pairs computed before the failed one.)
    }
    return n.pairs - before;
}

void work(DataElement** element, DataElement* record, DataElement* quads, int t) {
    (void)element;
    (void)record;
    (void)quads;
    SliceOut o;
    int err = 0;
    ptop = 0;
    const SliceBounds b = slicebounds(job.total, t);
    const long lo = b.lo, hi = b.hi;
    if (hi >= lo && lo >= 0) {
        try {
            job.fn(job.ctx, static_cast<size_t>(lo), static_cast<size_t>(hi) + 1, o);
        } catch (Unwind& u) {
            err = u.code ? u.code : 991;
        } catch (...) {
            err = 27;
        }
    }
    job.outs[t] = o;
    job.errs[t] = err;
    finishslice(t, o.produced, o.flops);
    if (err && !job.sync) myslot().error = err;
}

}  // namespace dyadicframe
