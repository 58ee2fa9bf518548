// RESHAPE, ENLIST and MATCH.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "shapewords.h"
#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../scalar/cells.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;

namespace structural {

void reporterror(int code, DataElement** psp, DataElement* record) {
    exception(code, psp, record);
}

void scalartovector(DataElement* e) {
    Cell* c = e->data;
    if (!c) return;
    bool lent = c->kind == KSUBARRAY || c->kind == KOCTONION || c->kind == KFILE;
    if (!(c->marks & NAMED) && !lent) return;
    if (soleholder(c)) {
        // The DataBlock's counts on the cell's blocks become this holder's;
        // the holder's count on a NAMED name is given back.
        if (namedcell(c)) release(c->name);
        vectorcell(c);
        return;
    }
    Cell* n = newcells(1);
    *n = *c;
    vectorcell(n);
    owncell(n);
    releasedata(e);
    e->data = n;
}

int copyproblem(const DataElement* e, size_t n) {
    if (n == 0 || !e->data) return 0;
    const Cell* c = e->data;
    if (!(e->flags & (COMPLEXED | STRUCTURED))) {
        int32_t k = c[0].kind;
        return (k >= KASCII && k <= KOCTONION) ? 0 : 991;
    }
    for (size_t i = 0; i < n; i++)
        if (c[i].kind < KSUBARRAY || c[i].kind > KOCTONION) return 994;
    return 0;
}

}  // namespace structural

namespace {

// Integral: not NaN, within the 64-bit integers and equal to its conversion.
bool integral(double x, int64_t* v) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return false;
    int64_t i = static_cast<int64_t>(x);
    if (static_cast<double>(i) != x) return false;
    *v = i;
    return true;
}

// Normalises the shape cells to integers in the shape's own block (copied first
// when shared). Returns 0, 1102 or 113.
int normaliseshape(DataElement* shape) {
    Cell* cells = shape->data;
    uint32_t n = shape->count;
    bool plain = true;
    for (uint32_t i = 0; i < n; i++)
        if (cells[i].kind != KINTEGER) plain = false;
    if (plain) return 0;
    // A cell that is neither a character nor a number (a file, a record) can
    // never be a length: nothing is converted or copied then.
    bool character = false, other = false;
    for (uint32_t i = 0; i < n; i++) {
        if (cells[i].kind == KASCII) character = true;
        else if (cells[i].kind < KUNICODE || cells[i].kind > KOCTONION) other = true;
    }
    if (other) return character ? 1102 : 113;
    if (!soleholder(cells)) {
        Cell* copy = newcells(n);
        copycells(copy, cells, n, true);
        if (shape->rank == 0 && namedcell(copy)) increment(copy->name);
        releasedata(shape);
        shape->data = copy;
        cells = copy;
    }
    int code = 0;
    for (uint32_t i = 0; i < n && code == 0; i++) {
        Cell* c = cells + i;
        int64_t v = 0;
        bool ok = false;
        switch (c->kind) {
            case KASCII: code = 1102; continue;
            case KREAL: ok = integral(c->value.d[0], &v); break;
            case KCOMPLEX: ok = c->value.d[1] == 0 && integral(c->value.d[0], &v); break;
            case KQUATERNION:
                ok = c->value.d[0] == 0 && c->value.d[1] == 0 && c->value.d[2] == 0 &&
                     integral(c->re, &v);
                break;
            case KOCTONION: {
                const double* o = static_cast<const double*>(c->value.p[0]);
                ok = true;
                for (int k = 1; k < 8; k++)
                    if (o[k] != 0) ok = false;
                ok = ok && integral(o[0], &v);
                if (ok) {
                    double* block = static_cast<double*>(c->value.p[0]);
                    release(block);
                    char* nm = c->name;
                    release(nm);
                    c->name = nullptr;
                }
                break;
            }
            default: break;
        }
        if (!ok) continue;
        if (shape->rank == 0 && namedcell(c)) release(c->name);
        scalar::putinteger(*c, v);
    }
    uint32_t keep = shape->flags & ~CELLKINDBITS;
    shape->flags = keep | kindbits(cells, n);
    if (code) return code;
    for (uint32_t i = 0; i < n; i++)
        if (cells[i].kind != KINTEGER) return 113;
    return 0;
}

