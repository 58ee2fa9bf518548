// The truth-value functions: NOT, BOOLEAN, LOGICAL, PROBABLY, CONTRADICTION,
// and the truth tests ISBOOLEAN and ISLOGICAL. A truth value lies in [0, 1];
// BOOLEAN cells hold 0 or 1, LOGICAL cells a value in [0, 1]. Characters and
// every number kind are taken; a 16-bit character in a mixed value is passed over.
#include <atomic>
#include <cmath>
#include <memory>

#include "../runtime/backoff.h"
#include "../runtime/numbers.h"
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

inline bool truthrep(uint16_t rep) { return rep == BOOLEAN || rep == LOGICAL; }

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
inline double deviate(int64_t* state, double x, uint64_t& draws) {
    double u;
    do {
        u = static_cast<double>(PRNGS(state)) / 2147483647.0;
        ++draws;
    } while (u == x);
    return u;
}

// The probable indicator of BOOLEAN on this thread: set while the value being
// rounded has been decided by chance (on entry, or by a draw of this call).
thread_local bool probable = false;

// Whether BOOLEAN leaves a component to a draw: exactly one half, or NaN.
inline bool undecided(double x) { return x == 0.5 || x != x; }

// The rounding of BOOLEAN: 1 above one half, 0 below (so 1 above 1 and 0 below
// 0); only an undecided component is left to a draw.
inline double roundtruth(double x, int64_t* state) {
    if (undecided(x)) [[unlikely]] {
        probable = true;
        uint64_t draws = 0;
        return x > deviate(state, x, draws) ? 1 : 0;
    }
    return x > 0.5 ? 1 : 0;
}

// The draw of PROBABLY: 1 with probability x. One operation per component and
// one per deviate.
inline double drawtruth(double x, int64_t* state, uint64_t& flops) {
    flops += 1;
    if (x >= 1) return 1;
    if (x <= 0) return 0;
    return x > deviate(state, x, flops) ? 1 : 0;
}

// Every function here takes characters and numbers.
using TruthRule = CharacterAndNumberRule;

struct Complement : TruthRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (K == KASCII) {
            if (x.representation == BINARY) {
                const int64_t w = x.value.i[0];
                putcharacter(out, KASCII, (w & ~int64_t{0xFF}) | (~w & 0xFF), BINARY, x.marks);
                return HASASCII;
            }
            putboolean(out, static_cast<unsigned char>(x.value.i[0]) <= 32);
            return HASINTEGER;
        } else if constexpr (K == KINTEGER) {
            if (x.representation == BINARY) putinteger(out, ~x.value.i[0], BINARY, x.marks & MARKSKEPT);
            else putboolean(out, x.value.i[0] < 1);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            if (x.representation == BINARY)
                putcell(out, KREAL, BINARY, x.marks & MARKSKEPTNORADIANS, 0, ~bitsof(x.value.d[0]), 0, 0);
            else putreal(out, complement(x.value.d[0]), LOGICAL);
            return HASREAL;
        } else {
            // Every stored component complemented and kept inside [0, 1]; a
            // quaternion or octonion keeps a truth representation.
            const uint16_t rep = K != KCOMPLEX && truthrep(x.representation) ? x.representation : uint16_t{LOGICAL};
            mapstored<K>(out, x, rep, x.marks & MARKSKEPT, c, complement);
            return kindbit(K);
        }
    }
};

// BOOLEAN and LOGICAL agree on characters and integers.
template <int K>
inline bool truthofsimple(Cell& out, const Cell& x) {
    if constexpr (K == KASCII) {
        putboolean(out, truecharacter(x));
        return true;
    } else if constexpr (K == KINTEGER) {
        if (x.representation == BOOLEAN) out = x;
        else putboolean(out, x.value.i[0] > 0, x.marks & MARKSKEPTNORADIANS);
        return true;
    } else {
        return false;
    }
}

// Whether rounding the cell draws: an undecided stored component in a cell
// that is not BOOLEAN already, also inside a nested value.
template <int K>
bool halfcomponent(const Cell& x) {
    double a[8];
    stored<K>(x, a);
    for (int k = 0; k < components(K); ++k)
        if (undecided(a[k])) return true;
    return false;
}

long firstdraw(const Cell* cells, long n);

bool draws(const Cell& x) {
    if (x.representation == BOOLEAN && x.kind != KSUBARRAY) return false;
    switch (x.kind) {
        case KREAL: return halfcomponent<KREAL>(x);
        case KCOMPLEX: return halfcomponent<KCOMPLEX>(x);
        case KQUATERNION: return halfcomponent<KQUATERNION>(x);
        case KOCTONION: return halfcomponent<KOCTONION>(x);
        case KSUBARRAY: {
            const DataElement* v = static_cast<const DataElement*>(x.value.p[0]);
            return v->rank >= 0 && firstdraw(v->data, v->count) >= 0;
        }
        default: return false;
    }
}

