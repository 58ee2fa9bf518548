// The shape and nesting words the machine performs on the top entry: RAVEL,
// ENCLOSE, DISCLOSE, FIRST, REST, SHAPE, RANK and DEPTH.
#include "shapewords.h"

#include <cstring>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "cellcopy.h"
#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"

using namespace structural;

namespace {

// A null record yields operand 0, so the comparisons with op::NUMBER, op::FIRST and op::REDUCE
// below treat a missing record as none of them.
inline uint16_t operandof(const DataElement* record) { return record ? record->operand : 0; }

// Join the coprocessors before the entry's blocks are moved or released.
inline void join() {
    // With fewer than two processors no wait is made.
    if (processors >= 2) wait_for_coprocessors();
}

// Cells a result may keep: the kinds 1 to 8.
inline bool keepable(const Cell* c) { return c->kind >= KSUBARRAY && c->kind <= KOCTONION; }

// Cells the reference counting can release.
inline bool releasable(const Cell* c) {
    // firstcell and first check the cells they will dereference against this before changing
    // anything, so a refusal leaves the entry intact.
    return (c->kind >= KSUBARRAY && c->kind <= KOCTONION) || c->kind == KFILLER || c->kind == KFILE;
}

// Depth of a scalar holding the cell: a nested value's depth + 1, else 0.
inline int16_t scalardepth(const Cell* c) {
    // A record inside the cell (negative rank) counts as depth 0, so its scalar gets depth 1; a
    // nested value of depth 5 gives 6, and INT16_MAX stays INT16_MAX.
    if (c->kind != KSUBARRAY) return 0;
    const DataElement* s = static_cast<const DataElement*>(c->value.p[0]);
    int d = s->rank >= 0 ? s->depth : 0;
    return static_cast<int16_t>(d >= INT16_MAX ? INT16_MAX : d + 1);
}

// The flags of a result holding these cells: the argument's other bits, the
// kind bits of the cells, the shape class of rank and count, and ISSTRUCTURE
// for nested cells.
inline uint32_t resultflags(uint32_t old, const Cell* cells, uint32_t n, int32_t rank) {
    // Kind and shape bits are rebuilt from the cells; any other bits of the argument carry over
    // unchanged.
    uint32_t f = old & ~(CELLKINDBITS | SHAPEBITS);
    f |= kindbits(cells, n) | shapeflags(rank, n);
    if (f & STRUCTURED) f |= ISSTRUCTURE;
    return f;
}

// Replaces e (released) by an integer scalar holding v; returns its cell.
Cell* replacebyinteger(DataElement* e, int64_t v) {
    // The cell is allocated while e still owns its blocks, so a failing allocation happens before
    // anything is released.
    Cell* cell = newcells(1);
    dereferencepoint(e);
    setinteger(cell, v);
    scalararound(e, cell);
    return cell;
}

// The scalar holding cell 0 of e, any rank (FIRST of a vector, FIRSTONE).
void firstcell(DataElement** psp, DataElement* record) {
    DataElement* e = *psp;
    Cell* cells = e->data;
    // Every check comes before the first allocation or release, so a refusal leaves the top entry
    // as it was.
    if (!keepable(cells)) {
        refusewith(994, psp, record);
    }
    // The other cells are dereferenced below only when walks(e) holds, so only then must each be
    // releasable.
    bool deep = walks(e);
    if (deep)
        for (uint32_t i = 1; i < e->count; i++)
            if (!releasable(cells + i)) {
                refusewith(994, psp, record);
            }
    Cell* one = newcells(1);
    // As sole holder, cell 0 is moved bitwise and keeps its references; otherwise it is copied
    // with references and this holder drops its share of the whole block.
    if (soleholder(cells)) {
        // Cell 0 moves with its references; the other cells are given back.
        *one = cells[0];
        if (deep) dereferencedataelems(cells + 1, e->count - 1);
        release(cells);
    } else {
        copycells(one, cells, 1, true);
        releasedata(e);
    }
    // The result is a scalar: rank 0, no ShapeBlock, one cell at index 0.
    release(e->shape);
    uint32_t f = resultflags(e->flags, one, 1, 0);
    e->rank = 0;
    e->shape = nullptr;
    e->count = 1;
    e->first = 0;
    e->last = 0;
    e->data = one;
    e->flags = f;
    e->depth = scalardepth(one);
    operations += 1;
    return;
}

// The prototype scalar of an empty value: a blank or the integer 0.
void prototype(DataElement* e) {
    // Read before replacebyinteger, which rewrites e's flags.
    bool text = e->flags & HASASCII;
    Cell* cell = replacebyinteger(e, 0);
    if (text) {
        // The integer 0 cell is turned into a blank, and the flags are set for an ASCII scalar.
        cell->kind = KASCII;
        cell->representation = 0;
        cell->value.i[0] = ' ';
        e->flags = ISSCALAR | HASASCII;
    }
}

// REST and RREST of an empty or one-cell value: the emptied value.
void emptied(DataElement* e, bool reducing) {
    // Under REDUCE the emptied result is a vector whatever the argument's rank; a rank-3 argument
    // gives an empty vector.
    int32_t rank = reducing ? 1 : e->rank;
    uint32_t f = e->flags;
    Cell* shape = e->shape;
    // The ShapeBlock is reused, its lengths zeroed in place, only when the rank stays and this
    // entry alone holds it.
    if (rank != e->rank || !soleholder(shape)) {
        if (rank == 0) {
            shape = newcells(0);  // a rank-0 empty value: a ShapeBlock of no cells
        } else {
            std::vector<int64_t> zeros(static_cast<size_t>(rank), 0);
            shape = makeshape(rank, zeros.data());
        }
        // The new shape exists before the old data and shape are released.
        releasedata(e);
        release(e->shape);
    } else {
        for (int32_t k = 0; k < rank; k++) setinteger(shape + k, 0);
        releasedata(e);
    }
    e->rank = rank;
    e->shape = shape;
    e->data = nullptr;
    e->count = 0;
    e->first = 0;
    // last = -1 with first = 0 marks a range of no cells.
    e->last = -1;
    e->depth = rank >= 1 ? 1 : 0;
    uint32_t g = f & ~(CELLKINDBITS | SHAPEBITS);
    // HASASCII is kept, so a later FIRST of this empty value yields a blank rather than 0.
    g |= ISEMPTY | (f & HASASCII);
    if (rank == 1) g |= ISVECTOR;
    if (rank >= 2) g |= ISARRAY;
    e->flags = g;
}

}  // namespace

