// ROLL (a random whole number from 1 to the argument) and RANDOM (the argument
// times a random fraction). Each thread draws from its own generator state;
// every result cell is marked PROBABLE and the result ISPROBABLE.
#include "../runtime/numbers.h"
#include "cellwriters.h"

namespace monadic {
namespace {

constexpr double MODULUS = 2147483647.0;     // numbers: deviates in (0, 1)
constexpr double CHARACTERS = 2147483679.0;  // characters: a little more room below 1

inline double draw(const Context& ctx) { return static_cast<double>(PRNGS(ctx.prng)); }

// A character from blank up to the argument character, each code as likely.
inline uint32_t character(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
    double c = static_cast<double>(static_cast<unsigned char>(in.value.i[0]));
    double t = (c - 31.0) * (draw(ctx) / CHARACTERS);
    unsigned code = 32u + (t > 0 ? static_cast<unsigned>(t) : 0u);
    flops += 3;
    return putascii(out, code & 0xFF, 0, PROBABLE) | ISPROBABLE;
}

// The whole-number draw of one component: 1 to ceil(x), floor(x) to -1, NaN for 0.
inline double wholedraw(double x, const Context& ctx) {
    if (x == 0) return NaN();
    double t = static_cast<double>(truncsat(x * draw(ctx) / MODULUS));
    return x < 0 ? t - 1.0 : t + 1.0;
}

struct Roll : RuleBase {
    static constexpr int opcode = op::ROLL;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static uint32_t ascii(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) {
        return character(in, out, ctx, f);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        int64_t n = in.value.i[0];
        if (n == 0) return putreal(out, NaN(), NUMBER, PROBABLE) | ISPROBABLE;
        int64_t t = truncsat(static_cast<double>(n) * draw(ctx) / MODULUS);
        if (n > 0 && t < INT64_MAX) t += 1;
        else if (n < 0 && t > INT64_MIN) t -= 1;
        flops += 3;
        return putinteger(out, t, NUMBER, PROBABLE) | ISPROBABLE;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        flops += 5;
        return putreal(out, wholedraw(in.value.d[0], ctx), NUMBER, PROBABLE) | ISPROBABLE;
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        double y[8];
        int n = components(in, y);
        for (int k = 0; k < n; ++k) y[k] = wholedraw(y[k], ctx);
        flops += 5 * static_cast<uint64_t>(n);
        return puthyper(in, out, y, NUMBER, PROBABLE, ctx) | ISPROBABLE;
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

struct Random : RuleBase {
    static constexpr int opcode = op::RANDOM;
    static int homogeneous(int kind) { return numbersandcharacters(kind); }
    static int percell(const Cell& c) { return numbersandcharacterscell(c); }

    static double scaled(double x, const Context& ctx) { return x * (draw(ctx) / MODULUS); }

    static uint32_t ascii(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) {
        return character(in, out, ctx, f);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        flops += 3;
        return putreal(out, scaled(static_cast<double>(in.value.i[0]), ctx), NUMBER, PROBABLE) | ISPROBABLE;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        flops += 3;
        return putreal(out, scaled(in.value.d[0], ctx), NUMBER, PROBABLE) | ISPROBABLE;
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        double y[8];
        int n = components(in, y);
        for (int k = 0; k < n; ++k) y[k] = scaled(y[k], ctx);
        flops += 3 * static_cast<uint64_t>(n);
        return puthyper(in, out, y, NUMBER, PROBABLE, ctx) | ISPROBABLE;
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

}  // namespace
}  // namespace monadic

MONADIC_PAIR(roll, vec_roll, Roll)
MONADIC_PAIR(Random, vec_Random, Random)