// The first of n cells whose rounding draws, or -1.
long firstdraw(const Cell* cells, long n) {
    for (long i = 0; i < n; ++i)
        if (draws(cells[i])) return i;
    return -1;
}

// The indicator carries over from cell to cell, so every cell rounded after
// a draw is PROBABLE, and a slice of a split BOOLEAN must know whether an
// earlier slice draws. Every slice publishes that in its own entry of
// slicedraws (1 or 0; the main thread sets them to UNPUBLISHED before it
// posts the job) and waits only for earlier slices. Slice 0 (the main
// thread's) waits for nobody and every slice publishes before it waits, also
// when it fails, so no slice waits for ever.
//
// A vector of reals is rounded at once, the indicator as the slice finds it;
// a real rounded without the indicator is the only integer it writes (a BOOLEAN
// real is copied as it is), so at its end a slice after one that drew adds
// PROBABLE to its integers. Any other value may hold integers, BOOLEAN cells
// and nested values that cannot be told apart afterwards: each slice first
// looks through its own cells for one whose rounding draws.
enum class Watch { none, afterwards, beforehand };
constexpr long UNPUBLISHED = -2;
std::unique_ptr<std::atomic<long>[]> slicedraws;
int slicedrawsize = 0;
Watch watch = Watch::none;  // how the posted BOOLEAN learns of earlier draws

void preparedraws(Watch how) {
    if (slicedrawsize < processors) {
        slicedraws = std::make_unique<std::atomic<long>[]>(static_cast<size_t>(processors));
        slicedrawsize = processors;
    }
    for (int s = 0; s < processors; ++s) slicedraws[s].store(UNPUBLISHED, std::memory_order_relaxed);
    watch = how;
}

void publishdraw(int t, bool drew) { slicedraws[t].store(drew ? 1 : 0, std::memory_order_release); }

bool earlierdraw(int t) {
    for (int s = 0; s < t; ++s) {
        long v;
        for (int tries = 0; (v = slicedraws[s].load(std::memory_order_acquire)) == UNPUBLISHED; ++tries) backoff(tries);
        if (v > 0) return true;
    }
    return false;
}

void startboolean(const Cell* src, long lo, long hi, int t) {
    if (watch != Watch::beforehand) return;
    publishdraw(t, lo <= hi && firstdraw(src + lo, hi - lo + 1) >= 0);
    if (!probable && earlierdraw(t)) probable = true;
}

void endboolean(Cell* dst, long lo, long hi, int t, bool completed) {
    if (watch != Watch::afterwards) return;
    publishdraw(t, completed && probable);
    if (!completed || probable || !earlierdraw(t)) return;
    probable = true;
    for (long i = lo; i <= hi; ++i)
        if (dst[i].kind == KINTEGER) dst[i].marks |= PROBABLE;
}

struct Boolean : TruthRule {
    // The marks of a rounded cell: PROBABLE once the value was decided by chance.
    static uint16_t marks(const Cell& x) {
        return static_cast<uint16_t>((x.marks & MARKSKEPTNORADIANS) | (probable ? PROBABLE : 0));
    }
    static uint32_t chance() { return probable ? uint32_t{ISPROBABLE} : 0u; }
    static void startslice(const Cell* src, long lo, long hi, int t) { startboolean(src, lo, hi, t); }
    static void endslice(Cell* dst, long lo, long hi, int t, bool completed) { endboolean(dst, lo, hi, t, completed); }

    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (K == KASCII || K == KINTEGER) {
            truthofsimple<K>(out, x);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            if (x.representation == BOOLEAN) {
                out = x;
                return HASREAL;
            }
            const bool v = roundtruth(x.value.d[0], c.prng) != 0;
            putboolean(out, v, marks(x));
            return HASINTEGER | chance();
        } else {
            double a[8];
            stored<K>(x, a);
            if (x.representation == BOOLEAN) {
                // Unchanged (a new octonion block in copy mode).
                if constexpr (K == KOCTONION) putoctonionover(out, x, a, BOOLEAN, x.marks, c);
                else out = x;
                return kindbit(K);
            }
            for (int k = 0; k < components(K); ++k) a[k] = roundtruth(a[k], c.prng);
            puthyper<K, K>(out, x, a, BOOLEAN, marks(x), c);
            return kindbit(K) | chance();
        }
    }
};

struct Logical : TruthRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (K == KASCII || K == KINTEGER) {
            truthofsimple<K>(out, x);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            if (truthrep(x.representation)) out = x;
            else putreal(out, clamp(x.value.d[0]), LOGICAL, x.marks & MARKSKEPTNORADIANS);
            return HASREAL;
        } else {
            // A truth value stays as it is; an octonion always comes out LOGICAL.
            const bool truth = truthrep(x.representation);
            if (truth && K != KOCTONION) {
                out = x;
                return kindbit(K);
            }
            mapstored<K>(out, x, LOGICAL, x.marks & MARKSKEPTNORADIANS, c,
                         [truth](double v) { return truth ? v : clamp(v); });
            return kindbit(K);
        }
    }
};

