// The ordering comparisons LESS, NOTLESS, GREATER and NOTGREATER: each is its
// decision on the difference of a pair (scalar/ordering.h) and its operation count,
// plugged into the dyadic frame. A compared pair gives the integer 0 or 1
// (BOOLEAN, no marks).
#include <cstdint>

#include "../scalar/ordering.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// Beyond the keys, LESS counts for a pair: 3 for two integer or real keys, 4
// for one of them against a quaternion or octonion, 4 for one of them against
// a complex (7 for a complex left cell against an integer), 5 for two
// hypercomplex keys; a complex cell stored exactly in polar form counts one
// less where it meets an integer, a real or another complex cell.
template <int KL, int KR>
inline uint64_t lesspaircost(const Cell& x, const Cell& y) {
    auto p = [](const Cell& c) -> uint64_t { return c.representation == POLAR ? 1 : 0; };
    if constexpr (exactpair(KL, KR)) return 0;
    else if constexpr (isrealkind(KL) && isrealkind(KR)) return 3;
    else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) return 5 - p(x) - p(y);
    else if constexpr (KL == KCOMPLEX && KR == KINTEGER) return 7 - p(x);
    else if constexpr (KL == KCOMPLEX && isrealkind(KR)) return 4 - p(x);
    else if constexpr (isrealkind(KL) && KR == KCOMPLEX) return 4 - p(y);
    else if constexpr (isrealkind(KL) || isrealkind(KR)) return 4;
    else return 5;
}

// The four decisions. NOTLESS and NOTGREATER are the complements of LESS and
// GREATER on every pair, a NaN difference included.
struct Less {
    static bool decide(Difference g) { return below(g); }
    template <int KL, int KR>
    static uint64_t paircost(const Cell& x, const Cell& y) { return lesspaircost<KL, KR>(x, y); }
};
struct NotLess {
    static bool decide(Difference g) { return !below(g); }
    template <int KL, int KR>
    static uint64_t paircost(const Cell&, const Cell&) { return 0; }
};
struct Greater {
    static bool decide(Difference g) { return above(g); }
    template <int KL, int KR>
    static uint64_t paircost(const Cell&, const Cell&) { return 0; }
};
struct NotGreater {
    static bool decide(Difference g) { return !above(g); }
    template <int KL, int KR>
    static uint64_t paircost(const Cell&, const Cell&) { return 0; }
};

template <class Test>
struct Compare : ComparisonRule {
    static constexpr bool tolerant = true;

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        const Difference g = difference<KL, KR>(x, y, c.ct, flops);
        flops += Test::template paircost<KL, KR>(x, y);
        putboolean(out, Test::decide(g));
        return HASINTEGER;
    }
};

using LessRules = Compare<Less>;
using NotLessRules = Compare<NotLess>;
using GreaterRules = Compare<Greater>;
using NotGreaterRules = Compare<NotGreater>;

}  // namespace

DYADIC_FUNCTION(less, LessRules)
DYADIC_FUNCTION(notless, NotLessRules)
DYADIC_FUNCTION(greater, GreaterRules)
DYADIC_FUNCTION(notgreater, NotGreaterRules)
