// The polar search of the full form: the cartesian components whose polar
// form, as POLAR makes it, is exactly the one of a number, so that a POLAR
// number can be written as a cartesian literal and POLAR.
#include "polarsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numbers.h"
#include "value.h"

namespace {

constexpr double RIGHTANGLE = 1.5707963267948966;
constexpr double PI = 3.141592653589793;

// The distance of two reals in units in the last place (capped).
double ulps(double a, double b) {
    auto ordered = [](double x) {
        int64_t w = bitsof(x);
        return w < 0 ? INT64_MIN - w - 1 : w;  // the order of the reals, -0.0 below 0.0
    };
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : 1e30;
    long double d = static_cast<long double>(ordered(a)) - static_cast<long double>(ordered(b));
    return static_cast<double>(d < 0 ? -d : d);
}

// The cartesian conversion counts a sine below 1e-15 as 0, so an angle of
// -pi gives the components of an angle of pi. The polar conversion gives -pi
// only as the last angle, from the last two components k - 1 and k: the
// first negative, the second negative, so small beside it that the angle
// rounds to -pi, and not so small that adding it to 1 leaves 1 (that angle
// is pi). Component k is made component k - 1 times the tangent of -pi (its
// sine over its cosine, about 1.2e-16), the part the conversion counted as
// 0, or the least part that 1 does not absorb, beside a first component
// below 0.5.
void negativepi(int n, double* cart, const double* comp) {
    constexpr double LEAST = 0x1.0000000000001p-54;  // the least x for which 1 - x is not 1
    for (int k = 1; k < n; ++k) {
        if (comp[k] != -PI || cart[k] != 0) continue;
        const double part = cart[k - 1] * std::tan(-PI);
        cart[k] = part + 1.0 == 1.0 ? std::copysign(LEAST, part) : part;
    }
}

}  // namespace

void polarof(int n, double* out, const double* in) {
    if (n == 2) polarcomplex(out, in);
    else if (n == 4) polarquat(out, in);
    else polarocto(out, in);
}

void cartesianof(int n, double* out, const double* in) {
    if (n == 2) cartesiancomplex(out, in);
    else if (n == 4) cartesianquat(out, in);
    else cartesianocto(out, in);
}

void polarliteral(int n, double* out, const double* in, bool degrees) {
    double angles[8], cart[8];
    angles[0] = in[0];
    for (int k = 1; k < n; ++k) angles[k] = degrees ? in[k] / 180 * PI : in[k];
    cartesianof(n, cart, angles);
    polarof(n, out, cart);
}

