// The polar search of the full form: the cartesian components whose polar
// form, as POLAR makes it, is exactly the one of a number, so that a POLAR
// number can be written as a cartesian literal and POLAR.
#include "polarsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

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

namespace {

// The cartesian form of a polar literal's components.
void literalcartesian(int n, double* out, const double* in, bool degrees) {
    double angles[8];
    angles[0] = in[0];
    for (int k = 1; k < n; ++k) angles[k] = degrees ? in[k] / 180 * PI : in[k];
    cartesianof(n, out, angles);
}

}  // namespace

void polarliteral(int n, double* out, const double* in, bool degrees) {
    double cart[8];
    literalcartesian(n, cart, in, degrees);
    polarof(n, out, cart);
}

namespace {

// The work of one search, counted in evaluations of a polar form or of one
// of its angles: bounded, so that a cell costs well under a millisecond and
// the text written does not hang on the machine's load, and polled for an
// interrupt as it goes.
struct Budget {
    long left;
    Poll poll;
    bool spend(long cost = 1) {
        if ((left & 255) < cost) poll();
        left -= cost;
        return left >= 0;
    }
};
constexpr long SEARCHSTEPS = 4000;
// The search for a quaternion's polar literal after cartesianfor's
// (polartextfor): its levels, then its moves.
constexpr long LITERALLEVELSTEPS = 250;
constexpr long LITERALSTEPS = 1000;
// The moves from the cartesian form of a cell whose other searches found
// nothing (cartesianmoves).
constexpr long MOVESTEPS = 2 * SEARCHSTEPS;

// The magnitude of the first m components, summed in order.
double magnitudeof(const double* x, int m) {
    double t = 0;
    for (int j = 0; j < m; ++j) t += x[j] * x[j];
    return normfromsquares(x, m, t);
}

// Angle a of the polar form of x, as polarquat (n 4) and polarocto (n 8,
// whose last non-zero component is x[d - 1]) make it, from the components
// that it reads alone.
double angleof(int n, int d, int a, const double* x) {
    if (n == 4) {
        if (a == 1) return pairangle(x[1], x[0]);
        if (a == 2) {
            const double rho = magnitudeof(x, 3);
            return rho == 0 ? 0.0 : std::asin(x[2] / rho);
        }
        return x[3] != 0 ? std::asin(x[3] / magnitudeof(x, 4)) : 0.0;
    }
    if (a == d - 1) return pairangle(x[d - 1], x[d - 2]);
    return pairangle(magnitudeof(x + a, d - a), x[a - 1]);
}

// The polar form is made one angle at a time, as the conversion reads the
// components: a quaternion's first angle from its first two components, each
// further angle from one more; an octonion's last angle from its last two
// non-zero components, each angle before it from one more towards the first.
// The first two components are put on the ray of their angle at a distance
// s from 0, each further one where its angle wants it beside those set; each
// is then moved by units in the last place until its angle is exact. The
// magnitude follows from s: a few values of s about the one that gives the
// magnitude sought are tried. comp[a] is the angle of level a; pair[2] the
// components of the first level; coordof(a) the component set at level a.
struct Chain {
    int n, d;
    int first, last;  // the levels, first (the pair) to last
    int step;         // +1 (quaternions) or -1 (octonions)
    int pair[2];
    int coordof(int a) const { return n == 4 ? a : a - 1; }
};

// The j-th neighbour of v, nearest first: v, one unit in the last place
// above it, one below, two above, ...
double neighbour(double v, int j) {
    for (int i = 0; i < (j + 1) / 2; ++i) v = std::nextafter(v, j % 2 ? INFINITY : -INFINITY);
    return v;
}

// The components of the levels from a on, depth first: at each level the
// neighbours of the component where its angle wants it are tried nearest
// first, each that makes the angle exact taken in turn (a few at most), the
// later levels built on it. The last level must make the magnitude comp[0]
// exact as well when exact is set; otherwise the first component that
// makes its angle exact ends the building.
struct Building {
    const Chain& c;
    const double* comp;
    const long double* whole;  // the cartesian components of comp, unrounded
    double* x;
    Budget& budget;
    bool exact;

