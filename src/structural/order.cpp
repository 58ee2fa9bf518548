// The order, selection and building words: MIRROR, REVERSE, TRANSPOSE,
// CATENATE, COMPRESS, COMPRESSLASTAXIS, REPLICATE and DEAL.
//
// Ownership: a holder of an array whose cells reach nested, octonion or file
// blocks owns one count on each of them (cellcopy.h). Moving such an array's
// cells into a new block therefore keeps the holder's counts; the old block
// loses this holder only (a shallow release). A scalar lends its cell's blocks
// to its DataBlock: its cell is copied with references of its own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../runtime/refderef.h"
#include "cellcopy.h"
#include "structural.h"

using namespace structural;

namespace {

constexpr uint64_t MAXCELLS = UINT32_MAX;

// Count n as cells of a block: error 27 (unwinding) beyond what a value holds.
uint32_t cellcount(uint64_t n, DataElement** psp, DataElement* record) {
    if (n > MAXCELLS) failwith(27, psp, record);
    return static_cast<uint32_t>(n);
}

// Gives the entry a new data block in place of its own (shallow release of the
// old one: the holder's counts on the cells' blocks go with the cells).
void replacedata(DataElement* e, Cell* cells) {
    release(e->data);
    e->data = cells;
}

// Pops the top entry, whose blocks have already been released or handed on.
void pop(DataElement** psp) {
    std::memset(static_cast<void*>(*psp), 0, sizeof(DataElement));
    *psp -= 1;
}

// Makes e the empty vector (flags ISEMPTY and ISVECTOR) after releasing it.
void becomeempty(DataElement* e, int16_t depth) {
    int64_t zero = 0;
    Cell* shape = makeshape(1, &zero);
    dereferencepoint(e);
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->rank = 1;
    e->flags = ISVECTOR | ISEMPTY;
    e->shape = shape;
    e->depth = depth;
    e->last = -1;
}

// Integer mask check shared by COMPRESS and COMPRESSLASTAXIS: 0 when R holds
// integers only.
bool integermask(const DataElement* r) {
    return r->rank >= 0 && r->data && r->count > 0 && (r->flags & (ELEMENTKINDS | STRUCTURED)) == HASINTEGER;
}

// The flags of a selection of L's cells: L's other bits, kinds of the kept cells.
uint32_t selectionflags(uint32_t old, const Cell* cells, uint64_t n, int32_t rank) {
    uint32_t f = old & ~(CELLKINDBITS | SHAPEBITS);
    if (n == 0) f |= old & HASASCII;
    else f |= kindbits(cells, n);
    f |= shapeflags(rank, static_cast<uint32_t>(n));
    if (f & STRUCTURED) f |= ISSTRUCTURE;
    return f;
}

// Product of a value's axis lengths from..to-1, or UINT64_MAX on overflow.
uint64_t lengthproduct(const DataElement* e, int from, int to) {
    uint64_t p = 1;
    for (int k = from; k < to; k++) {
        int64_t l = axislength(e, k);
        if (l < 0) return UINT64_MAX;
        if (__builtin_mul_overflow(p, static_cast<uint64_t>(l), &p)) return UINT64_MAX;
    }
    return p;
}

// Hands src's cells over to a block for an array: an array's cells, moved
// there already (movecells), keep the holder's counts; a scalar's cell is
// copied now with its own references and loses its name.
void takecells(Cell* dst, DataElement* src) {
    if (src->rank == 0) {
        copycells(dst, src->data, 1, true);
        vectorcell(dst);
        releasedata(src);
    } else {
        release(src->data);
    }
    src->data = nullptr;
}

// The transposed copy of a matrix of rows by cols (axis 0 of length rows).
void transpose2(Cell* dst, const Cell* src, uint64_t rows, uint64_t cols) {
    constexpr uint64_t B = 16;
    uint64_t polled = 0;
    for (uint64_t i0 = 0; i0 < rows; i0 += B)
        for (uint64_t j0 = 0; j0 < cols; j0 += B) {
            if ((polled += B * B) >= POLLCELLS) {
                polled = 0;
                pollwork();
            }
            uint64_t i1 = std::min(rows, i0 + B), j1 = std::min(cols, j0 + B);
            for (uint64_t i = i0; i < i1; i++)
                for (uint64_t j = j0; j < j1; j++) dst[i * cols + j] = src[j * rows + i];
        }
}

}  // namespace

