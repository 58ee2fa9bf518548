// The truth-value functions: NOT, BOOLEAN, LOGICAL, PROBABLY, CONTRADICTION,
// and the truth tests ISBOOLEAN and ISLOGICAL. A truth value lies in [0, 1];
// BOOLEAN cells hold 0 or 1, LOGICAL cells a value in [0, 1].
#include <cmath>

#include "../machine/coprocessor.h"
#include "../runtime/numbers.h"
#include "cellwriters.h"

namespace monadic {
namespace {

// Truth of a character: a BINARY character is a bit pattern (true when not 0),
// any other is true above blank.
inline bool truecharacter(const Cell& c) {
    unsigned code = static_cast<unsigned char>(c.value.i[0]);
    return c.representation == BINARY ? code != 0 : code > 32;
}

// Complement and clamp of one component (NaN stays NaN).
inline double complement(double x) { return x > 1 ? 0.0 : x < 0 ? 1.0 : 1.0 - x; }
inline double clamp(double x) { return x > 1 ? 1.0 : x < 0 ? 0.0 : x; }

// One deviate in (0, 1) that differs from x.
inline double deviate(int64_t* state, double x) {
    double u;
    do u = static_cast<double>(PRNGS(state)) / 2147483647.0;
    while (u == x);
    return u;
}

// The calling thread's probable indicator of BOOLEAN: set while the value being
// rounded has been decided by chance (on entry, or by a draw of this call).
thread_local bool probable = false;

// Rounding of BOOLEAN: a draw decides exactly one half (and NaN).
inline double roundtruth(double x, int64_t* state) {
    if (x > 1) return 1;
    if (x < 0.5) return 0;
    if (x > 0.5) return 1;
    probable = true;
    return x > deviate(state, x) ? 1 : 0;
}

// The draw of PROBABLY: 1 with probability x.
inline double drawtruth(double x, int64_t* state, uint64_t& flops) {
    flops += 1;
    if (x >= 1) return 1;
    if (x <= 0) return 0;
    double u;
    do {
        u = static_cast<double>(PRNGS(state)) / 2147483647.0;
        flops += 1;
    } while (u == x);
    return x > u ? 1 : 0;
}

// ---------------------------------------------------------------------------

struct Not : RuleBase {
    static constexpr int opcode = op::NOT;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) {
        if (in.representation == BINARY) {
            int64_t w = in.value.i[0];
            return putascii(out, (w & ~int64_t{0xFF}) | (~w & 0xFF), in.representation, in.marks);
        }
        return putinteger(out, static_cast<unsigned char>(in.value.i[0]) <= 32, BOOLEAN, 0);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        if (in.representation == BINARY) return putinteger(out, ~in.value.i[0], BINARY, in.marks & MARKSKEPT);
        return putinteger(out, in.value.i[0] < 1, BOOLEAN, 0);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        if (in.representation == BINARY) {
            int64_t w = ~bitsof(in.value.d[0]);
            put(out, KREAL, BINARY, in.marks & MARKSKEPTNORADIANS, 0, w, 0, 0);
            return HASREAL;
        }
        return putreal(out, complement(in.value.d[0]), LOGICAL, 0);
    }
    // Every component complemented and kept in [0, 1]; a truth representation
    // stays, any other becomes LOGICAL.
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        double y[8];
        int n = components(in, y);
        for (int k = 0; k < n; ++k) y[k] = complement(y[k]);
        uint16_t rep = in.kind != KCOMPLEX && truthrep(in.representation) ? in.representation : uint16_t{LOGICAL};
        return puthyper(in, out, y, rep, in.marks & MARKSKEPT, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

// BOOLEAN and LOGICAL agree on characters and integers.
inline uint32_t truthofcharacter(const Cell& in, Cell& out) { return putinteger(out, truecharacter(in), BOOLEAN, 0); }
inline uint32_t truthofinteger(const Cell& in, Cell& out) {
    if (in.representation == BOOLEAN) {
        out = in;
        return HASINTEGER;
    }
    return putinteger(out, in.value.i[0] > 0, BOOLEAN, in.marks & MARKSKEPTNORADIANS);
}

struct Boolean : RuleBase {
    static constexpr int opcode = op::BOOLEAN;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    // The marks of a rounded cell: PROBABLE once the value was decided by chance.
    static uint16_t marks(const Cell& in) {
        return static_cast<uint16_t>((in.marks & MARKSKEPTNORADIANS) | (probable ? PROBABLE : 0));
    }
    static uint32_t chance() { return probable ? uint32_t{ISPROBABLE} : 0u; }

    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) { return truthofcharacter(in, out); }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) { return truthofinteger(in, out); }
    static uint32_t real(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        if (in.representation == BOOLEAN) {
            out = in;
            return HASREAL;
        }
        int64_t v = roundtruth(in.value.d[0], ctx.prng) != 0;
        return putinteger(out, v, BOOLEAN, marks(in)) | chance();
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        if (in.representation == BOOLEAN) {
            if (in.kind != KOCTONION) {
                out = in;
                return kindflag(in.kind);
            }
            double y[8];
            components(in, y);
            return puthyper(in, out, y, BOOLEAN, in.marks, ctx);
        }
        double y[8];
        int n = components(in, y);
        for (int k = 0; k < n; ++k) y[k] = roundtruth(y[k], ctx.prng);
        return puthyper(in, out, y, BOOLEAN, marks(in), ctx) | chance();
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

struct Logical : RuleBase {
    static constexpr int opcode = op::LOGICAL;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) { return truthofcharacter(in, out); }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) { return truthofinteger(in, out); }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        if (truthrep(in.representation)) {
            out = in;
            return HASREAL;
        }
        return putreal(out, clamp(in.value.d[0]), LOGICAL, in.marks & MARKSKEPTNORADIANS);
    }
    // An octonion always comes out LOGICAL; the other kinds keep a truth representation.
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        bool truth = truthrep(in.representation);
        if (truth && in.kind != KOCTONION) {
            out = in;
            return kindflag(in.kind);
        }
        double y[8];
        int n = components(in, y);
        if (!truth)
            for (int k = 0; k < n; ++k) y[k] = clamp(y[k]);
        return puthyper(in, out, y, LOGICAL, in.marks & MARKSKEPTNORADIANS, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

struct Probably : RuleBase {
    static constexpr int opcode = op::PROBABLY;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, static_cast<unsigned char>(in.value.i[0]) > 32, BOOLEAN, 0);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, in.value.i[0] > 0, BOOLEAN, 0);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        int64_t v = drawtruth(in.value.d[0], ctx.prng, flops) != 0;
        return putinteger(out, v, BOOLEAN, PROBABLE) | ISPROBABLE;
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        double y[8];
        int n = components(in, y);
        for (int k = 0; k < n; ++k) y[k] = drawtruth(y[k], ctx.prng, flops);
        return puthyper(in, out, y, BOOLEAN, PROBABLE, ctx) | ISPROBABLE;
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

struct Contradiction : RuleBase {
    static constexpr int opcode = op::CONTRADICTION;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static uint32_t plain(const Cell& in, Cell& out) {
        return putinteger(out, 0, BOOLEAN, in.marks & MARKSKEPTNORADIANS);
    }
    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) { return plain(in, out); }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) { return plain(in, out); }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) { return plain(in, out); }
    // The components enter as stored when the cell is a truth value, clamped otherwise.
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        const Cell a = in;
        double y[8];
        int n = components(a, y);
        bool truth = truthrep(a.representation);
        double m = contradictionmeasure(y, n, !truth);
        uint16_t rep = a.kind == KCOMPLEX && truth ? a.representation : uint16_t{LOGICAL};
        dropoctonion(a, ctx);
        return putreal(out, m, rep, a.marks & MARKSKEPTNORADIANS);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