    bool level(int a) {
        if (a == c.last + c.step) return true;
        if (!budget.spend(4)) return false;  // the sines and cosines below
        const int k = c.coordof(a);
        // Where the component gives the angle beside those set: for the
        // quaternion's arcsines the sine q of the angle over the norm with
        // it, for the octonion's angles the norm of those set times the
        // cotangent.
        long double set = 0;
        const int from = c.n == 4 ? 0 : a, to = c.n == 4 ? a : c.d;
        for (int j = from; j < to; ++j) set += static_cast<long double>(x[j]) * x[j];
        set = sqrtl(set);
        const long double angle = comp[a];
        long double v;
        bool free;  // the component outweighs those set: its angle holds over a range of it
        if (c.n == 4) {
            if (comp[a] == 0 && !std::signbit(comp[a])) {
                x[k] = 0.0;  // no angle: the component is 0 (the arcsine of 0 is 0 too)
                return tries(a, k, 0.0, 0);
            }
            const long double q = sinl(angle), rest = 1 - q * q;
            v = rest > 0 ? set * q / sqrtl(rest) : copysignl(set * 0x1p40L, q);
            free = rest < 0x1p-50L;
        } else {
            const long double sine = sinl(angle);
            v = sine != 0 ? set * cosl(angle) / sine : set * 0x1p60L;
            free = fabsl(sine) < 0x1p-50L;
            // Beside an infinite component any finite one makes a right angle.
            if (std::isinf(set) && fabsl(cosl(angle)) < 0x1p-50L) v = 0;
        }
        // Such a component is tried first where the magnitude wants it
        // (infinite for an infinite magnitude).
        const double wanted = static_cast<double>(whole[k]);
        if (free && !std::isnan(wanted) && tries(a, k, wanted, 8)) return true;
        const double near = static_cast<double>(v);
        return std::isfinite(near) && tries(a, k, near, 8);
    }

    // The neighbours of centre as component k of level a.
    bool tries(int a, int k, double centre, int reach) {
        const bool last = a == c.last;
        const int m = c.n == 4 ? 4 : c.d;
        int taken = 0;
        for (int j = 0; j <= 2 * reach && taken < (last ? 2 * reach + 1 : 3); ++j) {
            if (!budget.spend()) return false;
            x[k] = neighbour(centre, j);
            if (bitsof(angleof(c.n, c.d, a, x)) != bitsof(comp[a])) continue;
            ++taken;
            if (last ? !exact || bitsof(magnitudeof(x, m)) == bitsof(comp[0]) : level(a + c.step)) return true;
        }
        return false;
    }

