// The memo key of RESULT and REEVALUATE.
//
// Every part of the key is written so that a reader going from left to right
// knows where it ends: numbers as self-ending digit strings, names after their
// lengths, a value's cells after its count, a function's records up to an end
// byte. The concatenation of the arguments and the function is then one text
// that no other argument list gives, whatever bytes the arguments hold.
//
// A number is written in base 128 from its low digits: a digit that another
// follows is a byte 0x80 to 0xFF (the digit plus 0x80); the last one, below
// 124, is the byte 0x04 to 0x7F (the digit plus 4). A small number takes one
// byte. No byte of a number or a tag is 0x00 or 0x03: the key is a C string,
// and unless a name it holds has the byte 0x03 a listing writes it in the
// quoted form.
//
// The parts, each after its tag:
//   argument     S cell       a scalar of one cell, not nested, with the
//                             flags of its kind alone, at depth 0
//                W count, head, the cells' values: a vector of cells of one
//                             head, not named, with the flags of its shape
//                             and its cells' kind alone, at depth 1
//                V value      any other value
//                F function
//                A scope name the address of a name
//   value        rank*2 + (has a shape), flags, depth, count, the axis
//                lengths, then runs: a count n, a cell head, its name, and n
//                cells' values
//   cell         head, name, value
//   head         kind + representation * 16 + marks * 2^20, the eight
//                representations that cells mostly have as 0 to 7
//   name         only for a NAMED cell that holds one in its name place
//                (not a quaternion): 0 for none, else length + 1 and the bytes
//   function     (locals*2 + (an operator)) * 2^17 + arguments (zigzag),
//                then its records and BODYEND, or NOBODY
//   record       a tag (plus 0 to 3: the condition modifier), then as an
//                argument for values and functions, the scope and name of a
//                name, a local's number, or an instruction's opcode (alone
//                when its operand and third code are 0, else with them and
//                the text of CHECK and of a label's NOOP)
// A cell's value: a character or an integer (zigzag) as one number, a real
// as the bits of the double with their bytes reversed (most integral and
// short reals then take few digits), hypercomplex cells component by
// component as stored (POLAR cells their magnitude and angles), an octonion
// after a 1 (0 when it has no block), a nested value as an argument (after a
// 1, 0 when there is none), a filler as nothing.
#include "memokey.h"

#include <cstring>

#include "address.h"
#include "exception.h"
#include "opcodes.h"
#include "refderef.h"

