// The value model: data elements (stack entries, programme records, variable
// values), cells, and the counted blocks behind them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "opcodes.h"

// ---------------------------------------------------------------------------
// Record kinds: negative values of DataElement::rank.
enum RecordKind : int32_t {
    RK_END = -10,
    RK_LOCALVARIABLE = -9,
    RK_LOCALADDRESS = -8,
    RK_ADDRESS = -7,
    RK_OPERATOR = -6,
    RK_FUNCTION = -5,
    RK_VARIABLE = -4,
    RK_LABEL = -3,
    RK_UNUSED = -2,
    RK_INVALID = -1,
    RK_SCALAR = 0,
    RK_ARRAY = 1,
};

// Names of the record kinds, indexed by kind + 10 (12 entries of 32 bytes).
extern const char Ranks[12][32];

// ---------------------------------------------------------------------------
// Type flags (DataElement::flags).
enum TypeFlag : uint32_t {
    ISVARIABLE = 0x1,
    ISLOCAL = 0x2,
    ISADDRESS = 0x4,
    ISFUNCTION = 0x8,
    ISOPERATOR = 0x10,
    INOUT = 0x20,            // a function that uses input or output words
    COMPLEXED = 0x40,        // cells of more than one element kind
    STRUCTURED = 0x80,       // some cells are nested values
    HASASCII = 0x100,
    HASUNICODE = 0x200,
    HASINTEGER = 0x400,
    HASREAL = 0x800,
    HASCOMPLEX = 0x1000,
    HASQUATERNION = 0x2000,
    HASOCTONION = 0x4000,
    HASFUNCTION = 0x8000,
    ISSCALAR = 0x10000,
    ISONEELEMENT = 0x20000,
    ISVECTOR = 0x40000,
    ISARRAY = 0x80000,
    ISSTRUCTURE = 0x100000,  // set with STRUCTURED by the structural words
    ISEMPTY = 0x200000,
    HASFILE = 0x400000,
    ISPROBABLE = 0x800000,   // made by a generator or PROBABLY (a function: uses one)
    SAMERANK = 0x1000000,    // dyadic operands of equal rank (only in a job's combined flags)
    LEFTSCALAR = 0x2000000,
    CONDITIONAL = 0x10000000,  // a record guarded by a condition modifier
    YES = 0x20000000,          // with CONDITIONAL: runs when CHECK gave 1 (else when it gave 0)
    GLOBAL = 0x40000000,       // a function that refers to names of the base table
    GLOBALCHANGE = 0x80000000u,  // a function that assigns global names
};

// The bits of the element kinds that COMPLEXED counts: characters, numbers and
// files. A nested cell is not a kind of its own here; STRUCTURED marks it.
constexpr uint32_t ELEMENTKINDS = HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX |
                                  HASQUATERNION | HASOCTONION | HASFILE;
// The bits that say which kinds of cells a value holds (nested ones included).
constexpr uint32_t KINDFLAGS = ELEMENTKINDS | STRUCTURED;
// The bits that follow a value's shape.
constexpr uint32_t SHAPEFLAGS = ISSCALAR | ISONEELEMENT | ISVECTOR | ISARRAY | ISEMPTY;

// ---------------------------------------------------------------------------
// Cell kinds (Cell::kind). Negative kinds are records stored as cells.
enum CellKind : int32_t {
    KSUBARRAY = 1,  // `subarray`
    KASCII = 2,
    KUNICODE = 3,
    KINTEGER = 4,
    KREAL = 5,
    KCOMPLEX = 6,
    KQUATERNION = 7,
    KOCTONION = 8,
    KFILLER = 10,  // `filler`
    KFILE = 11,
};

// Representation values (Cell::representation).
enum Representation : uint16_t {
    BOOLEAN = 1,
    LOGICAL = 2,
    BINARY = 4,
    NUMBER = 8,
    CARTESIAN = 16,
    POLAR = 64,
    JULIANDATE = 512,
    FUNCTIONCODE = 4096,
};

// Mark bits (Cell::marks).
enum Mark : uint16_t {
    PROBABLE = 0x1,
    DEGREES = 0x20,
    RADIANS = 0x100,
    NAMED = 0x4000,
    IMPLICIT = 0x8000,
};

// The has-flag of a cell kind (0 for kinds without one).
constexpr uint32_t kindflag(int32_t kind) {
    switch (kind) {
        case KSUBARRAY: return STRUCTURED;
        case KASCII: return HASASCII;
        case KUNICODE: return HASUNICODE;
        case KINTEGER: return HASINTEGER;
        case KREAL: return HASREAL;
        case KCOMPLEX: return HASCOMPLEX;
        case KQUATERNION: return HASQUATERNION;
        case KOCTONION: return HASOCTONION;
        case KFILE: return HASFILE;
        default: return 0;
    }
}

// The flags of an argument that a computed result keeps: all but COMPLEXED and
// the element-kind bits (the result's own kinds replace them).
constexpr uint32_t RESULTKEPTFLAGS = ~(COMPLEXED | ELEMENTKINDS);

