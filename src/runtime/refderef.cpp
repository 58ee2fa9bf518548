// Deep reference counting, copying and release of values and records.
//
// Ownership:
//  - A holder of a DataElement owns one count on its shape/name block, its data
//    block and, for records, its link.
//  - An array (rank 1 or more) whose flags have STRUCTURED, HASOCTONION or
//    HASFILE: every holder also owns one count on every block reached through
//    its cells (nested values and their SubarrayBlocks, octonion blocks and
//    names, a file cell's path, counted pointer and operand block).
//  - A scalar: every holder owns one count on the name of a NAMED cell. The
//    other blocks behind its one cell (a nested value, an octonion block, a
//    file's stream, counted pointer and operand) belong to the data block: they
//    are counted once when a data block is made by copying the cell, and
//    released when the data block dies.
//  - A function body's records are counted per holder of the FUNCTION value
//    (referencefun). A FUNCTION record nested in a body is such a record for
//    its body: every holder of the enclosing records holds one count on the
//    nested body block and on what its records point to, so a body's count is
//    always the number of holders of its records. The nested record's name
//    and link belong to the enclosing body block and go when it dies, as do
//    the texts of the body's polar literals (literaltexts.h).
//
// Nested values are walked with an explicit work stack, so any depth of
// nesting is handled without deep native recursion.
//
// Every walk carries a multiplier m: the counts of m holders are taken or
// given back at once. Within a run of cells, the cells that hold the same
// nested value are gathered (a small cache of distinct values), so a value
// repeated k times is walked once with k*m instead of k times: the cost
// follows the cells and the distinct nested values, not the expanded tree.
// The counts are exactly those of k walks one at a time.
#include "refderef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "exception.h"
#include "givingback.h"

FunctionScopeHooks functionscopehooks = {nullptr, nullptr};