namespace {

// The first byte of every key: a name that no listing writes with a prefix,
// and whose second byte is a tag, never "$", "." or "_".
constexpr char KEYSTART = 0x01;

// Tags of the arguments and of nested values.
constexpr char SCALAR = 'S';
constexpr char VECTOR = 'W';
constexpr char VALUE = 'V';
constexpr char FUNCTION = 'F';
constexpr char ADDRESS = 'A';
// A function without body, the end of a body.
constexpr char NOBODY = 'N';
constexpr char BODYEND = 'E';
// Tags of the records of a body, four apart: the condition modifier is added.
enum RecordTag : char {
    RSCALAR = 0x10,
    RVALUE = 0x14,
    RFUNCTION = 0x18,
    RVARIABLE = 0x1C,
    RADDRESS = 0x20,
    RLABEL = 0x24,
    RLOCAL = 0x28,
    RLOCALADDRESS = 0x2C,
    ROPCODE = 0x30,    // an instruction without operand or third code
    ROPERATOR = 0x34,  // one with them
    ROTHER = 0x38,
};

// The most bytes one number takes (64 bits, 7 a byte).
constexpr size_t NUMBERBYTES = 10;
// Cells whose bytes are made room for at once (an interrupt is looked at between them).
constexpr uint32_t CHUNK = 4096;

// Raised inside the writer when an argument cannot be keyed.
struct Unkeyable {};

inline uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

inline uint64_t realword(double d) {
    uint64_t w;
    std::memcpy(&w, &d, sizeof w);
    return __builtin_bswap64(w);
}

// The flags that tell values apart: the kinds of the cells and the shape
// class (an enclosed scalar is a vector marked as a scalar). The others
// either belong to records, are set by some producers of a value and not by
// others without a word that reads them (ISSTRUCTURE), or (ISPROBABLE) are
// cleared by the memo itself.
constexpr uint32_t KEYFLAGS = KINDFLAGS | COMPLEXED | SHAPEFLAGS;
static_assert(KEYFLAGS == 0x6F7FC0, "the bits that packedflags moves");

// The key flags moved together: bits 6 to 14, 16 to 19, 21 and 22.
inline uint64_t packedflags(uint32_t f) {
    return ((f >> 6) & 0x1FF) | ((f >> 16) & 0xF) << 9 | ((f >> 21) & 0x3) << 13;
}

// Whether a cell holds a counted name in its name place.
inline bool named(const Cell& c) { return (c.marks & NAMED) && c.kind != KQUATERNION; }

// The representations as numbers, one to one: the eight that cells mostly
// have become 0 to 7, the values 3, 5, 6 and 7 (which no cell has) take the
// places that those of the eight above 7 leave, every other stays itself.
struct RepresentationCodes {
    uint8_t code[128];
    constexpr RepresentationCodes() : code() {
        for (int r = 0; r < 128; ++r) code[r] = uint8_t(r);
        const uint8_t mostly[8] = {NUMBER, 0, BOOLEAN, LOGICAL, BINARY, CARTESIAN, POLAR, CARTESIAN | NUMBER};
        // The eight change places with 0 to 7: 0, 1, 2 and 4 are among them,
        // 3, 5, 6 and 7 take the places the others leave.
        const uint8_t freed[4] = {3, 5, 6, 7};
        int f = 0;
        for (int i = 0; i < 8; ++i) {
            code[mostly[i]] = uint8_t(i);
            if (mostly[i] >= 8) code[freed[f++]] = mostly[i];
        }
    }
};
constexpr RepresentationCodes REPRESENTATIONCODES;

inline uint64_t representationcode(uint16_t r) { return r < 128 ? REPRESENTATIONCODES.code[r] : r; }

// A cell's kind, representation and marks as one number: one byte for a
// cell without marks in one of the eight representations.
inline uint64_t headcode(const Cell& c) {
    return static_cast<uint64_t>(c.kind) | representationcode(c.representation) << 4 |
           static_cast<uint64_t>(c.marks) << 20;
}

// Bytes the value of one cell of this kind takes at most (a nested cell's
// value makes its own room); the kinds that no key tells apart stop the key.
size_t cellbytes(int32_t kind) {
    switch (kind) {
        case KASCII:
        case KUNICODE:
        case KINTEGER:
        case KREAL:
        case KSUBARRAY: return NUMBERBYTES;
        case KCOMPLEX: return 2 * NUMBERBYTES;
        case KQUATERNION: return 4 * NUMBERBYTES;
        case KOCTONION: return 1 + 8 * NUMBERBYTES;
        case KFILLER: return 0;
        default: throw Unkeyable{};  // files, records laid over cells, kinds outside the tables
    }
}

// Writes a number at p; returns the end.
inline char* putnumber(char* p, uint64_t u) {
    while (u >= 124) [[unlikely]] {
        *p++ = static_cast<char>(0x80 | (u & 0x7F));
        u >>= 7;
    }
    *p++ = static_cast<char>(u + 4);
    return p;
}

// The values of n cells of one kind, not nested, written at p (room made
// for them); returns the end.
char* putvalues(char* p, const Cell* c, uint32_t n) {
    switch (c[0].kind) {
        case KASCII:
            for (uint32_t k = 0; k < n; ++k) p = putnumber(p, uint64_t(c[k].value.i[0] & 0xFF));
            break;
        case KUNICODE:
            for (uint32_t k = 0; k < n; ++k) p = putnumber(p, uint64_t(c[k].value.i[0] & 0xFFFF));
            break;
        case KINTEGER:
            for (uint32_t k = 0; k < n; ++k) p = putnumber(p, zigzag(c[k].value.i[0]));
            break;
        case KREAL:
            for (uint32_t k = 0; k < n; ++k) p = putnumber(p, realword(c[k].value.d[0]));
            break;
        case KCOMPLEX:
            for (uint32_t k = 0; k < n; ++k) {
                p = putnumber(p, realword(c[k].value.d[0]));
                p = putnumber(p, realword(c[k].value.d[1]));
            }
            break;
        case KQUATERNION:
            for (uint32_t k = 0; k < n; ++k) {
                p = putnumber(p, realword(c[k].re));
                for (int j = 0; j < 3; ++j) p = putnumber(p, realword(c[k].value.d[j]));
            }
            break;
        case KOCTONION:
            for (uint32_t k = 0; k < n; ++k) {
                const double* o = static_cast<const double*>(c[k].value.p[0]);
                p = putnumber(p, o ? 1 : 0);
                if (o)
                    for (int j = 0; j < 8; ++j) p = putnumber(p, realword(o[j]));
            }
            break;
        default:  // a filler: nothing but its kind
            break;
    }
    return p;
}

struct Writer {
    // The buffer and its capacity, kept here and given to the caller's
    // variables whenever they change (an error may end the work at any time).
    char** owner;
    size_t* ownercapacity;
    char* buf;
    size_t cap;
    size_t pos = 0;
    uint32_t unpolled = 0;  // cells written since an interrupt was looked at

