// The cell writers that allocate, and the component reader for run-time kinds.
#include "cells.h"

#include "../runtime/refderef.h"
#include "kinds.h"

namespace scalar {

void putoctonion(Cell& out, const double* o, uint16_t rep, uint16_t marks) {
    double* b = newoctonion();
    std::memcpy(b, o, 8 * sizeof(double));
    putblockcell(out, KOCTONION, b, resultrep(rep, o, 8), marks);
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

namespace {
constexpr uint32_t SAMPLECELLS = 8;     // first cells of an operand
constexpr uint64_t SAMPLEVALUES = 256;  // nested values walked at most
constexpr uint32_t SAMPLEWALK = 4096;   // cells read in one nested value at most
constexpr uint64_t PERVALUE = 64;       // simple cells per nested value for a split to pay
}  // namespace

void SplitSample::add(const Cell* cells, uint32_t n) {
    if (!cells) return;
    const DataElement* todo[SAMPLEVALUES];
    uint64_t pending = 0;
    auto visit = [&](const Cell& c) {
        if (c.kind != KSUBARRAY) {
            ++simple;
        } else if (c.value.p[0] && pending < SAMPLEVALUES) {
            todo[pending++] = static_cast<const DataElement*>(c.value.p[0]);
        }
    };
    for (uint32_t i = 0; i < n && i < SAMPLECELLS; ++i) visit(cells[i]);
    while (pending > 0 && values < SAMPLEVALUES) {
        const DataElement* v = todo[--pending];
        ++values;
        if (v->rank < 0 || !v->data) continue;
        if (!(v->flags & STRUCTURED)) {
            simple += v->count;  // no nested cells: every one is simple
            continue;
        }
        for (uint32_t i = 0; i < v->count && i < SAMPLEWALK; ++i) visit(v->data[i]);
    }
    if (pending > 0) values += pending;  // beyond the walk: counted, not read
}

bool SplitSample::pays() const { return simple >= PERVALUE * values; }

}  // namespace scalar
