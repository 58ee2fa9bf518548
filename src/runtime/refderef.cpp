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
//    and link belong to the enclosing body block and go when it dies.
//
// Nested values are walked with an explicit work stack, so any depth of
// nesting is handled without deep native recursion.
#include "refderef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "exception.h"

FunctionScopeHooks functionscopehooks = {nullptr, nullptr};

namespace {

constexpr uint32_t WALKFLAGS = STRUCTURED | HASOCTONION | HASFILE;

inline bool walked(const DataElement* e) { return e->rank != 0 && (e->flags & WALKFLAGS); }

// A NAMED cell whose name place holds a pointer (a quaternion keeps its real part there).
inline bool namedcell(const Cell* c) { return (c->marks & NAMED) && c->kind != KQUATERNION; }

inline void inc(const void* p) { increment(p); }

// Drops one count; true when the block must now be freed by the caller.
inline bool dropcount(const void* payload) {
    int64_t* c = &blockheader(payload)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    for (;;) {
        if (v < 0) return false;
        if (v == 0) return true;
        if (__atomic_compare_exchange_n(c, &v, v - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return v - 1 == 0;
    }
}

// Release of a pointer field of any type, nulling it when freed.
template <typename T>
inline void rel(T*& p) {
    release(p);
}

// ---------------------------------------------------------------------------
// The work stack.

enum Work : int {
    W_ELEM,         // dereference a DataElement (a holder going away)
    W_DATAONLY,     // the same without its shape block
    W_CELLS,        // dereference a run of cells held per holder
    W_OWNEDCELL,    // release the blocks a dying scalar data block owns
    W_BODY,         // dereferencefun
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
};

class WorkStack {
public:
    void push(Work w, void* p, size_t n = 0) {
        if (top_ < LOCAL) {
            local_[top_++] = Item{w, p, n};
        } else {
            more_.push_back(Item{w, p, n});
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
bool lastfileholder(const Cell* c) {
    const void* anchor = c->value.p[2] ? c->value.p[2] : static_cast<const void*>(c->name);
    if (!anchor) return true;
    int64_t v = blockcount(anchor);
    return v == 1 || v == 0;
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

void refelem(DataElement* e, WorkStack& ws) {
    if (!e) return;
    if (localaddress(e)) return;
    if (!e->data) {
        inc(e->shape);
        return;
    }
    switch (e->rank) {
        case RK_SCALAR:
            if (namedcell(e->data)) inc(e->data->name);
            break;
        case RK_FUNCTION:
            ws.push(W_REFBODY, e->body);
            inc(e->link);
            break;
        case RK_LOCALVARIABLE:
        case RK_LOCALADDRESS:
        case RK_ADDRESS:
        case RK_OPERATOR:
        case RK_VARIABLE:
        case RK_LABEL:
            inc(e->link);
            break;
        default:
            if (walked(e)) ws.push(W_REFCELLS, e->data, e->count);
            break;
    }
    inc(e->shape);
    inc(e->data);
}

// One cell's references; returns the number of cells it covers.
size_t refcell(Cell* c, size_t left, bool scalarowned, WorkStack& ws) {
    switch (c->kind) {
        case KSUBARRAY: {
            DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
            if (sub) {
                refelem(sub, ws);
                inc(sub);
            }
            return 1;
        }
        case KASCII: case KUNICODE: case KINTEGER: case KREAL: case KCOMPLEX:
        case KQUATERNION: case KFILLER:
            return 1;
        case KOCTONION:
            if (!(scalarowned && namedcell(c))) inc(c->name);
            inc(c->value.p[0]);
            return 1;
        case KFILE: {
            if (!(scalarowned && namedcell(c))) inc(c->name);
            inc(c->value.p[1]);
            DataElement* operand = static_cast<DataElement*>(c->value.p[2]);
            if (operand) {
                refelem(operand, ws);
                inc(operand);
            }
            return 1;
        }
        case RK_FUNCTION: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            inc(rec->link);
            ws.push(W_REFBODYTAIL, rec);
            inc(rec->name);
            inc(rec->data);
            return recordrun(c, left);
        }
        case RK_LOCALVARIABLE: case RK_LOCALADDRESS: case RK_ADDRESS: case RK_VARIABLE:
        case RK_LABEL: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            inc(rec->name);
            inc(rec->data);
            return 1;
        }
        default:
            impossible();
    }
}

void refbodytail(DataElement* body, WorkStack& ws) {
    for (DataElement* r = body + 1; r->flags != 0; ++r) {
        if (r->rank == RK_FUNCTION) {
            // A holder of the records is a holder of the nested body too, so
            // that the body's count is the number of holders of its records.
            if (r->body) {
                inc(r->body);
                ws.push(W_REFBODY, r->body);
            }
        } else {
            refelem(r, ws);
        }
    }
}

void runref(WorkStack& ws) {
    Item it;
    while (ws.pop(it)) {
        switch (it.w) {
            case W_REFELEM:
                refelem(static_cast<DataElement*>(it.p), ws);
                break;
            case W_REFCELLS: {
                Cell* c = static_cast<Cell*>(it.p);
                size_t n = it.n;
                while (n > 0) {
                    size_t k = refcell(c, n, false, ws);
                    c += k;
                    n -= k;
                }
                break;
            }
            case W_REFOWNEDCELL:
                refcell(static_cast<Cell*>(it.p), 1, true, ws);
                break;
            case W_REFBODY: {
                DataElement* body = static_cast<DataElement*>(it.p);
                if (!body) break;
                inc(body[0].link);
                refbodytail(body, ws);
                break;
            }
            case W_REFBODYTAIL:
                refbodytail(static_cast<DataElement*>(it.p), ws);
                break;
            default:
                impossible();
        }
    }
}

// ---------------------------------------------------------------------------
// Dropping references.

// Release of a data block that dies with the blocks it owns: a scalar's cell
// blocks, a function body's own records.
void dropdata(DataElement* e, bool scalarcell, WorkStack& ws) {
    void* d = e->datap;
    if (!d) return;
    if (!dropcount(d)) return;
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

void derefelem(DataElement* e, bool withshape, WorkStack& ws) {
    if (!e) return;
    if (localaddress(e)) return;
    if (!e->data) {
        if (withshape) rel(e->shape);
        return;
    }
    switch (e->rank) {
        case RK_SCALAR: {
            Cell* c = e->data;
            if (namedcell(c)) rel(c->name);
            if (withshape) rel(e->shape);
            dropdata(e, true, ws);
            return;
        }
        case RK_FUNCTION:
            ws.push(W_FREEREC, e, withshape);
            ws.push(W_BODY, e->body);
            return;
        case RK_LOCALVARIABLE:
        case RK_LOCALADDRESS:
        case RK_ADDRESS:
        case RK_OPERATOR:
        case RK_VARIABLE:
        case RK_LABEL:
            rel(e->link);
            if (withshape) rel(e->shape);
            rel(e->data);
            return;
        default:
            if (walked(e)) {
                ws.push(withshape ? W_FREESHAPEDATA : W_FREEDATA, e);
                ws.push(W_CELLS, e->data, e->count);
                return;
            }
            if (withshape) rel(e->shape);
            rel(e->data);
            return;
    }
}

// One cell's release; returns the number of cells it covers.
size_t derefcell(Cell* c, size_t left, bool scalarowned, WorkStack& ws) {
    switch (c->kind) {
        case KSUBARRAY:
            if (c->value.p[0]) {
                ws.push(W_FREESUB, &c->value.p[0]);
                ws.push(W_ELEM, c->value.p[0]);
            }
            return 1;
        case KASCII: case KUNICODE: case KINTEGER: case KREAL: case KCOMPLEX:
        case KQUATERNION: case KFILLER:
            return 1;
        case KOCTONION:
            if (!(scalarowned && namedcell(c))) rel(c->name);
            rel(c->value.p[0]);
            return 1;
        case KFILE:
            if (lastfileholder(c)) closestream(c);
            if (!(scalarowned && namedcell(c))) rel(c->name);
            rel(c->value.p[1]);
            if (c->value.p[2]) {
                ws.push(W_FREESUB, &c->value.p[2]);
                ws.push(W_ELEM, c->value.p[2]);
            }
            return 1;
        case RK_FUNCTION: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            ws.push(W_FREENAMEDATA, rec);
            ws.push(W_BODYTAIL, rec);
            rel(rec->link);
            return recordrun(c, left);
        }
        case RK_LOCALVARIABLE: case RK_LOCALADDRESS: case RK_ADDRESS: case RK_VARIABLE:
        case RK_LABEL: {
            DataElement* rec = reinterpret_cast<DataElement*>(c);
            rel(rec->name);
            rel(rec->data);
            return 1;
        }
        default:
            impossible();
    }
}

void derefbodytail(DataElement* body, WorkStack& ws) {
    // Pushed in reverse so that the records are released first to last.
    size_t k = 1;
    while (body[k].flags != 0) ++k;
    while (--k >= 1) {
        DataElement* r = body + k;
        if (r->rank == RK_FUNCTION) {
            if (r->body) {
                ws.push(W_DROPBODY, r);
                ws.push(W_BODY, r->body);
            }
        } else {
            ws.push(W_ELEM, r);
        }
    }
}

void runderef(WorkStack& ws) {
    Item it;
    while (ws.pop(it)) {
        switch (it.w) {
            case W_ELEM:
                derefelem(static_cast<DataElement*>(it.p), true, ws);
                break;
            case W_DATAONLY:
                derefelem(static_cast<DataElement*>(it.p), false, ws);
                break;
            case W_CELLS: {
                Cell* c = static_cast<Cell*>(it.p);
                size_t n = it.n;
                if (n == 0) break;
                // One cell now, the rest later: the stack stays as deep as the nesting.
                size_t k;
                if (n > 1) {
                    // Work out how far this cell reaches before pushing the rest.
                    k = (c->kind == RK_FUNCTION) ? recordrun(c, n) : 1;
                    if (k < n) ws.push(W_CELLS, c + k, n - k);
                }
                derefcell(c, n, false, ws);
                break;
            }
            case W_OWNEDCELL:
                derefcell(static_cast<Cell*>(it.p), 1, true, ws);
                break;
            case W_BODY: {
                DataElement* body = static_cast<DataElement*>(it.p);
                if (!body) break;
                rel(body[0].link);
                derefbodytail(body, ws);
                break;
            }
            case W_BODYTAIL:
                derefbodytail(static_cast<DataElement*>(it.p), ws);
                break;
            case W_FREESHAPEDATA: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->shape);
                rel(e->data);
                break;
            }
            case W_FREEDATA:
                rel(static_cast<DataElement*>(it.p)->data);
                break;
            case W_FREEREC: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->link);
                if (it.n) rel(e->name);
                dropdata(e, false, ws);
                break;
            }
            case W_FREENAMEDATA: {
                DataElement* e = static_cast<DataElement*>(it.p);
                rel(e->name);
                rel(e->data);
                break;
            }
            case W_FREESUB:
                rel(*static_cast<void**>(it.p));
                break;
            case W_FREEBLOCK: {
                void** field = static_cast<void**>(it.p);
                freeblock(*field);
                *field = nullptr;
                break;
            }
            case W_DROPBODY:
                dropdata(static_cast<DataElement*>(it.p), false, ws);
                break;
            case W_DYINGBODY: {
                // The body's own blocks: nested FUNCTION records' name and link.
                // The function's own Scope on its FUNCTIONEND record goes to
                // the symbol tables, when they take it back.
                DataElement* body = static_cast<DataElement*>(it.p);
                for (DataElement* r = body + 1; r->flags != 0; ++r) {
                    if (r->rank == RK_FUNCTION) {
                        rel(r->name);
                        rel(r->link);
                    } else if (r->rank == RK_OPERATOR && r->opcode == op::FUNCTIONEND && r->link &&
                               functionscopehooks.release) {
                        functionscopehooks.release(r->link);
                        r->link = nullptr;
                    }
                }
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
    refelem(e, ws);
    runref(ws);
}

void dereferencepoint(DataElement* e) {
    if (!e) return;
    WorkStack ws;
    derefelem(e, true, ws);
    runderef(ws);
}

void dereferencedata(DataElement* e) {
    if (!e) return;
    WorkStack ws;
    derefelem(e, false, ws);
    runderef(ws);
}

void referencedataelems(Cell* cells, size_t n) {
    if (!cells || n == 0) return;
    WorkStack ws;
    ws.push(W_REFCELLS, cells, n);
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

void dereferencefun(DataElement* body) {
    if (!body) return;
    WorkStack ws;
    ws.push(W_BODY, body);
    runderef(ws);
}

void referencestructa(DataElement* sub) {
    if (!sub) return;
    // The SubarrayBlock with its holder's data and shape, then what its cells reach.
    std::vector<DataElement*> todo{sub};
    while (!todo.empty()) {
        DataElement* s = todo.back();
        todo.pop_back();
        inc(s);
        inc(s->data);
        inc(s->shape);
        if (!(s->flags & (STRUCTURED | HASOCTONION)) || !s->data) continue;
        for (uint32_t i = 0; i < s->count; ++i) {
            Cell* c = &s->data[i];
            if (c->kind == KSUBARRAY && c->value.p[0]) todo.push_back(static_cast<DataElement*>(c->value.p[0]));
            else if (c->kind == KOCTONION) inc(c->value.p[0]);
        }
    }
}

void referencestruct(DataElement* e) {
    if (!e || !(e->flags & (STRUCTURED | HASOCTONION)) || !e->data) return;
    for (uint32_t i = 0; i < e->count; ++i) {
        Cell* c = &e->data[i];
        if (c->kind == KSUBARRAY) referencestructa(static_cast<DataElement*>(c->value.p[0]));
        else if (c->kind == KOCTONION) inc(c->value.p[0]);
    }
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
    // Scope on its FUNCTIONEND record (given back by the dying copy), and the
    // name and link of every FUNCTION record nested in it.
    for (DataElement* r = copy + 1; r->flags != 0; ++r) {
        if (r->rank == RK_FUNCTION) {
            inc(r->name);
            inc(r->link);
        } else if (r->rank == RK_OPERATOR && r->opcode == op::FUNCTIONEND && r->link &&
                   functionscopehooks.retain) {
            functionscopehooks.retain(r->link);
        }
    }
    return copy;
}

void* Reallocate(void* payload, size_t n) {
    if (!payload) return newblock(n);
    if (n > SIZE_MAX - sizeof(CountedBlock)) exceptionjump(27);
    if (blockcount(payload) == 1) {
        void* raw = std::realloc(blockheader(payload), n + sizeof(CountedBlock));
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

Cell* unsharedata(DataElement* e) {
    Cell* d = e->data;
    if (!d || blockcount(d) == 1) return d;
    bool scalar = e->rank == 0;
    size_t n = scalar ? 1 : e->count;
    // Cells of an array are counted per holder: the walk's counts stay with
    // this holder and move to the copy, so only the old block's count goes.
    Cell* copy;
    if (scalar) {
        copy = copiedcells(d, n, true);
        // The holder keeps its count on a NAMED name; the old block drops one holder.
        WorkStack ws;
        dropdata(e, true, ws);
        runderef(ws);
    } else {
        copy = newcells(n);
        if (n) std::memcpy(static_cast<void*>(copy), d, n * sizeof(Cell));
        release(e->data);
    }
    e->data = copy;
    return copy;
}

void closefilecell(Cell* c) {
    if (!c || c->kind != KFILE) return;
    if (c->value.p[0] && !fileclosedmark(c)) std::fclose(static_cast<FILE*>(c->value.p[0]));
    c->value.p[0] = nullptr;
    if (c->value.p[2]) __atomic_store_n(&blockheader(c->value.p[2])->reserved, 1, __ATOMIC_RELEASE);
}