// The RESHAPE of data by shape; errors reported with psp (may be null).
int doreshape(DataElement* data, DataElement* shape, DataElement* record, DataElement** psp) {
    auto fail = [&](int code) {
        reporterror(code, psp, record);
        return code;
    };
    // A record is not a list of lengths.
    if (shape->rank < 0) return fail(113);
    if (shape->rank > 1) return fail(10);

    // An empty shape: the data keeps its rank, shape and cells, in a block of its own.
    if ((shape->flags & ISEMPTY) || shape->count == 0 || !shape->data) {
        if (data->rank >= 0 && data->data && data->count > 0 && !soleholder(data->data)) {
            if (int code = copyproblem(data, data->count)) return fail(code);
            Cell* copy = newcells(data->count);
            copycells(copy, data->data, data->count, true);
            if (data->rank == 0 && namedcell(copy)) increment(copy->name);
            releasedata(data);
            data->data = copy;
        }
        dereferencepoint(shape);
        std::memset(static_cast<void*>(shape), 0, sizeof(DataElement));
        return 0;
    }

    // Nested cells do not make lengths.
    if (shape->flags & STRUCTURED) return fail(1101);
    for (uint32_t i = 0; i < shape->count; i++)
        if (shape->data[i].kind == KSUBARRAY) return fail(1101);
    if (int code = normaliseshape(shape)) return fail(code);

    uint32_t rank = shape->count;
    uint64_t c = 1;
    bool zero = false;
    for (uint32_t i = 0; i < rank; i++) {
        int64_t v = shape->data[i].value.i[0];
        if (v < 0) return fail(113);
        if (v == 0) zero = true;
    }
    for (uint32_t i = 0; i < rank && !zero; i++) {
        uint64_t v = static_cast<uint64_t>(shape->data[i].value.i[0]);
        if (v > UINT32_MAX || c * v > UINT32_MAX) return fail(146);
        c *= v;
    }
    if (zero) c = 0;

    // A record has no cells to reshape.
    if (data->rank < 0) return fail(994);
    uint32_t n = data->count;
    if (c > 0 && (n == 0 || !data->data)) return fail(11);

    bool shared = data->data && !soleholder(data->data);
    bool deep = walks(data) || (data->rank == 0 && (data->flags & (STRUCTURED | HASOCTONION | HASFILE)));
    // Which cells are copied, and may they be?
    size_t copied = 0;
    if (c > n) copied = n;
    else if (c > 0 && c < n && shared) copied = c;
    if (copied)
        if (int code = copyproblem(data, copied)) return fail(code);
    if (c > 0 && c < n && !shared && walks(data))
        for (uint32_t i = static_cast<uint32_t>(c); i < n; i++)
            if (data->data[i].kind < KSUBARRAY || data->data[i].kind > KFILE || data->data[i].kind == 9)
                return fail(994);

    // The new ShapeBlock: the shape's own cells, unchanged, unless one carries
    // a mark (a NAMED scalar's name belongs to its holders, not to a block).
    Pending newshape;
    bool takeover = true;
    for (uint32_t i = 0; i < rank; i++)
        if (shape->data[i].marks) takeover = false;
    if (!takeover) {
        std::vector<int64_t> lengths(rank);
        for (uint32_t i = 0; i < rank; i++) lengths[i] = shape->data[i].value.i[0];
        newshape.p = makeshape(static_cast<int32_t>(rank), lengths.data());
    }

    DataElement old = *data;
    bool fromscalar = data->rank == 0;
    Cell* cells = data->data;
    int16_t depth = data->depth;
    uint32_t flags = data->flags;
    bool releaseold = false;  // old block: release this holder's hold after the move

    if (c == 0) {
        releaseold = true;
        cells = nullptr;
    } else if (c == n) {
        if (fromscalar) scalartovector(data);
        cells = data->data;
    } else if (c > n) {
        Pending fresh;
        if (shared) {
            fresh.p = newcells(c);
            Cell* nb = static_cast<Cell*>(fresh.p);
            copycells(nb, data->data, n, deep);
            if (fromscalar) vectorcell(nb);
            cells = nb;
        } else {
            cells = static_cast<Cell*>(Reallocate(data->data, c * sizeof(Cell)));
            data->data = cells;
            if (fromscalar) scalartovector(data);
            cells = data->data;
        }
        // Positions n .. c-1 repeat the first n cells: runs copied from the
        // part already made (a whole number of periods behind), polling for an
        // interrupt between runs.
        size_t have = n;
        try {
            while (have < c) {
                size_t run = have - have % n;
                if (run > c - have) run = c - have;
                if (run > POLLCELLS) run = POLLCELLS;
                copycells(cells + have, cells + have % n, run, deep);
                have += run;
                if (have < c) pollwork();
            }
        } catch (...) {
            // The copies give their counts back; a new block goes with its own.
            if (deep) dereferencedataelems(cells + n, have - n);
            if (deep && shared) dereferencedataelems(cells, n);
            throw;
        }
        if (shared) {
            fresh.take<void>();
            releaseold = true;
        }
    } else {  // c < n
        if (shared) {
            Pending fresh;
            fresh.p = newcells(c);
            Cell* nb = static_cast<Cell*>(fresh.p);
            size_t done = 0;
            try {
                while (done < c) {
                    size_t run = c - done > POLLCELLS ? POLLCELLS : c - done;
                    copycells(nb + done, data->data + done, run, deep);
                    done += run;
                    if (done < c) pollwork();
                }
            } catch (...) {
                if (deep) dereferencedataelems(nb, done);
                throw;
            }
            cells = static_cast<Cell*>(fresh.take<void>());
            releaseold = true;
        } else {
            if (walks(data)) {
                dereferencedataelems(data->data + c, n - c);
                for (uint32_t i = static_cast<uint32_t>(c); i < n; i++) scalar::putinteger(data->data[i], 0);
            }
            cells = static_cast<Cell*>(Reallocate(data->data, c * sizeof(Cell)));
            data->data = cells;
        }
    }

    // Nothing can fail from here on.
    if (releaseold) releasedata(&old);
    Cell* oldshape = data->shape;
    release(oldshape);
    Cell* ownshape = shape->shape;
    release(ownshape);
    Cell* resultshape;
    if (takeover) {
        resultshape = shape->data;
    } else {
        resultshape = static_cast<Cell*>(newshape.take<void>());
        releasedata(shape);
    }
    std::memset(static_cast<void*>(shape), 0, sizeof(DataElement));

    data->rank = static_cast<int32_t>(rank);
    data->shape = resultshape;
    data->count = static_cast<uint32_t>(c);
    data->first = 0;
    data->last = static_cast<int32_t>(c) - 1;
    if (c == 0) {
        data->data = nullptr;
        data->flags = (rank == 1 ? ISVECTOR : ISARRAY) | ISEMPTY;
        data->depth = 1;
        return 0;
    }
    data->data = cells;
    uint32_t f = flags & ~SHAPEBITS;
    if (c < n) {
        f = (f & ~CELLKINDBITS) | kindbits(cells, c);
        depth = celldepth(cells, c);
    } else if (depth <= 0) {
        depth = 1;
    }
    f |= rank == 1 ? ISVECTOR : ISARRAY;
    if (c == 1) f |= ISONEELEMENT;
    data->flags = f;
    data->depth = depth;
    return 0;
}

}  // namespace

