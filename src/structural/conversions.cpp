// The element conversions ENASCII, DEASCII, ENCAPSULATE and DECAPSULATE, and
// GROUP (not available).
//
// A conversion reads its argument without changing it and builds the result
// beside it: every block of the result is new (count 1) or shares an unchanged
// part of the argument with a reference of its own. Only when the result is
// complete does it replace the top entry, so an error (806, 27) leaves the
// argument as it was. The one exception is the common case of ENASCII and
// DEASCII on a simple value whose cells nobody else holds: that is converted
// in place, where nothing can fail.
//
// Nested values are walked with an explicit list of frames, one per level
// being converted: the nesting depth is bounded by the room left on the data
// stack above the argument (one entry per level, error 806 beyond it), never
// by the native stack.
#include <cmath>
#include <cstring>
#include <vector>

#include "../parallel/counters.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "../scalar/kinds.h"
#include "../scalar/rules.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;

namespace {

enum class Conversion { enascii, deascii, encapsulate, decapsulate };

// What one conversion reads besides its argument.
struct Job {
    Conversion op;
    double ct;             // ENASCII's #CT
    DataElement** psp;     // for reports
    DataElement* record;   // the executing record
    int64_t room;          // stack entries free above the argument: the deepest nesting level allowed
};

// How a value is treated: left as it is, converted without looking into
// nested values (the result is made), or walked cell by cell.
enum class Plan { unchanged, made, walk };

// How a walked value's cells are stored back.
enum class Rule {
    cells,       // ENASCII, DEASCII: simple cells converted, nested values converted
    nestedonly,  // ENCAPSULATE of a value whose cells are all nested: scalar results copied in
    onenested,   // DECAPSULATE of a one-element value holding a nested value: kept nested
    each,        // DECAPSULATE element by element: scalar results copied in, simple cells nested
};

constexpr uint32_t HASRANGE = HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION |
                              HASOCTONION;

inline const DataElement* nestedof(const Cell& c) { return static_cast<const DataElement*>(c.value.p[0]); }

// Drops the NAMED and IMPLICIT marks of a cell (a file cell keeps its path and
// marks). A name that sits in the name word is given up: by the holder of a
// scalar (holderscount) or, in an array, never counted. An octonion's name is
// counted with its block and stays. True when a mark went.
bool unmark(Cell& c, bool holderscount) {
    if (!(c.marks & (NAMED | IMPLICIT)) || c.kind == KFILE) return false;
    if ((c.marks & NAMED) && c.kind != KQUATERNION && c.kind != KOCTONION) {
        if (holderscount && c.name) release(c.name);
        c.name = nullptr;
    }
    c.marks &= scalar::MARKSKEPT;
    return true;
}

// An unchanged cell copied into a result block with references of its own.
void copyin(Cell& out, const Cell& x, bool unmarked) {
    copycells(&out, &x, 1, true);
    if (unmarked) unmark(out, false);
}

// ENASCII of a simple cell into out (out may be x). True when it became a character.
bool enasciicell(const Cell& x, Cell& out, double ct) {
    if (x.kind == KINTEGER) {
        const int64_t v = x.value.i[0];
        if (v < 0 || v > 255) return false;
        scalar::putcharacter(out, KASCII, v);
        return true;
    }
    if (x.kind == KREAL) {
        const double r = x.value.d[0];
        const double f = std::floor(r);
        if (!(r - f < ct) || !(r >= 0.0 && r <= 255.0)) return false;
        scalar::putcharacter(out, KASCII, static_cast<int64_t>(f));
        return true;
    }
    return false;
}

// DEASCII of a simple cell into out (out may be x). True when it became an integer.
bool deasciicell(const Cell& x, Cell& out) {
    if (x.kind != KASCII) return false;
    scalar::putinteger(out, x.value.i[0] & 0xFF);
    return true;
}

// A value record of rank 1 around n written cells and a new shape (taken over).
DataElement vectorof(Cell* cells, uint32_t n, uint32_t kindflags, int16_t depth) {
    int64_t len = n;
    Cell* shape;
    try {
        shape = makeshape(1, &len);
    } catch (...) {
        scalar::discardcells(cells, n);
        throw;
    }
    DataElement v;
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    v.rank = 1;
    v.flags = shapeflags(1, n) | kindflags;
    v.shape = shape;
    v.depth = depth;
    v.count = n;
    v.first = 0;
    v.last = static_cast<int32_t>(n) - 1;
    v.data = cells;
    return v;
}

// DECAPSULATE of one simple cell: the vector of its components (numbers), or
// the one-element vector holding it. x is only read.
DataElement decapsulated(const Cell& x) {
    Cell* cells = newcells(8);
    uint32_t n = 1;
    uint32_t kinds;
    if (scalar::ishyperkind(x.kind)) {
        double a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int m = scalar::cartesian(x, a);
        int last = 0;
        for (int k = 0; k < m; ++k)
            if (a[k] != 0.0) last = k;  // NaN counts as non-zero
        n = static_cast<uint32_t>(last + 1);
        for (uint32_t k = 0; k < n; ++k) scalar::putreal(cells[k], a[k]);
        kinds = HASREAL;
    } else {
        copyin(cells[0], x, true);
        kinds = kindflag(x.kind);
    }
    if (n < 8) {
        // The block is trimmed to the vector's length (nothing to give back on failure but the block).
        try {
            cells = static_cast<Cell*>(Reallocate(cells, n * sizeof(Cell)));
        } catch (...) {
            scalar::discardcells(cells, n);
            throw;
        }
    }
    return vectorof(cells, n, kinds, 1);
}

// ENCAPSULATE of a simple vector (rule of two to eight numbers, one integral
// real, or nothing). Adds to ops what the rule counts.
Plan encapsulatevector(const DataElement* v, DataElement* r, double& ops) {
    const uint32_t n = v->count;
    const Cell* c = v->data;
    for (uint32_t i = 0; i < n; ++i) {
        pollstep(i);
        if (!scalar::isrealkind(c[i].kind)) return Plan::unchanged;  // characters, hypercomplex, files: counted nothing
    }
    if (n > 8) {
        ops += n;
        return Plan::unchanged;
    }
    if (n == 1) {
        ops += 1;
        // An integral real within the integers' range becomes the integer scalar.
        if (c[0].kind != KREAL) return Plan::unchanged;
        const double d = c[0].value.d[0];
        if (!(d == std::floor(d)) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return Plan::unchanged;
        Cell* block = newcells(1);
        scalar::putinteger(*block, static_cast<int64_t>(d));
        scalararound(r, block);
        return Plan::made;
    }
    double a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < n; ++i)
        a[i] = c[i].kind == KINTEGER ? static_cast<double>(c[i].value.i[0]) : c[i].value.d[0];
    Cell* block = newcells(1);
    if (n == 2) {
        scalar::putcomplex(*block, a[0], a[1]);
    } else if (n <= 4) {
        scalar::putquaternion(*block, a);
    } else {
        try {
            scalar::putoctonion(*block, a);
        } catch (...) {
            freeblock(block);
            throw;
        }
    }
    ops += 1;
    scalararound(r, block);
    return Plan::made;
}

// What to do with the value v (the argument, or a nested value at depth > 0):
// a made result goes to r. Warnings are reported here.
Plan plan(const DataElement* v, DataElement* r, Rule& rule, const Job& job, double& ops) {
    if (v->rank < 0 || v->count == 0) return Plan::unchanged;
    if (!v->data) failwith(991, job.psp, job.record);
    const uint32_t n = v->count;
    const Cell* c = v->data;
    uint32_t nested = 0;
    for (uint32_t i = 0; i < n; ++i) {
        pollstep(i);
        if (c[i].kind < 0) return Plan::unchanged;  // records laid over cells are not elements
        nested += c[i].kind == KSUBARRAY;
    }
    switch (job.op) {
        case Conversion::enascii:
        case Conversion::deascii:
            rule = Rule::cells;
            return Plan::walk;
        case Conversion::encapsulate:
            if (nested == n) {
                rule = Rule::nestedonly;
                return Plan::walk;
            }
            if (nested > 0) {
                exception(1003, job.psp, job.record);
                return Plan::unchanged;
            }
            if (v->rank == 1) return encapsulatevector(v, r, ops);
            exception(1004, job.psp, job.record);
            return Plan::unchanged;
        case Conversion::decapsulate:
            if (v->rank == 0 && c[0].kind != KSUBARRAY) {
                *r = decapsulated(c[0]);
                return Plan::made;
            }
            rule = v->rank >= 1 && n == 1 && c[0].kind == KSUBARRAY ? Rule::onenested : Rule::each;
            return Plan::walk;
    }
    return Plan::unchanged;
}

// One value being walked: its cells are written into a new block in order.
struct Frame {
    const DataElement* in;
    Rule rule;
    Cell* cells;            // the new block: cells [0, i) written
    uint32_t i = 0;
    bool changed = false;   // the result differs from the argument
    uint32_t taken = 0;     // flags of scalar results copied in
    int deepest = -1;       // greatest depth of a converted nested value kept nested
};

// Gives up a frame's partly written block.
void abandon(Frame& f) {
    scalar::fillinert(f.cells, f.i, f.in->count);
    scalar::discardcells(f.cells, f.in->count);
    f.cells = nullptr;
}

// Stores the conversion of the nested cell x of f (made: the new value res,
// whose holder this function takes over; else the cell unchanged).
void place(Frame& f, const Cell& x, DataElement* res, const Job& job) {
    Cell& out = f.cells[f.i];
    const bool marks = job.op == Conversion::enascii || job.op == Conversion::deascii;
    if (!res) {
        copyin(out, x, marks);
        if (marks && (x.marks & (NAMED | IMPLICIT))) f.changed = true;
        return;
    }
    f.changed = true;
    if (res->rank == 0 && (f.rule == Rule::nestedonly || f.rule == Rule::each)) {
        // A scalar result's cell is copied in: its block's counts become this cell's.
        Cell* block = res->data;
        out = *block;
        f.taken |= res->flags & ~(ISSCALAR | COMPLEXED | SHAPEFLAGS);
        freeblock(block);
        return;
    }
    DataElement* holder;
    try {
        holder = newsubarray();
    } catch (...) {
        dereferencepoint(res);
        throw;
    }
    *holder = *res;
    if (res->depth > f.deepest) f.deepest = res->depth;
    // A nested cell converted keeps its representation and marks (ENCAPSULATE: NUMBER); a
    // simple cell that DECAPSULATE made nested is a plain nested cell.
    const bool kept = x.kind == KSUBARRAY && job.op != Conversion::encapsulate;
    scalar::putblockcell(out, KSUBARRAY, holder, kept ? x.representation : uint16_t{NUMBER},
                         kept ? static_cast<uint16_t>(x.marks & scalar::MARKSKEPT) : uint16_t{0});
}

// Converts one simple cell of f.
void simplecell(Frame& f, const Cell& x, const Job& job) {
    Cell& out = f.cells[f.i];
    switch (job.op) {
        case Conversion::enascii:
        case Conversion::deascii: {
            bool done = job.op == Conversion::enascii ? enasciicell(x, out, job.ct) : deasciicell(x, out);
            if (done) {
                f.changed = true;
            } else {
                copyin(out, x, true);
                if (x.marks & (NAMED | IMPLICIT)) f.changed |= x.kind != KFILE;
            }
            return;
        }
        case Conversion::decapsulate: {
            DataElement v = decapsulated(x);
            place(f, x, &v, job);
            return;
        }
        case Conversion::encapsulate:
            break;
    }
    copyin(out, x, false);  // not reached: ENCAPSULATE walks values whose cells are all nested
}

// The value a finished frame makes, into r; false (and the block given up)
// when it equals the argument.
bool finish(Frame& f, DataElement* r, const Job& job) {
    const DataElement* in = f.in;
    const uint32_t n = in->count;
    if (!f.changed) {
        scalar::discardcells(f.cells, n);
        f.cells = nullptr;
        return false;
    }
    const uint32_t kinds = kindbits(f.cells, n);  // COMPLEXED with two kinds or more, nested counting as one
    *r = *in;
    r->data = f.cells;
    f.cells = nullptr;
    increment(r->shape);
    uint32_t flags = in->flags;
    int depth = in->depth;
    switch (f.rule) {
        case Rule::cells:
            if (f.deepest >= 0 && f.deepest + 1 > depth) depth = f.deepest + 1;
            flags &= ~CELLKINDBITS;
            flags |= kinds;
            if (job.op == Conversion::deascii) flags |= in->flags & COMPLEXED;  // a COMPLEXED found stays
            break;
        case Rule::nestedonly:
            flags |= f.taken;
            flags &= ~(STRUCTURED | COMPLEXED);
            flags |= kinds & (STRUCTURED | COMPLEXED);
            depth = celldepth(r->data, n);
            if (!(kinds & STRUCTURED) && r->rank == 0) depth = 0;
            break;
        case Rule::onenested:
            if (f.deepest + 1 > depth) depth = f.deepest + 1;
            break;
        case Rule::each:
            flags &= ~(HASRANGE | STRUCTURED | HASFILE);
            flags |= (kinds & STRUCTURED) | f.taken;
            if (f.deepest >= 0 && f.deepest + 1 > depth) depth = f.deepest + 1;
            break;
    }
    r->flags = flags;
    r->depth = static_cast<int16_t>(depth > INT16_MAX ? INT16_MAX : depth);
    return true;
}

// Converts v (only read). True with r the new value's holder when the result
// differs from v.
bool convert(const DataElement* v, DataElement* r, const Job& job, double& ops) {
    Rule rule = Rule::cells;
    Plan p = plan(v, r, rule, job, ops);
    if (p != Plan::walk) return p == Plan::made;
    std::vector<Frame> frames;
    uint32_t steps = 0;
    try {
        frames.push_back(Frame{v, rule, newcells(v->count)});
        for (;;) {
            // Interrupted, every frame's block goes with the cells written so far.
            pollstep(steps++);
            Frame& f = frames.back();
            if (f.i < f.in->count) {
                const Cell& x = f.in->data[f.i];
                if (x.kind != KSUBARRAY || !nestedof(x)) {
                    simplecell(f, x, job);
                    ++f.i;
                    continue;
                }
                // A nested value at the next level needs one more free stack entry.
                if (static_cast<int64_t>(frames.size()) > job.room) failwith(806, job.psp, job.record);
                const DataElement* sub = nestedof(x);
                DataElement res;
                Rule subrule = Rule::cells;
                double inner = 0;
                Plan sp = plan(sub, &res, subrule, job, inner);
                if (sp == Plan::walk) {
                    frames.push_back(Frame{sub, subrule, nullptr});
                    frames.back().cells = newcells(sub->count);
                    continue;
                }
                place(f, x, sp == Plan::made ? &res : nullptr, job);
                ++f.i;
                continue;
            }
            DataElement res;
            const bool made = finish(f, &res, job);
            frames.pop_back();
            if (frames.empty()) {
                if (made) *r = res;
                return made;
            }
            Frame& parent = frames.back();
            place(parent, parent.in->data[parent.i], made ? &res : nullptr, job);
            ++parent.i;
        }
    } catch (...) {
        for (Frame& f : frames)
            if (f.cells) abandon(f);
        throw;
    }
}

// ENASCII and DEASCII of a simple value whose cells only this holder has: in
// place, nothing allocated, nothing that can fail.
void convertinplace(DataElement* e, const Job& job) {
    const uint32_t n = e->count;
    Cell* c = e->data;
    const bool scalarholder = e->rank == 0;
    for (uint32_t i = 0; i < n; ++i) {
        pollstep(i);  // cut short, a half-converted value is whole
        Cell& x = c[i];
        bool done = job.op == Conversion::enascii ? enasciicell(x, x, job.ct) : deasciicell(x, x);
        if (!done) unmark(x, scalarholder);
    }
    const uint32_t kinds = kindbits(c, n);
    uint32_t flags = (e->flags & ~CELLKINDBITS) | kinds;
    if (job.op == Conversion::deascii) flags |= e->flags & COMPLEXED;
    e->flags = flags;
}

// No nested cells (and no records laid over cells).
bool simplevalue(const DataElement* e) {
    for (uint32_t i = 0; i < e->count; ++i) {
        pollstep(i);
        if (e->data[i].kind == KSUBARRAY || e->data[i].kind < 0) return false;
    }
    return true;
}

void conversion(Conversion op, DataElement** psp, DataElement* record, DataElement* quads) {
    DataElement* top = *psp;
    if (top->rank < 0) failwith(994, psp, record);
    if (top->count == 0) return;
    if (!top->data) failwith(991, psp, record);
    Job job{op, op == Conversion::enascii ? comparisontolerance(quads) : 0.0, psp, record, scalar::stackroom(top)};
    if ((op == Conversion::enascii || op == Conversion::deascii) && soleholder(top->data) && simplevalue(top)) {
        convertinplace(top, job);
        operations += top->count;
        return;
    }
    // ENCAPSULATE of a simple vector counts what its rule says; every other
    // conversion the element count of its result.
    const bool vectorrule = op == Conversion::encapsulate && top->rank == 1 && simplevalue(top);
    double ops = 0;
    DataElement r;
    if (convert(top, &r, job, ops)) {
        dereferencepoint(top);
        *top = r;
    }
    operations += vectorrule ? ops : top->count;
}

}  // namespace

void enascii(DataElement** psp, DataElement* record, DataElement* quads) {
    conversion(Conversion::enascii, psp, record, quads);
}

void deascii(DataElement** psp, DataElement* record, DataElement* quads) {
    conversion(Conversion::deascii, psp, record, quads);
}

void encapsulate(DataElement** psp, DataElement* record, DataElement* quads) {
    conversion(Conversion::encapsulate, psp, record, quads);
}

void decapsulate(DataElement** psp, DataElement* record, DataElement* quads) {
    conversion(Conversion::decapsulate, psp, record, quads);
}

void group(DataElement** psp, DataElement* record, DataElement*) { failwith(994, psp, record); }
