// Number-system helpers: polar and cartesian forms, ordering signs, contradiction
// measures, factorial and gamma, binomial coefficients, the pseudo-random generator.
#pragma once
#include <cstdint>
#include "value.h"

void polarcomplex(double* out, const double* in);
void cartesiancomplex(double* out, const double* in);
void polarquat(double* out, const double* in);
void cartesianquat(double* out, const double* in);
void polarocto(double* out, const double* in);
void cartesianocto(double* out, const double* in);
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);
double contradict_c(const Cell* c);
double contradict_q(const Cell* c);
double contradict_o(const Cell* c);
// The contradiction measure of n stored components (2, 4 or 8; trailing NaN
// components of a quaternion or octonion shorten it), clamped into [0, 1]
// first when clamp is set. Counts no operations.
double contradictionmeasure(const double* x, int n, bool clamp);
double NaN();

double factor(double x);
void gammax(const double* z, double* out, int mode, double tolerance);
double binom(double k, double n);
void binomC(const double* a, const double* b, double* out, double tolerance);

int64_t PRNGS(int64_t* state);
void SEED_PRNGS(uint32_t t, int64_t* state, int64_t seed);
void GetSeed(int64_t* destination, const int64_t* source);

// The main thread's generator state.
extern int64_t prngs_seed;