int reshape(DataElement* data, DataElement* shape, DataElement* record) {
    return doreshape(data, shape, record, nullptr);
}

void reshape(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* top = *psp;
    if (int code = doreshape(top - 1, top, record, psp)) throw Refused{code};  // reported
    *psp = top - 1;
    operations += static_cast<double>((top - 1)->count);
}

// ---------------------------------------------------------------------------
// ENLIST

namespace {

// A value whose cells are expanded into leaves: a value with nested cells.
inline bool expands(const DataElement* v) { return v->rank >= 0 && (v->flags & STRUCTURED) && v->data; }

// Nested value behind a subarray cell.
inline const DataElement* nested(const Cell* c) { return static_cast<const DataElement*>(c->value.p[0]); }

// One step of the depth-first walk: a run of cells and the next one to visit.
struct Walk {
    const Cell* cells;
    uint32_t count;
    uint32_t next;
};

// The depth-first walk of ENLIST over count cells and, in order, the cells of
// every nested value that expands. `value(s)` sees each nested value met (rank
// >= 0); `leaves(run, n, holder)` gets each run of leaf cells: one cell of the
// walk itself (holder null: a plain cell, or the subarray cell of a nested
// record, which stays a leaf), or the cells of a nested value that does not
// expand (holder: that value; an empty one has no leaves). A `leaves` that
// returns true stops the walk, which then returns true. steps counts the
// polls (every POLLCELLS steps).
template <class Value, class Leaves>
bool walkleaves(const Cell* cells, uint32_t count, uint32_t& steps, Value&& value, Leaves&& leaves) {
    std::vector<Walk> stack;
    stack.reserve(16);
    stack.push_back({cells, count, 0});
    while (!stack.empty()) {
        pollstep(steps++);
        Walk& w = stack.back();
        if (w.next == w.count) {
            stack.pop_back();
            continue;
        }
        const Cell* c = w.cells + w.next++;
        if (c->kind == KSUBARRAY) {
            const DataElement* s = nested(c);
            if (s->rank >= 0) {
                value(s);
                if (expands(s)) {
                    stack.push_back({s->data, s->count, 0});
                } else if (s->data && leaves(s->data, s->count, s)) {
                    return true;
                }
                continue;
            }
        }
        if (leaves(c, 1, nullptr)) return true;
    }
    return false;
}

}  // namespace

