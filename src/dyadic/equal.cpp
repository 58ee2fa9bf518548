// The equality functions: EQUIVALENT and NOTEQUIVALENT (within the tolerance
// #CT) and IDENTICAL and NOTIDENTICAL (exact), plugged into the dyadic frame.
//
// Two integers and two characters are compared exactly by all four and give a
// BOOLEAN integer. Every other numeric pair has, for the tolerant pair of
// functions, a distance v (below); EQUIVALENT gives the LOGICAL real 1 - v
// when v < #CT and 0 otherwise, NOTEQUIVALENT v when v < #CT and 1 otherwise
// (a NaN distance is never within). IDENTICAL compares components exactly,
// the narrower cell padded with zero components, two NaNs being identical;
// NOTIDENTICAL is its negation. Every rule is symmetric: the answer never
// depends on which operand holds which cell (+inf and -inf are never
// identical, a NaN is treated alike on either side).
#include <cmath>
#include <cstdint>

#include "../scalar/ordering.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// ---------------------------------------------------------------------------
// The tolerant distance of two numeric cells that are not both integers.

// Two reals: 0 when identical, else how far apart (NaN when one is NaN).
inline double realdistance(double a, double b) { return isident(a, b) ? 0.0 : std::fabs(a - b); }

// All components of v from `from` to n - 1 are 0 (-0 counts, a NaN does not).
inline bool zerofrom(const double* v, int from, int n) {
    bool zero = true;
    for (int k = from; k < n; ++k) zero &= v[k] == 0.0;
    return zero;
}

// The distance of two cells of kinds KL and KR with cartesian components a
// and b. A real against a hypercomplex value with no imaginary part compares
// the real parts; two complex values whose real (or imaginary) parts are both
// NaN compare the other parts; a complex value against a wider one with
// nothing beyond its first two components compares the same way, but one NaN
// pair beside another part pair gives NaN. Every other pair: the distance of
// the ordering keys, which is what counts operations.
template <int KL, int KR>
inline double distance(const double* a, const double* b, uint64_t& flops) {
    constexpr int NL = components(KL), NR = components(KR);
    auto keys = [&] { return std::fabs(componentkey<KL>(a, flops) - componentkey<KR>(b, flops)); };
    if constexpr (NL == 1 && NR == 1) {
        return realdistance(a[0], b[0]);
    } else if constexpr (NL == 1 || NR == 1) {
        const double* h = NL == 1 ? b : a;
        const double r = NL == 1 ? a[0] : b[0];
        return zerofrom(h, 1, NL == 1 ? NR : NL) ? realdistance(r, h[0]) : keys();
    } else if constexpr (NL == 2 && NR == 2) {
        if (std::isnan(a[0]) && std::isnan(b[0]))
            return std::isnan(a[1]) && std::isnan(b[1]) ? 0.0 : std::fabs(a[1] - b[1]);
        if (std::isnan(a[1]) && std::isnan(b[1])) return std::fabs(a[0] - b[0]);
        return keys();
    } else if constexpr (NL == 2 || NR == 2) {
        const double* h = NL == 2 ? b : a;
        if (!zerofrom(h, 2, NL == 2 ? NR : NL)) return keys();
        if (std::isnan(a[0]) && std::isnan(b[0])) return std::isnan(a[1]) && std::isnan(b[1]) ? 0.0 : NAN;
        if (std::isnan(a[1]) && std::isnan(b[1])) return std::fabs(a[0] - b[0]);
        return keys();
    } else {
        return keys();
    }
}

// Whether two exactly compared cells (integers, or characters by their
// unsigned 8-bit codes) are equal.
template <int K>
inline bool sameexact(const Cell& x, const Cell& y) {
    if constexpr (K == KINTEGER) return x.value.i[0] == y.value.i[0];
    else return (x.value.i[0] & 0xff) == (y.value.i[0] & 0xff);
}