    Writer(char** buffer, size_t* capacity) : owner(buffer), ownercapacity(capacity), buf(*buffer), cap(*capacity) {
        if (!buf) grow(64);
    }
    // Room for n more bytes and the closing zero.
    void room(size_t n) {
        if (pos + n + 1 > cap) [[unlikely]] grow(pos + n + 1);
    }
    void grow(size_t need) {
        size_t c = cap < 64 ? 64 : cap;
        while (c < need) c *= 2;
        buf = static_cast<char*>(buf ? Reallocate(buf, c) : newblock(c));
        cap = c;
        *owner = buf;
        *ownercapacity = cap;
    }
    // The writes below go where room() made room.
    void byte(char c) { buf[pos++] = c; }
    void number(uint64_t u) { pos = static_cast<size_t>(putnumber(buf + pos, u) - buf); }
    // A counted name, or none.
    void name(const char* s) {
        const size_t n = s ? std::strlen(s) : 0;
        room(NUMBERBYTES + n);
        number(s ? n + 1 : 0);
        if (n) std::memcpy(buf + pos, s, n);
        pos += n;
    }

    // An interrupt stops the work, looked at every CHUNK cells or so.
    void written(uint32_t cells) {
        unpolled += cells;
        if (unpolled >= CHUNK) [[unlikely]] {
            unpolled = 0;
            pollwork();
        }
    }

