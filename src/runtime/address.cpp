// The address form: the compact text of a value, a programme record or a whole
// function, used as a symbol name (AT, GET, DO, FORGET). It must come out the
// same every time for the same value; nothing reads it back. Many values share
// one form: the memo of RESULT keys its calls otherwise (memokey.h).
#include "address.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "exception.h"
#include "instructions.h"
#include "refderef.h"

namespace {

// 2^63: a whole double of smaller magnitude converts to int64_t without overflow, so it can be
// written in the integer form.
constexpr double TWO63 = 9223372036854775808.0;

// The growing text: a counted block, its capacity and the write position.
struct Text {
    // Pointers to the caller's variables, so a block grown here is the one TOAddr holds and
    // releases when an exception leaves.
    char** buffer;
    size_t* capacity;
    size_t pos;

    // Room for n more bytes and the closing zero.
    void room(size_t n) {
        // The block grows only when absent or too small, doubling from at least 64: pos 100, n 50
        // and capacity 136 need 151 bytes and get 272.
        size_t need = pos + n + 1;
        if (*buffer && need <= *capacity) return;
        size_t cap = *capacity < 64 ? 64 : *capacity;
        while (cap < need) cap *= 2;
        if (*buffer) *buffer = static_cast<char*>(Reallocate(*buffer, cap));
        else *buffer = static_cast<char*>(newblock(cap));
        *capacity = cap;
    }
    void put(char c) {
        room(1);
        (*buffer)[pos++] = c;
    }
    void put(const char* s, size_t n) {
        room(n);
        std::memcpy(*buffer + pos, s, n);
        pos += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    // An instruction's two-byte code; the unused entries (two zero bytes) write nothing.
    void code(unsigned k) {
        if (k >= 270) {
            put("??", 2);
            return;
        }
        const char* c = Addressnames[k];
        if (c[0] == 0 && c[1] == 0) return;
        put(c, 2);
    }
};

// N(v): sign, then hexadecimal digits from the least significant, "@" + digit.
int integerform(char* out, int64_t v) {
    // Each digit is 4 bits, written as '@'..'O': 26 (0x1A) gives JA, -1 gives -A, and the do-while
    // writes @ for 0. Negating in unsigned arithmetic also gives the minimum int64_t its full
    // magnitude; at most 18 bytes are written.
    int n = 0;
    uint64_t m = static_cast<uint64_t>(v);
    if (v < 0) {
        out[n++] = '-';
        m = 0 - m;
    }
    do {
        out[n++] = static_cast<char>('@' + (m & 0xF));
        m >>= 4;
    } while (m);
    out[n] = 0;
    return n;
}

void addinteger(Text& t, int64_t v) {
    char b[24];
    int n = integerform(b, v);
    t.put(b, static_cast<size_t>(n));
}

void addreal(Text& t, double x) {
    char b[64];
    int n = realtox(b, x);
    t.put(b, static_cast<size_t>(n));
}

void addrecord(Text& t, DataElement* e, int depth);

void addhyper(Text& t, const Cell* c) {
    double comp[8];
    int n = hypercomponents(c, comp);
    if (n == 0) {
        t.put("??? ");
        return;
    }
    // A POLAR cell holds magnitude and angles: written as stored.
    const char* sep = (c->representation & POLAR) ? "pqrstuv" : "ijklmno";
    // high is the last component after the first that is nonzero or NaN, so trailing zeros are
    // dropped: components 1, 2 write AiB after the backslash (and any #), and 3, 0 write only C.
    int high = 0;
    for (int j = 1; j < n; ++j)
        if (comp[j] != 0.0 || std::isnan(comp[j])) high = j;
    t.put('\\');
    if (c->representation == NUMBER) t.put('#');
    addreal(t, comp[0]);
    for (int j = 1; j <= high; ++j) {
        t.put(sep[j - 1]);
        addreal(t, comp[j]);
    }
}

void addcell(Text& t, Cell* c, int depth) {
    switch (c->kind) {
        // A nested array is written one level deeper inside parentheses; a null pointer gives an
        // empty pair.
        case KSUBARRAY: {
            DataElement* sub = static_cast<DataElement*>(c->value.p[0]);
            t.put('(');
            if (sub) addrecord(t, sub, depth + 1);
            t.put(')');
            break;
        }
        case KASCII:
            t.put('\'');
            t.put(static_cast<char>(c->value.i[0] & 0xFF));
            t.put('\'');
            break;
        case KUNICODE: {
            char b[16];
            // Only the low 16 bits, as uppercase hexadecimal between quotes; the longest, 'FFFF',
            // fits the buffer.
            int n = std::snprintf(b, sizeof b, "'%X'", static_cast<unsigned>(c->value.i[0] & 0xFFFF));
            t.put(b, static_cast<size_t>(n));
            break;
        }
        case KINTEGER:
            t.put('\\');
            addinteger(t, c->value.i[0]);
            break;
        case KREAL: {
            double x = c->value.d[0];
            t.put('\\');
            if (std::isnan(x)) {
                t.put('X');
            } else if (std::isinf(x)) {
                if (x < 0) t.put('-');
                t.put('Z');
            } else if (std::fabs(x) < TWO63 && std::floor(x) == x) {
                addinteger(t, static_cast<int64_t>(x));
            } else {
                char b[64];
                int n = rtox(b, x);
                t.put(b, static_cast<size_t>(n));
            }
            break;
        }
        case KCOMPLEX:
        case KQUATERNION:
        case KOCTONION:
            addhyper(t, c);
            break;
        default:
            t.put("??? ");
            break;
    }
}

void addvalue(Text& t, DataElement* e, int depth) {
    if (!e->data) return;
    uint32_t f = e->flags;
    // Characters go out as raw bytes, quoted only when nested; room reserves the whole count first
    // so the loop does not regrow the block byte by byte.
    if ((f & HASASCII) && !(f & (COMPLEXED | STRUCTURED))) {
        if (depth != 0) t.put('\'');
        t.room(e->count);
        for (uint32_t i = 0; i < e->count; ++i) t.put(static_cast<char>(e->data[i].value.i[0] & 0xFF));
        if (depth != 0) t.put('\'');
    } else {
        // A scalar opens with a backquote and closes with )`; a non-scalar is parenthesized only
        // when its depth field is nonzero.
        bool scalar = (f & ISSCALAR) != 0;
        if (scalar) t.put('`');
        else if (e->depth != 0) t.put('(');
        for (uint32_t i = 0; i < e->count; ++i) addcell(t, &e->data[i], depth);
        if (scalar) t.put(")`", 2);
        else if (e->depth != 0) t.put(')');
    }
    // Rank 2 or more appends the shape, each length after a '$': shape 2 3 gives [$B$C].
    if (e->rank >= 2 && !(f & ISSCALAR) && e->shape) {
        t.put('[');
        for (int k = 0; k < e->rank; ++k) {
            t.put('$');
            addinteger(t, e->shape[k].value.i[0]);
        }
        t.put(']');
    }
    if (f & CONDITIONAL) {
        t.put('?');
        t.put(f & YES ? 'y' : 'n');
    }
}

// The record's data text (a local label, CHECK's text): count bytes of its name.
void adddatatext(Text& t, const DataElement* e) {
    // strnlen stops at count bytes or an earlier zero, so the name need not be zero-terminated.
    if (!e->name || e->count == 0) return;
    t.put(e->name, strnlen(e->name, e->count));
}

void addoperator(Text& t, DataElement* e) {
    // An odd write position is padded with a space, so the two-byte codes start at an even offset.
    if (t.pos & 1) t.put(' ');
    unsigned k = e->opcode, operand = e->operand;
    // Scan, reduce and outer-product forms of ADD, MULTIPLY, AND or OR get a two-letter code of
    // their own; other forms and the axis reductions write the operand's code, then the
    // operator's.
    bool form = k == op::OUTERPRODUCT || (k >= op::SCAN && k <= op::REDUCE);
    if (form && (operand == op::ADD || operand == op::MULTIPLY || operand == op::AND || operand == op::OR)) {
        t.put(operand == op::ADD ? "Us" : operand == op::MULTIPLY ? "Rp" : operand == op::AND ? "La" : "Na", 2);
    } else if (form || (k >= op::REDUCEAXIS && k <= op::REDUCENWISELASTAXIS) || (k == op::MASK && operand != 0)) {
        t.code(operand);
        t.code(k);
    } else if (k == op::CHECK) {
        t.code(k);
        adddatatext(t, e);
    } else if (k == op::NOOP) {
        adddatatext(t, e);
    } else if (k == op::IF_YES || k == op::IF_NO) {
        if (operand == 65531) {
            t.code(k);
        } else if (e->count != 0) {
            t.code(e->count);
            t.code(operand);
        } else {
            t.code(operand);
            t.code(k);
        }
    } else {
        t.code(k);
    }
}

void addfunction(Text& t, DataElement* e, int depth) {
    // A nonzero local count leads as vA plus its integer form: two locals give vAB.
    if (e->locals) {
        t.put("vA", 2);
        addinteger(t, e->locals);
    }
    // Zero to three arguments each have a code; a negative count writes fU alone, more than three
    // write aR, the count, then fU.
    switch (e->arguments) {
        case 0: t.put("nI", 2); break;
        case 1: t.put("mO", 2); break;
        case 2: t.put("dY", 2); break;
        case 3: t.put("tR", 2); break;
        default:
            if (e->arguments < 0) {
                t.put("fU", 2);
            } else {
                t.put("aR", 2);
                addinteger(t, e->arguments);
                t.put("fU", 2);
            }
            break;
    }
    DataElement* body = static_cast<DataElement*>(e->body);
    // The body's first entry is skipped, and records are read until one whose flags are 0.
    if (body)
        for (DataElement* r = body + 1; r->flags != 0; ++r) addrecord(t, r, depth + 1);
    t.put(';');
    if (e->flags & ISOPERATOR) t.put("oP", 2);
}

long localnumber(const DataElement* e) {
    // A null datap gives -1, so the callers' +1 writes @; local 0 writes &A.
    const Cell* c = static_cast<const Cell*>(e->datap);
    return c ? static_cast<long>(c->value.i[0]) : -1;
}

void addrecord(Text& t, DataElement* e, int depth) {
    // The nesting test comes first at every level; subarrays and function bodies each raise depth
    // by one.
    if (depth > MAXADDRNESTING) exceptionjump(806);
    if (e->flags & ISEMPTY) {
        t.put('.');
        return;
    }
    switch (e->rank) {
        case RK_UNUSED: t.put('X'); return;
        case RK_INVALID: t.put('Y'); return;
        case RK_FUNCTION: addfunction(t, e, depth); return;
        case RK_VARIABLE:
            if (e->scope == op::SAIL) t.put('$');
            else if (e->scope == op::SLIL) t.put('.');
            else if (e->scope == op::SAIG) t.put('_');
            if (e->name) t.put(e->name);
            t.put(' ');
            return;
        case RK_ADDRESS:
        case RK_LABEL:
            t.put('@');
            if (e->name) t.put(e->name);
            t.put(' ');
            return;
        case RK_LOCALVARIABLE:
            t.put('&');
            addinteger(t, localnumber(e) + 1);
            return;
        case RK_LOCALADDRESS:
            t.put("@&", 2);
            addinteger(t, localnumber(e) + 1);
            return;
        case RK_OPERATOR: addoperator(t, e); return;
        default: break;
    }
    // Any other negative rank adds nothing.
    if (e->rank >= 0) addvalue(t, e, depth);
}

}  // namespace

char* TOAddr(DataElement* e, int depth, size_t* length) {
    // 136 bytes per element plus 136 is the first guess; the result is shrunk to its length plus
    // the closing zero, and a null record gives an empty text.
    size_t capacity = 136 * static_cast<size_t>(e ? e->count : 0) + 136;
    char* buffer = static_cast<char*>(newblock(capacity));
    try {
        Text t{&buffer, &capacity, 0};
        if (e) addrecord(t, e, depth);
        buffer[t.pos] = 0;
        if (length) *length = t.pos;
        return static_cast<char*>(Reallocate(buffer, t.pos + 1));
    } catch (...) {
        release(buffer);
        throw;
    }
}

int itox(char* buffer, int64_t v) { return integerform(buffer, v); }

int rtox(char* buffer, double x) {
    if (!std::isfinite(x)) return realtox(buffer, x);
    double a = std::fabs(x);
    // e estimates the binary exponent from the truncated natural logarithm, 0 for zero: for 2.5,
    // ln is 0.916, truncated 0, so e is 0 and m is 2.5/16 = 0.15625.
    int e = a == 0 ? 0 : static_cast<int>(std::trunc(std::trunc(std::log(a)) / 0.6931471805599453));
    // m = a / 2^(e+4), exactly; scaling by the power of two never overflows.
    double m = std::ldexp(a, -(e + 4));
    int n = integerform(buffer, e);
    buffer[n++] = ':';
    if (x < 0) buffer[n++] = '-';
    // At most 16 digits, stopping once the remainder is exactly 0: 0.15625 gives B then H, so 2.5
    // writes @:BH and -2.5 writes @:-BH.
    for (int i = 0; i < 16; ++i) {
        double d = std::trunc(16 * m);
        buffer[n++] = static_cast<char>('@' + static_cast<int>(d));
        m = 16 * m - d;
        if (m == 0) break;
    }
    buffer[n] = 0;
    return n;
}

int realtox(char* buffer, double x) {
    // NaN gives X, positive infinity an empty text and negative infinity a lone minus; addcell
    // writes its own Z for the infinities.
    if (std::isnan(x)) {
        buffer[0] = 'X';
        buffer[1] = 0;
        return 1;
    }
    if (std::isinf(x)) {
        if (x > 0) {
            buffer[0] = 0;
            return 0;
        }
        buffer[0] = '-';
        buffer[1] = 0;
        return 1;
    }
    if (std::fabs(x) < TWO63 && std::floor(x) == x) return integerform(buffer, static_cast<int64_t>(x));
    return rtox(buffer, x);
}
