// The ordering of cells: the ordering key of a numeric cell and the tolerant
// comparison of two cells, shared by the ordering comparisons (LESS, NOTLESS,
// GREATER, NOTGREATER), the equality functions and MINIMUM/MAXIMUM.
//
// Numeric kinds are placed on the real line by their key: an integer by its
// value converted to double (rounded to nearest), a real by itself, a complex,
// quaternion or octonion value by the sign of its first non-zero component
// times its Euclidean norm (3+4i: 5, -3+4i: -5, 0-4i: -4). A NaN component
// makes the key NaN; where the sum of squares overflows or underflows the
// norm is formed from scaled components (runtime/numbers.h). A cell stored in
// polar form is ordered by its value: its cartesian components enter the key.
//
// Two integers and two characters (unsigned codes) are compared exactly; every
// other numeric pair by d = key(left) - key(right), one rounded subtraction,
// against the absolute tolerance #CT (read once per operation by the frame and
// handed to the rules in RuleCtx::ct).
#pragma once

#include <cmath>
#include <cstdint>

#include "../runtime/numbers.h"
#include "../runtime/value.h"
#include "kinds.h"
#include "rules.h"

namespace scalar {

// The pairs compared exactly, without tolerance and without a key.
constexpr bool exactpair(int kl, int kr) {
    return (kl == KINTEGER && kr == KINTEGER) || (kl == KASCII && kr == KASCII);
}

namespace orderingdetail {

// sqrt of the sum of squares: the second component squared, then the first,
// then the third and later ones, each added with one fused multiply-add;
// scaled where that sum left the range (runtime/numbers.h).
template <int N>
inline double norm(const double* v) {
    double s = v[1] * v[1];
    s = std::fma(v[0], v[0], s);
    for (int k = 2; k < N; ++k) s = std::fma(v[k], v[k], s);
    return normfromsquares(v, N, s);
}

}  // namespace orderingdetail

// The ordering key of a numeric kind K from the cell's cartesian components
// v. Adds to `flops` what the key costs: complex 7 (6 when both parts are
// zero), quaternion 8, octonion 16, integer and real 0; the sign functions of
// quaternions and octonions add their own count to the thread's counter.
template <int K>
inline double componentkey(const double* v, uint64_t& flops) {
    static_assert(isnumber(K), "no ordering key for this kind");
    if constexpr (isrealkind(K)) {
        return v[0];
    } else if constexpr (K == KCOMPLEX) {
        double s;
        if (v[0] != 0) s = v[0] > 0 ? 1.0 : -1.0;
        else if (v[1] != 0) s = v[1] > 0 ? 1.0 : -1.0;
        else s = 0.0;
        flops += (s == 0.0) ? 6 : 7;
        return s * orderingdetail::norm<2>(v);
    } else if constexpr (K == KQUATERNION) {
        flops += 8;
        return csgnquat(v[0], v[1], v[2], v[3]) * orderingdetail::norm<4>(v);
    } else {
        flops += 16;
        return csgnocto(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) * orderingdetail::norm<8>(v);
    }
}

// The ordering key of a cell of numeric kind K, counted as above; a cell in
// polar form also counts its conversion.
template <int K>
inline double orderkey(const Cell& c, uint64_t& flops) {
    static_assert(isnumber(K), "no ordering key for this kind");
    if constexpr (isrealkind(K)) {
        return realvalue<K>(c);
    } else {
        double v[8];
        cartesian<K>(c, v);
        return componentkey<K>(v, flops);
    }
}

// How a pair stands: d = key(left) - key(right) with the tolerance that
// applies to it. An exact pair gives the sign of left - right and tolerance 0.
struct Difference {
    double d;
    double ct;
};

// The difference of a left cell of kind KL and a right cell of kind KR, both
// numbers or both ASCII characters; `ct` is the operation's #CT.
template <int KL, int KR>
inline Difference difference(const Cell& x, const Cell& y, double ct, uint64_t& flops) {
    if constexpr (KL == KINTEGER && KR == KINTEGER) {
        const int64_t a = x.value.i[0], b = y.value.i[0];
        return {static_cast<double>((a > b) - (a < b)), 0.0};
    } else if constexpr (KL == KASCII && KR == KASCII) {
        const unsigned a = static_cast<unsigned>(x.value.i[0] & 0xff);
        const unsigned b = static_cast<unsigned>(y.value.i[0] & 0xff);
        return {static_cast<double>((a > b) - (a < b)), 0.0};
    } else {
        const double kx = orderkey<KL>(x, flops);
        const double ky = orderkey<KR>(y, flops);
        return {kx - ky, ct};
    }
}

// Two reals are identical when they are equal (+0 and -0, two infinities of
// one sign) or both NaN: the exact identity of the equality functions.
inline bool isident(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Left above right by more than the tolerance. Both tests are ordered
// comparisons, so a NaN difference counts as above (and as below); a negative
// tolerance is taken as it is (the test becomes d > 0).
inline bool above(Difference g) { return !(g.d <= 0) && !(g.d <= g.ct); }
// Left below right by more than the tolerance (a NaN difference: true).
inline bool below(Difference g) { return above({-g.d, g.ct}); }

// What the comparison and equality functions share on the dyadic frame:
// characters pass the conformability check and are judged cell by cell; two
// characters or two numbers have a rule (none fails or allocates); a 16-bit
// character is 994, a character against a number 162; characters and numbers
// can meet a nested cell, other kinds are 162.
struct ComparisonRule : DyadicRule {
    static constexpr uint32_t refuse = ISADDRESS;
    static constexpr int16_t partner(int k) { return (ischaracter(k) || isnumber(k)) ? 0 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() {
        return exactpair(KL, KR) || (isnumber(KL) && isnumber(KR));
    }
    template <int KL, int KR>
    static constexpr bool canfail() { return false; }
    template <int KL, int KR>
    static constexpr int norule() { return (KL == KUNICODE || KR == KUNICODE) ? 994 : 162; }
};

}  // namespace scalar
