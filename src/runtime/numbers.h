// Number-system helpers: polar and cartesian forms, ordering signs, contradiction
// measures, factorial and gamma, binomial coefficients, the pseudo-random generator.
#pragma once
#include <cstdint>
#include "value.h"

// Cartesian components to magnitude and angles (polar...) and back (cartesian...),
// for 2, 4 and 8 components; out and in hold the stored order.
void polarcomplex(double* out, const double* in);
void cartesiancomplex(double* out, const double* in);
void polarquat(double* out, const double* in);
void cartesianquat(double* out, const double* in);
void polarocto(double* out, const double* in);
void cartesianocto(double* out, const double* in);
// The sign (-1, 1, or 0 when all are 0) of the first non-zero component; a NaN counts as positive.
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);
// How far a logical complex / quaternion / octonion contradicts itself: |s - n/2| / (n/2)
// over its n counted components (trailing NaNs left out), each clamped to 0..1, s their sum.
double contradict_c(const Cell* c);
double contradict_q(const Cell* c);
double contradict_o(const Cell* c);
// The contradiction measure of n stored components (2, 4 or 8; trailing NaN
// components of a quaternion or octonion shorten it), clamped into [0, 1]
// first when clamp is set. Counts no operations.
double contradictionmeasure(const double* x, int n, bool clamp);
double NaN();  // a quiet NaN

// x! = gamma(x + 1) of a real (aplerr set on a domain error).
double factor(double x);
// Complex gamma: out = gamma(z + 1) (mode 1) or its logarithm (mode 0).
void gammax(const double* z, double* out, int mode, double tolerance);
// The binomial coefficient of k out of n, for reals / for complex numbers (through gammax).
double binom(double k, double n);
void binomC(const double* a, const double* b, double* out, double tolerance);

// The MINSTD generator: the next value of state (1 .. 2^31 - 2).
int64_t PRNGS(int64_t* state);
// Seeds thread t's state: seed > 0 as given, < 0 from the clock, 0 the default 123456789.
void SEED_PRNGS(uint32_t t, int64_t* state, int64_t seed);
void GetSeed(int64_t* destination, const int64_t* source);  // copies a generator state

// The calling thread's count of floating-point operations: the counter of its
// processor slot, reached through a hook that the split layer installs at
// start-up (installthreadflops, called by installhooks; a counter of this
// thread's own until then).
extern double& (*threadflops)();

// The main thread's generator state.
extern int64_t prngs_seed;
