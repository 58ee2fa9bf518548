// The representation functions BINARY, NUMBER, POLAR, CARTESIAN, DEG and RAD,
// and the representation tests ISBINARY, ISNUMBER, ISCARTESIAN and ISPOLAR.
//
// A hypercomplex cell whose representation has the POLAR bit stores its
// magnitude and angles, every other one its cartesian components. POLAR and
// CARTESIAN convert the stored components whenever the form changes, so a
// value keeps what it is and only its form changes.
#include "../runtime/numbers.h"
#include "cellwriters.h"

namespace monadic {
namespace {

constexpr double PI = 3.141592653589793;

inline bool storedpolar(uint16_t rep) { return (rep & POLAR) != 0; }

// Characters, integers and reals only; hypercomplex cells cannot be BINARY.
struct Binary : RuleBase {
    static constexpr int opcode = op::BINARY;
    static int homogeneous(int kind) {
        switch (kind) {
            case KASCII: case KINTEGER: case KREAL: return RUN;
            case KSUBARRAY: case KCOMPLEX: case KQUATERNION: case KOCTONION: return 991;
            default: return 994;
        }
    }
    static int percell(const Cell& c) {
        switch (c.kind) {
            case KASCII: case KINTEGER: case KREAL: case KSUBARRAY: return RUN;
            default: return 994;
        }
    }
    static uint32_t same(const Cell& in, Cell& out) {
        out = in;
        out.representation = BINARY;
        return kindflag(in.kind);
    }
    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) { return same(in, out); }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) { return same(in, out); }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) { return same(in, out); }
};

