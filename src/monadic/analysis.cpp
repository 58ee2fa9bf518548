// Functions of analysis: EXPONENTIAL, NATURALLOG, PITIMES and FACTORIAL.
// EXPONENTIAL and NATURALLOG reach quaternions and octonions through the split
// of a value into its real part a and its imaginary vector v.
#include "arithmetic.h"

namespace monadic {
namespace {

using namespace arith;

struct Exponential : NumericRule {
    static constexpr int opcode = op::EXPONENTIAL;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, std::exp(static_cast<double>(in.value.i[0])), NUMBER, in.marks & KEPT);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, std::exp(in.value.d[0]), NUMBER, in.marks & KEPT);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double z[8];
        cartesianof(a, z);
        double e = std::exp(z[0]), b = z[1];
        z[0] = e * flush(std::cos(b));
        z[1] = e * flush(std::sin(b));
        flops += 2;
        return putcartesian(a, out, KCOMPLEX, z, a.marks & KEPT, ctx);
    }
    // e^a (cos|v|, v sin|v| / |v|); the real e^a when v is 0.
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = cartesianof(a, y);
        double nv = std::sqrt(squares(y + 1, n - 1));
        double e = std::exp(y[0]);
        if (nv == 0) {
            flops += n == 4 ? 5 : 13;
            leaveocto(a, ctx);
            return putreal(out, e, NUMBER, a.marks & KEPTNORADIANS);
        }
        double s = flush(std::sin(nv)) * e / nv;
        y[0] = e * flush(std::cos(nv));
        for (int k = 1; k < n; ++k) y[k] = y[k] * s;
        flops += n == 4 ? 7 : 15;
        return putcartesian(a, out, a.kind, y, a.marks & KEPT, ctx);
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
};

// The angle of (x, y) with y taken as 0 when y + 1 is 1: pi for negative x.
inline double angleof(double y, double x) { return y + 1 != 1 ? std::atan2(y, x) : x < 0 ? PI : 0.0; }

// No promotion of negative reals to complex: their logarithm is NaN.
struct Naturallog : NumericRule {
    static constexpr int opcode = op::NATURALLOG;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, std::log(static_cast<double>(in.value.i[0])), NUMBER, in.marks & KEPT);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, std::log(in.value.d[0]), NUMBER, in.marks & KEPT);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double z[8];
        cartesianof(a, z);
        double x = z[0], y = z[1];
        z[0] = std::log(std::sqrt(x * x + y * y));
        z[1] = angleof(y, x);
        flops += 6;
        return putcartesian(a, out, KCOMPLEX, z, a.marks & KEPT, ctx);
    }
    // (ln|q|, v theta / |v|) with theta the angle between q and the real axis.
    // With v 0 the result is the real ln|q|, or the complex (ln|q|, pi) for a
    // negative real part.
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = cartesianof(a, y);
        double x = y[0];
        double nq = std::sqrt(squares(y, n));
        double L = std::log(nq);
        double nv = std::sqrt(squares(y + 1, n - 1));
        flops += n == 4 ? 13 : 29;
        if (nv == 0) {
            if (x < 0) {
                double z[2] = {L, PI};
                return putcartesian(a, out, KCOMPLEX, z, a.marks & KEPT, ctx);
            }
            leaveocto(a, ctx);
            return putreal(out, L, NUMBER, a.marks & KEPTNORADIANS);
        }
        double theta = angleof(nv, x);
        // |v| / |q| is sin theta; where that flushes to 0 (v tiny beside a
        // negative real part) |v| itself divides, not a zero.
        double s = flush(std::sin(theta));
        double f = theta / (s != 0 ? s * nq : nv);
        y[0] = L;
        for (int k = 1; k < n; ++k) y[k] = y[k] * f;
        flops += 3;
        return putcartesian(a, out, a.kind, y, a.marks & KEPT, ctx);
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
};