    // The pair at the distance s from 0, then the later levels.
    bool build(long double s) {
        for (int k = 0; k < 8; ++k) x[k] = 0.0;
        const long double pa = comp[c.first];
        const double first = static_cast<double>(s * cosl(pa)), second = static_cast<double>(s * sinl(pa));
        if (!std::isfinite(first) || !std::isfinite(second)) return false;
        int taken = 0;
        for (int i = 0; i <= 4 && taken < 3; ++i) {
            x[c.pair[0]] = neighbour(first, i);
            for (int j = 0; j <= 4 && taken < 3; ++j) {
                if (!budget.spend()) return false;
                x[c.pair[1]] = neighbour(second, j);
                if (bitsof(angleof(c.n, c.d, c.first, x)) != bitsof(comp[c.first])) continue;
                ++taken;
                if (level(c.first + c.step)) return true;
            }
        }
        return false;
    }
};

// Whether the polar form of x is exactly comp (n components).
bool exactpolar(int n, const double* x, const double* comp) {
    double back[8];
    polarof(n, back, x);
    for (int k = 0; k < n; ++k)
        if (bitsof(back[k]) != bitsof(comp[k])) return false;
    return true;
}

bool solvechain(const Chain& c, const double* comp, double* cart, Budget& budget) {
    // The cartesian components of comp, the sines and cosines taken as they
    // are (the conversion counts small ones as 0).
    long double whole[8] = {0, 0, 0, 0, 0, 0, 0, 0}, p = comp[0];
    if (c.n == 4) {
        const long double c3 = cosl(static_cast<long double>(comp[3])), c2 = cosl(static_cast<long double>(comp[2]));
        whole[0] = p * cosl(static_cast<long double>(comp[1])) * c2 * c3;
        whole[1] = p * sinl(static_cast<long double>(comp[1])) * c2 * c3;
        whole[2] = p * sinl(static_cast<long double>(comp[2])) * c3;
        whole[3] = p * sinl(static_cast<long double>(comp[3]));
    } else {
        for (int k = 1; k < c.d; ++k) {
            whole[k - 1] = p * cosl(static_cast<long double>(comp[k]));
            p *= sinl(static_cast<long double>(comp[k]));
        }
        whole[c.d - 1] = p;
    }
    // The distance of the pair from 0: the one its components have in
    // whole; where a later component outweighs the pair (an arcsine of a
    // right angle, an angle of 0 or pi), any distance small enough serves:
    // one far below the magnitude, one so small that the conversion counts
    // the pair negligible beside 1, and a few just above that (beside a 1,
    // a part negligible to the conversion and one that is not); 1 for an
    // infinite magnitude. Where an octonion's angle of 0 comes later in the
    // building, the components built before it must be negligible beside 1:
    // a distance that keeps them so across the angles between.
    long double beforezero = 0x1p-60L;
    for (int a = c.first + c.step; c.n == 8 && a != c.last + c.step && comp[a] != 0; a += c.step)
        beforezero *= fabsl(sinl(static_cast<long double>(comp[a])));
    const long double distances[] = {hypotl(whole[c.pair[0]], whole[c.pair[1]]),
                                     beforezero,
                                     comp[0] * 0x1p-30L,
                                     0x1.8p-54L,
                                     0x1p-60L,
                                     1.0L,
                                     0x1.4p-53L,
                                     0x1.cp-53L,
                                     0x1.4p-52L};
    const int m = c.n == 4 ? 4 : c.d;
    double x[8];
    Building rough{c, comp, whole, x, budget, false}, exact{c, comp, whole, x, budget, true};
    auto found = [&](bool built) {
        if (!built || !budget.spend(c.n / 2) || !exactpolar(c.n, x, comp)) return false;
        std::memcpy(cart, x, sizeof(double) * size_t(c.n));
        return true;
    };
    // The magnitude follows the distance: a first try, then the distance that
    // brings the magnitude to comp[0] and its neighbours, nearest first; a
    // few for each distance, then more for the first.
    long double scaled[std::size(distances)];
    for (size_t i = 0; i < std::size(distances); ++i) {
        long double s = distances[i];
        scaled[i] = 0;
        if (!(s > 0) || !std::isfinite(static_cast<double>(s))) continue;
        // A distance at which the angles are not made exact is left.
        if (!rough.build(s)) continue;
        const double first = magnitudeof(x, m);
        if (bitsof(first) == bitsof(comp[0]) && found(true)) return true;
        if (first > 0 && std::isfinite(first)) s *= static_cast<long double>(comp[0]) / first;
        scaled[i] = s;
        for (int t = 0; t < 8; ++t)
            if (found(exact.build(s * (1 + (t % 2 ? -1 : 1) * ((t + 1) / 2) * 0x1p-53L)))) return true;
    }
    for (int t = 8; t < 40 && scaled[0] > 0 && budget.left > 0; ++t)
        if (found(exact.build(scaled[0] * (1 + (t % 2 ? -1 : 1) * ((t + 1) / 2) * 0x1p-53L)))) return true;
    return false;
}

// The chains a quaternion or an octonion of the polar form comp may come
// from: an octonion's last non-zero component is the last one whose angle
// is not 0 (the sixth at least).
bool solvechainsof(const double* comp, int n, double* cart, Budget& budget) {
    if (n == 4) return solvechain(Chain{4, 4, 1, 3, 1, {0, 1}}, comp, cart, budget);
    for (int d = 8; d >= 5; --d) {
        bool zeros = true;
        for (int j = d; j < 8; ++j) zeros = zeros && bitsof(comp[j]) == 0;
        if (!zeros) break;
        if (d > 5 && comp[d - 1] == 0) continue;
        if (solvechain(Chain{8, d, d - 1, 1, -1, {d - 2, d - 1}}, comp, cart, budget)) return true;
    }
    return false;
}

// The same, and first for a magnitude so small that its squares lose bits:
// the conversion takes the angles of such components scaled up by a power
// of two, so the chains are built for the magnitude scaled up (to between 1
// and 2) and their components scaled down.
bool solvechains(const double* comp, int n, double* cart, Budget& budget) {
    if (comp[0] > 0 && comp[0] < 0x1p-500) {
        double up[8];
        std::memcpy(up, comp, sizeof(double) * size_t(n));
        const int k = -std::ilogb(comp[0]);
        up[0] = std::ldexp(comp[0], k);
        if (solvechainsof(up, n, cart, budget)) {
            for (int j = 0; j < n; ++j) cart[j] = std::ldexp(cart[j], -k);
            if (budget.spend(n / 2) && exactpolar(n, cart, comp)) return true;
        }
    }
    return solvechainsof(comp, n, cart, budget);
}

// The j-th neighbour of v as neighbour orders them, the bits of its
// magnitude moved at once where they stay those of a finite non-zero real
// (a zero's neighbours step across it).
double nearby(double v, int j) {
    const int64_t k = (j + 1) / 2, magnitude = bitsof(std::fabs(v));
    const bool away = (j % 2 == 1) == (v > 0);  // away from 0: above a positive v, below a negative one
    if (v != 0 && std::isfinite(v) && (away || magnitude > k)) {
        const int64_t moved = away ? magnitude + k : magnitude - k;
        double r;
        std::memcpy(&r, &moved, sizeof r);
        if (std::isfinite(r)) return std::copysign(r, v);
    }
    return neighbour(v, j);
}

// The search of the levels of a chain around the cartesian form of comp,
// depth first: the pair's two components, then one component a level, each
// among its REACH neighbours on either side, nearest first, each that makes
// the angle of its level exact taken in turn. The cartesian form is near the
// components sought where the building of a chain misses them: beside a
// component that outweighs them by far (whose angle holds over a range of
// them), where a magnitude so small that it counts as 0 beside 1 leaves
// only angles of 0 and pi (signed zeros and the least subnormals give them),
// or where the sum of the squares rounds the magnitude one way or the other.
struct NearLevels {
    static constexpr int REACH = 8;
    const Chain& c;
    const double* comp;
    double* x;
    Budget& budget;

