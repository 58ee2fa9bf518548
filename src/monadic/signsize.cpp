// The sign and size of a number: CONJUGATE, SIGNUM, DIRECTION, RECIPROCAL and
// MAGNITUDE.
#include "arithmetic.h"

namespace monadic {
namespace {

using namespace arith;

inline int64_t signof(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
inline int64_t signof(int64_t x) { return (x > 0) - (x < 0); }

// CONJUGATE: the real part stays, every other stored component is negated
// (a polar value's angles as stored).
struct Conjugate : NumericRule {
    static constexpr int opcode = op::CONJUGATE;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        out = in;
        return HASINTEGER;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        out = in;
        return HASREAL;
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context&, uint64_t&) {
        put(out, KCOMPLEX, tagkept(in.representation), in.marks & KEPT, 0, in.value.i[0], bitsof(-in.value.d[1]), 0);
        return HASCOMPLEX;
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context&, uint64_t&) {
        put(out, KQUATERNION, tagkept(in.representation), in.marks & KEPT, in.word0, bitsof(-in.value.d[0]),
            bitsof(-in.value.d[1]), bitsof(-in.value.d[2]));
        return HASQUATERNION;
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        const Cell a = in;
        double y[8];
        storedof(a, y);
        for (int k = 1; k < 8; ++k) y[k] = -y[k];
        return puthyper(a, out, KOCTONION, y, tagkept(a.representation), a.marks & KEPT, ctx);
    }
};

// SIGNUM: the integer -1, 0 or 1; a hypercomplex value gives the sign of its
// first non-zero cartesian component.
struct Signum : NumericRule {
    static constexpr int opcode = op::SIGNUM;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, signof(in.value.i[0]), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        flops += 1;
        return putinteger(out, signof(in.value.d[0]), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double z[8];
        cartesianof(in, z);
        int64_t s;
        if (z[0] != 0) {
            s = z[0] > 0 ? 1 : -1;  // a NaN real part gives -1
            flops += 3;
        } else if (z[1] != 0) {
            s = z[1] > 0 ? 1 : -1;
            flops += 3;
        } else {
            s = 0;
            flops += 2;
        }
        return putinteger(out, s, NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context&, uint64_t&) {
        double q[8];
        cartesianof(in, q);
        double s = csgnquat(q[0], q[1], q[2], q[3]);
        return putinteger(out, static_cast<int64_t>(s), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        const Cell a = in;
        double o[8];
        cartesianof(a, o);
        double s = csgnocto(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
        leaveocto(a, ctx);
        return putinteger(out, static_cast<int64_t>(s), NUMBER, a.marks & KEPTNORADIANS);
    }
};

// DIRECTION: the unit in the direction of x; integers and reals give their
// integer sign, a polar value its stored angles with magnitude 1.
struct Direction : NumericRule {
    static constexpr int opcode = op::DIRECTION;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        int64_t s = signof(in.value.i[0]);
        return putinteger(out, s, truthkept(in.representation, static_cast<double>(s)), in.marks & KEPT);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        int64_t s = signof(in.value.d[0]);
        flops += 1;
        return putinteger(out, s, truthkept(in.representation, static_cast<double>(s)), in.marks & KEPT);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = storedof(a, y);
        if (storedpolar(a.representation)) {
            y[0] = 1.0;
            return puthyper(a, out, a.kind, y, a.representation, a.marks & KEPT, ctx);
        }
        double m = std::sqrt(squares(y, n));
        for (int k = 0; k < n; ++k) y[k] = y[k] / m;
        flops += static_cast<uint64_t>(2 * n);
        return puthyper(a, out, a.kind, y, cartesiankept(a.representation), a.marks & KEPT, ctx);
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

// RECIPROCAL: 1 / x; a hypercomplex value as its conjugate divided by the sum
// of its squares. Zero gives infinities or NaNs.
struct Reciprocal : NumericRule {
    static constexpr int opcode = op::RECIPROCAL;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        double v = 1.0 / static_cast<double>(in.value.i[0]);
        return putreal(out, v, truthkept(in.representation, v), in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        double v = 1.0 / in.value.d[0];
        return putreal(out, v, truthkept(in.representation, v), in.marks & KEPTNORADIANS);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double x = in.value.d[0], y = in.value.d[1];
        if (storedpolar(in.representation)) {
            put(out, KCOMPLEX, in.representation, in.marks & KEPTNORADIANS, 0, bitsof(1.0 / x), bitsof(-y), 0);
            return HASCOMPLEX;
        }
        double d = x * x + y * y;
        flops += 3;
        put(out, KCOMPLEX, in.representation, in.marks & KEPTNORADIANS, 0, bitsof(x / d), bitsof(-y / d), 0);
        return HASCOMPLEX;
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = cartesianof(a, y);
        double d = squares(y, n);
        y[0] = y[0] / d;
        for (int k = 1; k < n; ++k) y[k] = -y[k] / d;
        flops += static_cast<uint64_t>(2 * n - 1);
        return putcartesian(a, out, a.kind, y, a.marks & KEPT, ctx);
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        return hyper(in, out, ctx, flops);
    }
};

// MAGNITUDE: the absolute value; the norm of a hypercomplex value as a real
// (a polar value's stored magnitude). The most negative integer has no
// integer magnitude: it gives the real 2^63.
struct Magnitude : NumericRule {
    static constexpr int opcode = op::MAGNITUDE;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        int64_t x = in.value.i[0];
        if (x == INT64_MIN) return putreal(out, TWO63, NUMBER, in.marks & KEPTNORADIANS);
        return putinteger(out, x < 0 ? -x : x, NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, std::fabs(in.value.d[0]), NUMBER, in.marks & KEPTNORADIANS);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = storedof(a, y);
        double m = y[0];
        if (!storedpolar(a.representation)) {
            m = std::sqrt(squares(y, n));
            flops += static_cast<uint64_t>(2 * n);
        }
        leaveocto(a, ctx);
        return putreal(out, m, NUMBER, a.marks & KEPT);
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

}  // namespace
}  // namespace monadic

using namespace monadic;

void conjugate(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Conjugate>(top, record, quads, copy);
}
void vec_conjugate(DataElement*, DataElement*, DataElement*, int t) { work<Conjugate>(t, nullptr); }

void signum(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Signum>(top, record, quads, copy);
}
void vec_signum(DataElement*, DataElement*, DataElement*, int t) { work<Signum>(t, nullptr); }

void direction(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Direction>(top, record, quads, copy);
}
void vec_direction(DataElement*, DataElement*, DataElement*, int t) { work<Direction>(t, nullptr); }

void reciprocal(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Reciprocal>(top, record, quads, copy);
}
void vec_reciprocal(DataElement*, DataElement*, DataElement*, int t) { work<Reciprocal>(t, nullptr); }

void magnitude(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<Magnitude>(top, record, quads, copy);
}
void vec_magnitude(DataElement*, DataElement*, DataElement*, int t) { work<Magnitude>(t, nullptr); }
