// The representation functions BINARY, NUMBER, POLAR, CARTESIAN, DEG and RAD,
// and the representation tests ISBINARY, ISNUMBER, ISCARTESIAN and ISPOLAR.
//
// A hypercomplex cell whose representation has the POLAR bit stores its
// magnitude and angles, every other one its cartesian components. POLAR and
// CARTESIAN put the components into the new form whenever the form changes,
// so a value stays the same number and only its form changes.
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

constexpr double PI = 3.141592653589793;

// Characters, integers and reals become BINARY; hypercomplex cells cannot be
// BINARY (994, alone or in a mixed value, as every other kind without a rule).
struct Binary : MonadicRule {
    template <int K>
    static constexpr bool defined() { return K == KASCII || isrealkind(K); }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx&, uint64_t&) {
        Cell r = x;
        r.representation = BINARY;
        out = r;
        return kindbit(K);
    }
};

// NUMBER: a plain number without marks; a BINARY character becomes its code.
struct Number : MonadicRule {
    template <int K>
    static constexpr bool defined() { return K == KASCII || isnumber(K); }
    static constexpr uint32_t checked = HASASCII;
    static int cellerror(const Cell& x) { return x.representation == BINARY ? 0 : 811; }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (K == KASCII) {
            putinteger(out, static_cast<unsigned char>(x.value.i[0]));
            return HASINTEGER;
        } else if constexpr (K == KINTEGER) {
            putinteger(out, x.value.i[0]);
        } else if constexpr (K == KREAL) {
            putreal(out, x.value.d[0]);
        } else {
            mapstored<K>(out, x, NUMBER, 0, c, [](double v) { return v; });
        }
        return kindbit(K);
    }
};

// POLAR and CARTESIAN: integers and reals stay; a hypercomplex cell gets the
// form (together with NUMBER when its representation is exactly NUMBER) and
// is no longer named. CARTESIAN reads the components of a cell that is
// exactly NUMBER as polar coordinates (magnitude, then angles), so that
// POLAR, NUMBER and CARTESIAN in turn give the value back.
template <uint16_t Form>
struct FormRule : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (isrealkind(K)) {
            out = x;
        } else {
            const uint16_t rep = x.representation == NUMBER ? uint16_t{Form | NUMBER} : Form;
            double a[8];
            if (Form == CARTESIAN && x.representation == NUMBER) {
                stored<K>(x, a);
                frompolar(a, components(K));
            } else {
                cartesian<K>(x, a);
            }
            informof(a, components(K), rep);
            puthyper<K, K>(out, x, a, rep, x.marks & MARKSNONAMED, c);
        }
        return kindbit(K);
    }
};
using Polar = FormRule<POLAR>;
using Cartesian = FormRule<CARTESIAN>;

// DEG and RAD: integers and reals are converted (a computed cell: a named
// constant loses its name); hypercomplex cells only gain or lose DEGREES.
template <bool Degrees>
struct AngleRule : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        const uint16_t marks = x.marks & MARKSKEPT;
        if constexpr (isrealkind(K)) {
            const double v = realvalue<K>(x);
            putreal(out, Degrees ? v / PI * 180.0 : v / 180.0 * PI, NUMBER, marks);
            flops += 2;
            return HASREAL;
        } else {
            mapstored<K>(out, x, x.representation, Degrees ? uint16_t(marks | DEGREES) : uint16_t(marks & ~DEGREES), c,
                         [](double v) { return v; });
            return kindbit(K);
        }
    }
};
using Deg = AngleRule<true>;
using Rad = AngleRule<false>;

// The representation tests: an integer 0 or 1, BOOLEAN, no marks. Integers and
// reals can be BINARY or NUMBER; hypercomplex cells NUMBER, CARTESIAN or POLAR.
template <uint16_t Rep>
struct RepresentationTest : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        const bool possible = isrealkind(K) ? Rep == BINARY || Rep == NUMBER : Rep != BINARY;
        const bool t = possible && x.representation == Rep;
        if constexpr (K == KOCTONION) leaveoctonion(x, c);
        putboolean(out, t);
        return HASINTEGER;
    }
};
using IsBinary = RepresentationTest<BINARY>;
using IsNumber = RepresentationTest<NUMBER>;
using IsCartesian = RepresentationTest<CARTESIAN>;
using IsPolar = RepresentationTest<POLAR>;

}  // namespace

MONADIC_FUNCTION(binary, Binary)
MONADIC_FUNCTION(number, Number)
MONADIC_FUNCTION(polar, Polar)
MONADIC_FUNCTION(cartesian, Cartesian)
MONADIC_FUNCTION(deg, Deg)
MONADIC_FUNCTION(rad, Rad)
MONADIC_FUNCTION(isbinary, IsBinary)
MONADIC_FUNCTION(isnumber, IsNumber)
MONADIC_FUNCTION(iscartesian, IsCartesian)
MONADIC_FUNCTION(ispolar, IsPolar)