namespace {

constexpr uint32_t WALKFLAGS = STRUCTURED | HASOCTONION | HASFILE;

inline bool walked(const DataElement* e) { return e->rank != 0 && (e->flags & WALKFLAGS); }

// A NAMED cell whose name place holds a pointer (a quaternion keeps its real part there).
inline bool namedcell(const Cell* c) { return (c->marks & NAMED) && c->kind != KQUATERNION; }

// m counts more on a block (nothing for null or permanent blocks).
inline void inc(const void* p, int64_t m = 1) {
    if (!p) return;
    if (m == 1) {
        increment(p);
        return;
    }
    int64_t* c = &blockheader(p)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    while (v >= 0 && !__atomic_compare_exchange_n(c, &v, v + m, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
    }
}

// Drops m counts; true when the block must now be freed by the caller (the
// count reached 0, or was found at 0).
inline bool dropcount(const void* payload, int64_t m = 1) {
    int64_t* c = &blockheader(payload)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    for (;;) {
        if (v < 0) return false;
        if (v == 0) return true;
        int64_t to = v > m ? v - m : 0;
        if (__atomic_compare_exchange_n(c, &v, to, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) return to == 0;
    }
}

// Release of m counts on a pointer field of any type, nulling it when freed.
template <typename T>
inline void rel(T*& p, int64_t m = 1) {
    if (m == 1) {
        release(p);
        return;
    }
    if (!p) return;
    if (!dropcount(p, m)) return;
    freeblock(const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

// ---------------------------------------------------------------------------
// The work stack.

enum Work : int {
    W_ELEM,         // dereference a DataElement (a holder going away)
    W_DATAONLY,     // the same without its shape block
    W_CELLS,        // dereference a run of cells held per holder
    W_OWNEDCELL,    // release the blocks a dying scalar data block owns
    W_BODY,         // dereference a function body: its first record's link, then the rest
    W_BODYTAIL,     // the records after the first of a body (no first link)
    W_FREESHAPEDATA,  // release shape then data of a DataElement
    W_FREEDATA,     // release data of a DataElement
    W_FREEREC,      // release link, name and data of a record
    W_FREENAMEDATA, // release name and data of a record stored as a cell
    W_FREESUB,      // release the SubarrayBlock behind a pointer field
    W_FREEBLOCK,    // free a block that already reached 0 and null its holder
    W_DYINGBODY,    // release what a dying function body owns, then free it
    W_DROPBODY,     // give back a nested FUNCTION record's count on its body
    W_REFELEM,      // referencepoint
    W_REFCELLS,     // referencedataelems
    W_REFBODY,      // referencefun
    W_REFBODYTAIL,  // the records after the first of a body
    W_REFOWNEDCELL, // count the blocks a new scalar data block owns
};

struct Item {
    Work w;
    void* p;      // DataElement*, Cell*, or the address of a pointer field
    size_t n;
    int64_t m;    // the number of holders whose counts move at once
};

class WorkStack {
public:
    void push(Work w, void* p, size_t n = 0, int64_t m = 1) {
        if (top_ < LOCAL) {
            local_[top_++] = Item{w, p, n, m};
        } else {
            more_.push_back(Item{w, p, n, m});
            ++top_;
        }
    }
    bool pop(Item& it) {
        if (top_ == 0) return false;
        --top_;
        if (top_ >= LOCAL) {
            it = more_.back();
            more_.pop_back();
        } else {
            it = local_[top_];
        }
        return true;
    }

private:
    static constexpr size_t LOCAL = 48;
    Item local_[LOCAL];
    size_t top_ = 0;
    std::vector<Item> more_;
};

[[noreturn]] void impossible() { exceptionjump(991); }

// Number of cells from c (a FUNCTION record stored as a cell) to the record
// with flags 0 that ends its body, inclusive, within n cells.
size_t recordrun(const Cell* c, size_t n) {
    size_t k = 1;
    while (k < n && reinterpret_cast<const DataElement*>(c + k)->flags != 0) ++k;
    return k < n ? k + 1 : n;
}

// Whether releasing a file cell must close its stream: this is the last count
// on the cell's anchor (its operand block, else its path).
bool lastfileholder(const Cell* c, int64_t m) {
    const void* anchor = c->value.p[2] ? c->value.p[2] : static_cast<const void*>(c->name);
    if (!anchor) return true;
    int64_t v = blockcount(anchor);
    return v >= 0 && v <= m;
}

bool fileclosedmark(const Cell* c) {
    const void* anchor = c->value.p[2];
    return anchor && __atomic_load_n(&blockheader(anchor)->reserved, __ATOMIC_ACQUIRE) != 0;
}

void closestream(Cell* c) {
    if (c->value.p[0] && !fileclosedmark(c)) std::fclose(static_cast<FILE*>(c->value.p[0]));
    c->value.p[0] = nullptr;
}

// ---------------------------------------------------------------------------
// Taking references.

// An ADDRESS entry of a frame slot points into the data stack: it holds no blocks.
bool localaddress(const DataElement* e) { return e->rank == RK_ADDRESS && (e->flags & ISLOCAL); }

void refelem(DataElement* e, WorkStack& ws, int64_t m) {
    if (!e) return;
    if (localaddress(e)) return;
    if (!e->data) {
        inc(e->shape, m);
        return;
    }
    switch (e->rank) {
        case RK_SCALAR:
            if (namedcell(e->data)) inc(e->data->name, m);
            break;
        case RK_FUNCTION:
            ws.push(W_REFBODY, e->body, 0, m);
            inc(e->link, m);
            break;
        case RK_LOCALVARIABLE:
        case RK_LOCALADDRESS:
        case RK_ADDRESS:
        case RK_OPERATOR:
        case RK_VARIABLE:
        case RK_LABEL:
            inc(e->link, m);
            break;
        default:
            if (walked(e)) ws.push(W_REFCELLS, e->data, e->count, m);
            break;
    }
    inc(e->shape, m);
    inc(e->data, m);
}

// m counts on a nested value held by a cell: its holder block and what it holds.
void refsub(DataElement* sub, WorkStack& ws, int64_t m) {
    refelem(sub, ws, m);
    inc(sub, m);
}

// One cell's references; returns the number of cells it covers.
size_t refcell(Cell* c, size_t left, bool scalarowned, WorkStack& ws, int64_t m) {
    switch (c->kind) {
        case KSUBARRAY: {
            DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
            if (sub) refsub(sub, ws, m);
            return 1;
        }
        case KASCII: case KUNICODE: case KINTEGER: case KREAL: case KCOMPLEX:
        case KQUATERNION: case KFILLER:
            return 1;
        case KOCTONION:
            if (!(scalarowned && namedcell(c))) inc(c->name, m);
            inc(c->value.p[0], m);
            return 1;
        case KFILE: {
            if (!(scalarowned && namedcell(c))) inc(c->name, m);
            inc(c->value.p[1], m);
            DataElement* operand = static_cast<DataElement*>(c->value.p[2]);
            if (operand) refsub(operand, ws, m);
            return 1;
        }
        case RK_FUNCTION: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            inc(rec->link, m);
            ws.push(W_REFBODYTAIL, rec, 0, m);
            inc(rec->name, m);
            inc(rec->data, m);
            return recordrun(c, left);
        }
        case RK_LOCALVARIABLE: case RK_LOCALADDRESS: case RK_ADDRESS: case RK_VARIABLE:
        case RK_LABEL: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            inc(rec->name, m);
            inc(rec->data, m);
            return 1;
        }
        default:
            impossible();
    }
}

// The distinct nested values met in a run of cells, with how often each was
// met. Taking counts does not depend on their order, so a full cache hands
// an entry to the walk and takes the new value in its place.
class NestedCache {
public:
    static constexpr size_t SIZE = 8;
    // Notes one more holding of sub; returns an entry pushed out (count > 0) or {nullptr, 0}.
    std::pair<DataElement*, int64_t> note(DataElement* sub) {
        for (size_t i = 0; i < used_; ++i)
            if (subs_[i] == sub) {
                ++counts_[i];
                return {nullptr, 0};
            }
        if (used_ < SIZE) {
            subs_[used_] = sub;
            counts_[used_++] = 1;
            return {nullptr, 0};
        }
        std::pair<DataElement*, int64_t> out{subs_[next_], counts_[next_]};
        subs_[next_] = sub;
        counts_[next_] = 1;
        next_ = (next_ + 1) % SIZE;
        return out;
    }
    size_t used() const { return used_; }
    DataElement* sub(size_t i) const { return subs_[i]; }
    int64_t count(size_t i) const { return counts_[i]; }

private:
    DataElement* subs_[SIZE];
    int64_t counts_[SIZE];
    size_t used_ = 0;
    size_t next_ = 0;
};

// m counts more on everything a run of n cells reaches (skipoctonion: the
// octonion cells are left alone, their caller gives them blocks of their own).
void refcells(Cell* c, size_t n, bool skipoctonion, WorkStack& ws, int64_t m) {
    NestedCache cache;
    while (n > 0) {
        size_t k = 1;
        if (c->kind == KSUBARRAY) {
            if (DataElement* sub = static_cast<DataElement*>(c->value.p[0])) {
                auto out = cache.note(sub);
                if (out.first) refsub(out.first, ws, out.second * m);
            }
        } else if (!(skipoctonion && c->kind == KOCTONION)) {
            k = refcell(c, n, false, ws, m);
        }
        c += k;
        n -= k;
    }
    for (size_t i = 0; i < cache.used(); ++i) refsub(cache.sub(i), ws, cache.count(i) * m);
}

void refbodytail(DataElement* body, WorkStack& ws, int64_t m) {
    for (DataElement* r = body + 1; r->flags != 0; ++r) {
        if (r->rank == RK_FUNCTION) {
            // A holder of the records is a holder of the nested body too, so
            // that the body's count is the number of holders of its records.
            if (r->body) {
                inc(r->body, m);
                ws.push(W_REFBODY, r->body, 0, m);
            }
        } else {
            refelem(r, ws, m);
        }
    }
}

void runref(WorkStack& ws) {
    Item it;
    while (ws.pop(it)) {
        switch (it.w) {
            case W_REFELEM:
                refelem(static_cast<DataElement*>(it.p), ws, it.m);
                break;
            case W_REFCELLS:
                refcells(static_cast<Cell*>(it.p), it.n, false, ws, it.m);
                break;
            case W_REFOWNEDCELL:
                refcell(static_cast<Cell*>(it.p), 1, true, ws, it.m);
                break;
            case W_REFBODY: {
                DataElement* body = static_cast<DataElement*>(it.p);
                if (!body) break;
                inc(body[0].link, it.m);
                refbodytail(body, ws, it.m);
                break;
            }
            case W_REFBODYTAIL:
                refbodytail(static_cast<DataElement*>(it.p), ws, it.m);
                break;
            default:
                impossible();
        }
    }
}

// ---------------------------------------------------------------------------
// Dropping references.

// Release of a data block that dies with the blocks it owns: a scalar's cell
// blocks, a function body's own records. m holders give their counts back;
// the block dies at most once, so what it owns is released once.
void dropdata(DataElement* e, bool scalarcell, WorkStack& ws, int64_t m) {
    void* d = e->datap;
    if (!d) return;
    if (!dropcount(d, m)) return;
    if (scalarcell) {
        ws.push(W_FREEBLOCK, &e->datap);
        ws.push(W_OWNEDCELL, d);
    } else if (e->rank == RK_FUNCTION) {
        ws.push(W_FREEBLOCK, &e->datap);
        ws.push(W_DYINGBODY, d);
    } else {
        freeblock(d);
        e->datap = nullptr;
    }
}

void derefelem(DataElement* e, bool withshape, WorkStack& ws, int64_t m) {
    if (!e) return;
    if (localaddress(e)) return;
    if (!e->data) {
        if (withshape) rel(e->shape, m);
        return;
    }
    switch (e->rank) {
        case RK_SCALAR: {
            Cell* c = e->data;
            if (namedcell(c)) rel(c->name, m);
            if (withshape) rel(e->shape, m);
            dropdata(e, true, ws, m);
            return;
        }
        case RK_FUNCTION:
            ws.push(W_FREEREC, e, withshape, m);
            ws.push(W_BODY, e->body, 0, m);
            return;
        case RK_LOCALVARIABLE:
        case RK_LOCALADDRESS:
        case RK_ADDRESS:
        case RK_OPERATOR:
        case RK_VARIABLE:
        case RK_LABEL:
            rel(e->link, m);
            if (withshape) rel(e->shape, m);
            rel(e->data, m);
            return;
        default:
            if (walked(e)) {
                ws.push(withshape ? W_FREESHAPEDATA : W_FREEDATA, e, 0, m);
                ws.push(W_CELLS, e->data, e->count, m);
                return;
            }
            if (withshape) rel(e->shape, m);
            rel(e->data, m);
            return;
    }
}

// m holders give back what a nested value held by a cell (at *field) holds:
// its cells first, then its holder block.
void derefsub(void** field, WorkStack& ws, int64_t m) {
    ws.push(W_FREESUB, field, 0, m);
    ws.push(W_ELEM, *field, 0, m);
}

// One cell's release; returns the number of cells it covers.
size_t derefcell(Cell* c, size_t left, bool scalarowned, WorkStack& ws, int64_t m) {
    switch (c->kind) {
        case KSUBARRAY:
            if (c->value.p[0]) derefsub(&c->value.p[0], ws, m);
            return 1;
        case KASCII: case KUNICODE: case KINTEGER: case KREAL: case KCOMPLEX:
        case KQUATERNION: case KFILLER:
            return 1;
        case KOCTONION:
            if (!(scalarowned && namedcell(c))) rel(c->name, m);
            rel(c->value.p[0], m);
            return 1;
        case KFILE:
            if (lastfileholder(c, m)) closestream(c);
            if (!(scalarowned && namedcell(c))) rel(c->name, m);
            rel(c->value.p[1], m);
            if (c->value.p[2]) derefsub(&c->value.p[2], ws, m);
            return 1;
        case RK_FUNCTION: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            ws.push(W_FREENAMEDATA, rec, 0, m);
            ws.push(W_BODYTAIL, rec, 0, m);
            rel(rec->link, m);
            return recordrun(c, left);
        }
        case RK_LOCALVARIABLE: case RK_LOCALADDRESS: case RK_ADDRESS: case RK_VARIABLE:
        case RK_LABEL: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            rel(rec->name, m);
            rel(rec->data, m);
            return 1;
        }
        default:
            impossible();
    }
}

// Releases a run of n cells, m holders at once. The cells holding the same
// nested value are gathered, up to NESTEDGROUPS distinct values, and each is
// released once with its number of holdings; the rest of the run is pushed
// first, so the work stack grows with the nesting, not with the cells.
constexpr size_t NESTEDGROUPS = 8;

void derefcells(Cell* c, size_t n, WorkStack& ws, int64_t m) {
    void** fields[NESTEDGROUPS];
    int64_t counts[NESTEDGROUPS];
    size_t used = 0;
    size_t i = 0;
    while (i < n) {
        Cell* x = c + i;
        if (x->kind == KSUBARRAY) {
            void* sub = x->value.p[0];
            if (sub) {
                size_t j = 0;
                while (j < used && *fields[j] != sub) ++j;
                if (j == used) {
                    if (used == NESTEDGROUPS) break;
                    fields[used] = &x->value.p[0];
                    counts[used++] = 0;
                }
                ++counts[j];
            }
            ++i;
        } else if (x->kind == KFILE || x->kind == RK_FUNCTION || x->kind == RK_LOCALVARIABLE ||
                   x->kind == RK_LOCALADDRESS || x->kind == RK_ADDRESS || x->kind == RK_VARIABLE ||
                   x->kind == RK_LABEL) {
            // Cells that push work of their own go one at a time, as the first of a run.
            if (used > 0) break;
            size_t k = (x->kind == RK_FUNCTION) ? recordrun(x, n - i) : 1;
            if (i + k < n) ws.push(W_CELLS, x + k, n - i - k, m);
            derefcell(x, n - i, false, ws, m);
            return;
        } else {
            i += derefcell(x, n - i, false, ws, m);
        }
    }
    if (i < n) ws.push(W_CELLS, c + i, n - i, m);
    for (size_t j = used; j-- > 0;) derefsub(fields[j], ws, counts[j] * m);
}

void derefbodytail(DataElement* body, WorkStack& ws, int64_t m) {
    // Pushed in reverse so that the records are released first to last.
    size_t k = 1;
    while (body[k].flags != 0) ++k;
    while (--k >= 1) {
        DataElement* r = body + k;
        if (r->rank == RK_FUNCTION) {
            if (r->body) {
                ws.push(W_DROPBODY, r, 0, m);
                ws.push(W_BODY, r->body, 0, m);
            }
        } else {
            ws.push(W_ELEM, r, 0, m);
        }
    }
}

void runderef(WorkStack& ws) {
    Item it;
    while (ws.pop(it)) {
        switch (it.w) {
            case W_ELEM:
                derefelem(static_cast<DataElement*>(it.p), true, ws, it.m);
                break;
            case W_DATAONLY:
                derefelem(static_cast<DataElement*>(it.p), false, ws, it.m);
                break;
            case W_CELLS:
                derefcells(static_cast<Cell*>(it.p), it.n, ws, it.m);
                break;
            case W_OWNEDCELL:
                // The dying data block's own blocks: given back once.
                derefcell(static_cast<Cell*>(it.p), 1, true, ws, 1);
                break;
            case W_BODY: {
                DataElement* body = static_cast<DataElement*>(it.p);
                if (!body) break;
                rel(body[0].link, it.m);
                derefbodytail(body, ws, it.m);
                break;
            }
            case W_BODYTAIL:
                derefbodytail(static_cast<DataElement*>(it.p), ws, it.m);
                break;
            case W_FREESHAPEDATA: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->shape, it.m);
                rel(e->data, it.m);
                break;
            }
            case W_FREEDATA:
                rel(static_cast<DataElement*>(it.p)->data, it.m);
                break;
            case W_FREEREC: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->link, it.m);
                if (it.n) rel(e->name, it.m);
                dropdata(e, false, ws, it.m);
                break;
            }
            case W_FREENAMEDATA: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->name, it.m);
                rel(e->data, it.m);
                break;
            }
            case W_FREESUB:
                rel(*static_cast<void**>(it.p), it.m);
                break;
            case W_FREEBLOCK: {
                void** field = static_cast<void**>(it.p);
                freeblock(*field);
                *field = nullptr;
                break;
            }
            case W_DROPBODY:
                dropdata(static_cast<DataElement*>(it.p), false, ws, it.m);
                break;
            case W_DYINGBODY: {
                // The body's own blocks: nested FUNCTION records' name and link,
                // and the texts of its polar literals on the record that ends it.
                // The function's own Scope on its FUNCTIONEND record goes to
                // the symbol tables, when they take it back.
                DataElement* body = static_cast<DataElement*>(it.p);
                DataElement* r = body + 1;
                for (; r->flags != 0; ++r) {
                    if (r->rank == RK_FUNCTION) {
                        rel(r->name);
                        rel(r->link);
                    } else if (r->rank == RK_OPERATOR && r->opcode == op::FUNCTIONEND && r->link &&
                               functionscopehooks.release) {
                        functionscopehooks.release(r->link);
                        r->link = nullptr;
                    }
                }
                rel(r->datap);
                break;
            }
            default:
                impossible();
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void referencepoint(DataElement* e) {
    if (!e) return;
    WorkStack ws;
    refelem(e, ws, 1);
    runref(ws);
}