void mirror(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* e = *psp;
    if (e->rank < 0) refusewith(994, psp, record);
    if (!e->data || e->count == 0) return;
    Cell* cells = e->data;
    uint32_t n = e->count;
    for (uint32_t i = 0; i < n; i++)
        if (cells[i].kind < KSUBARRAY || cells[i].kind > KOCTONION) refusewith(994, psp, record);
    operations += n;
    if (n == 1) return;
    // Cut short, an in-place reverse leaves the cells swapped so far, each
    // still owned once; a new block owns nothing until it is whole.
    if (soleholder(cells)) {
        for (uint32_t lo = 0; lo < n / 2; lo += POLLCELLS) {
            if (lo) pollwork();
            uint32_t hi = std::min<uint32_t>(n / 2, lo + POLLCELLS);
            std::swap_ranges(cells + lo, cells + hi, std::reverse_iterator<Cell*>(cells + n - lo));
        }
        return;
    }
    Pending out(newcells(n));
    Cell* dst = static_cast<Cell*>(out.p);
    for (uint32_t lo = 0; lo < n; lo += POLLCELLS) {
        if (lo) pollwork();
        uint32_t hi = std::min<uint32_t>(n, lo + POLLCELLS);
        std::reverse_copy(cells + n - hi, cells + n - lo, dst + lo);
    }
    replacedata(e, out.take<Cell>());
    return;
}

void transpose(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* e = *psp;
    if (!e->data) return;
    if (e->flags & ISADDRESS) refusewith(159, psp, record);
    if (e->rank <= 1) return;
    int r = e->rank;
    if (r > 8) refusewith(970, psp, record);
    uint64_t n = lengthproduct(e, 0, r);
    if (n != e->count) refusewith(991, psp, record);
    operations += static_cast<double>(n);
    int64_t lengths[8];
    for (int k = 0; k < r; k++) lengths[k] = axislength(e, r - 1 - k);
    Pending shape(makeshape(r, lengths));
    Pending out(newcells(n));
    Cell* dst = static_cast<Cell*>(out.p);
    const Cell* src = e->data;
    if (r == 2) {
        transpose2(dst, src, static_cast<uint64_t>(lengths[1]), static_cast<uint64_t>(lengths[0]));
    } else if (n > 0) {
        // Odometer over the new index (new axis 0 fastest); the old position
        // moves by the old stride of the mirrored axis.
        uint64_t oldstride[8], newlen[8], index[8] = {};
        uint64_t s = 1;
        for (int k = 0; k < r; k++) {
            oldstride[r - 1 - k] = s;
            s *= static_cast<uint64_t>(axislength(e, k));
        }
        for (int k = 0; k < r; k++) newlen[k] = static_cast<uint64_t>(lengths[k]);
        uint64_t pos = 0;
        for (uint64_t i = 0; i < n; i++) {
            pollstep(i);
            dst[i] = src[pos];
            for (int k = 0; k < r; k++) {
                if (++index[k] < newlen[k]) {
                    pos += oldstride[k];
                    break;
                }
                pos -= oldstride[k] * (newlen[k] - 1);
                index[k] = 0;
            }
        }
    }
    release(e->shape);
    e->shape = shape.take<Cell>();
    replacedata(e, out.take<Cell>());
    return;
}