// NUMBER: a plain number with no marks; a BINARY character becomes its code.
struct Number : RuleBase {
    static constexpr int opcode = op::NUMBER;
    static int homogeneous(int kind) {
        switch (kind) {
            case KASCII: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION: return RUN;
            case KSUBARRAY: return 991;
            default: return 994;
        }
    }
    static bool scan(int kind) { return kind == KASCII; }
    static int percell(const Cell& c) {
        switch (c.kind) {
            case KASCII: return c.representation == BINARY ? RUN : 811;
            case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION: case KSUBARRAY: return RUN;
            default: return 994;
        }
    }
    static uint32_t ascii(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, static_cast<unsigned char>(in.value.i[0]), NUMBER, 0);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putinteger(out, in.value.i[0], NUMBER, 0);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        return putreal(out, in.value.d[0], NUMBER, 0);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        double y[8];
        components(in, y);
        return puthyper(in, out, y, NUMBER, 0, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};

// Numbers of every kind; characters are refused.
inline int numbersonly(int kind) {
    switch (kind) {
        case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION: return RUN;
        case KSUBARRAY: return 991;
        default: return 994;
    }
}
inline int numbersonlycell(const Cell& c) {
    switch (c.kind) {
        case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION: case KSUBARRAY: return RUN;
        default: return 994;
    }
}

// The stored components of a cell whose form becomes the one that `polar` says.
inline void changeform(const Cell& a, double* y, int n, bool polar) {
    if (storedpolar(a.representation) == polar) return;
    double x[8];
    for (int k = 0; k < n; ++k) x[k] = y[k];
    switch (n) {
        case 2: polar ? polarcomplex(y, x) : cartesiancomplex(y, x); break;
        case 4: polar ? polarquat(y, x) : cartesianquat(y, x); break;
        default: polar ? polarocto(y, x) : cartesianocto(y, x); break;
    }
}

// POLAR and CARTESIAN: integers and reals stay; a hypercomplex cell gets the
// form (its representation exactly NUMBER: the form together with NUMBER).
template <uint16_t Form>
struct Form_ : RuleBase {
    static int homogeneous(int kind) { return numbersonly(kind); }
    static int percell(const Cell& c) { return numbersonlycell(c); }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) {
        out = in;
        return HASINTEGER;
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) {
        out = in;
        return HASREAL;
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        double y[8];
        int n = components(in, y);
        changeform(in, y, n, Form == POLAR);
        uint16_t rep = in.representation == NUMBER ? uint16_t{Form | NUMBER} : Form;
        return puthyper(in, out, y, rep, in.marks, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};
struct Polar : Form_<POLAR> {
    static constexpr int opcode = op::POLAR;
};
struct Cartesian : Form_<CARTESIAN> {
    static constexpr int opcode = op::CARTESIAN;
};

// DEG and RAD: integers and reals are converted (a computed cell, so a named
// constant loses its name); hypercomplex cells only gain or lose DEGREES.
template <bool Degrees>
struct Angle : RuleBase {
    static int homogeneous(int kind) { return numbersonly(kind); }
    static int percell(const Cell& c) { return numbersonlycell(c); }
    static uint32_t convert(const Cell& in, double x, Cell& out, uint64_t& flops) {
        flops += 2;
        double r = Degrees ? x / PI * 180.0 : x / 180.0 * PI;
        return putreal(out, r, NUMBER, in.marks & MARKSKEPT);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t& f) {
        return convert(in, static_cast<double>(in.value.i[0]), out, f);
    }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t& f) {
        return convert(in, in.value.d[0], out, f);
    }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        double y[8];
        components(in, y);
        uint16_t marks = in.marks & MARKSKEPT;
        marks = Degrees ? uint16_t(marks | DEGREES) : uint16_t(marks & ~DEGREES);
        return puthyper(in, out, y, in.representation, marks, ctx);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};
struct Deg : Angle<true> {
    static constexpr int opcode = op::DEG;
};
struct Rad : Angle<false> {
    static constexpr int opcode = op::RAD;
};

// The representation tests: an integer 0 or 1, BOOLEAN, no marks. Integers and
// reals can be BINARY or NUMBER; hypercomplex cells NUMBER, CARTESIAN or POLAR.
template <uint16_t Rep>
struct RepTest : RuleBase {
    static int homogeneous(int kind) { return numbersonly(kind); }
    static int percell(const Cell& c) { return numbersonlycell(c); }
    static uint32_t simple(const Cell& in, Cell& out) {
        bool t = (Rep == BINARY || Rep == NUMBER) && in.representation == Rep;
        return putinteger(out, t, BOOLEAN, 0);
    }
    static uint32_t integer(const Cell& in, Cell& out, const Context&, uint64_t&) { return simple(in, out); }
    static uint32_t real(const Cell& in, Cell& out, const Context&, uint64_t&) { return simple(in, out); }
    static uint32_t hyper(const Cell& in, Cell& out, const Context& ctx, uint64_t&) {
        const Cell a = in;
        bool t = Rep != BINARY && a.representation == Rep;
        dropoctonion(a, ctx);
        return putinteger(out, t, BOOLEAN, 0);
    }
    static uint32_t complex(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t quaternion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
    static uint32_t octonion(const Cell& in, Cell& out, const Context& ctx, uint64_t& f) { return hyper(in, out, ctx, f); }
};
struct IsBinary : RepTest<BINARY> {
    static constexpr int opcode = op::ISBINARY;
};
struct IsNumber : RepTest<NUMBER> {
    static constexpr int opcode = op::ISNUMBER;
};
struct IsCartesian : RepTest<CARTESIAN> {
    static constexpr int opcode = op::ISCARTESIAN;
};
struct IsPolar : RepTest<POLAR> {
    static constexpr int opcode = op::ISPOLAR;
};

}  // namespace
}  // namespace monadic

MONADIC_PAIR(binary, vec_binary, Binary)
MONADIC_PAIR(number, vec_number, Number)
MONADIC_PAIR(polar, vec_polar, Polar)
MONADIC_PAIR(cartesian, vec_cartesian, Cartesian)
MONADIC_PAIR(deg, vec_deg, Deg)
MONADIC_PAIR(rad, vec_rad, Rad)
MONADIC_PAIR(isbinary, vec_isbinary, IsBinary)
MONADIC_PAIR(isnumber, vec_isnumber, IsNumber)
MONADIC_PAIR(iscartesian, vec_iscartesian, IsCartesian)
MONADIC_PAIR(ispolar, vec_ispolar, IsPolar)