void dereferencepoint(DataElement* e) {
    if (!e) return;
    WorkStack ws;
    derefelem(e, true, ws, 1);
    runderef(ws);
}

void dereferencedata(DataElement* e) {
    if (!e) return;
    WorkStack ws;
    derefelem(e, false, ws, 1);
    runderef(ws);
}

void referencedataelems(Cell* cells, size_t n) {
    if (!cells || n == 0) return;
    WorkStack ws;
    ws.push(W_REFCELLS, cells, n);
    runref(ws);
}

void referencenonoctonion(Cell* cells, size_t n) {
    if (!cells || n == 0) return;
    WorkStack ws;
    refcells(cells, n, true, ws, 1);
    runref(ws);
}

void dereferencedataelems(Cell* cells, size_t n) {
    if (!cells || n == 0) return;
    WorkStack ws;
    ws.push(W_CELLS, cells, n);
    runderef(ws);
}

void referencefun(DataElement* body) {
    if (!body) return;
    WorkStack ws;
    ws.push(W_REFBODY, body);
    runref(ws);
}

void cleanup(DataElement* programme) {
    if (!programme) return;
    for (DataElement* r = programme; r->flags != 0; ++r) dereferencepoint(r);
}

DataElement* copyfun(DataElement* f) {
    DataElement* old = static_cast<DataElement*>(f->body);
    size_t k = f->count;
    if (k > (SIZE_MAX - sizeof(CountedBlock)) / sizeof(DataElement) - 1) exceptionjump(27);
    DataElement* copy = static_cast<DataElement*>(newblock((k + 1) * sizeof(DataElement)));
    std::memcpy(static_cast<void*>(copy), old, (k + 1) * sizeof(DataElement));
    // The header copy points at its own body and shares the header's name;
    // the rest gets the references of a new holder of the body.
    copy[0].data = reinterpret_cast<Cell*>(copy);
    referencefun(copy);
    // What a body block owns itself, the copy owns too: the function's own
    // Scope on its FUNCTIONEND record (given back by the dying copy), the
    // name and link of every FUNCTION record nested in it, and the texts of
    // its polar literals on the record that ends it.
    DataElement* r = copy + 1;
    for (; r->flags != 0; ++r) {
        if (r->rank == RK_FUNCTION) {
            inc(r->name);
            inc(r->link);
        } else if (r->rank == RK_OPERATOR && r->opcode == op::FUNCTIONEND && r->link &&
                   functionscopehooks.retain) {
            functionscopehooks.retain(r->link);
        }
    }
    inc(r->datap);
    return copy;
}