void catenate(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* r = *psp;
    DataElement* l = r - 1;
    if (l->rank < 0 || r->rank < 0) refusewith(994, psp, record);
    if (!l->data) {
        if (!r->data) {
            dereferencepoint(r);
            pop(psp);
            return;
        }
        dereferencepoint(l);
        *l = *r;
        pop(psp);
        operations += r->count;
        return;
    }
    if (l->rank > 1 || r->rank > 1) refusewith(994, psp, record);
    if (!r->data || r->count == 0) {
        if (l->rank == 0) {
            int64_t one = 1;
            Pending shape(makeshape(1, &one));
            scalartovector(l);
            l->shape = shape.take<Cell>();
            l->rank = 1;
            l->flags = (l->flags & ~SHAPEFLAGS) | ISVECTOR | ISONEELEMENT;
            if (l->depth < 1) l->depth = 1;
        }
        dereferencepoint(r);
        pop(psp);
        operations += l->count;
        return;
    }
    if (int code = copyproblem(l, l->count)) refusewith(code, psp, record);
    if (int code = copyproblem(r, r->count)) refusewith(code, psp, record);
    uint64_t total = static_cast<uint64_t>(l->count) + r->count;
    uint32_t n = cellcount(total, psp, record);
    // Every allocation first; then nothing fails.
    Cell* shape = nullptr;
    bool ownshape = false;
    int64_t length = n;
    if (l->rank == 1 && soleholder(l->shape)) ownshape = true;
    else if (r->rank == 1 && soleholder(r->shape)) ownshape = false, shape = r->shape;
    Pending fresh(!ownshape && !shape ? makeshape(1, &length) : nullptr);
    Cell* cells;
    uint32_t lcount = l->count;
    Pending block;
    const bool inplace = l->rank == 1 && soleholder(l->data);
    if (inplace) {
        // L keeps its count in the grown block: whole if the copy stops.
        cells = static_cast<Cell*>(Reallocate(l->data, static_cast<size_t>(n) * sizeof(Cell)));
        l->data = cells;
    } else {
        block.p = newcells(n);
        cells = static_cast<Cell*>(block.p);
    }
    // The arrays' cells move first, polling; after them nothing stops.
    if (!inplace && l->rank == 1) movecells(cells, l->data, lcount);
    if (r->rank == 1) movecells(cells + lcount, r->data, r->count);
    if (inplace) l->data = nullptr;  // the block now lies in cells
    else takecells(cells, l);
    takecells(cells + lcount, r);
    block.take<void>();
    if (ownshape) {
        setinteger(l->shape, length);
    } else {
        release(l->shape);
        if (shape) {
            setinteger(shape, length);
            r->shape = nullptr;
        } else {
            shape = fresh.take<Cell>();
        }
        l->shape = shape;
    }
    release(r->shape);
    uint32_t kinds = (l->flags | r->flags) & (ELEMENTKINDS | STRUCTURED);
    if (kindcount(kinds) > 1) kinds |= COMPLEXED;
    uint32_t f = (l->flags & ~(CELLKINDBITS | SHAPEBITS)) | kinds | ISVECTOR;
    if (f & STRUCTURED) f |= ISSTRUCTURE;
    int16_t depth = std::max<int16_t>(1, std::max(l->depth, r->depth));
    l->rank = 1;
    l->flags = f;
    l->depth = depth;
    l->count = n;
    l->first = 0;
    l->last = static_cast<int32_t>(n - 1);
    l->data = cells;
    pop(psp);
    operations += n;
    return;
}

namespace {

// COMPRESS and COMPRESSLASTAXIS: mask R selects along axis 0 (stride 1) or
// along the last axis.
void compressalong(DataElement** psp, DataElement* record, bool last) {
    DataElement* r = *psp;
    DataElement* l = r - 1;
    if (l->rank < 0) refusewith(994, psp, record);
    if (!integermask(r)) refusewith(4, psp, record);
    operations += l->count;
    if (r->flags & (ISSCALAR | ISONEELEMENT)) {
        if (r->data[0].value.i[0] > 0) {
            dereferencepoint(r);
        } else {
            becomeempty(l, 0);
            dereferencepoint(r);
        }
        pop(psp);
        return;
    }
    if (!(r->flags & ISVECTOR)) refusewith(4, psp, record);
    if (l->rank == 0) refusewith(31, psp, record);
    int axis = last ? l->rank - 1 : 0;
    uint64_t n = r->count;
    if (static_cast<uint64_t>(axislength(l, axis)) != n) refusewith(31, psp, record);
    const Cell* mask = r->data;
    uint64_t positives = 0;
    for (uint64_t j = 0; j < n; j++) positives += mask[j].value.i[0] > 0;
    // Cells per slice: 1 along axis 0 (runs of n), the lower axes' product along the last.
    uint64_t slice = last ? lengthproduct(l, 0, l->rank - 1) : 1;
    uint64_t total = l->data ? l->count : 0;
    if (lengthproduct(l, 0, l->rank) != total) refusewith(991, psp, record);
    uint64_t kept = n ? total / n * positives : 0;
    std::vector<int64_t> lengths(static_cast<size_t>(l->rank));
    for (int k = 0; k < l->rank; k++) lengths[k] = axislength(l, k);
    lengths[axis] = static_cast<int64_t>(positives);
    Pending shape(makeshape(l->rank, lengths.data()));
    bool deep = walks(l);
    Cell* cells = l->data;
    Pending out(kept ? newcells(kept) : nullptr);
    Cell* dst = static_cast<Cell*>(out.p);
    uint64_t w = 0;
    // The kept cells move, polling (L still owns every count); then the
    // dropped ones give theirs back, when nothing can stop.
    if (!last) {
        for (uint64_t i = 0; i < total; i++) {
            pollstep(i);
            if (mask[i % n].value.i[0] > 0) dst[w++] = cells[i];
        }
        if (deep)
            for (uint64_t i = 0; i < total; i++)
                if (mask[i % n].value.i[0] <= 0) dereferencedataelems(cells + i, 1);
    } else {
        uint64_t polled = 0;
        for (uint64_t j = 0; j < n; j++)
            if (mask[j].value.i[0] > 0) {
                movecells(dst + w, cells + j * slice, slice);
                w += slice;
                if ((polled += slice) >= POLLCELLS) {
                    polled = 0;
                    pollwork();
                }
            }
        if (deep)
            for (uint64_t j = 0; j < n; j++)
                if (mask[j].value.i[0] <= 0) dereferencedataelems(cells + j * slice, slice);
    }
    release(l->data);
    release(l->shape);
    l->shape = shape.take<Cell>();
    l->data = out.take<Cell>();
    l->count = static_cast<uint32_t>(kept);
    l->first = 0;
    l->last = static_cast<int32_t>(kept) - 1;
    l->flags = selectionflags(l->flags, l->data, kept, l->rank);
    if (kept == 0 || !(l->flags & STRUCTURED)) l->depth = 1;
    else l->depth = celldepth(l->data, kept);
    dereferencepoint(r);
    pop(psp);
    return;
}

}  // namespace

