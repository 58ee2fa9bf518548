// ROLL (a random whole number from 1 to the argument) and RANDOM (the argument
// times a random fraction). Each thread draws from its own generator state;
// every result cell is marked PROBABLE and the result ISPROBABLE.
#include "../runtime/numbers.h"
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

constexpr double MODULUS = 2147483647.0;     // numbers: deviates in (0, 1)
constexpr double CHARACTERS = 2147483679.0;  // characters: a little more room below 1

inline double draw(const RuleCtx& c) { return static_cast<double>(PRNGS(c.prng)); }

// y rounded toward zero to a 64-bit integer, saturating at both ends; NaN gives 0.
inline int64_t truncsat(double y) {
    if (!(y == y)) return 0;
    if (y >= 9223372036854775807.0) return INT64_MAX;
    if (y <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(y);
}

// A character from blank up to the argument character, each code as likely;
// a character below blank gives blank.
inline void character(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
    const double code = static_cast<double>(static_cast<unsigned char>(x.value.i[0]));
    const double t = (code - 31.0) * (draw(c) / CHARACTERS);
    putcharacter(out, KASCII, (32u + (t > 0 ? static_cast<unsigned>(t) : 0u)) & 0xFF, 0, PROBABLE);
    flops += 3;
}

struct Roll : CharacterAndNumberRule {
    // One component: 1 to the ceiling of x, the floor of x to -1; NaN for 0 (no draw).
    static double whole(double x, const RuleCtx& c) {
        if (x == 0) return NaN();
        const double t = static_cast<double>(truncsat(x * draw(c) / MODULUS));
        return x < 0 ? t - 1.0 : t + 1.0;
    }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (K == KASCII) {
            character(out, x, c, flops);
        } else if constexpr (K == KINTEGER) {
            const int64_t n = x.value.i[0];
            if (n == 0) {
                putreal(out, NaN(), NUMBER, PROBABLE);
                return HASREAL | ISPROBABLE;
            }
            int64_t t = truncsat(static_cast<double>(n) * draw(c) / MODULUS);
            if (n > 0 && t < INT64_MAX) ++t;
            else if (n < 0 && t > INT64_MIN) --t;
            putinteger(out, t, NUMBER, PROBABLE);
            flops += 3;
        } else if constexpr (K == KREAL) {
            putreal(out, whole(x.value.d[0], c), NUMBER, PROBABLE);
            flops += 5;
        } else {
            mapstored<K>(out, x, NUMBER, PROBABLE, c, [&](double v) { return whole(v, c); });
            flops += 5 * components(K);
        }
        return kindbit(K) | ISPROBABLE;
    }
};

struct Fraction : CharacterAndNumberRule {
    static double scaled(double x, const RuleCtx& c) { return x * (draw(c) / MODULUS); }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (K == KASCII) {
            character(out, x, c, flops);
            return HASASCII | ISPROBABLE;
        } else if constexpr (isrealkind(K)) {
            putreal(out, scaled(realvalue<K>(x), c), NUMBER, PROBABLE);
            flops += 3;
            return HASREAL | ISPROBABLE;
        } else {
            mapstored<K>(out, x, NUMBER, PROBABLE, c, [&](double v) { return scaled(v, c); });
            flops += 3 * components(K);
            return kindbit(K) | ISPROBABLE;
        }
    }
};

}  // namespace

MONADIC_FUNCTION(roll, Roll)
MONADIC_FUNCTION(Random, Fraction)
