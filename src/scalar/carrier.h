// Results that take the representation and marks (NAMED cleared) of the cell
// they are written over, the carrier (c.carrierright ? y : x): functions whose
// rules write only kind and value (a BOOLEAN one stays only for 0 and 1, by
// the rule of the cell writers); a complex result over a complex carrier is
// stored in the carrier's form (polar when it is polar), over any other cell
// it is a NUMBER.
#pragma once

#include <cstdint>

#include "cells.h"
#include "kinds.h"

namespace scalar {

inline uint16_t carriermarks(const Cell& carrier) { return carrier.marks & MARKSNONAMED; }

inline void putintegerover(Cell& out, int64_t v, const Cell& carrier) {
    putinteger(out, v, carrier.representation, carriermarks(carrier));
}

inline void putrealover(Cell& out, double v, const Cell& carrier) {
    putreal(out, v, carrier.representation, carriermarks(carrier));
}

inline void putcomplexover(Cell& out, double re, double im, const Cell& carrier) {
    const uint16_t marks = carriermarks(carrier);
    if (carrier.kind != KCOMPLEX) {
        putcomplex(out, re, im, NUMBER, marks);
        return;
    }
    const uint16_t rep = carrier.representation;
    double z[2] = {re, im};
    informof(z, 2, rep);
    putcomplex(out, z[0], z[1], rep, marks);
}

}  // namespace scalar
