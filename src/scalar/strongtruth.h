// The truth values of the strong connectives: an integer is 1 when above 0,
// else 0; every component of a real or hypercomplex cell, taken as stored
// (a polar cell gives its magnitude and angles), is clamped into [0, 1] with
// ordered comparisons, so NaN and -0.0 pass unchanged. Characters have no
// strong truth value.
#pragma once

#include "kinds.h"

namespace scalar {

inline double strongtruth(double x) { return x > 1 ? 1.0 : x < 0 ? 0.0 : x; }
inline bool strongtruth(int64_t x) { return x > 0; }

// The truth components of a numeric cell of kind K, components(K) of them.
template <int K>
inline void strongtruths(const Cell& c, double* a) {
    if constexpr (K == KINTEGER) {
        a[0] = strongtruth(c.value.i[0]) ? 1.0 : 0.0;
    } else {
        stored<K>(c, a);
        for (int k = 0; k < components(K); ++k) a[k] = strongtruth(a[k]);
    }
}

}  // namespace scalar
