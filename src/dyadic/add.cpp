// ADD: the element rules of the sum, plugged into the dyadic frame.
#include <cmath>
#include <cstdint>

#include "../runtime/numbers.h"
#include "dyadic.h"
#include "dyadic_frame.h"

namespace {

using namespace dyadicframe;

constexpr bool isnumber(int k) { return k >= KINTEGER && k <= KOCTONION; }
constexpr bool isrealkind(int k) { return k == KINTEGER || k == KREAL; }
// Number of components of a numeric kind.
constexpr int components(int k) {
    return k == KOCTONION ? 8 : k == KQUATERNION ? 4 : k == KCOMPLEX ? 2 : 1;
}
constexpr uint32_t kindbit(int k) {
    return k == KOCTONION ? HASOCTONION : k == KQUATERNION ? HASQUATERNION : k == KCOMPLEX ? HASCOMPLEX : HASREAL;
}

inline bool polar(const Cell& c) { return (c.representation & POLAR) != 0; }

template <int K>
inline double realvalue(const Cell& c) {
    if constexpr (K == KINTEGER) return static_cast<double>(c.value.i[0]);
    else return c.value.d[0];
}

// The cartesian components of a numeric cell (a cell stored in polar form is
// converted first).
template <int K>
inline void cartesian(const Cell& c, double* a) {
    if constexpr (K == KINTEGER || K == KREAL) {
        a[0] = realvalue<K>(c);
    } else if constexpr (K == KCOMPLEX) {
        a[0] = c.value.d[0];
        a[1] = c.value.d[1];
        if (polar(c)) cartesiancomplex(a, a);
    } else if constexpr (K == KQUATERNION) {
        a[0] = c.re;
        a[1] = c.value.d[0];
        a[2] = c.value.d[1];
        a[3] = c.value.d[2];
        if (polar(c)) cartesianquat(a, a);
    } else {
        const double* o = static_cast<const double*>(c.value.p[0]);
        for (int k = 0; k < 8; ++k) a[k] = o[k];
        if (polar(c)) cartesianocto(a, a);
    }
}

// A complex cell plus a real value: the complex cell's form, representation and marks.
inline void complexplusreal(Cell& out, const Cell& z, double r, uint64_t& flops) {
    const uint16_t rep = z.representation;
    const uint16_t marks = z.marks & static_cast<uint16_t>(~NAMED);
    double a[2] = {z.value.d[0], z.value.d[1]};
    if (polar(z)) {
        cartesiancomplex(a, a);
        a[0] = a[0] + r;
        polarcomplex(a, a);
    } else {
        a[0] = a[0] + r;
    }
    flops += 1;
    putcomplex(out, a[0], a[1], rep, marks);
}

// Complex plus complex, formed in cartesian form; the result takes the source
// cell's representation (and so its form) and marks.
inline void complexsum(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
    const Cell& s = c.sourceright ? y : x;
    const Cell& t = c.sourceright ? x : y;
    const uint16_t rep = s.representation;
    const uint16_t marks = s.marks & 0x3fff;
    double a[2] = {s.value.d[0], s.value.d[1]};
    double b[2] = {t.value.d[0], t.value.d[1]};
    if (polar(s)) {
        if (!polar(t)) polarcomplex(b, b);
        cartesiancomplex(a, a);
        cartesiancomplex(b, b);
        a[0] = a[0] + b[0];
        a[1] = a[1] + b[1];
        polarcomplex(a, a);
    } else {
        if (polar(t)) cartesiancomplex(b, b);
        a[0] = a[0] + b[0];
        a[1] = a[1] + b[1];
    }
    flops += 2;
    putcomplex(out, a[0], a[1], rep, marks);
}

struct AddOp {
    static constexpr uint16_t opcode = op::ADD;
    static constexpr uint32_t refuse = ISADDRESS | HASASCII | HASUNICODE;
    static constexpr bool tolerant = false;
    // In a recursion the extended scalar's part is pushed below the other.
    static constexpr bool scalarfirst = true;

    // A number can partner a nested cell; anything else is error 162.
    static constexpr int16_t partner(int k) { return isnumber(k) ? 0 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && isnumber(KR); }
    // Only an octonion result can fail (its block is allocated).
    template <int KL, int KR>
    static constexpr bool canfail() { return KL == KOCTONION || KR == KOCTONION; }

    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            // Summed in double; an integer again while the magnitude is at most
            // 2^63 (2^63 itself saturates), else a real.
            const Cell& carrier = c.carrierright ? y : x;
            const uint16_t rep = carrier.representation;
            const uint16_t marks = carrier.marks & static_cast<uint16_t>(~NAMED);
            const double s = static_cast<double>(x.value.i[0]) + static_cast<double>(y.value.i[0]);
            if (std::fabs(s) <= 0x1p63) {
                const int64_t v = s >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(s);
                putinteger(out, v, keepboolean(rep, s), marks);
                return HASINTEGER;
            }
            flops += 1;
            putreal(out, s, keepboolean(rep, s), marks);
            return HASREAL;
        } else if constexpr (isrealkind(KL) && isrealkind(KR)) {
            const double s = realvalue<KL>(x) + realvalue<KR>(y);
            flops += 1;
            putreal(out, s, NUMBER, 0);
            return HASREAL;
        } else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) {
            complexsum(out, x, y, c, flops);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && isrealkind(KR)) {
            complexplusreal(out, x, realvalue<KR>(y), flops);
            return HASCOMPLEX;
        } else if constexpr (isrealkind(KL) && KR == KCOMPLEX) {
            complexplusreal(out, y, realvalue<KL>(x), flops);
            return HASCOMPLEX;
        } else {
            // Quaternions and octonions: the components that both have are
            // added, the others come from the larger kind unchanged.
            constexpr int nl = components(KL), nr = components(KR);
            constexpr int n = nl > nr ? nl : nr;
            constexpr int both = nl < nr ? nl : nr;
            double a[8], b[8], s[8];
            cartesian<KL>(x, a);
            cartesian<KR>(y, b);
            for (int k = 0; k < both; ++k) s[k] = a[k] + b[k];
            for (int k = both; k < n; ++k) s[k] = nl > nr ? a[k] : b[k];
            flops += both;
            if constexpr (n == 8) putoctonion(out, s, NUMBER, 0);
            else putquaternion(out, s, NUMBER, 0);
            return kindbit(n == 8 ? KOCTONION : KQUATERNION);
        }
    }
};

constexpr DyadicOp addop = makeop<AddOp>(&add);

}  // namespace

void add(DataElement** psp, DataElement* record, DataElement* quads, int nested) {
    dyadicframe::run(addop, psp, record, quads, nested);
}

void vec_add(DataElement** element, DataElement* record, DataElement* quads, int t) {
    dyadicframe::work(element, record, quads, t);
}