// PITIMES: every stored component times pi, a polar value's magnitude and
// angles alike.
struct Pitimes : NumericRule {
    static constexpr int opcode = op::PITIMES;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double v = static_cast<double>(in.value.i[0]) * PI;
        flops += 1;
        return putreal(out, v, truthkept(in.representation, v), in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double v = in.value.d[0] * PI;
        flops += 1;
        return putreal(out, v, truthkept(in.representation, v), in.marks & KEPTNORADIANS);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = storedof(a, y);
        for (int k = 0; k < n; ++k) y[k] = y[k] * PI;
        flops += static_cast<uint64_t>(n == 8 ? 4 : n);  // an octonion counts 4
        return puthyper(a, out, a.kind, y, a.representation, a.marks & KEPT, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
};

// FACTORIAL: x! = gamma(x + 1); the exact table for the integers 0 to 20, the
// real factorial for other integers and reals, the complex gamma function for
// complex values. Quaternions and octonions are refused on both paths.
constexpr int64_t factorials[21] = {1,
                                    1,
                                    2,
                                    6,
                                    24,
                                    120,
                                    720,
                                    5040,
                                    40320,
                                    362880,
                                    3628800,
                                    39916800,
                                    479001600,
                                    6227020800,
                                    87178291200,
                                    1307674368000,
                                    20922789888000,
                                    355687428096000,
                                    6402373705728000,
                                    121645100408832000,
                                    2432902008176640000};

// The complex gamma of z + 1 for the cartesian z of a complex cell; the error
// it leaves (36, 130 or 0).
inline int complexfactorial(const Cell& c, double ct, double* result) {
    double z[8];
    cartesianof(c, z);
    gammax(z, result, 1, tolerance(ct));
    return aplerr;
}

struct Factorial : RuleBase {
    static constexpr int opcode = op::FACTORIAL;
    static constexpr bool usesct = true;
    static int homogeneous(int kind) {
        switch (kind) {
            case KINTEGER: case KREAL: case KCOMPLEX: return RUN;
            case KSUBARRAY: return 991;
            default: return 994;
        }
    }
    // Every cell is tested: negative whole numbers and poles are errors.
    static bool scan(int kind) { return kind == KINTEGER || kind == KREAL || kind == KCOMPLEX; }
    static int percell(const Cell& c, double ct) {
        switch (c.kind) {
            case KSUBARRAY: return RUN;
            case KINTEGER: return c.value.i[0] < 0 ? 36 : RUN;
            case KREAL: {
                double x = c.value.d[0];
                return x < 0 && std::floor(x) == x ? 36 : RUN;
            }
            case KCOMPLEX: {
                // The test's operations are not the function's: they are not counted.
                double saved = threadflops();
                double r[2];
                int err = complexfactorial(c, ct, r);
                threadflops() = saved;
                return err ? err : RUN;
            }
            default: return 994;
        }
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        int64_t x = in.value.i[0];
        if (static_cast<uint64_t>(x) <= 20) return putinteger(out, factorials[x], NUMBER, in.marks & KEPTNORADIANS);
        return putreal(out, factor(static_cast<double>(x)), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, factor(in.value.d[0]), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        double r[2];
        complexfactorial(in, ctx.ct, r);
        put(out, KCOMPLEX, NUMBER, in.marks & KEPTNORADIANS, 0, bitsof(r[0]), bitsof(r[1]), 0);
        return HASCOMPLEX;
    }
};

}  // namespace
}  // namespace monadic

using namespace monadic;

void exponential(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Exponential>(top, record, quads, copy);
}
void vec_exponential(DataElement*, DataElement*, DataElement*, int t) { work<Exponential>(t, nullptr); }

void naturallog(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Naturallog>(top, record, quads, copy);
}
void vec_naturallog(DataElement*, DataElement*, DataElement*, int t) { work<Naturallog>(t, nullptr); }

void pitimes(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Pitimes>(top, record, quads, copy);
}
void vec_pitimes(DataElement*, DataElement*, DataElement*, int t) { work<Pitimes>(t, nullptr); }

void factorial(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Factorial>(top, record, quads, copy);
}
void vec_factorial(DataElement*, DataElement*, DataElement*, int t) { work<Factorial>(t, nullptr); }
