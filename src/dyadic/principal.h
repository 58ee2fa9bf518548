// What the powers, logarithms and residues share: reading an integer, real or
// complex cell, the modulus and principal angle of a complex number, and a
// result built from a magnitude and an angle.
#pragma once

#include <cmath>
#include <cstdint>

#include "../runtime/numbers.h"
#include "../runtime/value.h"
#include "dyadic_frame.h"

namespace dyadicframe {

constexpr double PI = 3.141592653589793;

// The kinds these rules take: integers, reals and complex numbers.
constexpr bool numberrule(int k) { return k == KINTEGER || k == KREAL || k == KCOMPLEX; }
constexpr bool hypercomplex(int k) { return k == KQUATERNION || k == KOCTONION; }
constexpr bool numeric(int k) { return k >= KINTEGER && k <= KOCTONION; }

// The error of a pair without a rule: a quaternion or octonion with a number
// is an implementation restriction, anything else an incompatible pair.
template <int KL, int KR>
constexpr int16_t numberrule994() {
    return (numeric(KL) && numeric(KR) && (hypercomplex(KL) || hypercomplex(KR))) ? 994 : 162;
}

// An integer or real cell as a double.
template <int K>
inline double realof(const Cell& c) {
    if constexpr (K == KINTEGER) return static_cast<double>(c.value.i[0]);
    else return c.value.d[0];
}

// A complex cell's real and imaginary parts (a cell stored in polar form is
// converted).
inline void complexof(const Cell& c, double& re, double& im) {
    double a[2] = {c.value.d[0], c.value.d[1]};
    if (c.representation & POLAR) cartesiancomplex(a, a);
    re = a[0];
    im = a[1];
}

// |a + bi|, a·a fused into the sum, unscaled.
inline double modulus(double a, double b) { return std::sqrt(std::fma(a, a, b * b)); }

// The angle of a + bi: an imaginary part negligible next to 1 gives π for a
// negative real part and 0 otherwise.
inline double angle(double a, double b) {
    if (b + 1.0 == 1.0) return a < 0 ? PI : 0.0;
    return std::atan2(b, a);
}

// A sine or cosine below 1e-15 in magnitude counts as 0.
inline double flush(double x) { return std::fabs(x) < 1e-15 ? 0.0 : x; }

// M·(cos φ + i sin φ), each of cosine and sine flushed before the product.
inline void fromangle(double m, double phi, double& re, double& im) {
    double s, c;
    ::sincos(phi, &s, &c);
    re = flush(c) * m;
    im = flush(s) * m;
}

// Results that take the representation and marks (NAMED cleared) of the cell
// they replace, the carrier: a BOOLEAN representation only while the value is
// 0 or 1; a complex result over a complex carrier keeps its form (a POLAR
// carrier gets the result in polar form), over any other cell it is a NUMBER.
inline uint16_t carriermarks(const Cell& carrier) { return carrier.marks & static_cast<uint16_t>(~NAMED); }
inline void putrealover(Cell& out, double v, const Cell& carrier) {
    putreal(out, v, keepboolean(carrier.representation, v), carriermarks(carrier));
}
inline void putintegerover(Cell& out, int64_t v, const Cell& carrier) {
    putinteger(out, v, keepboolean(carrier.representation, static_cast<double>(v)), carriermarks(carrier));
}
inline void putcomplexover(Cell& out, double re, double im, const Cell& carrier) {
    const uint16_t marks = carriermarks(carrier);
    if (carrier.kind != KCOMPLEX) {
        putcomplex(out, re, im, NUMBER, marks);
        return;
    }
    double z[2] = {re, im};
    if (carrier.representation & POLAR) polarcomplex(z, z);
    putcomplex(out, z[0], z[1], carrier.representation, marks);
}

}  // namespace dyadicframe