// Number of distinct element kinds named by a flags word (characters count).
inline int kindcount(uint32_t flags) {
    return __builtin_popcount(flags & ELEMENTKINDS);
}

// ---------------------------------------------------------------------------
// One element of a value: 40 bytes.
struct Cell {
    int32_t kind;
    uint16_t representation;
    uint16_t marks;
    union {
        char* name;   // counted name string of a NAMED cell (and file path, octonion name)
        double re;    // quaternion real part
        int64_t word0;
    };
    union {
        int64_t i[3];
        double d[3];
        void* p[3];
    } value;
};
static_assert(sizeof(Cell) == 40, "a Cell is 40 bytes");
static_assert(offsetof(Cell, kind) == 0 && offsetof(Cell, representation) == 4 &&
                  offsetof(Cell, marks) == 6 && offsetof(Cell, name) == 8 &&
                  offsetof(Cell, value) == 16,
              "Cell field order");

// A cell's header: its kind, representation and marks as one word (two cells
// with one header differ at most in their name and value), and the header of
// c set from such a word.
inline uint64_t cellheader(const Cell& c) {
    uint64_t h;
    std::memcpy(&h, &c, sizeof h);
    return h;
}
inline void setcellheader(Cell& c, uint64_t h) { std::memcpy(static_cast<void*>(&c), &h, sizeof h); }

// Convenience accessors of a cell's value area.
//  ascii      : value.i[0] low byte (read as value.i[0] & 0xFF)
//  unicode    : value.i[0] low 16 bits
//  integer    : value.i[0]
//  real       : value.d[0]
//  complex    : value.d[0], value.d[1]
//  quaternion : re, value.d[0..2]
//  octonion   : value.p[0] -> OctonionBlock payload (double[8]); name may hold a name
//  subarray   : value.p[0] -> SubarrayBlock payload (DataElement)
//  file       : name = path, value.p[0] = FILE*, value.p[1] counted ptr, value.p[2] SubarrayBlock

struct DataElement;

// ---------------------------------------------------------------------------
// The 40-byte record: stack entry, programme record, variable value.
struct DataElement {
    int32_t rank;
    uint32_t flags;
    union {
        Cell* shape;  // value: ShapeBlock payload (rank integer cells), null for rank 0
        char* name;   // record: counted name string
    };
    union {
        int16_t depth;      // value: nesting depth
        int16_t arguments;  // FUNCTION: number of arguments (negative for a NEADIC one)
        uint16_t opcode;    // OPERATOR: instruction number
    };
    union {
        uint16_t locals;   // FUNCTION: number of local variables
        uint16_t operand;  // OPERATOR: operand of the instruction
        uint16_t scope;    // VARIABLE, ADDRESS: how the name is looked up (SGIG, SAIG, SAIL, SLIL)
    };
    uint32_t count;  // value: number of cells; FUNCTION: number of records
    union {
        struct {
            uint32_t first;
            int32_t last;
        };
        void* link;  // record: counted pointer
    };
    union {
        Cell* data;      // value: DataBlock payload
        void* body;      // FUNCTION: FunctionBody payload (DataElement records)
        void* datap;     // generic
    };
};
static_assert(sizeof(DataElement) == 40, "a DataElement is 40 bytes");
static_assert(offsetof(DataElement, rank) == 0 && offsetof(DataElement, flags) == 4 &&
                  offsetof(DataElement, shape) == 8 && offsetof(DataElement, depth) == 16 &&
                  offsetof(DataElement, locals) == 18 && offsetof(DataElement, count) == 20 &&
                  offsetof(DataElement, first) == 24 && offsetof(DataElement, last) == 28 &&
                  offsetof(DataElement, link) == 24 && offsetof(DataElement, data) == 32,
              "DataElement field order");

// ---------------------------------------------------------------------------
// Counted blocks: a 16-byte header (count, reserved) in front of the payload.
struct CountedBlock {
    int64_t refcount;
    int64_t reserved;
};
static_assert(sizeof(CountedBlock) == 16, "counted block header");

inline CountedBlock* blockheader(const void* payload) {
    return reinterpret_cast<CountedBlock*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                           sizeof(CountedBlock));
}

// Reference count of a block (-777 for a missing one is the printer's business).
inline int64_t blockcount(const void* payload) {
    return __atomic_load_n(&blockheader(payload)->refcount, __ATOMIC_ACQUIRE);
}

// True when the holder may write the block in place (sole holder).
inline bool soleholder(const void* payload) {
    return payload && blockcount(payload) == 1;
}

// Make a counted block of n payload bytes, count 1. Error 27 (unwinding) when
// there is no memory. The payload is not cleared.
void* newblock(size_t n);
// The same, cleared.
void* newblockzero(size_t n);
// Make a permanent block (count -1), never freed.
void* newpermanent(size_t n);
// Typed helpers.
inline Cell* newcells(size_t n) { return static_cast<Cell*>(newblock(n * sizeof(Cell) + (n == 0))); }
inline DataElement* newsubarray() { return static_cast<DataElement*>(newblock(sizeof(DataElement))); }
inline double* newoctonion() { return static_cast<double*>(newblock(8 * sizeof(double))); }

