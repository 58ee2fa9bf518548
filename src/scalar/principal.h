// Principal values of complex powers and logarithms: the logarithm of the
// modulus and the principal angle of a complex number, and a number made from a magnitude and
// an angle, as POWER and LOGARITHM form them.
#pragma once

#include <cmath>

#include "kinds.h"

namespace scalar {

constexpr double PI = 3.141592653589793;

// The real and imaginary parts of a complex cell, whatever its stored form.
inline void complexparts(const Cell& c, double& re, double& im) {
    double a[2];
    cartesian<KCOMPLEX>(c, a);
    re = a[0];
    im = a[1];
}

// The angle of a + bi; an imaginary part negligible next to 1 (b + 1 equal
// to 1) gives π for a negative real part and 0 otherwise.
inline double angle(double a, double b) {
    if (b + 1.0 == 1.0) return a < 0 ? PI : 0.0;
    return std::atan2(b, a);
}

// ln |a + bi| (the modulus with a·a fused into the sum with b·b) and the
// angle of a + bi. Where that sum of squares left the range, the modulus is
// taken from a + bi scaled by a power of two, and so is the angle of parts
// whose squares underflowed (runtime/numbers.h).
inline void logpolar(double a, double b, double& lnr, double& phi) {
    const double s = std::fma(a, a, b * b);
    if (squaresoutofrange(s)) {
        const double v[2] = {a, b};
        double w[2];
        int e;
        if (scaledcomponents(v, 2, w, e)) {
            lnr = scaledlog(std::sqrt(std::fma(w[0], w[0], w[1] * w[1])), e);
            phi = e < 0 ? angle(w[0], w[1]) : angle(a, b);
            return;
        }
    }
    lnr = std::log(std::sqrt(s));
    phi = angle(a, b);
}

// A sine or cosine below 1e-15 in magnitude counts as 0.
inline double flush(double x) { return std::fabs(x) < 1e-15 ? 0.0 : x; }

// m·(cos φ + i sin φ), cosine and sine flushed before the products.
inline void fromangle(double m, double phi, double& re, double& im) {
    double s, c;
    ::sincos(phi, &s, &c);
    re = flush(c) * m;
    im = flush(s) * m;
}

}  // namespace scalar