namespace {

// The polar form is found one angle after another: the last angle depends
// only on the last two cartesian components, each angle before it on one
// more component (and on those after it), the magnitude on all. So the
// components are chosen a level at a time, each among its neighbours in
// units in the last place that give the angle of that level exactly, and
// the choices are tried depth first.
struct PolarLevel {
    int coords[2];  // the components chosen at this level
    int ncoords;
    int checks[2];  // the polar components that must then be exact
    int nchecks;
};

bool solvelevels(const double* comp, int n, const PolarLevel* levels, int nlevels, double* x, int level,
                 long& budget) {
    if (level == nlevels) return true;
    const PolarLevel& L = levels[level];
    // Octonions need fewer neighbours and many levels; quaternions near a
    // pole of their angles need more.
    const int reach = n == 8 ? 8 : L.ncoords == 2 ? 16 : 48;
    const int side = 2 * reach + 1;
    const int tries = L.ncoords == 2 ? side * side : side;
    double keep[2] = {x[L.coords[0]], L.ncoords == 2 ? x[L.coords[1]] : 0.0};
    for (int t = 0; t < tries && budget > 0; ++t) {
        int rest = t;
        for (int c = 0; c < L.ncoords; ++c) {
            uint64_t w = static_cast<uint64_t>(bitsof(keep[c])) + static_cast<uint64_t>(rest % side - reach);
            rest /= side;
            std::memcpy(&x[L.coords[c]], &w, sizeof w);
        }
        double back[8];
        --budget;
        polarof(n, back, x);
        bool exact = true;
        for (int c = 0; c < L.nchecks; ++c)
            if (bitsof(back[L.checks[c]]) != bitsof(comp[L.checks[c]])) exact = false;
        if (exact && solvelevels(comp, n, levels, nlevels, x, level + 1, budget)) return true;
    }
    x[L.coords[0]] = keep[0];
    if (L.ncoords == 2) x[L.coords[1]] = keep[1];
    return false;
}

// The same search from base (the cartesian form of comp), level by level.
bool solvepolar(const double* comp, int n, const double* base, double* cart) {
    PolarLevel levels[8];
    int nlevels = 0;
    long budget = 200000;
    auto tryfrom = [&](const double* start) {
        double x[8];
        std::memcpy(x, start, sizeof x);
        if (!solvelevels(comp, n, levels, nlevels, x, 0, budget)) return false;
        // The levels leave the angles after the last non-zero component
        // unchecked: the whole polar form must be comp.
        double back[8];
        polarof(n, back, x);
        for (int k = 0; k < n; ++k)
            if (bitsof(back[k]) != bitsof(comp[k])) return false;
        std::memcpy(cart, x, sizeof(double) * size_t(n));
        return true;
    };
    if (n == 2) {
        levels[nlevels++] = {{0, 1}, 2, {0, 1}, 2};
        return tryfrom(base);
    }
    if (n == 4) {
        levels[nlevels++] = {{0, 1}, 2, {1, 0}, 1};
        levels[nlevels++] = {{2, 0}, 1, {2, 0}, 1};
        levels[nlevels++] = {{3, 0}, 1, {3, 0}, 2};
        return tryfrom(base);
    }
    // Octonions: the polar form ends with the last non-zero component of
    // the eight (at least the sixth); those after it stay 0.
    for (int d = 8; d >= 5; --d) {
        double start[8];
        std::memcpy(start, base, sizeof start);
        for (int j = d; j < 8; ++j) start[j] = 0.0;
        nlevels = 0;
        levels[nlevels++] = {{d - 2, d - 1}, 2, {d - 1, 0}, 1};
        for (int k = d - 2; k >= 2; --k) levels[nlevels++] = {{k - 1, 0}, 1, {k, 0}, 1};
        levels[nlevels++] = {{0, 0}, 1, {1, 0}, 2};
        if (tryfrom(start)) return true;
    }
    return false;
}

// What the components sought are converted by to give comp: POLAR,
// CARTESIAN, or the reading of a polar literal (in radians or degrees).
enum class Towards { polar, cartesian, literal, literaldegrees };

// The search of cartesianfor and literalfor from base, near the components sought.
bool searchfrom(const double* comp, int n, const double* base, double* cart, Towards towards) {
    auto distance = [&](const double* x) {
        double back[8], d = 0;
        if (towards == Towards::polar) polarof(n, back, x);
        else if (towards == Towards::cartesian) cartesianof(n, back, x);
        else polarliteral(n, back, x, towards == Towards::literaldegrees);
        for (int k = 0; k < n; ++k) d += std::min(ulps(back[k], comp[k]), 1e15);
        return d;
    };
    double largest = 0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(base[k]));
    static const int64_t steps[] = {1, 2, 3, 4, 6, 8, 12, 16, 32, 64, 256, 1024, 4096, 65536};
    // Components at or near 0 are tried as 0.0 and as -0.0 (the sign of a
    // zero decides an angle).
    int zeros[8], z = 0;
    for (int k = 0; k < n; ++k)
        if (std::fabs(base[k]) < 1e-14 * largest && z < 4) zeros[z++] = k;
    for (int start = -1; start < (1 << z); ++start) {
        double x[8];
        std::memcpy(x, base, sizeof x);
        for (int j = 0; start >= 0 && j < z; ++j) x[zeros[j]] = (start >> j) & 1 ? -0.0 : 0.0;
        double best = distance(x);
        for (int round = 0; round < 40 && best > 0; ++round) {
            bool improved = false;
            for (int k = 0; k < n && best > 0; ++k) {
                for (int64_t step : steps) {
                    for (int sign = -1; sign <= 1; sign += 2) {
                        double keep = x[k];
                        uint64_t w = static_cast<uint64_t>(bitsof(keep)) + static_cast<uint64_t>(sign * step);
                        double moved;
                        std::memcpy(&moved, &w, sizeof moved);
                        if (std::isnan(moved) || std::signbit(moved) != std::signbit(keep)) continue;
                        x[k] = moved;
                        double d = distance(x);
                        if (d < best) {
                            best = d;
                            improved = true;
                        } else {
                            x[k] = keep;
                        }
                    }
                }
            }
            if (!improved) break;
        }
        if (best > 0) {
            // Every combination of small moves around the nearest found.
            const int reach = n == 2 ? 12 : n == 4 ? 3 : 1;
            const int side = 2 * reach + 1;
            long tries = 1;
            for (int k = 0; k < n; ++k) tries *= side;
            double centre[8], trial[8];
            std::memcpy(centre, x, sizeof centre);
            for (long t = 0; t < tries && best > 0; ++t) {
                long rest = t;
                for (int k = 0; k < n; ++k) {
                    uint64_t w = static_cast<uint64_t>(bitsof(centre[k])) + static_cast<uint64_t>(rest % side - reach);
                    rest /= side;
                    std::memcpy(&trial[k], &w, sizeof w);
                }
                if (distance(trial) == 0) {
                    std::memcpy(x, trial, sizeof x);
                    best = 0;
                }
            }
        }
        if (best == 0) {
            std::memcpy(cart, x, sizeof(double) * size_t(n));
            return true;
        }
    }
    return towards == Towards::polar && solvepolar(comp, n, base, cart);
}

}  // namespace