struct Probably : TruthRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (K == KASCII) {
            putboolean(out, static_cast<unsigned char>(x.value.i[0]) > 32);
            return HASINTEGER;
        } else if constexpr (K == KINTEGER) {
            putboolean(out, x.value.i[0] > 0);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            putboolean(out, drawtruth(x.value.d[0], c.prng, flops) != 0, PROBABLE);
            return HASINTEGER | ISPROBABLE;
        } else {
            mapstored<K>(out, x, BOOLEAN, PROBABLE, c, [&](double v) { return drawtruth(v, c.prng, flops); });
            return kindbit(K) | ISPROBABLE;
        }
    }
};

struct Contradiction : TruthRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (!ishyperkind(K)) {
            putboolean(out, false, x.marks & MARKSKEPTNORADIANS);
            return HASINTEGER;
        } else {
            // The components enter as stored when the cell is a truth value, clamped otherwise.
            double a[8];
            stored<K>(x, a);
            const bool truth = truthrep(x.representation);
            const double m = contradictionmeasure(a, components(K), !truth);
            const uint16_t rep = K == KCOMPLEX && truth ? x.representation : uint16_t{LOGICAL};
            const uint16_t marks = x.marks & MARKSKEPTNORADIANS;
            if constexpr (K == KOCTONION) leaveoctonion(x, c);
            putreal(out, m, rep, marks);
            return HASREAL;
        }
    }
};

// The truth tests: an integer 0 or 1, BOOLEAN, no marks, for every cell.
template <class Test>
struct TruthTest : TruthRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        bool t;
        if constexpr (K == KASCII) {
            t = Test::character(x.representation, static_cast<unsigned char>(x.value.i[0]));
        } else if constexpr (K == KINTEGER) {
            // Negative integers are never 0 or 1; a LOGICAL integer must still hold 0 or 1.
            t = x.representation == BOOLEAN || static_cast<uint64_t>(x.value.i[0]) < 2;
        } else {
            double a[8];
            stored<K>(x, a);
            t = true;
            for (int k = 0; k < components(K); ++k) t = t && Test::component(a[k]);
            t = t || Test::representation(x.representation);
            if constexpr (K == KOCTONION) leaveoctonion(x, c);
        }
        putboolean(out, t);
        return HASINTEGER;
    }
};
struct BooleanTest {
    static bool character(uint16_t rep, unsigned code) { return rep == BINARY && code < 2; }
    static bool representation(uint16_t rep) { return rep == BOOLEAN; }
    static bool component(double v) { return v == 0 || v == 1; }
};
struct LogicalTest {
    static bool character(uint16_t, unsigned) { return false; }
    static bool representation(uint16_t rep) { return (rep & (BOOLEAN | LOGICAL)) != 0; }
    static bool component(double v) { return v >= 0 && v <= 1; }
};
using IsBoolean = TruthTest<BooleanTest>;
using IsLogical = TruthTest<LogicalTest>;

}  // namespace

MONADIC_FUNCTION(Not, Complement)
MONADIC_FUNCTION(logical, Logical)
MONADIC_FUNCTION(probably, Probably)
MONADIC_FUNCTION(contradiction, Contradiction)
MONADIC_FUNCTION(isboolean, IsBoolean)
MONADIC_FUNCTION(islogical, IsLogical)

// BOOLEAN: the argument's ISPROBABLE starts the indicator; a draw anywhere in
// the value (nested values included) makes the result ISPROBABLE.
void boolean(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    probable = (top->flags & ISPROBABLE) != 0;
    if (top->rank >= 0 && splitting(top->count)) {
        // The previous job may still be a BOOLEAN whose slices read watch and
        // slicedraws: collect it first (the split would wait for it anyway).
        wait_for_coprocessors();
        watch = Watch::none;
        const uint32_t f = top->flags;
        if (!probable && (f & (HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION | STRUCTURED))) {
            const bool reals = !monadic::percellpath(f) && (f & ELEMENTKINDS) == HASREAL;
            preparedraws(reals ? Watch::afterwards : Watch::beforehand);
        }
    }
    monadic::run<Boolean>(top, record, quads, copy);
    if (probable) top->flags |= ISPROBABLE;
}

void vec_boolean(DataElement*, DataElement*, DataElement*, int t) {
    probable = (postedjob().combined & ISPROBABLE) != 0;
    monadic::work<Boolean>(t, prngstate());
    if (probable) from_coprocessor[t].producedflags |= ISPROBABLE;
}