void ravel(DataElement** psp, DataElement*, DataElement*) {
    DataElement* e = *psp;
    // Records (negative rank) and vectors are unchanged.
    if (e->rank < 0 || e->rank == 1) return;
    if (e->rank == 0) {
        // An empty rank-0 value becomes a vector of length 0; any other scalar becomes a
        // one-element vector.
        int64_t length = (e->count == 0 || !e->data) ? 0 : 1;
        Pending shape(makeshape(1, &length));
        if (length) scalartovector(e);
        release(e->shape);  // the empty rank-0 value that REST leaves has one
        e->shape = shape.take<Cell>();
        e->rank = 1;
        e->flags = (e->flags & ~SHAPEFLAGS) | ISVECTOR | (length ? ISONEELEMENT : ISEMPTY);
        if (e->depth < 1) e->depth = 1;
        return;
    }
    // The cells stay where they are; only the shape changes, so a 2 by 3 value becomes a vector of
    // length 6.
    int64_t length = e->count;
    Cell* shape = makeshape(1, &length);
    release(e->shape);
    e->shape = shape;
    e->rank = 1;
    // ISEMPTY and the kind bits are left as they were.
    e->flags = (e->flags & ~(ISONEELEMENT | ISARRAY | ISSCALAR)) | ISVECTOR;
    if (e->count == 1) e->flags |= ISONEELEMENT;
    return;
}

