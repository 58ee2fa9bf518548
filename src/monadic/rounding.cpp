// Rounding to whole numbers: FLOOR, CEILING and TRUNCATE. Reals become
// integers when the rounded value fits; complex values follow McDonnell's
// floor, quaternions and octonions its tolerant generalisation with #CT.
// Every rule works on the stored components, whatever the representation.
#include "arithmetic.h"

namespace monadic {
namespace {

using namespace arith;

// A rounded real r as a cell: an integer when |r| <= 2^63 (2^63 itself
// saturates to the largest integer), otherwise (huge, infinite, NaN) the real r.
inline uint32_t putrounded(Cell& out, double r, uint16_t rep, uint16_t marks) {
    if (std::fabs(r) <= TWO63) return putinteger(out, r >= TWO63 ? INT64_MAX : static_cast<int64_t>(r), rep, marks);
    return putreal(out, r, rep, marks);
}

// The floor of n components by McDonnell's rule: every component floored; when
// the fractions add up to at least `bound`, 1 goes to the component with the
// largest fraction (of equal ones the first). up mirrors it into the ceiling:
// components raised, gaps measured, 1 taken from the component with the
// largest gap.
inline void mcdonnell(double* x, int n, double bound, bool up) {
    double f[8];
    double s = 0;
    for (int k = 0; k < n; ++k) {
        double r = up ? std::ceil(x[k]) : std::floor(x[k]);
        f[k] = up ? r - x[k] : x[k] - r;
        x[k] = r;
        s += f[k];
    }
    int m = f[0] < f[1] ? 1 : 0;
    for (int k = 2; k < n; ++k)
        if (f[k] > f[m]) m = k;
    if (bound <= s) x[m] = up ? x[m] - 1 : x[m] + 1;
}

// A complex value: the two fractions add up to 1 or more. Quaternions and
// octonions: to 1 - #CT or more.
inline double boundof(int kind, const Context& ctx) { return kind == KCOMPLEX ? 1.0 : 1.0 - tolerance(ctx.ct); }

template <bool Up>
struct Rounding : NumericRule {
    static constexpr bool usesct = true;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        out = in;
        return HASINTEGER;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        double x = in.value.d[0];
        return putrounded(out, Up ? std::ceil(x) : std::floor(x), in.representation, in.marks & KEPT);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        const Cell a = in;
        double y[8];
        int n = storedof(a, y);
        mcdonnell(y, n, boundof(a.kind, ctx), Up);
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

struct Floor : Rounding<false> {
    static constexpr int opcode = op::FLOOR;
};
struct Ceiling : Rounding<true> {
    static constexpr int opcode = op::CEILING;
};

// Toward zero: floor for 0 and above, ceiling otherwise (NaN included).
inline double towardzero(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

struct TowardZero : NumericRule {
    static constexpr int opcode = op::TRUNCATE;
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, in.value.i[0], in.representation, in.marks & KEPTNORADIANS);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        flops += 2;
        return putrounded(out, towardzero(in.value.d[0]), in.representation, in.marks & KEPTNORADIANS);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        int n = storedof(a, y);
        for (int k = 0; k < n; ++k) y[k] = towardzero(y[k]);
        flops += static_cast<uint64_t>(2 * n);
        return puthyper(a, out, a.kind, y, a.representation, a.marks & KEPTNORADIANS, ctx);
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

// A value of integers alone is its own floor and ceiling: nothing to write.
inline bool integersonly(const DataElement* e) {
    return e->rank >= 0 && (e->flags & (ELEMENTKINDS | COMPLEXED | STRUCTURED)) == HASINTEGER;
}

}  // namespace
}  // namespace monadic

using namespace monadic;

void flooring(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    if (integersonly(top)) return count(top->count, 0, 0);
    arith::run<Floor>(top, record, quads, copy);
}
void vec_flooring(DataElement*, DataElement*, DataElement*, int t) { work<Floor>(t, nullptr); }

void ceiling(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    if (integersonly(top)) return count(top->count, 0, 0);
    arith::run<Ceiling>(top, record, quads, copy);
}
void vec_ceiling(DataElement*, DataElement*, DataElement*, int t) { work<Ceiling>(t, nullptr); }

void Truncate(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    arith::run<TowardZero>(top, record, quads, copy);
}
void vec_Truncate(DataElement*, DataElement*, DataElement*, int t) { work<TowardZero>(t, nullptr); }
