// The cell writers that allocate, and the component reader for run-time kinds.
#include "cells.h"

#include "../runtime/refderef.h"
#include "kinds.h"

namespace scalar {

void putoctonion(Cell& out, const double* o, uint16_t rep, uint16_t marks) {
    double* b = newoctonion();
    std::memcpy(b, o, 8 * sizeof(double));
    putblockcell(out, KOCTONION, b, rep, marks);
}

void putnested(Cell& out, const DataElement& v, uint16_t rep, uint16_t marks) {
    DataElement* holder = newsubarray();
    *holder = v;
    putblockcell(out, KSUBARRAY, holder, rep, marks);
}

void fillinert(Cell* cells, size_t lo, size_t end) {
    for (size_t i = lo; i < end; ++i) putinteger(cells[i], 0);
}

void discardcells(Cell* cells, size_t n, uint32_t operands) {
    if (operands & OWNINGKINDS) dereferencedataelems(cells, n);
    release(cells);
}

void releasedata(const DataElement& holder) {
    DataElement hold = holder;  // the shape stays where it is
    dereferencedata(&hold);
}

int cartesian(const Cell& c, double* a) {
    switch (c.kind) {
        case KINTEGER: cartesian<KINTEGER>(c, a); return 1;
        case KREAL: cartesian<KREAL>(c, a); return 1;
        case KCOMPLEX: cartesian<KCOMPLEX>(c, a); return 2;
        case KQUATERNION: cartesian<KQUATERNION>(c, a); return 4;
        case KOCTONION:
            if (!c.value.p[0]) return 0;
            cartesian<KOCTONION>(c, a);
            return 8;
        default: return 0;
    }
}

}  // namespace scalar