// The cartesian components whose polar form, as POLAR makes it, is exactly
// comp (n of them); false when none is found. The polar conversions lose
// bits, so the cartesian form of comp is only near the components sought:
// each component is moved by units in the last place while the polar form
// comes nearer to comp, starting also from components near 0 made 0.
// With towards false the search runs the other way: the polar components
// whose cartesian form, as CARTESIAN makes it of a NUMBER cell, is comp.
bool cartesianfor(const double* comp, int n, double* cart, bool towards) {
    double base[8];
    if (towards) {
        cartesianof(n, base, comp);
        negativepi(n, base, comp);
    } else {
        polarof(n, base, comp);
    }
    bool finite = true;
    for (int k = 0; k < n; ++k) finite = finite && std::isfinite(base[k]);
    // A finite magnitude whose square overflows (its norm was scaled) and
    // whose search found nothing is tried once more like an infinite one,
    // with the angles themselves for the sines of angles too small to count.
    const bool huge = finite && std::isinf(comp[0] * comp[0]);
    const Towards way = towards ? Towards::polar : Towards::cartesian;
    if (!towards || (finite && !huge)) return searchfrom(comp, n, base, cart, way);
    if (huge && searchfrom(comp, n, base, cart, Towards::polar)) return true;
    // An infinite or NaN magnitude: its cartesian form holds inf * 0 = NaN
    // wherever the angles give a component 0. The search starts instead from
    // the direction of the angles (an angle that the magnitude made NaN taken
    // as 0), scaled with its zeros kept:
    // - by the magnitude itself;
    // - for an infinite one, by a finite magnitude whose square overflows,
    //   near the components of a sum of squares that overflowed; and again
    //   with the angle itself for the sine of an angle too small to count;
    // - for a NaN one, the first component NaN and the NaN angles right
    //   angles, so that the other components keep the angles they give.
    const bool infinite = std::isinf(comp[0]);
    for (int t = finite ? 2 : 0; t < (finite || infinite ? 3 : 2); ++t) {
        const bool nanfirst = !infinite && !finite && t == 1, smallangles = t == 2;
        double unit[8], direction[8];
        unit[0] = 1.0;
        for (int k = 1; k < n; ++k) unit[k] = std::isnan(comp[k]) ? (nanfirst ? RIGHTANGLE : 0.0) : comp[k];
        cartesianof(n, direction, unit);
        negativepi(n, direction, unit);
        const double scale = t == 0 || finite ? comp[0] : nanfirst ? 1.0 : 1e300;
        for (int k = 0; k < n; ++k) {
            const double d = direction[k] == 0 && smallangles && k > 0 ? comp[k] : direction[k];
            base[k] = d == 0 ? d : d * scale;
        }
        if (nanfirst) base[0] = comp[0];
        if (searchfrom(comp, n, base, cart, Towards::polar)) return true;
    }
    return false;
}

