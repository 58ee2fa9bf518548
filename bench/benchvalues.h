// Values and records the benchmarks are run on.
#pragma once

#include <cstdint>

#include "runtime/opcodes.h"
#include "runtime/value.h"
#include "scalar/cells.h"

namespace benchvalues {

// The record of the operation `code`.
inline DataElement oprecord(uint16_t code) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    return r;
}

// A vector of n cells (still to be written) of the kinds in `kinds`.
inline DataElement vectorof(uint32_t n, uint32_t kinds) {
    DataElement e{};
    int64_t len = n;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.count = n;
    e.last = static_cast<int32_t>(n) - 1;
    e.data = newcells(n);
    e.flags = shapeflags(1, n) | kinds;
    e.depth = 1;
    return e;
}

// A vector of n real cells, cell i holding at(i).
template <class At>
DataElement realvector(uint32_t n, At at) {
    DataElement e = vectorof(n, HASREAL);
    for (uint32_t i = 0; i < n; ++i) setreal(&e.data[i], at(i));
    return e;
}

// A vector of n quaternion (width 4) or octonion (width 8) cells, cell i
// holding the components at(i, c) for c below the width.
template <class At>
DataElement hypervector(uint32_t n, int width, At at) {
    DataElement e = vectorof(n, width == 8 ? HASOCTONION : HASQUATERNION);
    for (uint32_t i = 0; i < n; ++i) {
        double c[8];
        for (int k = 0; k < width; ++k) c[k] = at(i, k);
        if (width == 8) scalar::putoctonion(e.data[i], c);
        else scalar::putquaternion(e.data[i], c);
    }
    return e;
}

}  // namespace benchvalues