void enclose(DataElement** psp, DataElement* record, DataElement*) {
    join();
    DataElement* e = *psp;
    // With operand NUMBER even a scalar is enclosed, and the depth is not raised.
    bool atom = operandof(record) == op::NUMBER;
    if (!atom && (e->flags & ISSCALAR)) return;
    // A record's depth field (its arguments or opcode) counts as its depth.
    int depth = e->depth;
    if (!atom) depth += 1;
    // Refused before any allocation, so the entry is unchanged.
    if (depth > INT16_MAX) {  // the depth field holds no more
        refusewith(994, psp, record);
    }
    int64_t one = 1;
    Pending shape(makeshape(1, &one));
    Pending cell(newcells(1));
    // The entry is copied into the new subarray and e is then zeroed, so the references are owned
    // once, by sub.
    DataElement* sub = newsubarray();
    *sub = *e;  // the entry moves, with its references
    Cell* c = cell.take<Cell>();
    c->kind = KSUBARRAY;
    c->representation = 0;
    c->marks = 0;
    c->name = nullptr;
    c->value.p[0] = sub;
    c->value.p[1] = nullptr;
    c->value.p[2] = nullptr;
    std::memset(static_cast<void*>(e), 0, sizeof(DataElement));
    // The result is one KSUBARRAY cell pointing at the moved value, under a shape of one axis of
    // length 1.
    e->rank = 1;
    e->flags = atom ? (STRUCTURED | ISSCALAR | ISSTRUCTURE)
                    : (STRUCTURED | ISSCALAR | ISONEELEMENT | ISSTRUCTURE);
    e->shape = shape.take<Cell>();
    e->depth = static_cast<int16_t>(depth);
    e->count = 1;
    e->first = 0;
    e->last = 0;
    e->data = c;
    return;
}

void disclose(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* e = *psp;
    // Records and values without nested cells pass unchanged.
    if (e->rank < 0 || !(e->flags & STRUCTURED)) return;
    // Any count other than 1 is refused with 973, including a nested value with no cells.
    if (e->count != 1) {
        refusewith(973, psp, record);
    }
    if (!e->data) return;
    Cell* c = e->data;
    if (c->kind != KSUBARRAY) return;
    DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
    // The nested value's header is copied before its block is released.
    DataElement result = *sub;
    // In the shared rank-0 case the result takes references of its own before e drops its, so the
    // nested value outlives e's release.
    if (e->rank >= 1 || soleholder(e->data)) {
        // This holder's references on the nested value pass to the entry; the
        // enclosing blocks are given back.
        if (e->rank == 0 && namedcell(c)) release(c->name);
        release(sub);
        release(e->shape);
        release(e->data);
    } else {
        referencepoint(&result);
        dereferencepoint(e);
    }
    *e = result;
    return;
}