    void item(DataElement* e, int depth);
    bool plainscalar(DataElement* e, char tag);
    bool plainvector(DataElement* e, int depth);
    void value(DataElement* e, int depth);
    void run(const Cell* c, uint32_t n, bool counted, int depth);
    void function(DataElement* e, int depth);
    void record(DataElement* r, int depth);
};

// A run of n cells of one head (a named cell alone): their count when
// `counted`, the head, the name, then the cells' values.
void Writer::run(const Cell* c, uint32_t n, bool counted, int depth) {
    const size_t each = cellbytes(c[0].kind);
    if (n <= CHUNK && c[0].kind != KSUBARRAY && !named(c[0])) {
        // Most runs: room for all at once.
        room(2 * NUMBERBYTES + size_t(n) * each);
        char* p = buf + pos;
        if (counted) p = putnumber(p, n);
        p = putnumber(p, headcode(c[0]));
        pos = static_cast<size_t>(putvalues(p, c, n) - buf);
        written(n);
        return;
    }
    room(2 * NUMBERBYTES);
    if (counted) number(n);
    number(headcode(c[0]));
    if (named(c[0])) name(c[0].name);
    if (c[0].kind == KSUBARRAY) {
        for (uint32_t k = 0; k < n; ++k) {
            DataElement* sub = static_cast<DataElement*>(c[k].value.p[0]);
            room(NUMBERBYTES);
            number(sub ? 1 : 0);
            if (sub) item(sub, depth + 1);
            written(1);
        }
        return;
    }
    for (uint32_t from = 0; from < n;) {
        const uint32_t m = n - from > CHUNK ? CHUNK : n - from;
        room(size_t(m) * each);
        pos = static_cast<size_t>(putvalues(buf + pos, c + from, m) - buf);
        written(m);
        from += m;
    }
}

// A scalar of one cell whose flags are those of its cell's kind alone, at
// depth 0: its tag and its cell. False (nothing written) for any other value.
bool Writer::plainscalar(DataElement* e, char tag) {
    if (e->rank != 0 || e->count != 1 || e->depth != 0 || !e->data) return false;
    const Cell& c = e->data[0];
    if ((e->flags & KEYFLAGS) != (ISSCALAR | kindflag(c.kind)) || c.kind == KSUBARRAY) return false;
    room(1);
    byte(tag);
    run(&c, 1, false, 0);
    return true;
}

// A vector of cells of one head, not named, with the flags of its shape and
// its cells' kind alone, at depth 1: its tag, count, head and values. False
// (nothing written) for any other value.
bool Writer::plainvector(DataElement* e, int depth) {
    const uint32_t n = e->count;
    if (e->rank != 1 || n == 0 || e->depth != 1 || !e->shape || !e->data) return false;
    if (e->shape[0].value.i[0] != int64_t(n)) return false;
    const Cell* c = e->data;
    if (named(c[0])) return false;
    const uint32_t expected = ISVECTOR | (n == 1 ? uint32_t(ISONEELEMENT) : 0u) | kindflag(c[0].kind);
    if ((e->flags & KEYFLAGS) != expected) return false;
    const uint64_t h = cellheader(c[0]);
    for (uint32_t k = 1; k < n; ++k)
        if (cellheader(c[k]) != h) return false;
    room(1);
    byte(VECTOR);
    run(c, n, true, depth);
    return true;
}

void Writer::value(DataElement* e, int depth) {
    if (e->count != 0 && !e->data) throw Unkeyable{};
    const bool shaped = e->rank > 0 && e->shape;
    room(4 * NUMBERBYTES);
    number(uint64_t(uint32_t(e->rank)) * 2 + shaped);
    number(packedflags(e->flags));
    number(zigzag(e->depth));
    number(e->count);
    if (shaped) {
        room(size_t(e->rank) * NUMBERBYTES);
        for (int32_t k = 0; k < e->rank; ++k) number(uint64_t(e->shape[k].value.i[0]));
    }
    const Cell* c = e->data;
    const uint32_t n = e->count;
    for (uint32_t i = 0; i < n;) {
        uint32_t end = i + 1;
        if (!named(c[i])) {
            const uint64_t h = cellheader(c[i]);
            while (end < n && cellheader(c[end]) == h) ++end;
        }
        run(c + i, end - i, true, depth);
        i = end;
    }
}

// A function: its header's counts and operator mark, then its records.
void Writer::function(DataElement* e, int depth) {
    // The arguments' count (zigzag, below 2^17) and, above it, the locals
    // and the operator mark: one byte for most functions.
    room(NUMBERBYTES + 1);
    const uint64_t marked = uint64_t(e->locals) * 2 + ((e->flags & ISOPERATOR) ? 1 : 0);
    number(marked << 17 | zigzag(e->arguments));
    DataElement* body = static_cast<DataElement*>(e->body);
    if (!body) {
        byte(NOBODY);
        return;
    }
    for (DataElement* r = body + 1; r->flags != 0; ++r) record(r, depth + 1);
    room(1);
    byte(BODYEND);
}

long localnumber(const DataElement* r) {
    const Cell* c = static_cast<const Cell*>(r->datap);
    return c ? static_cast<long>(c->value.i[0]) : -1;
}

// A record of a function's body: what its translation made of it; the
// caches that running it fills (a name's value, its scope) are left out.
void Writer::record(DataElement* r, int depth) {
    if (depth > MAXADDRNESTING) exceptionjump(806);
    const char condition = static_cast<char>((r->flags & (CONDITIONAL | YES)) >> 28);
    if (r->rank >= 0) {
        if (plainscalar(r, char(RSCALAR + condition))) return;
        room(1);
        byte(char(RVALUE + condition));
        value(r, depth);
        return;
    }
    room(1 + 3 * NUMBERBYTES);
    switch (r->rank) {
        case RK_FUNCTION:
            byte(char(RFUNCTION + condition));
            function(r, depth);
            break;
        case RK_VARIABLE:
            byte(char(RVARIABLE + condition));
            number(r->scope);
            name(r->name);
            break;
        case RK_ADDRESS:
            byte(char(RADDRESS + condition));
            number(uint64_t(r->scope) * 2 + ((r->flags & ISLOCAL) ? 1 : 0));
            name(r->name);
            break;
        case RK_LABEL:
            byte(char(RLABEL + condition));
            name(r->name);
            break;
        case RK_LOCALVARIABLE:
            byte(char(RLOCAL + condition));
            number(zigzag(localnumber(r)));
            break;
        case RK_LOCALADDRESS:
            byte(char(RLOCALADDRESS + condition));
            number(zigzag(localnumber(r)));
            break;
        case RK_OPERATOR:
            if (r->operand == 0 && r->count == 0) {
                byte(char(ROPCODE + condition));
                number(r->opcode);
                break;
            }
            byte(char(ROPERATOR + condition));
            number(r->opcode);
            number(r->operand);
            number(r->count);
            // The text of CHECK and of a label's NOOP: count bytes of its name.
            if (r->opcode == op::CHECK || r->opcode == op::NOOP) {
                const size_t n = r->name ? strnlen(r->name, r->count) : 0;
                room(NUMBERBYTES + n);
                number(n);
                if (n) std::memcpy(buf + pos, r->name, n);
                pos += n;
            }
            break;
        default:
            byte(char(ROTHER + condition));
            number(zigzag(r->rank));
            break;
    }
}

// An argument, or a value nested in one: a value, a function, or the address
// of a name (an address of a frame's slot names nothing that lasts).
void Writer::item(DataElement* e, int depth) {
    if (depth > MAXADDRNESTING) exceptionjump(806);
    if (e->rank >= 0) {
        if (plainscalar(e, SCALAR) || plainvector(e, depth)) return;
        room(1);
        byte(VALUE);
        value(e, depth);
    } else if (e->rank == RK_FUNCTION) {
        room(1);
        byte(FUNCTION);
        function(e, depth);
    } else if (e->rank == RK_ADDRESS && !(e->flags & ISLOCAL)) {
        room(1 + NUMBERBYTES);
        byte(ADDRESS);
        number(e->scope);
        name(e->name);
    } else {
        throw Unkeyable{};
    }
}

}  // namespace

size_t memokey(DataElement* arguments, int count, DataElement* function, char** buffer, size_t* capacity) {
    Writer w(buffer, capacity);
    try {
        w.room(1);
        w.byte(KEYSTART);
        for (int i = 0; i < count; ++i) w.item(arguments + i, 0);
        w.item(function, 0);
    } catch (const Unkeyable&) {
        w.buf[0] = 0;
        return 0;
    }
    w.buf[w.pos] = 0;
    return w.pos;
}