void compress(DataElement** psp, DataElement* record, DataElement*) { return compressalong(psp, record, false); }
void compresslastaxis(DataElement** psp, DataElement* record, DataElement*) {
    return compressalong(psp, record, true);
}

void replicate(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* r = *psp;
    DataElement* l = r - 1;
    if (l->rank < 0) refusewith(994, psp, record);
    if (r->rank < 0 || !r->data || r->count == 0 || !(r->flags & (ISSCALAR | ISONEELEMENT | HASINTEGER)) ||
        r->data[0].kind != KINTEGER)
        refusewith(994, psp, record);
    int64_t n = r->data[0].value.i[0];
    if (n < 0) refusewith(121, psp, record);
    if (n == 0) {
        becomeempty(l, 1);
        dereferencepoint(r);
        pop(psp);
        return;
    }
    if (n == 1) {
        operations += l->count;
        dereferencepoint(r);
        pop(psp);
        return;
    }
    // RESHAPE of L to the one length n × count(L); a count of rank 1 or more
    // reaches it with rank 2 or more and is refused there.
    uint64_t length;
    if (__builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(l->data ? l->count : 0), &length) ||
        length > static_cast<uint64_t>(INT64_MAX))
        failwith(27, psp, record);
    // The temporary shape is given back on every way out: a refusal, and an
    // unwinding (no room for the result, an interrupt while it is copied).
    struct Temporary {
        DataElement e{};
        ~Temporary() { dereferencepoint(&e); }
    } temporary;
    DataElement& shape = temporary.e;
    std::vector<int64_t> ones(static_cast<size_t>(r->rank) + 1, 1);
    shape.rank = r->rank + 1;
    shape.shape = makeshape(shape.rank, ones.data());
    shape.data = newcells(1);
    setinteger(shape.data, static_cast<int64_t>(length));
    shape.flags = HASINTEGER | ISONEELEMENT | (shape.rank == 1 ? ISVECTOR : ISARRAY);
    shape.depth = 1;
    shape.count = 1;
    shape.last = 0;
    if (int code = reshape(l, &shape, record)) throw Refused{code};  // reported
    dereferencepoint(r);
    pop(psp);
    operations += l->count;
    return;
}

namespace {

// n taken as an integer within the tolerance: floor(n) or ceil(n), or false.
bool tolerantinteger(double x, double ct, int64_t* v) {
    if (!(x >= 0) || !(x < 9223372036854775808.0)) return false;
    double f = std::floor(x), c = std::ceil(x);
    if (f == std::ceil(x - ct)) *v = static_cast<int64_t>(f);
    else if (c == std::floor(x + ct) && c < 9223372036854775808.0) *v = static_cast<int64_t>(c);
    else return false;
    return true;
}

// The values drawn so far: a bit map over the range when it is small against
// the count, an open-addressed table otherwise.
class Drawn {
public:
    Drawn(uint64_t n, uint64_t k) {
        if (n / 64 <= 4 * k + 64) {
            bits.assign(n / 64 + 1, 0);
        } else {
            size_t size = 16;
            while (size < 2 * k) size *= 2;
            table.assign(size, -1);
        }
    }
    // True when v was not drawn before (and is now).
    bool insert(int64_t v) {
        if (!bits.empty()) {
            uint64_t& w = bits[static_cast<uint64_t>(v) / 64];
            uint64_t b = uint64_t(1) << (v % 64);
            if (w & b) return false;
            w |= b;
            return true;
        }
        size_t mask = table.size() - 1;
        size_t h = static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (table[h] != -1) {
            if (table[h] == v) return false;
            h = (h + 1) & mask;
        }
        table[h] = v;
        return true;
    }

private:
    std::vector<uint64_t> bits;
    std::vector<int64_t> table;
};

}  // namespace