uint32_t enlist1(DataElement* acc, const DataElement* value, uint32_t count) {
    uint64_t leaves = 0;
    uint32_t steps = 0;
    walkleaves(
        value->data, count, steps, [&](const DataElement* s) { acc->flags |= s->flags; },
        [&](const Cell*, uint32_t n, const DataElement*) {
            leaves += n;
            return false;
        });
    return static_cast<uint32_t>(leaves > UINT32_MAX ? UINT32_MAX : leaves);
}

namespace {

// Copies the leaves depth first; *written counts the cells written so far, so
// that a failure half-way can give back what the copies hold.
Cell* copyleaves(Cell* destination, const Cell* cells, uint32_t count, size_t* written) {
    uint32_t steps = 0;  // polled every POLLCELLS steps, when *written counts every copy
    walkleaves(
        cells, count, steps, [](const DataElement*) {},
        [&](const Cell* run, uint32_t n, const DataElement* holder) {
            for (uint32_t i = 0; i < n; i++) {
                pollstep(steps++);
                *destination = run[i];
                owncell(destination);
                if (holder && holder->rank == 0) vectorcell(destination);  // a scalar's name stays with its holders
                destination++;
                ++*written;
            }
            return false;
        });
    return destination;
}

// Leaves must be cells that can be copied with their references.
bool leafproblem(const DataElement* value) {
    auto copyable = [](int32_t k) {
        return (k >= KSUBARRAY && k <= KOCTONION) || k == KFILLER || k == KFILE;
    };
    uint32_t steps = 0;
    return walkleaves(
        value->data, value->count, steps, [](const DataElement*) {},
        [&](const Cell* run, uint32_t n, const DataElement*) {
            for (uint32_t i = 0; i < n; i++) {
                pollstep(steps++);
                if (!copyable(run[i].kind)) return true;
            }
            return false;
        });
}

}  // namespace