// One more holder of the block (nothing for null or permanent blocks).
inline void increment(const void* payload) {
    if (!payload) return;
    int64_t* c = &blockheader(payload)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    while (v >= 0 && !__atomic_compare_exchange_n(c, &v, v + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
    }
}

// Frees the whole block (header and payload).
void freeblock(void* payload);

// Drop one holder of the block behind *pp; frees it and nulls *pp when the count
// reaches 0 (or was found 0). Permanent blocks are never changed.
template <typename T>
inline void release(T*& pp) {
    if (!pp) return;
    int64_t* c = &blockheader(pp)->refcount;
    int64_t v = __atomic_load_n(c, __ATOMIC_RELAXED);
    for (;;) {
        if (v < 0) return;
        if (v == 0) break;
        if (__atomic_compare_exchange_n(c, &v, v - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            if (v - 1 != 0) return;
            break;
        }
    }
    freeblock(const_cast<void*>(static_cast<const void*>(pp)));
    pp = nullptr;
}

// ---------------------------------------------------------------------------
// Counted name strings.
char* stringdup(const char* text);                       // a new counted copy of text
char* stringcat(const char* counted, const char* text);  // a new counted string: counted followed by text

// ---------------------------------------------------------------------------
// System variables: two contexts of eight slots. Slot 2 is #IO, slot 6 #CT.
constexpr int QUAD_IO = 2;
constexpr int QUAD_CT = 6;
extern DataElement quads[2][8];

// #CT read as a real (an integer converted; 1e-15 when missing).
double comparisontolerance(const DataElement* q);

// Fill the system variables of both contexts (#IO = 1, #CT = 1e-15).
void initquads();
// Give back what every slot of both contexts holds (deep, by cell kind) and
// leave the slots empty.
void releasequads();

// ---------------------------------------------------------------------------
// Small helpers for producers of values.

// Shape-class flags for a value of the given rank and count.
inline uint32_t shapeflags(int32_t rank, uint32_t count) {
    uint32_t f = 0;
    if (rank == 0) f |= ISSCALAR;
    else if (rank == 1) f |= ISVECTOR;
    else f |= ISARRAY;
    if (rank >= 1 && count == 1) f |= ISONEELEMENT;
    if (count == 0) f |= ISEMPTY;
    return f;
}

// Kind flags of n cells (COMPLEXED when more than one kind).
uint32_t cellkindflags(const Cell* cells, size_t n);

// The components of a complex, quaternion or octonion cell as stored, into
// comp: their number (2, 4 or 8), or 0 for an octonion cell without its block.
int hypercomponents(const Cell* c, double comp[8]);

// A ShapeBlock of rank integer cells holding the given lengths (count 1).
Cell* makeshape(int32_t rank, const int64_t* lengths);

// Fill e as the empty vector (rank 1, one axis of length 0, flags 0x240000).
void makeemptyvector(DataElement* e);

// Makes e the empty vector with the given kind flags (rank 1, shape [0], no data).
void emptyvector(DataElement* e, uint32_t kindflags, int16_t depth);

// Makes e a scalar value record holding one copy of the cell (a new block).
void scalarrecord(DataElement* e, const Cell& c);

// Makes e the scalar value record of the written one-cell block it takes over
// (nothing allocated).
void scalararound(DataElement* e, Cell* block);

// The bits of a double as a word.
inline int64_t bitsof(double d) {
    int64_t w;
    std::memcpy(&w, &d, sizeof w);
    return w;
}

// The one raw cell writer: a whole cell as five words (kind, representation
// and marks in one store, then the name word and the three value words), so
// that no bits of what was there before stay. The typed writers of
// scalar/cells.h are built on it.
inline void putcell(Cell& out, int32_t kind, uint16_t rep, uint16_t marks, int64_t word0, int64_t v0, int64_t v1,
                    int64_t v2) {
    uint64_t head = static_cast<uint32_t>(kind) | static_cast<uint64_t>(rep) << 32 | static_cast<uint64_t>(marks) << 48;
    std::memcpy(static_cast<void*>(&out), &head, sizeof head);
    out.word0 = word0;
    out.value.i[0] = v0;
    out.value.i[1] = v1;
    out.value.i[2] = v2;
}

// Set c to a plain integer / real cell (NUMBER, no marks, no name): the
// runtime's own cells (shapes, system variables, literals).
inline void setinteger(Cell* c, int64_t v) { putcell(*c, KINTEGER, NUMBER, 0, 0, v, 0, 0); }
inline void setreal(Cell* c, double v) { putcell(*c, KREAL, NUMBER, 0, 0, bitsof(v), 0, 0); }

// Length of axis k of a value.
inline int64_t axislength(const DataElement* e, int k) { return e->shape[k].value.i[0]; }