    bool level(int a) {
        if (a == c.last + c.step) return budget.spend(c.n / 2) && exactpolar(c.n, x, comp);
        const int k = c.coordof(a);
        const double keep = x[k];
        for (int j = 0; j <= 2 * REACH; ++j) {
            if (!budget.spend()) break;
            x[k] = nearby(keep, j);
            if (bitsof(angleof(c.n, c.d, a, x)) != bitsof(comp[a])) continue;
            if (a == c.last && bitsof(magnitudeof(x, c.n == 4 ? 4 : c.d)) != bitsof(comp[0])) continue;
            if (level(a + c.step)) return true;
        }
        x[k] = keep;
        return false;
    }

    bool pair() {
        const double first = x[c.pair[0]], second = x[c.pair[1]];
        for (int i = 0; i <= 2 * REACH; ++i) {
            x[c.pair[0]] = nearby(first, i);
            for (int j = 0; j <= 2 * REACH; ++j) {
                if (!budget.spend()) return false;
                x[c.pair[1]] = nearby(second, j);
                // An octonion's chain ends at its last non-zero component.
                if (c.n == 8 && x[c.pair[1]] == 0) continue;
                if (bitsof(angleof(c.n, c.d, c.first, x)) != bitsof(comp[c.first])) continue;
                if (level(c.first + c.step)) return true;
            }
        }
        return false;
    }
};

// The chains of solvechainsof, searched about base.
bool nearchainsof(const double* comp, int n, const double* base, double* cart, Budget& budget) {
    auto from = [&](const Chain& c) {
        double x[8];
        std::memcpy(x, base, sizeof x);
        for (int j = c.n == 4 ? 4 : c.d; j < 8; ++j) x[j] = 0.0;
        if (!NearLevels{c, comp, x, budget}.pair()) return false;
        std::memcpy(cart, x, sizeof(double) * size_t(n));
        return true;
    };
    if (n == 4) return from(Chain{4, 4, 1, 3, 1, {0, 1}});
    for (int d = 8; d >= 5; --d) {
        bool zeros = true;
        for (int j = d; j < 8; ++j) zeros = zeros && bitsof(comp[j]) == 0;
        if (!zeros) break;
        if (d > 5 && comp[d - 1] == 0) continue;
        if (from(Chain{8, d, d - 1, 1, -1, {d - 2, d - 1}})) return true;
    }
    return false;
}

// The same, a magnitude so small that its squares lose bits scaled up
// first, as solvechains does.
bool nearchains(const double* comp, int n, const double* base, double* cart, Budget& budget) {
    if (comp[0] > 0 && comp[0] < 0x1p-500) {
        double up[8], upbase[8];
        std::memcpy(up, comp, sizeof(double) * size_t(n));
        const int k = -std::ilogb(comp[0]);
        up[0] = std::ldexp(comp[0], k);
        for (int j = 0; j < n; ++j) upbase[j] = std::ldexp(base[j], k);
        if (nearchainsof(up, n, upbase, cart, budget)) {
            for (int j = 0; j < n; ++j) cart[j] = std::ldexp(cart[j], -k);
            if (budget.spend(n / 2) && exactpolar(n, cart, comp)) return true;
        }
    }
    return nearchainsof(comp, n, base, cart, budget);
}

// What the components sought are converted by to give comp: POLAR or
// CARTESIAN.
enum class Towards { polar, cartesian };

// The components of base at or near 0 (at most four): a search tries them
// as 0.0 and as -0.0 (the sign of a zero decides an angle). Their number.
int nearzeros(const double* base, int n, int zeros[4]) {
    double largest = 0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(base[k]));
    int z = 0;
    for (int k = 0; k < n; ++k)
        if (std::fabs(base[k]) < 1e-14 * largest && z < 4) zeros[z++] = k;
    return z;
}