void enlist(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* top = *psp;
    if (top->rank < 0) return;  // a record is left as it is
    if (!(top->flags & STRUCTURED) || !top->data) {
        ravel(psp, record, nullptr);
        return;
    }
    DataElement acc = *top;
    uint32_t leaves = 0;
    bool bad = false;
    try {
        bad = leafproblem(top);
        if (!bad) leaves = enlist1(&acc, top, top->count);
    } catch (const std::bad_alloc&) {
        exceptionjump(27);
    }
    if (bad) {
        exception(994, psp, record);
        throw Unwind{-1, 994};
    }
    if (leaves == UINT32_MAX) exceptionjump(27);
    int64_t length = leaves;
    Pending shapehold;
    shapehold.p = makeshape(1, &length);
    Pending block;
    block.p = newcells(leaves);
    Cell* cells = static_cast<Cell*>(block.p);
    size_t written = 0;
    try {
        copyleaves(cells, top->data, top->count, &written);
    } catch (const std::bad_alloc&) {
        dereferencedataelems(cells, written);
        exceptionjump(27);
    } catch (...) {  // interrupted: the copies give their counts back
        dereferencedataelems(cells, written);
        throw;
    }

    uint32_t f = acc.flags & ~(STRUCTURED | SHAPEBITS);
    if (leaves > 0) f = (f & ~CELLKINDBITS) | kindbits(cells, leaves);
    else f &= ~(CELLKINDBITS & ~HASASCII);
    f |= ISVECTOR;
    if (leaves == 1) f |= ISONEELEMENT;
    if (leaves == 0) f |= ISEMPTY;

    DataElement result{};
    result.rank = 1;
    result.flags = f;
    result.shape = static_cast<Cell*>(shapehold.take<void>());
    result.depth = leaves ? celldepth(cells, leaves) : 1;
    result.count = leaves;
    result.first = 0;
    result.last = static_cast<int32_t>(leaves) - 1;
    result.data = leaves ? static_cast<Cell*>(block.take<void>()) : nullptr;
    dereferencepoint(top);
    *top = result;
    operations += static_cast<double>(leaves);
}

// ---------------------------------------------------------------------------
// MATCH