// What EQUIVALENT and NOTEQUIVALENT make of a pair.
struct Within {
    static bool exact(bool equal) { return equal; }
    static double tolerant(double v, double ct) { return v < ct ? 1.0 - v : 0.0; }
};
struct NotWithin {
    static bool exact(bool equal) { return !Within::exact(equal); }
    static double tolerant(double v, double ct) { return v < ct ? v : 1.0; }
};

// The tolerant functions: the pairs of the comparisons, less those with a
// kind the function does not take (994).
template <class Test>
struct Tolerant : ComparisonRule {
    static constexpr bool tolerant = true;
    static constexpr bool scalarfirst = true;

    static constexpr int16_t partner(int k) { return Test::restricted(k) ? 994 : ComparisonRule::partner(k); }
    template <int KL, int KR>
    static constexpr bool defined() {
        return !Test::restricted(KL) && !Test::restricted(KR) && ComparisonRule::defined<KL, KR>();
    }
    template <int KL, int KR>
    static constexpr int norule() {
        return (Test::restricted(KL) || Test::restricted(KR)) ? 994 : ComparisonRule::norule<KL, KR>();
    }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (exactpair(KL, KR)) {
            putboolean(out, Test::exact(sameexact<KL>(x, y)));
            return HASINTEGER;
        } else {
            double a[components(KL)], b[components(KR)];
            cartesian<KL>(x, a);
            cartesian<KR>(y, b);
            putreal(out, Test::tolerant(distance<KL, KR>(a, b, flops), c.ct), LOGICAL);
            return HASREAL;
        }
    }
};

struct Equivalent : Within {
    static constexpr bool restricted(int) { return false; }
};
// NOTEQUIVALENT takes no octonions.
struct NotEquivalent : NotWithin {
    static constexpr bool restricted(int k) { return k == KOCTONION; }
};

// ---------------------------------------------------------------------------
// Identity: component by component, no tolerance.

template <int KL, int KR>
inline bool identicalcells(const Cell& x, const Cell& y) {
    if constexpr (exactpair(KL, KR)) {
        return sameexact<KL>(x, y);
    } else {
        constexpr int NL = components(KL), NR = components(KR);
        constexpr int N = NL < NR ? NL : NR;
        double a[NL], b[NR];
        cartesian<KL>(x, a);
        cartesian<KR>(y, b);
        bool same = zerofrom(a, N, NL) && zerofrom(b, N, NR);
        for (int k = 0; k < N; ++k) same &= isident(a[k], b[k]);
        return same;
    }
}

// IDENTICAL counts, for a numeric pair: nothing for two integers, complex or
// quaternion cells; 8 whenever an octonion takes part; else the wider cell's
// number of components.
template <int KL, int KR>
constexpr uint64_t identitycost() {
    if constexpr (!isnumber(KL)) return 0;
    else if constexpr (KL == KR && KL != KREAL && KL != KOCTONION) return 0;
    else return static_cast<uint64_t>(components(widerkind(KL, KR)));
}

struct Identical {
    static bool decide(bool same) { return same; }
    template <int KL, int KR>
    static constexpr uint64_t cost() { return identitycost<KL, KR>(); }
};
struct NotIdentical {
    static bool decide(bool same) { return !Identical::decide(same); }
    template <int KL, int KR>
    static constexpr uint64_t cost() { return 0; }
};

template <class Test>
struct Identity : ComparisonRule {
    static constexpr bool scalarfirst = true;

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx&, uint64_t& flops) {
        flops += Test::template cost<KL, KR>();
        putboolean(out, Test::decide(identicalcells<KL, KR>(x, y)));
        return HASINTEGER;
    }
};

using EquivalentRules = Tolerant<Equivalent>;
using NotEquivalentRules = Tolerant<NotEquivalent>;
using IdenticalRules = Identity<Identical>;
using NotIdenticalRules = Identity<NotIdentical>;

}  // namespace

DYADIC_FUNCTION(equivalent, EquivalentRules)
DYADIC_FUNCTION(notequivalent, NotEquivalentRules)
DYADIC_FUNCTION(identical, IdenticalRules)
DYADIC_FUNCTION(notidentical, NotIdenticalRules)