void first(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* e = *psp;
    if (e->rank < 0) {
        refusewith(994, psp, record);
    }
    if (e->rank == 0) return;
    if (operandof(record) == op::FIRST) {  // FIRSTONE
        // An empty argument gives its prototype, a blank for text and 0 otherwise.
        if ((e->flags & ISEMPTY) || e->count == 0 || !e->data) {
            prototype(e);
            operations += 1;
            return;
        }
        if (e->data[0].kind == KSUBARRAY) {
            // References are added to the nested value before e drops its own, so it survives even
            // when e held the last one.
            DataElement result = *static_cast<DataElement*>(e->data[0].value.p[0]);
            referencepoint(&result);
            dereferencepoint(e);
            *e = result;
            // Counts the disclosed value's cells, or 1 for a record.
            operations += static_cast<double>(result.rank >= 0 ? result.count : 1);
            return;
        }
        return firstcell(psp, record);
    }
    if ((e->flags & ISEMPTY) || e->count == 0 || !e->data) {
        prototype(e);
        operations += 1;
        return;
    }
    if (e->rank == 1) return firstcell(psp, record);

    // Slice 0 along the last axis.
    int64_t last = axislength(e, e->rank - 1);
    // For shape 2 3 4 (count 24, last axis 4), kept is 6: cells 0 to 5 become the 2 by 3 result.
    uint32_t kept = static_cast<uint32_t>(e->count / static_cast<uint64_t>(last));
    Cell* cells = e->data;
    for (uint32_t i = 0; i < kept; i++)
        if (!keepable(cells + i)) {
            refusewith(994, psp, record);
        }
    bool deep = walks(e);
    bool sole = soleholder(cells);
    // Only a sole holder that walks its cells dereferences the dropped ones, so only then are they
    // checked.
    if (deep && sole)
        for (uint32_t i = kept; i < e->count; i++)
            if (!releasable(cells + i)) {
                refusewith(994, psp, record);
            }
    std::vector<int64_t> lengths(static_cast<size_t>(e->rank - 1));
    for (int32_t k = 0; k < e->rank - 1; k++) lengths[k] = axislength(e, k);
    Pending shape(makeshape(e->rank - 1, lengths.data()));
    if (sole) {
        if (deep) {
            dereferencedataelems(cells + kept, e->count - kept);
            // The dropped cells are zeroed to integers after their references are released, then
            // the block shrinks to kept cells.
            for (uint32_t i = kept; i < e->count; i++) setinteger(cells + i, 0);
        }
        e->data = static_cast<Cell*>(Reallocate(cells, kept * sizeof(Cell)));
    } else {
        // A shared block is not touched: the kept cells are copied and this holder releases its
        // share.
        Pending copy(newcells(kept));
        copycells(static_cast<Cell*>(copy.p), cells, kept, deep);
        releasedata(e);
        e->data = copy.take<Cell>();
    }
    release(e->shape);
    e->shape = shape.take<Cell>();
    e->rank -= 1;
    e->count = kept;
    e->first = 0;
    e->last = static_cast<int32_t>(kept) - 1;
    e->flags = resultflags(e->flags, e->data, kept, e->rank);
    e->depth = celldepth(e->data, kept);
    operations += kept;
    return;
}

void rest(DataElement** psp, DataElement* record, DataElement*) {
    DataElement* e = *psp;
    if (e->rank < 0) {
        refusewith(994, psp, record);
    }
    bool reducing = operandof(record) == op::REDUCE;
    // Empty values, single cells, missing data and scalars all give the emptied value.
    if ((e->flags & ISEMPTY) || e->count <= 1 || !e->data || e->rank == 0) {
        emptied(e, reducing);
        return;
    }
    int32_t rank = e->rank;
    int64_t last = axislength(e, rank - 1);
    if (last <= 1) {
        emptied(e, reducing);
        return;
    }
    // q cells make up slice 0 along the last axis and are dropped: for shape 2 5, q is 2, kept is
    // 8 and the result has shape 2 4.
    uint32_t q = static_cast<uint32_t>(e->count / static_cast<uint64_t>(last));
    uint32_t kept = e->count - q;
    Cell* cells = e->data;
    for (uint32_t i = q; i < e->count; i++)
        if (!keepable(cells + i)) {
            refusewith(994, psp, record);
        }
    // The result's axis lengths.
    bool dropaxis = reducing && last - 1 == 1;
    int32_t newrank = dropaxis ? rank - 1 : rank;
    std::vector<int64_t> lengths(static_cast<size_t>(rank));
    for (int32_t k = 0; k < rank; k++) lengths[k] = axislength(e, k);
    lengths[rank - 1] = last - 1;
    // The ShapeBlock is changed in place only when the rank stays and this entry alone holds it.
    bool inplace = !dropaxis && soleholder(e->shape);
    Pending shape;
    if (!inplace && newrank > 0) shape.p = makeshape(newrank, lengths.data());
    Pending copy(newcells(kept));
    Cell* nb = static_cast<Cell*>(copy.p);
    // The kept cells are always copied, with references when walks(e) holds; all allocation
    // happens before the argument's data is released.
    copycells(nb, cells + q, kept, walks(e));
    // Nothing can fail from here on.
    releasedata(e);
    if (inplace) {
        setinteger(e->shape + (rank - 1), last - 1);
    } else {
        release(e->shape);
        e->shape = shape.take<Cell>();
    }
    e->rank = newrank;
    e->data = copy.take<Cell>();
    e->count = kept;
    e->first = 0;
    e->last = static_cast<int32_t>(kept) - 1;
    e->flags = resultflags(e->flags, nb, kept, newrank);
    // A scalar result takes the depth of its single cell.
    e->depth = newrank == 0 ? scalardepth(nb) : celldepth(nb, kept);
    operations += kept;
    return;
}

