// Out-of-line helpers of the value model: counted blocks, name strings, the
// record-kind names and the system variables.
#include "value.h"

#include <cstdlib>
#include <cstring>

#include "exception.h"
#include "givingback.h"
#include "refderef.h"

// Makes and frees counted blocks (a 16-byte header holding the count in front of each payload),
// builds counted name strings, fills and empties the two contexts of system variables, and gives
// producers of values small builders for shapes, kind flags, empty vectors and one-cell scalar
// records. Every block starts at count 1, except permanent ones at -1, which increment and release
// leave alone.
const char Ranks[12][32] = {
    "END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS", "OPERATOR", "FUNCTION",
    "VARIABLE", "LABEL",          "UNUSED",        "INVALID", "SCALAR",   "ARRAY",
};

DataElement quads[2][8];

// ---------------------------------------------------------------------------
// Counted blocks.

namespace {

size_t withheader(size_t n) {
    // Rejects a payload too big to fit a size_t once the header is added: n = SIZE_MAX - 10 jumps
    // with 27 instead of wrapping.
    if (n > SIZE_MAX - sizeof(CountedBlock)) exceptionjump(27);
    return sizeof(CountedBlock) + n;
}

// A failed allocation is 27, or the interrupt's report when an interrupt
// ended its wait for storage being given back (exceptionjump).
void* counted(void* raw) {
    if (!raw) exceptionjump(27);
    CountedBlock* h = static_cast<CountedBlock*>(raw);
    // The maker is the first holder; the payload returned starts just past the header.
    h->refcount = 1;
    h->reserved = 0;
    return h + 1;
}

}  // namespace

void* newblock(size_t n) {
    const size_t whole = withheader(n);
    return counted(allocatedwaiting([whole] { return std::malloc(whole); }));
}

// Cleared by the allocator, which leaves memory that is known to be zero
// untouched: a large table stays unwritten until its entries are used.
void* newblockzero(size_t n) {
    const size_t whole = withheader(n);
    return counted(allocatedwaiting([whole] { return std::calloc(1, whole); }));
}

void* newpermanent(size_t n) {
    void* p = newblockzero(n);
    // A count of -1 makes increment and release skip the block, so it is never freed.
    blockheader(p)->refcount = -1;
    return p;
}

void freeblock(void* payload) {
    if (!payload) return;
    // The malloc'd pointer is the header, 16 bytes before the payload.
    std::free(blockheader(payload));
}

// ---------------------------------------------------------------------------
// Counted name strings.

char* stringdup(const char* text) {
    // A null text gives a one-byte block holding only the terminator.
    if (!text) text = "";
    size_t n = std::strlen(text);
    char* s = static_cast<char*>(newblock(n + 1));
    std::memcpy(s, text, n + 1);
    return s;
}

char* stringcat(const char* counted, const char* text) {
    if (!counted) counted = "";
    if (!text) text = "";
    size_t a = std::strlen(counted), b = std::strlen(text);
    // Rejects a joined length that, with the terminator and header, would not fit a size_t.
    if (b > SIZE_MAX - sizeof(CountedBlock) - 1 - a) exceptionjump(27);
    char* s = static_cast<char*>(newblock(a + b + 1));
    std::memcpy(s, counted, a);
    std::memcpy(s + a, text, b + 1);
    return s;
}

// ---------------------------------------------------------------------------
// System variables.

double comparisontolerance(const DataElement* q) {
    if (!q) return 1e-15;
    const DataElement& ct = q[QUAD_CT];
    // Falls back when the slot is unfilled (flags 0), a record (negative rank), without data or
    // empty.
    if (ct.flags == 0 || ct.rank < 0 || !ct.data || ct.count == 0) return 1e-15;
    const Cell& c = ct.data[0];
    // An integer #CT is converted, e.g. 2 gives 2.0.
    if (c.kind == KINTEGER) return static_cast<double>(c.value.i[0]);
    if (c.kind == KREAL) return c.value.d[0];
    return 1e-15;
}

// A named scalar system variable of one cell.
static void makesystemscalar(DataElement* e, const char* name, bool real) {
    Cell c;
    if (real) {
        setreal(&c, 1e-15);
        c.representation = LOGICAL;
    } else {
        setinteger(&c, 1);
    }
    // The name is a permanent block, so dropping a holder's count on it never frees it.
    c.marks = NAMED;
    c.name = const_cast<char*>(name);
    scalarrecord(e, c);
}

