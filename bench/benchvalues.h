// Values and records the benchmarks are run on.
#pragma once

#include <cstdint>

#include "runtime/opcodes.h"
#include "runtime/value.h"

namespace benchvalues {

// The record of the operation `code`.
inline DataElement oprecord(uint16_t code) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    return r;
}

// A vector of n real cells, cell i holding at(i).
template <class At>
DataElement realvector(uint32_t n, At at) {
    DataElement e{};
    int64_t len = n;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.count = n;
    e.last = static_cast<int32_t>(n) - 1;
    e.data = newcells(n);
    for (uint32_t i = 0; i < n; ++i) setreal(&e.data[i], at(i));
    e.flags = shapeflags(1, n) | HASREAL;
    e.depth = 1;
    return e;
}

// A vector of n BOOLEAN integer cells, cell i holding at(i) (true or false).
template <class At>
DataElement booleanvector(uint32_t n, At at) {
    DataElement e = realvector(n, [](uint32_t) { return 0.0; });
    for (uint32_t i = 0; i < n; ++i) {
        setinteger(&e.data[i], at(i) ? 1 : 0);
        e.data[i].representation = BOOLEAN;
    }
    e.flags = (e.flags & ~static_cast<uint32_t>(HASREAL)) | HASINTEGER;
    return e;
}

}  // namespace benchvalues