void shapeof(DataElement** psp, DataElement* record, DataElement*) {
    join();
    DataElement* e = *psp;
    // A non-local address entry gives the characters of its name, counted up to e->count or the
    // first zero byte.
    if (e->rank == RK_ADDRESS && (e->flags & ISADDRESS) && !(e->flags & ISLOCAL) && e->name) {
        // The characters of the name.
        uint32_t n = static_cast<uint32_t>(strnlen(e->name, e->count));
        int64_t length = n;
        Pending shape(makeshape(1, &length));
        Pending chars(newcells(n));
        Cell* c = static_cast<Cell*>(chars.p);
        for (uint32_t i = 0; i < n; i++) {
            c[i].kind = KASCII;
            c[i].representation = 0;
            c[i].marks = 0;
            c[i].name = nullptr;
            // Each byte is stored as an unsigned value from 0 to 255.
            c[i].value.i[0] = static_cast<uint8_t>(e->name[i]);
            c[i].value.i[1] = 0;
            c[i].value.i[2] = 0;
        }
        dereferencepoint(e);
        std::memset(static_cast<void*>(e), 0, sizeof(DataElement));
        e->rank = 1;
        e->flags = HASASCII | shapeflags(1, n);
        e->shape = shape.take<Cell>();
        e->depth = 1;
        e->count = n;
        e->first = 0;
        e->last = static_cast<int32_t>(n) - 1;
        e->data = n ? chars.take<Cell>() : nullptr;
        operations += n;
        return;
    }
    if (e->rank < 0) {
        refusewith(994, psp, record);
    }
    // The shape of a scalar is an empty vector, built before e is released.
    if (e->rank == 0) {
        DataElement empty;
        emptyvector(&empty, 0, 1);
        dereferencepoint(e);
        *e = empty;
        return;
    }
    // The axis lengths are the old ShapeBlock's cells.
    int32_t rank = e->rank;
    // The old ShapeBlock becomes the data without copying: a 2 by 3 value gives data 2 3 under a
    // new shape of one axis of length 2.
    int64_t length = rank;
    Cell* shape = makeshape(1, &length);
    releasedata(e);
    e->data = e->shape;
    e->shape = shape;
    e->rank = 1;
    e->count = static_cast<uint32_t>(rank);
    e->first = 0;
    e->last = rank - 1;
    e->depth = 1;
    // The axis lengths are integer cells, so HASINTEGER is set.
    e->flags = rank == 1 ? (HASINTEGER | ISONEELEMENT | ISVECTOR) : (HASINTEGER | ISVECTOR);
    return;
}

void rankof(DataElement** psp, DataElement*, DataElement*) {
    join();
    // The rank is read before e is released; a record gives its negative rank.
    replacebyinteger(*psp, (*psp)->rank);
}

void depthof(DataElement** psp, DataElement*, DataElement*) {
    join();
    // The depth is read before e is released.
    replacebyinteger(*psp, (*psp)->depth);
}