// The search of cartesianfor from base, near the components sought. Each
// start (base, then base with its components near 0 made 0.0 or -0.0) is
// moved while it comes nearer, then every combination of small moves about
// the nearest is tried; with movesfirst, the moves of every start come
// before the combinations of any.
bool searchfrom(const double* comp, int n, const double* base, double* cart, Towards towards, Budget& budget,
                bool movesfirst = false) {
    auto distance = [&](const double* x) {
        double back[8], d = 0;
        if (!budget.spend(n / 2)) return 1e300;  // the work is spent: nothing more is found
        if (towards == Towards::polar) polarof(n, back, x);
        else cartesianof(n, back, x);
        for (int k = 0; k < n; ++k) d += std::min(ulps(back[k], comp[k]), 1e15);
        return d;
    };
    static const int64_t steps[] = {1, 2, 3, 4, 6, 8, 12, 16, 32, 64, 256, 1024, 4096, 65536};
    int zeros[4];
    const int z = nearzeros(base, n, zeros);
    // With movesfirst, a first pass of the moves alone from every start.
    for (int pass = movesfirst ? 0 : 1; pass < 2; ++pass) {
        const bool combine = pass == 1;
        for (int start = -1; start < (1 << z) && budget.left > 0; ++start) {
            double x[8];
            std::memcpy(x, base, sizeof x);
            for (int j = 0; start >= 0 && j < z; ++j) x[zeros[j]] = (start >> j) & 1 ? -0.0 : 0.0;
            double best = distance(x);
            for (int round = 0; round < 40 && best > 0 && budget.left > 0; ++round) {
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
            if (best > 0 && combine) {
                // Every combination of small moves around the nearest found.
                const int reach = n == 2 ? 12 : n == 4 ? 3 : 1;
                const int side = 2 * reach + 1;
                long tries = 1;
                for (int k = 0; k < n; ++k) tries *= side;
                double centre[8], trial[8];
                std::memcpy(centre, x, sizeof centre);
                for (long t = 0; t < tries && best > 0 && budget.left > 0; ++t) {
                    long rest = t;
                    for (int k = 0; k < n; ++k) {
                        uint64_t w =
                            static_cast<uint64_t>(bitsof(centre[k])) + static_cast<uint64_t>(rest % side - reach);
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
    }
    return false;
}

// The search for a quaternion or an octonion of a finite cartesian form:
// routes in turn, each bounded on its own, the cheap tries of each before
// the long ones of any: the building of solvechains, the levels about the
// cartesian form (nearchains), and the moves of searchfrom. An octonion's
// building that the levels do not end soon often ends later; a
// quaternion's moves seldom end after the first few hundred. On numbers
// that no text gives, the legs (and polartextfor's literals after them)
// take together no longer than one search bounded by SEARCHSTEPS did: the
// building gives up early on most of them.
enum class Route { chains, near, moves };
struct Leg {
    Route route;
    long steps;
};
constexpr Leg QUATERNIONLEGS[] = {{Route::chains, 500}, {Route::moves, 500}, {Route::near, 750}, {Route::chains, 2000}};
constexpr Leg OCTONIONLEGS[] = {{Route::chains, 250}, {Route::near, 2500}, {Route::chains, 4000}, {Route::moves, 1500}};

bool cartesianlegs(const double* comp, int n, const double* base, double* cart, Poll poll) {
    for (const Leg& leg : n == 4 ? std::span<const Leg>(QUATERNIONLEGS) : std::span<const Leg>(OCTONIONLEGS)) {
        Budget budget{leg.steps, poll};
        const bool found = leg.route == Route::chains ? solvechains(comp, n, cart, budget)
                           : leg.route == Route::near ? nearchains(comp, n, base, cart, budget)
                                                      : searchfrom(comp, n, base, cart, Towards::polar, budget);
        if (found) return true;
    }
    return false;
}

}  // namespace

// The cartesian components whose polar form, as POLAR makes it, is exactly
// comp (n of them); false when none is found. The polar conversions lose
// bits, so the cartesian form of comp is only near the components sought.
// A quaternion or an octonion is built one angle at a time (solvechains);
// then, as for a complex number, each component is moved by units in the
// last place while the polar form comes nearer to comp, starting also from
// components near 0 made 0. The work is bounded (SEARCHSTEPS, or the legs
// of cartesianlegs) and polls for an interrupt. With towards false the
// search runs the other way: the polar components whose cartesian form, as
// CARTESIAN makes it of a NUMBER cell, is comp.
bool cartesianfor(const double* comp, int n, double* cart, Poll poll, bool towards) {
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
    Budget budget{SEARCHSTEPS, poll};
    if (towards && n > 2) {
        if (finite && cartesianlegs(comp, n, base, cart, poll)) return true;
        if (finite && !huge) return false;
        if (!finite && solvechains(comp, n, cart, budget)) return true;
    }
    const Towards way = towards ? Towards::polar : Towards::cartesian;
    if (!towards || (finite && !huge)) return searchfrom(comp, n, base, cart, way, budget);
    if (huge && n == 2 && searchfrom(comp, n, base, cart, Towards::polar, budget)) return true;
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
        if (searchfrom(comp, n, base, cart, Towards::polar, budget)) return true;
    }
    return false;
}

namespace {

// The search for a quaternion's polar literal whose reading is comp, level
// by level from comp: each angle in turn, then the magnitude, among its
// REACH neighbours on either side, nearest first, each that makes its own
// part of the reading and those of the levels before exact taken in turn.
// The reading of an angle of a quaternion's literal hangs on that angle
// mostly, the others moving it only by the rounding of their products.
struct LiteralLevels {
    static constexpr int REACH = 8;
    static constexpr int ORDER[4] = {1, 2, 3, 0};
    const double* comp;
    double* text;
    Budget& budget;

    bool level(int i) {
        if (i == 4) return true;
        const int k = ORDER[i];
        const double keep = text[k];
        for (int j = 0; j <= 2 * REACH; ++j) {
            if (!budget.spend(2)) break;
            text[k] = nearby(keep, j);
            double read[4];
            polarliteral(4, read, text, false);
            bool exact = true;
            for (int m = 0; m <= i && exact; ++m) exact = bitsof(read[ORDER[m]]) == bitsof(comp[ORDER[m]]);
            if (exact && level(i + 1)) return true;
        }
        text[k] = keep;
        return false;
    }
};

// The same among all the moves of comp's four parts by units in the last
// place, those of the fewest units in all first, until the work is spent.
bool literalmoves(const double* comp, double* text, Budget& budget) {
    auto moved = [](double v, int units) { return nearby(v, units > 0 ? 2 * units - 1 : -2 * units); };
    for (int units = 0;; ++units) {
        for (int a = -units; a <= units; ++a) {
            const int left = units - std::abs(a);
            for (int b = -left; b <= left; ++b) {
                for (int c = -(left - std::abs(b)); c <= left - std::abs(b); ++c) {
                    const int rest = left - std::abs(b) - std::abs(c);
                    for (int d : {rest, -rest}) {
                        if (!budget.spend(2)) return false;
                        const int move[4] = {a, b, c, d};
                        for (int k = 0; k < 4; ++k) text[k] = moved(comp[k], move[k]);
                        double read[4];
                        polarliteral(4, read, text, false);
                        bool exact = true;
                        for (int k = 0; k < 4; ++k) exact = exact && bitsof(read[k]) == bitsof(comp[k]);
                        if (exact) return true;
                        if (rest == 0) break;
                    }
                }
            }
        }
    }
}

}  // namespace

// The text of a POLAR number: a cartesian literal that POLAR makes comp
// (cartesianfor), else, for a quaternion, a polar literal whose reading is
// comp. A number that a polar literal made is the polar form of the
// literal's cartesian form; its magnitude and angles are near the literal's,
// and where the search for a cartesian value does not end, their neighbours
// often read as comp (read as the translator reads a literal): the levels of
// LiteralLevels, then literalmoves.
bool cartesianmoves(const double* comp, int n, double* cart, Poll poll) {
    if (n == 2) return false;
    double base[8];
    cartesianof(n, base, comp);
    negativepi(n, base, comp);
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(comp[k]) || !std::isfinite(base[k])) return false;
    int zeros[4];
    if (nearzeros(base, n, zeros) == 0) return false;
    Budget budget{MOVESTEPS, poll};
    return searchfrom(comp, n, base, cart, Towards::polar, budget, true);
}

PolarText polartextfor(const double* comp, int n, bool literal, double* text, Poll poll) {
    if (cartesianfor(comp, n, text, poll)) return PolarText::cartesian;
    bool finite = std::isfinite(comp[0] * comp[0]);
    for (int k = 1; k < n; ++k) finite = finite && std::isfinite(comp[k]);
    if (!literal || n != 4 || !finite) return PolarText::none;
    Budget levels{LITERALLEVELSTEPS, poll};
    std::memcpy(text, comp, sizeof(double) * 4);
    if (LiteralLevels{comp, text, levels}.level(0)) return PolarText::literal;
    Budget moves{LITERALSTEPS, poll};
    return literalmoves(comp, text, moves) ? PolarText::literal : PolarText::none;
}