void* Reallocate(void* payload, size_t n) {
    if (!payload) return newblock(n);
    if (n > SIZE_MAX - sizeof(CountedBlock)) exceptionjump(27);
    if (blockcount(payload) == 1) {
        CountedBlock* const old = blockheader(payload);
        void* raw = allocatedwaiting([old, n] { return std::realloc(old, n + sizeof(CountedBlock)); });
        if (!raw) exceptionjump(27);
        return static_cast<CountedBlock*>(raw) + 1;
    }
    void* fresh = newblock(n);
    size_t usable = malloc_usable_size(blockheader(payload));
    size_t old = usable > sizeof(CountedBlock) ? usable - sizeof(CountedBlock) : 0;
    std::memcpy(fresh, payload, n < old ? n : old);
    return fresh;
}

Cell* copiedcells(const Cell* cells, size_t n, bool scalar) {
    Cell* copy = newcells(n);
    if (n) std::memcpy(static_cast<void*>(copy), cells, n * sizeof(Cell));
    WorkStack ws;
    if (scalar) {
        if (n) ws.push(W_REFOWNEDCELL, copy);
    } else if (n) {
        ws.push(W_REFCELLS, copy, n);
    }
    runref(ws);
    return copy;
}

void closefilecell(Cell* c) {
    if (!c || c->kind != KFILE) return;
    if (c->value.p[0] && !fileclosedmark(c)) std::fclose(static_cast<FILE*>(c->value.p[0]));
    c->value.p[0] = nullptr;
    if (c->value.p[2]) __atomic_store_n(&blockheader(c->value.p[2])->reserved, 1, __ATOMIC_RELEASE);
}
