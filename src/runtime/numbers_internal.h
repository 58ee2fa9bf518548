// What the number helpers share between their files: numbers.cpp (polar
// forms, factorial and gamma, the generator) and binomialcoefficients.cpp
// (the binomial coefficients, which take the factorials and Stirling's series
// of the complex gamma function). Internal to runtime/.
#pragma once
#include <cfloat>
#include <cmath>
#include <limits>

#include "exception.h"
#include "numbers.h"

namespace numberparts {

constexpr double PI = 3.141592653589793;

inline void flops(double n) { threadflops() += n; }

struct cx {
    double re, im;
};
inline cx cmul(cx a, cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline cx cdiv(cx a, cx b) {
    double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline cx cadd(cx a, cx b) { return {a.re + b.re, a.im + b.im}; }
inline cx csub(cx a, cx b) { return {a.re - b.re, a.im - b.im}; }
inline cx clog(cx a) { return {std::log(std::hypot(a.re, a.im)), std::atan2(a.im, a.re)}; }

// x! as factor() gives it, for the binomial coefficients, which take three
// factorials a coefficient: the quick cases (0, 1, NaN) where it is called,
// the product (numbers.cpp) for the others.
double factorproduct(double x);
inline double factorial(double x) {
    aplerr = 0;
    if (x == 0 || x == 1) return 1.0;
    if (std::isnan(x)) return x;
    return factorproduct(x);
}

// A magnitude beyond the normal doubles: infinite, below the smallest normal
// double, or not a number.
inline bool outofrange(double m) { return !(m >= std::numeric_limits<double>::min() && m <= DBL_MAX); }

// The magnitude e^Re(ln gamma) may pass the largest double, or fall below the
// normal doubles, where the gamma value itself need not: such an e^x is then
// applied as two factors e^(x/2) (x/2 is exact), one before the quotients
// and one after them, so that a part in range is rounded once into it.
inline cx scaled(cx a, double h) { return {a.re == 0 ? a.re : a.re * h, a.im == 0 ? a.im : a.im * h}; }

// Stirling's series for ln gamma(w): its sum, B(2k) / (2k (2k - 1)) w^(1 - 2k)
// for k = 1 .. 7, by Horner's rule in 1 / w^2, of a complex w (numbers.cpp;
// of a real w in real arithmetic beside the coefficients).
constexpr double COEF2[7] = {1.0 / 156.0,  -691.0 / 360360.0, 1.0 / 1188.0, -1.0 / 1680.0,
                             1.0 / 1260.0, -1.0 / 360.0,      1.0 / 12.0};
cx stirlingsum(cx w);

}  // namespace numberparts