constexpr int NEARIMAGES = 8;

// The components of a polar literal that the translator stores as exactly
// comp: its own (its angles in degrees with degrees) when they read back as
// it, else the search moves them by units in the last place. Where none
// near them does (the literal that made comp had its magnitude negative or
// its angles elsewhere: a zero of negative sign in comp comes only from
// there), the search starts again from the other magnitude and angles that
// give comp's cartesian value: the magnitude -r or r, each angle a, -a,
// pi - a or a + pi (between -pi and pi), those whose cartesian value is
// comp's to a few digits, the NEARIMAGES whose literal reads nearest to it.
bool literalfor(const double* comp, int n, double* text, bool degrees) {
    const Towards way = degrees ? Towards::literaldegrees : Towards::literal;
    auto unit = [&](double* x) {
        for (int k = 1; degrees && k < n; ++k) x[k] = x[k] / PI * 180;
    };
    double base[8], back[8];
    std::memcpy(base, comp, sizeof(double) * size_t(n));
    unit(base);
    polarliteral(n, back, base, degrees);
    bool exact = true;
    for (int k = 0; k < n; ++k) exact = exact && bitsof(back[k]) == bitsof(comp[k]);
    if (exact) {
        std::memcpy(text, base, sizeof(double) * size_t(n));
        return true;
    }
    if (searchfrom(comp, n, base, text, way)) return true;
    double cart[8], largest = 0;
    cartesianof(n, cart, comp);
    for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(cart[k]));
    if (!std::isfinite(largest)) return false;
    // The images of each angle: 0 has no -a (the search tries a zero of
    // either sign), 0 and pi no a + pi (another image has its cartesian form).
    double image[8][4];
    int images[8] = {2};
    for (int k = 1; k < n; ++k) {
        const double a = comp[k];
        image[k][0] = a;
        image[k][1] = a > 0 ? PI - a : -PI - a;
        images[k] = 2;
        if (a != 0) image[k][images[k]++] = -a;
        if (a != 0 && std::fabs(a) != PI) image[k][images[k]++] = a > 0 ? a - PI : a + PI;
    }
    // The images whose cartesian value is comp's, nearest first by the
    // distance of their literal's reading from comp in units in the last
    // place. An octonion's component k - 1 depends on the magnitude and the
    // angles up to k only: its images are chosen angle by angle, each kept
    // while that component is comp's.
    struct Near {
        double x[8];
        double distance;
    } nears[NEARIMAGES * 32];
    int found = 0;
    auto isnear = [&](const double* x, int from, int to) {
        double xc[8];
        cartesianof(n, xc, x);
        for (int k = from; k < to; ++k)
            if (std::fabs(xc[k] - cart[k]) > 1e-9 * largest) return false;
        return true;
    };
    auto choose = [&](auto& self, double* x, int level, bool moved) -> void {
        if (found == NEARIMAGES * 32) return;
        if (level == n) {
            if (!moved || !isnear(x, 0, n)) return;
            Near& c = nears[found++];
            std::memcpy(c.x, x, sizeof(double) * size_t(n));
            unit(c.x);
            double read[8];
            polarliteral(n, read, c.x, degrees);
            c.distance = 0;
            for (int k = 0; k < n; ++k) c.distance += std::min(ulps(read[k], comp[k]), 1e15);
            return;
        }
        for (int i = 0; i < images[level]; ++i) {
            x[level] = level == 0 ? (i ? -comp[0] : comp[0]) : image[level][i];
            if (n == 8 && level > 0 && !isnear(x, level - 1, level)) continue;
            self(self, x, level + 1, moved || i > 0);
        }
    };
    double x[8];
    std::memcpy(x, comp, sizeof(double) * size_t(n));
    choose(choose, x, 0, false);
    std::sort(nears, nears + found, [](const Near& a, const Near& b) { return a.distance < b.distance; });
    for (int i = 0; i < found && i < NEARIMAGES; ++i)
        if (searchfrom(comp, n, nears[i].x, text, way)) return true;
    return false;
}