// The system variables' names: permanent strings, made once and never counted.
static char* permanentname(const char* text) {
    size_t n = std::strlen(text);
    char* s = static_cast<char*>(newpermanent(n + 1));
    std::memcpy(s, text, n + 1);
    return s;
}

void releasequads() {
    for (auto& context : quads)
        for (DataElement& q : context) {
            // Counts are given back before zeroing; the zeroed slot has flags 0, which
            // comparisontolerance treats as missing.
            dereferencepoint(&q);
            std::memset(&q, 0, sizeof(DataElement));
        }
}

void initquads() {
    // Releasing first means a second call does not keep the previous values' blocks.
    releasequads();
    for (int k = 0; k < 2; ++k) {
        // The static locals make each name once, and both contexts share that one block.
        static char* const ioname = permanentname("#IO");
        static char* const ctname = permanentname("#CT");
        makesystemscalar(&quads[k][QUAD_IO], ioname, false);
        makesystemscalar(&quads[k][QUAD_CT], ctname, true);
    }
}

// ---------------------------------------------------------------------------
// Small helpers for producers of values.

uint32_t cellkindflags(const Cell* cells, size_t n) {
    uint32_t f = 0;
    for (size_t i = 0; i < n; ++i) f |= kindflag(cells[i].kind);
    // Only element kinds count: integers with reals gives COMPLEXED, integers with nested cells
    // does not.
    if (kindcount(f) > 1) f |= COMPLEXED;
    return f;
}

int hypercomponents(const Cell* c, double comp[8]) {
    switch (c->kind) {
        case KCOMPLEX:
            comp[0] = c->value.d[0];
            comp[1] = c->value.d[1];
            return 2;
        case KQUATERNION:
            comp[0] = c->re;
            comp[1] = c->value.d[0];
            comp[2] = c->value.d[1];
            comp[3] = c->value.d[2];
            return 4;
        default: {
            // Every other kind is read as an octonion block; a null block gives 0.
            const double* o = static_cast<const double*>(c->value.p[0]);
            if (!o) return 0;
            for (int j = 0; j < 8; ++j) comp[j] = o[j];
            return 8;
        }
    }
}

Cell* makeshape(int32_t rank, const int64_t* lengths) {
    // A scalar (rank 0) or a record has no shape block.
    if (rank <= 0) return nullptr;
    Cell* s = newcells(static_cast<size_t>(rank));
    // Null lengths give every axis length 0.
    for (int32_t k = 0; k < rank; ++k) setinteger(&s[k], lengths ? lengths[k] : 0);
    return s;
}

void makeemptyvector(DataElement* e) {
    DataElement v;
    emptyvector(&v, 0, 1);
    try {
        // newcells(0) still allocates a one-byte payload, so data is non-null, unlike
        // emptyvector's.
        v.data = newcells(0);
    } catch (...) {
        // The shape is freed if allocating the data throws, then the error goes on.
        freeblock(v.shape);
        throw;
    }
    *e = v;
}

void emptyvector(DataElement* e, uint32_t kindflags, int16_t depth) {
    int64_t zero = 0;
    // The shape is made before e is touched, so a failed allocation leaves e as it was.
    Cell* shape = makeshape(1, &zero);
    std::memset(e, 0, sizeof *e);
    e->rank = 1;
    e->flags = ISVECTOR | ISEMPTY | kindflags;
    e->shape = shape;
    e->depth = depth;
    e->count = 0;
    e->first = 0;
    // last = -1 with first = 0 is the empty range of cells.
    e->last = -1;
    e->data = nullptr;
}

void scalarrecord(DataElement* e, const Cell& c) {
    Cell* d = newcells(1);
    *d = c;
    scalararound(e, d);
}

void scalararound(DataElement* e, Cell* block) {
    // Clears every union word, so no bits of what was there stay.
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->rank = 0;
    e->flags = ISSCALAR | kindflag(block->kind);
    e->shape = nullptr;
    e->depth = 0;
    e->count = 1;
    e->first = 0;
    e->last = 0;
    e->data = block;
}
