// The plain connectives AND, OR, NAND and NOR of the many-valued logic: each
// is its combining rule on the shared truth values (scalar/truth.h), plugged
// into the dyadic frame. Integer pairs and character pairs give a BOOLEAN
// integer; other numeric pairs the wider kind, LOGICAL. OR has a bitwise
// mode for integer and character pairs and rules of its own for an integer
// first cell with a real second one.
#include <cstdint>

#include "../scalar/truth.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// The connectives on truth values (p the pair's first cell's, q the second's)
// and on yes/no answers. AND counts 3 floating-point operations for an
// integer with another number, else 4 per paired component; the others 1 per
// paired component.
struct AndOp {
    static double apply(double p, double q) { return lesser(p, q); }
    static bool decide(bool a, bool b) { return a && b; }
    template <int KL, int KR>
    static constexpr uint64_t cost() {
        return (KL == KINTEGER || KR == KINTEGER) ? 3 : 4 * static_cast<uint64_t>(pairedcomponents(KL, KR));
    }
};
template <class Op>
struct PerComponent {
    template <int KL, int KR>
    static constexpr uint64_t cost() { return static_cast<uint64_t>(pairedcomponents(KL, KR)); }
};
struct OrOp : PerComponent<OrOp> {
    static double apply(double p, double q) { return greater(p, q); }
    static bool decide(bool a, bool b) { return a || b; }
};
struct NandOp : PerComponent<NandOp> {
    static double apply(double p, double q) { return 1.0 - lesser(p, q); }
    static bool decide(bool a, bool b) { return !(a && b); }
};
struct NorOp : PerComponent<NorOp> {
    static double apply(double p, double q) { return 1.0 - greater(p, q); }
    static bool decide(bool a, bool b) { return !(a || b); }
};

template <class Op>
struct Connective : DyadicRule {
    // Characters pass the conformability check and are judged pair by pair.
    static constexpr uint32_t refuse = ISADDRESS;
    // The extended operand stays the first of the pairs a nested cell makes.
    static constexpr bool scalarfirst = true;
    // Numbers and characters meet nested cells; a 16-bit character is 994.
    static constexpr int16_t partner(int k) {
        return isnumber(k) || k == KASCII ? 0 : k == KUNICODE ? 994 : 162;
    }
    template <int KL, int KR>
    static constexpr bool defined() {
        return (isnumber(KL) && isnumber(KR)) || (KL == KASCII && KR == KASCII);
    }
    template <int KL, int KR>
    static constexpr int norule() {
        return KL == KUNICODE || KR == KUNICODE ? 994 : 162;
    }
    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (KL == KASCII) {
            return putlogicalboolean(out, Op::decide(chartrue(x), chartrue(y)));
        } else if constexpr (KL == KINTEGER && KR == KINTEGER) {
            return putlogicalboolean(out, Op::decide(istrue(x.value.i[0]), istrue(y.value.i[0])));
        } else {
            flops += Op::template cost<KL, KR>();
            return combinetruths<Op, KL, KR>(out, x, y, c);
        }
    }
};

// OR's bitwise mode: the marks both cells share select it when they hold
// PROBABLE or bit 2; the result then keeps those marks as its representation.
constexpr uint16_t BITWISEMARKS = PROBABLE | 4;

struct Or : Connective<OrOp> {
    using Plain = Connective<OrOp>;
    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            const uint16_t m = x.marks & y.marks;
            const int64_t a = x.value.i[0], b = y.value.i[0];
            if (m & BITWISEMARKS) {
                putinteger(out, a | b, m);
                return HASINTEGER;
            }
            return putlogicalboolean(out, istrue(a) || istrue(b));
        } else if constexpr (KL == KASCII) {
            const uint16_t m = x.marks & y.marks;
            if (m & BITWISEMARKS) {
                putcharacter(out, KASCII, (x.value.i[0] | y.value.i[0]) & 0xFF, m);
                return HASASCII;
            }
            return putlogicalboolean(out, chartrue(x) || chartrue(y));
        } else if constexpr ((KL == KINTEGER && KR == KREAL) || (KL == KREAL && KR == KINTEGER)) {
            // An integer first cell with a real second one: a LOGICAL real is
            // taken as it stands, and shared PROBABLE marks decide on zero.
            const bool swap = rightisfirst(c);
            const Cell& first = swap ? y : x;
            const Cell& second = swap ? x : y;
            if (first.kind == KINTEGER) {
                const int64_t i = first.value.i[0];
                const double r = second.value.d[0];
                if (second.representation & LOGICAL) {
                    flops += 1;
                    const double v = static_cast<double>(i);
                    putreal(out, v > r ? v : r, LOGICAL);
                    return HASREAL;
                }
                if (x.marks & y.marks & PROBABLE) return putlogicalboolean(out, i != 0 || r != 0.0);
            }
            return Plain::rule<KL, KR>(out, x, y, c, flops);
        } else {
            return Plain::rule<KL, KR>(out, x, y, c, flops);
        }
    }
};

using And = Connective<AndOp>;
using Nand = Connective<NandOp>;
using Nor = Connective<NorOp>;

}  // namespace

DYADIC_FUNCTION(andop, And)
DYADIC_FUNCTION(orop, Or)
DYADIC_FUNCTION(nand, Nand)
DYADIC_FUNCTION(nor, Nor)
