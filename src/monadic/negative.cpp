// NEGATIVE: minus x for every numeric kind, the two's complement of a BINARY
// character; 16-bit characters are passed over on the per-cell path.
#include "../runtime/numbers.h"
#include "monadic_frame.h"

namespace monadic {
namespace {

constexpr uint16_t KEPT = 0x3FFF;            // marks without NAMED and IMPLICIT
constexpr uint16_t KEPTNORADIANS = 0x3EFF;   // ... and without RADIANS

// BINARY stays BINARY, every other representation becomes NUMBER.
inline uint16_t binarykept(uint16_t r) { return r == BINARY ? uint16_t{BINARY} : uint16_t{NUMBER}; }
// A cell whose representation has the POLAR bit stores magnitude then angles
// (POLAR alone, or POLAR with NUMBER as the POLAR instruction leaves it).
inline bool storedpolar(uint16_t r) { return (r & POLAR) != 0; }
// CARTESIAN and the polar forms stay, every other representation becomes NUMBER.
inline uint16_t cartesiankept(uint16_t r) { return r == CARTESIAN || storedpolar(r) ? r : uint16_t{NUMBER}; }

struct Negative : RuleBase {
    static constexpr int opcode = op::NEGATIVE;

    static int homogeneous(int kind) {
        switch (kind) {
            case KASCII: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION:
                return RUN;
            case KSUBARRAY: return 991;
            default: return 994;
        }
    }
    // Every character of a homogeneous character value is tested.
    static bool scan(int kind) { return kind == KASCII; }
    static int percell(const Cell& c) {
        switch (c.kind) {
            case KASCII: return c.representation == BINARY ? RUN : 164;
            case KUNICODE: return PASSOVER;
            case KSUBARRAY: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION:
                return RUN;
            default: return 994;
        }
    }

    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) {
        int64_t w = in.value.i[0];
        put(out, KASCII, in.representation, in.marks & ~NAMED, 0, (w & ~int64_t{0xFF}) | ((256 - (w & 0xFF)) & 0xFF),
            in.value.i[1], in.value.i[2]);
        return HASASCII;
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        put(out, KINTEGER, binarykept(in.representation), in.marks & KEPTNORADIANS, 0,
            static_cast<int64_t>(0 - static_cast<uint64_t>(in.value.i[0])), in.value.i[1], in.value.i[2]);
        return HASINTEGER;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        put(out, KREAL, binarykept(in.representation), in.marks & KEPTNORADIANS, 0, bitsof(-in.value.d[0]),
            in.value.i[1], in.value.i[2]);
        flops += 1;
        return HASREAL;
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double c[2] = {in.value.d[0], in.value.d[1]};
        uint16_t rep = in.representation;
        if (storedpolar(rep)) {
            double x[2];
            cartesiancomplex(x, c);
            x[0] = -x[0];
            x[1] = -x[1];
            polarcomplex(c, x);
        } else {
            c[0] = -c[0];
            c[1] = -c[1];
        }
        put(out, KCOMPLEX, cartesiankept(rep), in.marks & KEPT, 0, bitsof(c[0]), bitsof(c[1]), in.value.i[2]);
        flops += 2;
        return HASCOMPLEX;
    }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context&, uint64_t& flops) {
        double q[4] = {in.re, in.value.d[0], in.value.d[1], in.value.d[2]};
        uint16_t rep = in.representation;
        if (storedpolar(rep)) {
            double x[4];
            cartesianquat(x, q);
            for (double& v : x) v = -v;
            polarquat(q, x);
        } else {
            for (double& v : q) v = -v;
        }
        put(out, KQUATERNION, cartesiankept(rep), in.marks & KEPT, bitsof(q[0]), bitsof(q[1]), bitsof(q[2]),
            bitsof(q[3]));
        flops += 4;
        return HASQUATERNION;
    }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& flops) {
        const Cell a = in;
        double y[8];
        if (storedpolar(a.representation)) {
            double x[8];
            cartesianocto(x, octo(a));
            for (double& v : x) v = -v;
            polarocto(y, x);
        } else {
            const double* x = octo(a);
            for (int k = 0; k < 8; ++k) y[k] = -x[k];
        }
        Cell r = a;
        putocto(a, r, y, ctx);
        r.representation = cartesiankept(a.representation);
        r.marks = a.marks & KEPT;
        out = r;
        flops += 8;
        return HASOCTONION;
    }
};

}  // namespace
}  // namespace monadic

void negative(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    using namespace monadic;
    drive<Negative>(top, (copy & 0xFF) ? Mode::Borrowed : Mode::Inplace, record, quads, 0, nullptr, 0.0);
}

void vec_negative(DataElement*, DataElement*, DataElement*, int t) { monadic::work<monadic::Negative>(t, nullptr); }