void deal(DataElement** psp, DataElement* record, DataElement* quads) {
    DataElement* top = *psp;
    DataElement* low = top - 1;
    std::swap(*top, *low);  // k below, n on top; they stay so after an error
    DataElement* ne = top;
    DataElement* ke = low;
    auto oneelement = [](const DataElement* e) {
        return e->rank >= 0 && e->data && e->count == 1 && (e->flags & (ISSCALAR | ISONEELEMENT));
    };
    if (!oneelement(ne) || !oneelement(ke)) refusewith(42, psp, record);
    const Cell& nc = ne->data[0];
    const Cell& kc = ke->data[0];
    int64_t n, k;
    if (nc.kind == KINTEGER && kc.kind == KINTEGER && nc.value.i[0] >= 0 && kc.value.i[0] >= 0) {
        n = nc.value.i[0];
        k = kc.value.i[0];
    } else if (nc.kind == KREAL) {
        double ct = comparisontolerance(quads + QUAD_CT);
        if (!tolerantinteger(nc.value.d[0], ct, &n)) refusewith(42, psp, record);
        if (kc.kind == KREAL) {
            if (!tolerantinteger(kc.value.d[0], ct, &k)) refusewith(42, psp, record);
        } else if (kc.kind == KINTEGER) {
            k = kc.value.i[0];
            if (k < 0) refusewith(42, psp, record);
        } else {
            refusewith(144, psp, record);
        }
    } else if (nc.kind == KCOMPLEX || nc.kind == KQUATERNION || nc.kind == KOCTONION) {
        ne->flags |= ISPROBABLE;
        operations += ne->count;
        return;
    } else {
        refusewith(144, psp, record);
    }
    if (k > n) refusewith(43, psp, record);
    // Every distinct draw needs a generator value of its own.
    if (static_cast<uint64_t>(k) > MAXCELLS || k > 2147483646) failwith(27, psp, record);
    DataElement result{};
    if (k == 0) {
        emptyvector(&result, ISPROBABLE, 1);
    } else {
        int64_t one = static_cast<int64_t>(k);
        Pending shape(makeshape(1, &one));
        Pending cells(newcells(static_cast<size_t>(k)));
        Cell* c = static_cast<Cell*>(cells.p);
        int64_t io = 0;
        const Cell* q = quads[QUAD_IO].data;
        if (q && q->kind == KINTEGER) io = q->value.i[0];
        // The integers dealt run from #IO to #IO + n - 1: that last one must
        // be an integer.
        if (io > 0 && n - 1 > INT64_MAX - io) failwith(105, psp, record);
        // A draw d of 1 .. 2^31 - 2 falls on trunc(d × n / scale). The scale
        // #IO + 2147483647 of the origins 0 and 1 reaches every integer of the
        // range (up to 2^30 of them with origin 1); any other origin draws as
        // origin 0 does and is then added, so that a large origin does not
        // squeeze every draw onto the first value, nor a negative one onto
        // the last.
        double scale = io == 1 ? 2147483648.0 : 2147483647.0;
        Drawn drawn(static_cast<uint64_t>(n), static_cast<uint64_t>(k));
        int64_t* state = prngstate();
        // The generator goes through every value once in 2^31 - 2 draws: a
        // deal still short after that many never reaches the values it
        // lacks, and takes them in order from the lowest.
        constexpr uint64_t PERIOD = 2147483646;
        uint64_t draws = 0;
        int64_t i = 0;
        while (i < k && draws < PERIOD) {
            pollstep(draws++);
            double d = static_cast<double>(PRNGS(state));
            double t = std::trunc(d * static_cast<double>(n) / scale);
            int64_t v = t >= 0 && t < static_cast<double>(n) ? static_cast<int64_t>(t) : n - 1;
            if (!drawn.insert(v)) continue;
            setinteger(c + i++, v + io);
        }
        for (int64_t v = 0; i < k; ++v) {
            pollstep(static_cast<uint64_t>(v));
            if (drawn.insert(v)) setinteger(c + i++, v + io);
        }
        result.rank = 1;
        result.shape = shape.take<Cell>();
        result.data = cells.take<Cell>();
        result.flags = ISVECTOR | HASINTEGER | ISPROBABLE | (k == 1 ? uint32_t(ISONEELEMENT) : 0u);
        result.depth = 1;
        result.count = static_cast<uint32_t>(k);
        result.last = static_cast<int32_t>(k - 1);
    }
    dereferencepoint(ke);
    *ke = result;
    dereferencepoint(ne);
    pop(psp);
    operations += static_cast<double>(k);
    return;
}