// The truth tests: an integer 0 or 1, BOOLEAN, no marks, for every cell.
template <bool (*Test)(const Cell&, const double*, int)>
struct TruthTest : RuleBase {
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }
    static uint32_t answer(const Cell& in, Cell& out, const Context& ctx) {
        const Cell a = in;
        double y[8];
        int n = a.kind >= KCOMPLEX ? components(a, y) : 0;
        bool t = Test(a, y, n);
        dropoctonion(a, ctx);
        return putinteger(out, t, BOOLEAN, 0);
    }
    static uint32_t ascii(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
    static uint32_t integer(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
    static uint32_t real(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t&) { return answer(in, out, ctx); }
};

inline bool zeroorone(double x) { return x == 0 || x == 1; }
inline bool unitinterval(double x) { return x >= 0 && x <= 1; }

bool booleantest(const Cell& c, const double* y, int n) {
    switch (c.kind) {
        case KASCII: return c.representation == BINARY && static_cast<unsigned char>(c.value.i[0]) < 2;
        case KINTEGER: return c.representation == BOOLEAN || static_cast<uint64_t>(c.value.i[0]) < 2;
        case KREAL: return c.representation == BOOLEAN || zeroorone(c.value.d[0]);
        default:
            if (c.representation == BOOLEAN) return true;
            for (int k = 0; k < n; ++k)
                if (!zeroorone(y[k])) return false;
            return true;
    }
}

bool logicaltest(const Cell& c, const double* y, int n) {
    bool rep = (c.representation & (BOOLEAN | LOGICAL)) != 0;
    switch (c.kind) {
        case KASCII: return false;
        case KINTEGER: return c.representation == BOOLEAN || static_cast<uint64_t>(c.value.i[0]) < 2;
        case KREAL: return rep || unitinterval(c.value.d[0]);
        default:
            if (rep) return true;
            for (int k = 0; k < n; ++k)
                if (!unitinterval(y[k])) return false;
            return true;
    }
}

struct IsBoolean : TruthTest<booleantest> {
    static constexpr int opcode = op::ISBOOLEAN;
};
struct IsLogical : TruthTest<logicaltest> {
    static constexpr int opcode = op::ISLOGICAL;
};

}  // namespace
}  // namespace monadic

MONADIC_PAIR(Not, vec_not, Not)
MONADIC_PAIR(logical, vec_logical, Logical)
MONADIC_PAIR(probably, vec_probably, Probably)
MONADIC_PAIR(contradiction, vec_contradiction, Contradiction)
MONADIC_PAIR(isboolean, vec_isboolean, IsBoolean)
MONADIC_PAIR(islogical, vec_islogical, IsLogical)

// BOOLEAN: the argument's ISPROBABLE starts the indicator; a draw anywhere in
// the value (nested values included) makes the result ISPROBABLE.
void boolean(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    monadic::probable = (top->flags & ISPROBABLE) != 0;
    monadic::driver<monadic::Boolean>(top, record, quads, copy);
    if (monadic::probable) top->flags |= ISPROBABLE;
}
void vec_boolean(DataElement*, DataElement*, DataElement*, int t) {
    monadic::probable = (to_coprocessors.combined & ISPROBABLE) != 0;
    monadic::worker<monadic::Boolean>(t);
    if (monadic::probable) from_coprocessor[t].producedflags |= ISPROBABLE;
}