namespace {

inline bool samecomponent(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

inline CoprocessorSlot* slot0() { return from_coprocessor ? &from_coprocessor[0] : nullptr; }

// Equal cells of one kind, by the component rule; reals counted as flops.
bool samecell(const Cell* a, const Cell* b, CoprocessorSlot* s) {
    switch (a->kind) {
        case KASCII: return static_cast<uint8_t>(a->value.i[0]) == static_cast<uint8_t>(b->value.i[0]);
        case KINTEGER: return a->value.i[0] == b->value.i[0];
        case KREAL:
            if (s) s->flops += 1;
            return samecomponent(a->value.d[0], b->value.d[0]);
        case KCOMPLEX:
            return samecomponent(a->value.d[0], b->value.d[0]) && samecomponent(a->value.d[1], b->value.d[1]);
        case KQUATERNION:
            return samecomponent(a->re, b->re) && samecomponent(a->value.d[0], b->value.d[0]) &&
                   samecomponent(a->value.d[1], b->value.d[1]) && samecomponent(a->value.d[2], b->value.d[2]);
        case KOCTONION: {
            const double* x = static_cast<const double*>(a->value.p[0]);
            const double* y = static_cast<const double*>(b->value.p[0]);
            for (int k = 0; k < 8; k++)
                if (!samecomponent(x[k], y[k])) return false;
            return true;
        }
        default: return false;  // 16-bit characters, files and the rest never match
    }
}

// A nested value whose cells may be read.
inline bool readable(const DataElement* v) { return v->rank >= 0; }

inline uint32_t cellcount(const DataElement* v) { return readable(v) && v->data ? v->count : 0; }

bool sameframe(const DataElement* l, const DataElement* r) {
    if (l->count != r->count || l->depth != r->depth || l->rank != r->rank) return false;
    for (int32_t k = 0; k < l->rank; k++)
        if (axislength(l, k) != axislength(r, k)) return false;
    return true;
}

}  // namespace

MatchDegree match(const DataElement* left, const DataElement* right) {
    struct Frame {
        const DataElement* l;
        const DataElement* r;
        uint32_t next;
        uint32_t pairs;
    };
    CoprocessorSlot* s = slot0();
    uint64_t den = 0, num = 0;
    std::vector<Frame> stack;
    auto enter = [&](const DataElement* l, const DataElement* r) {
        if (s) s->flops = 1.0;
        uint32_t lc = cellcount(l), rc = cellcount(r);
        den += 2 * static_cast<uint64_t>(lc > rc ? lc : rc);
        if (lc == 0 || rc == 0) return;
        stack.push_back({l, r, 0, lc < rc ? lc : rc});
    };
    uint32_t steps = 0;
    try {
        enter(left, right);
        while (!stack.empty()) {
            pollstep(steps++);
            Frame& f = stack.back();
            if (f.next == f.pairs) {
                stack.pop_back();
                continue;
            }
            const Cell* a = f.l->data + f.next;
            const Cell* b = f.r->data + f.next;
            f.next++;
            if (a->kind == KSUBARRAY && b->kind == KSUBARRAY) {
                const DataElement* x = nested(a);
                const DataElement* y = nested(b);
                den -= 2;
                if (readable(x) && readable(y)) enter(x, y);
                else den += 2;  // records are not compared: the pair stays unmatched
            } else if (a->kind == KSUBARRAY || b->kind == KSUBARRAY) {
                const DataElement* x = nested(a->kind == KSUBARRAY ? a : b);
                den += 2 * static_cast<uint64_t>(cellcount(x));
            } else if (a->kind == b->kind) {
                num += 1;
                if (samecell(a, b, s)) num += 1;
            }
        }
    } catch (const std::bad_alloc&) {
        exceptionjump(27);
    }
    return {den, num};
}

int exactmatch(const DataElement* left, const DataElement* right) {
    struct Frame {
        const DataElement* l;
        const DataElement* r;
        uint32_t next;
    };
    CoprocessorSlot* s = slot0();
    std::vector<Frame> stack;
    // Returns false when the two values differ at once; pushes them otherwise.
    auto enter = [&](const DataElement* l, const DataElement* r) {
        if (s) s->flops = 0.0;
        if (cellcount(l) != cellcount(r)) return false;
        if (cellcount(l) == 0) return true;
        stack.push_back({l, r, 0});
        return true;
    };
    uint32_t steps = 0;
    try {
        if (!enter(left, right)) return 0;
        while (!stack.empty()) {
            pollstep(steps++);
            Frame& f = stack.back();
            if (f.next == f.l->count) {
                stack.pop_back();
                continue;
            }
            const Cell* a = f.l->data + f.next;
            const Cell* b = f.r->data + f.next;
            f.next++;
            if ((a->kind == KSUBARRAY) != (b->kind == KSUBARRAY)) return 0;
            if (a->kind == KSUBARRAY) {
                const DataElement* x = nested(a);
                const DataElement* y = nested(b);
                if (!readable(x) || !readable(y) || !sameframe(x, y)) return 0;
                if (!enter(x, y)) return 0;
                continue;
            }
            if (a->kind != b->kind || !samecell(a, b, s)) return 0;
        }
    } catch (const std::bad_alloc&) {
        exceptionjump(27);
    }
    return 1;
}

void match(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* right = *psp;
    DataElement* left = right - 1;
    if (left->rank < 0 || right->rank < 0) refusewith(994, psp, record);
    Pending hold;
    hold.p = newcells(1);
    Cell* cell = static_cast<Cell*>(hold.p);
    if (record && record->rank == RK_OPERATOR && record->operand == op::EXACT) {
        uint32_t lc = cellcount(left), rc = cellcount(right);
        operations += static_cast<double>(lc > rc ? lc : rc);
        int answer = sameframe(left, right) ? exactmatch(left, right) : 0;
        scalar::putinteger(*cell, answer);
        cell->representation = BOOLEAN;
    } else {
        MatchDegree m = match(left, right);
        operations += static_cast<double>(m.denominator / 2);
        uint64_t num = m.numerator, den = m.denominator;
        if (left->depth == right->depth) num += 1;
        if (left->rank == right->rank) num += 1;
        int32_t common = left->rank < right->rank ? left->rank : right->rank;
        for (int32_t k = 0; k < common; k++)
            if (axislength(left, k) == axislength(right, k)) num += 1;
        den += static_cast<uint64_t>(left->rank > right->rank ? left->rank : right->rank) + 2;
        scalar::putreal(*cell, static_cast<double>(num) / static_cast<double>(den));
        cell->representation = LOGICAL;
    }
    hold.take<void>();
    dereferencepoint(right);
    std::memset(static_cast<void*>(right), 0, sizeof(DataElement));
    dereferencepoint(left);
    std::memset(static_cast<void*>(left), 0, sizeof(DataElement));
    left->rank = 0;
    left->flags = ISSCALAR | (cell->kind == KINTEGER ? HASINTEGER : HASREAL);
    left->depth = 0;
    left->count = 1;
    left->first = 0;
    left->last = 0;
    left->data = cell;
    *psp = left;
}
